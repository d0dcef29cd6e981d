/*
 * Builds the registry of the method's constants as name and value-text pairs, in one fixed list
 * order. Each value goes through one of two text overloads, picked by the constant's declared
 * type, so the same number can give different text: an int64 95 gives "95", while a double of the
 * same value gets the whole-number form ending in ".0". The vector is a function-local static that
 * is built on the first call and returned by reference on every call.
 */
#include "core/spec/T.hpp"

#include "core/spec/Fmt.hpp"

namespace hvl::T {

namespace {
// The registry text of a constant: an Int as its digits, a Double as the shortest text that reads
// back to it, with ".0" for whole numbers.
std::string text(std::int64_t v) { return Fmt::i(v); }
// Used for every double constant: headroomFraction 0.2 gives "0.2", and cacheWarmGB 2.0 gives
// "2.0".
std::string text(double v) { return Fmt::shortest(v); }
}  // namespace

// The list has its own order, not the declaration order in T.hpp: HEAVIER_SCALE comes before
// LIGHTER_SCALE here, though lighterScale is declared first. The fingerprint is computed from
// these entries, so renaming, reordering, adding or retyping one changes it. A constant left out
// of this list does not count toward it.
const std::vector<RegistryEntry>& registry() {
    // C++ initialises a function-local static only once, even when several threads make the first
    // call at the same time.
    static const std::vector<RegistryEntry> entries = {
        {"PRESSURE_LEVEL_NORMAL", text(pressureNormal)},
        {"PRESSURE_LEVEL_WARN", text(pressureWarn)},
        {"PRESSURE_LEVEL_CRITICAL", text(pressureCritical)},
        {"LEGACY_COMPRESSED_ELEVATED_RATIO", text(legacyCompressedElevatedRatio)},
        {"LEGACY_COMPRESSED_CRITICAL_RATIO", text(legacyCompressedCriticalRatio)},
        {"WIN_COMMIT_ELEVATED_PCT", text(winCommitElevatedPct)},
        {"WIN_COMMIT_CRITICAL_PCT", text(winCommitCriticalPct)},
        {"AT_LIMIT_RED_SHARE", text(atLimitRedShare)},
        {"AT_LIMIT_NONGREEN_SHARE", text(atLimitNongreenShare)},
        {"AT_LIMIT_SWAP_P50_GB", text(atLimitSwapP50GB)},
        {"UPGRADE_RED_SHARE", text(upgradeRedShare)},
        {"UPGRADE_NONGREEN_SHARE", text(upgradeNongreenShare)},
        {"UPGRADE_SWAP_P95_GB", text(upgradeSwapP95GB)},
        {"UPGRADE_SWAP_MIN_NONGREEN_SHARE", text(upgradeSwapMinNongreenShare)},
        {"OVERSIZED_MAX_RED_SHARE", text(oversizedMaxRedShare)},
        {"OVERSIZED_MAX_NONGREEN_SHARE", text(oversizedMaxNongreenShare)},
        {"OVERSIZED_SWAP_P95_GB", text(oversizedSwapP95GB)},
        {"OVERSIZED_MIN_SAVING_FACTOR", text(oversizedMinSavingFactor)},
        {"DEMAND_PERCENTILE", text(demandPercentile)},
        {"HEADROOM_FRACTION", text(headroomFraction)},
        {"MIN_RECOMMENDED_RAM_GB", text(minRecommendedRAMGB)},
        {"GPU_SATURATED_PCT", text(gpuSaturatedPct)},
        {"CPU_SATURATED_PCT", text(cpuSaturatedPct)},
        {"COMPUTE_SATURATED_SHARE", text(computeSaturatedShare)},
        {"CONF_HIGH_MIN_CAPTURES", text(confHighMinCaptures)},
        {"CONF_HIGH_MIN_DAYS", text(confHighMinDays)},
        {"CONF_MEDIUM_MIN_CAPTURES", text(confMediumMinCaptures)},
        {"CONF_MEDIUM_MIN_DAYS", text(confMediumMinDays)},
        {"CONF_BOUNDARY_BAND", text(confBoundaryBand)},
        {"CONF_MAX_UNCLASSIFIED_SHARE", text(confMaxUnclassifiedShare)},
        {"DAY_PEAK_SHARE", text(dayPeakShare)},
        {"DAY_PEAK_MIN_CAPTURES", text(dayPeakMinCaptures)},
        {"MIN_DAY_CAPTURES", text(minDayCaptures)},
        {"DAY_DEMAND_PERCENTILE", text(dayDemandPercentile)},
        {"CACHE_WARM_GB", text(cacheWarmGB)},
        {"PAGEIN_BASELINE_GB_PER_HOUR", text(pageinBaselineGBPerHour)},
        {"SHORT_NONGREEN_SHARE", text(shortNongreenShare)},
        {"SHORT_HOT_SWAP_GB", text(shortHotSwapGB)},
        {"CONF_LADDER_MARGIN", text(confLadderMargin)},
        {"STANDING_PERCENTILE", text(standingPercentile)},
        {"HOT_WINDOW_HOURS", text(hotWindowHours)},
        {"OWNERSHIP_YEARS", text(ownershipYears)},
        {"OWNERSHIP_YEARS_MIN", text(ownershipYearsMin)},
        {"OWNERSHIP_YEARS_MAX", text(ownershipYearsMax)},
        {"UNDER_COST_SHARE", text(underCostShare)},
        {"HEAVIER_SCALE", text(heavierScale)},
        {"LIGHTER_SCALE", text(lighterScale)},
        {"CENSORED_UPPER_FACTOR", text(censoredUpperFactor)},
        {"RICH_MIN_SHARE", text(richMinShare)},
        {"RANGE_LOW_PERCENTILE", text(rangeLowPercentile)},
        {"RANGE_HIGH_PERCENTILE", text(rangeHighPercentile)},
        {"OVERSIZED_MIN_FREE_PCT", text(oversizedMinFreePct)},
        {"OVERSIZED_MIN_STEP_FACTOR", text(oversizedMinStepFactor)},
        {"RECORD_MIN_DAYS", text(recordMinDays)},
        {"RECORD_LAST_DAYS", text(recordLastDays)},
        {"RECORD_MIN_RISE", text(recordMinRise)},
        {"RECORD_TOP_TWO_GAP", text(recordTopTwoGap)},
        {"CONF_HIGH_MIN_EFFECTIVE_DAYS", text(confHighMinEffectiveDays)},
        {"CONF_HIGH_MIN_WEEKDAYS", text(confHighMinWeekdays)},
        {"CONF_MEDIUM_MIN_EFFECTIVE_DAYS", text(confMediumMinEffectiveDays)},
        {"CONF_COST_MARGIN", text(confCostMargin)},
    };
    // The reference stays valid for the rest of the program, so callers may keep it.
    return entries;
}

}  // namespace hvl::T
