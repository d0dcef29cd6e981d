/*
 * Holds one evaluation's result as a plain aggregate. Its defaults describe an empty verdict:
 * right-sized, low confidence, installed memory marked as reported, and every optional part absent
 * until someone sets it.
 */
#pragma once
// The whole result of one evaluation of a readings folder.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/engine/Peak.hpp"
#include "core/spec/Compute.hpp"
#include "core/spec/Confidence.hpp"
#include "core/spec/Contributions.hpp"
#include "core/spec/Evidence.hpp"
#include "core/spec/InsufficientData.hpp"
#include "core/spec/LadderStep.hpp"
#include "core/spec/Outcome.hpp"
#include "core/spec/Scenario.hpp"
#include "core/spec/Stats.hpp"

namespace hvl {

// One assumption the detailed estimate made: a heading and the clause that completes it.
struct Assumption {
    std::string heading;
    std::string text;
};

struct Verdict {
    Outcome outcome = Outcome::rightSized;
    std::string headline;
    std::string summary;
    double ramInstalledGB = 0;
    std::string ramSource = "reported";
    // Absent by default. Nothing in this type ties it to ramChange, so whoever fills the verdict
    // must set both.
    std::optional<std::int64_t> ramRecommendedGB;
    bool ramChange = false;
    double demandGB = 0;
    bool demandIsLowerBound = false;
    std::vector<Evidence> evidence;
    Compute compute;
    Confidence confidence = Confidence::low;
    std::vector<std::string> confidenceReasons;
    std::vector<LadderStep> ladder;
    Stats stats;
    // Two whole-GB bounds held as a pair; absent by default.
    std::optional<std::pair<std::int64_t, std::int64_t>> ramRangeGB;
    std::optional<double> needGB;
    std::optional<std::int64_t> horizonYears;
    std::vector<Assumption> assumptions;
    std::vector<Peak> peaks;
    std::vector<Scenario> scenarios;
    Contributions contributions;
};

}  // namespace hvl
