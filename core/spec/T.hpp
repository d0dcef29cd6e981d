/*
 * Declares the method's fixed thresholds, percentiles and factors as compile-time constants,
 * together with the registry function that turns them into name and text pairs. A constant's
 * declared type matters beyond arithmetic. The registry writes int64 values as plain digits and
 * doubles in their shortest round-trip form, so moving a constant from one type to the other
 * changes its text and therefore the fingerprint.
 */
#pragma once
// The method's named constants. They are fixed in code; the registry lists them by upper-case
// name with their value text and is what the method fingerprint is computed from.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace hvl::T {

// A changed value changes its registry text. A new constant also needs its own entry in the
// registry in T.cpp, or it is not part of the fingerprint.
inline constexpr std::int64_t pressureNormal = 1;
inline constexpr std::int64_t pressureWarn = 2;
inline constexpr std::int64_t pressureCritical = 4;
// Each elevated level sits below its critical partner: 0.25 below 0.5 here, and 80 below 90 for
// the commit pair.
inline constexpr double legacyCompressedElevatedRatio = 0.25;
inline constexpr double legacyCompressedCriticalRatio = 0.5;
inline constexpr double winCommitElevatedPct = 80.0;
inline constexpr double winCommitCriticalPct = 90.0;
inline constexpr double atLimitRedShare = 0.5;
inline constexpr double atLimitNongreenShare = 0.9;
inline constexpr double atLimitSwapP50GB = 4.0;
inline constexpr double upgradeRedShare = 0.05;
inline constexpr double upgradeNongreenShare = 0.25;
inline constexpr double upgradeSwapP95GB = 4.0;
inline constexpr double upgradeSwapMinNongreenShare = 0.1;
inline constexpr double oversizedMaxRedShare = 0.0;
inline constexpr double oversizedMaxNongreenShare = 0.02;
inline constexpr double oversizedSwapP95GB = 0.5;
inline constexpr double oversizedMinSavingFactor = 1.5;
// The percentile constants are whole numbers on a 0 to 100 scale, such as 95 here, not fractions
// like 0.95.
inline constexpr std::int64_t demandPercentile = 95;
inline constexpr double headroomFraction = 0.2;
inline constexpr std::int64_t minRecommendedRAMGB = 16;
inline constexpr double gpuSaturatedPct = 80.0;
inline constexpr double cpuSaturatedPct = 90.0;
inline constexpr double computeSaturatedShare = 0.2;
inline constexpr std::int64_t confHighMinCaptures = 100;
inline constexpr std::int64_t confHighMinDays = 10;
inline constexpr std::int64_t confMediumMinCaptures = 30;
inline constexpr std::int64_t confMediumMinDays = 5;
inline constexpr double confBoundaryBand = 0.2;
inline constexpr double confMaxUnclassifiedShare = 0.2;
inline constexpr double dayPeakShare = 0.1;
inline constexpr std::int64_t dayPeakMinCaptures = 2;
inline constexpr std::int64_t minDayCaptures = 6;
inline constexpr std::int64_t dayDemandPercentile = 70;
inline constexpr double cacheWarmGB = 2.0;
inline constexpr double pageinBaselineGBPerHour = 2.0;
inline constexpr double shortNongreenShare = 0.05;
inline constexpr double shortHotSwapGB = 1.0;
inline constexpr double confLadderMargin = 0.05;
inline constexpr std::int64_t standingPercentile = 10;
inline constexpr double hotWindowHours = 4.0;
// The bounds declared next enclose this default: 3 ≤ 5 ≤ 7.
inline constexpr std::int64_t ownershipYears = 5;
inline constexpr std::int64_t ownershipYearsMin = 3;
inline constexpr std::int64_t ownershipYearsMax = 7;
inline constexpr double underCostShare = 0.5;
inline constexpr double lighterScale = 1.15;
inline constexpr double heavierScale = 0.9;
inline constexpr double censoredUpperFactor = 1.5;
inline constexpr double richMinShare = 0.5;
// The low percentile stays below the high one: 50 below 90.
inline constexpr std::int64_t rangeLowPercentile = 50;
inline constexpr std::int64_t rangeHighPercentile = 90;
// The Pct constants hold values such as 20.0 rather than 0.2. The Share constants, by contrast,
// are all below 1.
inline constexpr double oversizedMinFreePct = 20.0;
inline constexpr double oversizedMinStepFactor = 1.25;
inline constexpr std::int64_t recordMinDays = 5;
inline constexpr std::int64_t recordLastDays = 3;
inline constexpr double recordMinRise = 0.02;
inline constexpr double recordTopTwoGap = 0.25;
inline constexpr std::int64_t confHighMinEffectiveDays = 10;
inline constexpr std::int64_t confHighMinWeekdays = 8;
inline constexpr std::int64_t confMediumMinEffectiveDays = 5;
inline constexpr double confCostMargin = 0.03;

// One registry row: the constant's upper-case name and its value as T.cpp renders it to text.
struct RegistryEntry {
    std::string name;
    std::string value;
};

// All 61 constants in registry order, built once on first use.
const std::vector<RegistryEntry>& registry();

}  // namespace hvl::T
