#pragma once
// The inputs of the ladder of sold sizes, taken from a verdict and the spec data.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/report/LadderLayout.hpp"
#include "core/report/LadderScenario.hpp"
#include "core/spec/SpecData.hpp"
#include "core/spec/Verdict.hpp"

namespace hvl {

struct LadderData {
    // The sizes on sale, ascending.
    std::vector<std::int64_t> sizes;
    // Installed size, GB, rounded from the verdict.
    std::int64_t have = 0;
    // Recommended size and top of the recommended band, GB.
    std::optional<std::int64_t> rec;
    std::optional<std::int64_t> hi;
    // The verdict's what-ifs, in the verdict's order.
    std::vector<LadderScenario> scenarios;

    static LadderData of(const Verdict& v, const SpecData& spec);

    LadderLayout layout(const SpecData& spec) const;
    std::string note() const;
    std::string svg(const SpecData& spec) const;

    bool operator==(const LadderData&) const = default;
};

}  // namespace hvl
