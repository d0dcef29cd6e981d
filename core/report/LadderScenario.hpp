#pragma once
// One what-if as the ladder of sold sizes shows it.
#include <cstdint>
#include <string>

namespace hvl {

struct LadderScenario {
    // Short name of the what-if, used in labels and sentences. ("short" is a C++ keyword.)
    std::string shortName;
    // The size this what-if would pick, GB.
    std::int64_t gb = 0;
    // Low and high end of its range, GB.
    std::int64_t lo = 0;
    std::int64_t hi = 0;
    // Phrase naming what this what-if covers, used when the recommendation already covers it.
    std::string covers;

    bool operator==(const LadderScenario&) const = default;
};

}  // namespace hvl
