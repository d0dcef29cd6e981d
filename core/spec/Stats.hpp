#pragma once
// The figures one evaluation was computed from. Built field by field from the defaults.
#include <cstdint>
#include <optional>

namespace hvl {

struct Stats {
    std::int64_t nCaptures = 0;
    std::int64_t nClassified = 0;
    std::int64_t nUnclassified = 0;
    std::int64_t days = 0;
    double redShare = 0;
    double nongreenShare = 0;
    double usedP95GB = 0;
    double swapP95GB = 0;
    double swapP50GB = 0;
    bool swapMeasured = false;
    std::int64_t nProxyClassified = 0;
    bool memoryClean = false;
    bool detailed = false;
    // Filled only on the detailed-counter path.
    std::int64_t nRich = 0;
    std::int64_t effDays = 0;
    std::int64_t weekdays = 0;
    std::int64_t years = 0;
    std::int64_t spreadLo = 0;
    std::int64_t spreadHi = 0;
    double busyDemandGB = 0;
    double needGB = 0;
    double ceilingGB = 0;
    double pShort = 0;
    double hotSwapP95GB = 0;
    double gpuFloorGB = 0;
    double growthGB = 0;
    std::optional<double> freeP10Pct;
    bool fitsToday = false;
    bool gpuFloorBinding = false;
    bool growthInBase = false;
    double standingGB = 0;
    double peakAddGB = 0;
};

}  // namespace hvl
