// Confidence, its reasons, the record-day test and the evidence list.
#include "core/engine/EngineConfidence.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "core/spec/Fmt.hpp"
#include "core/spec/T.hpp"

namespace hvl::Engine {

namespace {

// The closeness band with its slack, as the rule states it.
constexpr double kBoundaryBand = 0.200000001;


// One step lower: high becomes medium, and both medium and low become low.
Confidence down(Confidence c) {
    switch (c) {
        case Confidence::high: return Confidence::medium;
        default: return Confidence::low;
    }
}

Confidence capMedium(Confidence c) { return c == Confidence::high ? Confidence::medium : c; }

// Proxy classes, readings without a class and unmeasured swap: the steps both paths share.
void sharedSteps(const ConfidenceFigures& f, ConfidenceResult& r) {
    // Proxy classes cap confidence at medium but never lower it further.
    if (f.nProxy > 0) {
        r.reasons.push_back("memory pressure estimated from compressed memory or commit charge, not read from the OS");
        r.level = capMedium(r.level);
    }
    // f.n is the capture count, which evaluate ensures is non-zero before it gets here.
    const double unclassifiedShare = static_cast<double>(f.nUnclassified) / static_cast<double>(f.n);
    // Too many unclassified readings force low outright; a smaller number only adds a note.
    if (unclassifiedShare > T::confMaxUnclassifiedShare) {
        r.reasons.push_back(Fmt::i(f.nUnclassified) + " of " + Fmt::i(f.n) +
                            " readings had no memory signal and were left out");
        r.level = Confidence::low;
    } else if (f.nUnclassified > 0) {
        r.reasons.push_back(Fmt::i(f.nUnclassified) + " reading(s) had no memory signal and were left out");
    }
    // Unmeasured swap lowers confidence one step after the caps above, so high with proxy readings
    // ends at low.
    if (!f.swapMeasured) {
        r.level = down(r.level);
        r.reasons.push_back("swap use was not captured, so it is unknown rather than zero");
    }
}

// One reason per ignored answer, appended last on both paths.
void ignoredSteps(const std::vector<IgnoredNote>& ignored, ConfidenceResult& r) {
    for (const IgnoredNote& note : ignored)
        r.reasons.push_back("an answer you gave was not used (" + note.field + ": " + note.why + ")");
}

// Descending, with NaN last, so that a damaged figure cannot break the sort.
bool greaterNanLast(double a, double b) {
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a > b;
}

}  // namespace

// "day" is singular only for exactly one day; zero days reads "days".
std::string readingsOverDays(std::int64_t n, std::int64_t days) {
    return Fmt::i(n) + " readings over " + Fmt::i(days) + (days == 1 ? " day" : " days");
}

// Sets a start level from the reading and day counts, then lowers it for the shared steps,
// closeness and the record day, and finally caps it at medium, so this path never reports high.
ConfidenceResult simpleConfidence(const ConfidenceFigures& f, const std::vector<ClosenessPair>& pairs,
                                  const std::optional<std::string>& recordDay,
                                  const std::vector<IgnoredNote>& ignored) {
    ConfidenceResult r;
    r.reasons.push_back(readingsOverDays(f.n, f.days));
    if (f.n >= T::confHighMinCaptures && f.days >= T::confHighMinDays) {
        r.level = Confidence::high;
    } else if (f.n >= T::confMediumMinCaptures && f.days >= T::confMediumMinDays) {
        r.level = Confidence::medium;
    } else {
        r.level = Confidence::low;
        r.reasons.push_back("fewer than " + Fmt::i(T::confMediumMinCaptures) + " readings or " +
                            Fmt::i(T::confMediumMinDays) + " days: provisional");
    }
    sharedSteps(f, r);
    for (const ClosenessPair& p : pairs) {
        // Relative distance within the band. For example, 0.24 against a threshold of 0.2 is 0.04
        // / 0.2 = 0.2, inside because of the band's slack; zero values or thresholds are skipped,
        // and only the first close pair counts.
        if (p.threshold > 0 && p.value > 0 && std::fabs(p.value - p.threshold) / p.threshold <= kBoundaryBand) {
            r.level = down(r.level);
            r.reasons.push_back("the deciding number sits close to its threshold");
            break;
        }
    }
    if (recordDay) {
        r.level = down(r.level);
        r.reasons.push_back(*recordDay);
    }
    r.level = capMedium(r.level);
    r.reasons.push_back(
        "captured without the detailed memory counters, so the estimate cannot tell app memory from the file "
        "cache: start a new measurement with this version for a sharper answer");
    ignoredSteps(ignored, r);
    return r;
}

// Starts from the detailed path's own level and reasons; no closeness, record-day or medium cap is
// applied here.
ConfidenceResult richConfidence(const ConfidenceFigures& f, Confidence start,
                                const std::vector<std::string>& richReasons,
                                const std::vector<IgnoredNote>& ignored) {
    ConfidenceResult r;
    r.level = start;
    r.reasons.push_back(readingsOverDays(f.n, f.days));
    r.reasons.insert(r.reasons.end(), richReasons.begin(), richReasons.end());
    sharedSteps(f, r);
    ignoredSteps(ignored, r);
    return r;
}

std::optional<std::string> recordReason(const IntDoublePairs& days) {
    // Fewer days than the minimum give no reason at all.
    if (static_cast<std::int64_t>(days.size()) < T::recordMinDays) return std::nullopt;
    IntDoublePairs sorted = days;
    // Ordered by day key, so the last entries are the latest days.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<double> demands;
    demands.reserve(sorted.size());
    for (const auto& e : sorted) demands.push_back(e.second);

    // Splits off the last recordLastDays days. With a rise of 0.1, days of 10, 11, 10, 12 and 14
    // GB put 14 against 11 × 1.1 = 12.1, so the reason fires.
    const std::size_t split = demands.size() - static_cast<std::size_t>(T::recordLastDays);
    double lastMax = demands[split];
    for (std::size_t i = split; i < demands.size(); ++i) lastMax = std::max(lastMax, demands[i]);
    double earlierMax = demands[0];
    for (std::size_t i = 0; i < split; ++i) earlierMax = std::max(earlierMax, demands[i]);
    if (lastMax > (1 + T::recordMinRise) * earlierMax)
        return "your busiest day was one of the last three, so demand may not have levelled off yet";

    // Sorted largest first; a top day more than the gap above the second triggers the reason, e.g.
    // 20 against 15 is a gap of 5 / 15 ≈ 0.33.
    std::stable_sort(demands.begin(), demands.end(), greaterNanLast);
    const double largest = demands[0], second = demands[1];
    if (second > 0 && (largest - second) / second > T::recordTopTwoGap)
        return "one day was much busier than all the others, so one event may be carrying the result";
    return std::nullopt;
}

// Days come out in key order from the map; readings without a timestamp or a memory-in-use figure
// are skipped.
IntDoublePairs dailyUsedP95(const std::vector<Capture>& captures) {
    std::map<std::int64_t, std::vector<double>> byDay;
    for (const Capture& c : captures)
        if (c.ts && c.usedGB) byDay[c.ts->dayKey()].push_back(*c.usedGB);
    IntDoublePairs out;
    out.reserve(byDay.size());
    for (const auto& [key, values] : byDay)
        out.emplace_back(key, percentile(values, static_cast<double>(T::demandPercentile)));
    return out;
}

// Builds the memory items, reorders them for a chip upgrade, moves crossed thresholds to the front
// on upgrade or at-limit, drops zero-valued threshold items when three others remain, and keeps at
// most four.
std::vector<Evidence> evidence(const EvidenceFigures& f) {
    auto redItem = [&] {
        return Evidence{"red_share", "Memory pressure red (needs more RAM)", f.redShare * 100, "%",
                        T::upgradeRedShare * 100, std::string("UPGRADE_RED_SHARE"), f.classified};
    };
    auto nongreenItem = [&] {
        return Evidence{"nongreen_share", "Memory pressure yellow or red", f.nongreenShare * 100, "%",
                        T::upgradeNongreenShare * 100, std::string("UPGRADE_NONGREEN_SHARE"), f.classified};
    };
    auto usedItem = [&] {
        return Evidence{"used_p95_gb",
                        f.detailed ? "Memory your work needs at busy hours" : "Memory in use at busy hours",
                        f.usedP95, "GB", std::nullopt, std::nullopt, f.nUsed};
    };
    auto swapItem = [&] {
        return Evidence{"swap_p95_gb", "Swap on disk at busy hours", f.swapP95, "GB", T::upgradeSwapP95GB,
                        std::string("UPGRADE_SWAP_P95_GB"), f.nSwap};
    };
    // One builder per chip: takes the share, returns the item.
    auto gpuItem = [&](double shareValue) {
        return Evidence{"gpu_share", "Readings with GPU at " + Fmt::f(T::gpuSaturatedPct, 0) + "% or more",
                        shareValue * 100, "%", T::computeSaturatedShare * 100,
                        std::string("COMPUTE_SATURATED_SHARE"), f.nGpu};
    };
    auto cpuItem = [&](double shareValue) {
        return Evidence{"cpu_share", "Readings with CPU at " + Fmt::f(T::cpuSaturatedPct, 0) + "% or more",
                        shareValue * 100, "%", T::computeSaturatedShare * 100,
                        std::string("COMPUTE_SATURATED_SHARE"), f.nCpu};
    };

    std::vector<Evidence> items{redItem(), nongreenItem(), usedItem()};
    if (f.swapMeasured) items.push_back(swapItem());

    const Compute& c = f.compute;
    // An upgrade without a memory change is the chip case of rule 3; its chip item then leads the
    // list.
    const bool chipUpgrade = f.outcome == Outcome::upgrade && !f.ramChange;
    if (chipUpgrade && f.nGpu > 0 && c.gpuSaturated) {
        items = {gpuItem(c.gpuShare.value_or(0)), usedItem(), redItem(), nongreenItem()};
    } else if (chipUpgrade && c.cpuSaturated) {
        items = {cpuItem(c.cpuShare.value_or(0)), usedItem(), redItem(), nongreenItem()};
    } else if (c.gpuSaturated) {
        items.push_back(gpuItem(c.gpuShare.value_or(0)));
    } else if (f.nCpu > 0 && c.cpuSaturated) {
        items.push_back(cpuItem(c.cpuShare.value_or(0)));
    }

    if (f.outcome == Outcome::upgrade || f.outcome == Outcome::atLimit) {
        auto crossed = [](const Evidence& e) { return e.threshold && e.value >= *e.threshold; };
        // The partition is stable, so each group keeps its order; items without a threshold, such
        // as memory in use, count as not crossed.
        std::stable_partition(items.begin(), items.end(), crossed);
        auto zero = [](const Evidence& e) { return e.threshold && e.value == 0; };
        const auto zeros = std::count_if(items.begin(), items.end(), zero);
        // For example, four items with one zero value leave three, so the zero item goes; with two
        // zeros among four, both stay.
        if (static_cast<std::int64_t>(items.size()) - zeros >= 3)
            items.erase(std::remove_if(items.begin(), items.end(), zero), items.end());
    }
    // At most four items are kept, the first ones after any reordering.
    if (items.size() > 4) items.resize(4);
    return items;
}

}  // namespace hvl::Engine
