#pragma once
// Confidence, its reasons and the evidence list of one evaluation. Used by Engine::evaluate; the
// record-day test itself (Engine::recordReason) is declared in Engine.hpp.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/engine/Engine.hpp"

namespace hvl::Engine {

// A figure and the threshold it was decided against, both fractions; the simple decision records
// these so that a figure sitting close to its threshold can lower the confidence.
struct ClosenessPair {
    double value = 0;
    double threshold = 0;
};

// The counts both paths' confidence rules read.
struct ConfidenceFigures {
    std::int64_t n = 0;              // readings
    std::int64_t days = 0;           // distinct days with a timestamp
    std::int64_t nUnclassified = 0;  // readings without a pressure class
    std::int64_t nProxy = 0;         // readings classed from compressed memory
    bool swapMeasured = false;
};

struct ConfidenceResult {
    Confidence level = Confidence::low;
    std::vector<std::string> reasons;
};

// The first reason of every verdict: "<n> readings over <d> days" ("... over 1 day").
std::string readingsOverDays(std::int64_t n, std::int64_t days);

// Simple path: start level from the counts, then proxy, unclassified, swap, closeness, record day,
// the cap for readings without the detailed counters, and the answers that were not used.
ConfidenceResult simpleConfidence(const ConfidenceFigures& f, const std::vector<ClosenessPair>& pairs,
                                  const std::optional<std::string>& recordDay,
                                  const std::vector<IgnoredNote>& ignored);

// Detailed path: the detailed decision's level and reasons, then proxy, unclassified, swap and the
// answers that were not used.
ConfidenceResult richConfidence(const ConfidenceFigures& f, Confidence start,
                                const std::vector<std::string>& richReasons,
                                const std::vector<IgnoredNote>& ignored);

// One entry per day key among the readings with a timestamp and memory in use: (day key, 95th
// percentile of that day's memory in use), ascending by key.
IntDoublePairs dailyUsedP95(const std::vector<Capture>& captures);

// The figures the evidence list is built from.
struct EvidenceFigures {
    Outcome outcome = Outcome::rightSized;
    bool ramChange = false;
    bool detailed = false;
    double redShare = 0;
    double nongreenShare = 0;
    std::int64_t classified = 0;
    double usedP95 = 0;
    std::int64_t nUsed = 0;
    bool swapMeasured = false;
    double swapP95 = 0;
    std::int64_t nSwap = 0;
    Compute compute;
    std::int64_t nGpu = 0;
    std::int64_t nCpu = 0;
};

// At most four items, ordered as they are shown.
std::vector<Evidence> evidence(const EvidenceFigures& f);

}  // namespace hvl::Engine
