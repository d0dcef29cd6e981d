#pragma once
// One size above the installed size and what it buys.
#include <cstdint>
#include <string>

namespace hvl {

struct LadderStep {
    std::int64_t ramGB = 0;
    double gainGB = 0;
    double headroomOverLowerBoundGB = 0;
    bool coversLowerBound = false;
    std::string buys;
};

}  // namespace hvl
