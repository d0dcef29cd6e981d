#pragma once
// Whether the graphics chip or the processor, rather than memory, was the limit.
#include <optional>

namespace hvl {

struct Compute {
    bool gpuSaturated = false;
    bool cpuSaturated = false;
    bool gpuMeasured = false;
    std::optional<double> gpuShare;
    std::optional<double> cpuShare;
    std::optional<double> gpuP95;
    std::optional<double> cpuP95;
};

}  // namespace hvl
