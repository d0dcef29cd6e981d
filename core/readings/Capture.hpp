#pragma once
// One reading of the measuring job. Every figure is optional: absent means the reading did not
// carry it or it could not be read; it is never filled with zero.
#include <cstdint>
#include <optional>

#include "core/readings/CaptureTime.hpp"

namespace hvl {

struct Capture {
    std::optional<CaptureTime> ts;
    std::optional<std::int64_t> pressureLevel;
    std::optional<double> compressedGB;
    std::optional<double> swapUsedGB;
    std::optional<double> usedGB;
    std::optional<double> gpuPct;
    std::optional<double> cpuBusyPct;
    std::optional<double> wiredGB;
    std::optional<double> anonGB;
    std::optional<double> purgeableGB;
    std::optional<double> fileGB;
    std::optional<double> compLogicalGB;
    std::optional<double> compPhysGB;
    std::optional<std::int64_t> pageBytes;
    std::optional<std::int64_t> swapins;
    std::optional<std::int64_t> swapouts;
    std::optional<std::int64_t> pageins;
    std::optional<std::int64_t> decompressions;
    std::optional<double> freePct;
    std::optional<double> gpuLimitGB;
    std::optional<double> gpuInUseGB;
};

}  // namespace hvl
