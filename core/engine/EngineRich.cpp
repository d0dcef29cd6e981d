// The detailed-counter decision: busy-day demand, plans and growth, the price-aware pick, the
// outcome, the confidence with its reasons, the assumptions in words and the what-ifs.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/engine/Engine.hpp"
#include "core/engine/EngineDetailed.hpp"
#include "core/spec/Fmt.hpp"
#include "core/spec/SpecData.hpp"
#include "core/spec/T.hpp"

namespace hvl::Engine {

namespace {

// Tolerance for comparing a size with the installed memory or the plan floor, so a size within
// rounding of either counts as equal to it.
constexpr double kSlack = 0.000000001;
// Compressed memory at or above this share of the installed size counts as a sign of running short.
constexpr double kShortCompressedShare = 0.25;

std::string f0(double x) { return Fmt::f(x, 0); }
std::string f1(double x) { return Fmt::f(x, 1); }

// Lowers the level one step: high becomes medium, and medium or low becomes low. Repeated
// penalties therefore stop at low.
Confidence down(Confidence c) { return c == Confidence::high ? Confidence::medium : Confidence::low; }

double usable(double size) { return (1.0 - T::headroomFraction) * size; }

// A whole number of GB from a double, when it can be held as one.
std::optional<std::int64_t> wholeGB(double x) {
    // The bounds stay inside the int64 range, so llround cannot overflow. NaN and infinities give
    // no value, which leaves the what-ifs unclamped at step 21.
    if (!std::isfinite(x) || x < -9.0e18 || x > 9.0e18) return std::nullopt;
    return std::llround(x);
}

// Copies one double member of every point, in point order, for percentile. For example, field(pts,
// &Pt::stack) lists each point's stack.
std::vector<double> field(const std::vector<Pt>& pts, double Pt::*m) {
    std::vector<double> out;
    out.reserve(pts.size());
    for (const Pt& p : pts) out.push_back(p.*m);
    return out;
}

// A spec figure too large to hold counts as absent (0), as a missing key does.
double finiteOr0(double x) { return std::isfinite(x) ? x : 0.0; }

// A load is labelled by its class when it has one, otherwise by its key; the label names its entry
// in the contributions' plans.
std::string peakName(const Peak& p) { return p.cls.empty() ? p.key : p.cls; }

}  // namespace

// A plan that only sets a minimum size adds nothing. A graphics load adds only the part above
// measured p95 graphics use: gb 20 with 12 seen adds 8. A container whose setting fits in the
// standing memory adds nothing. Any other load adds its full gb.
double extra(const Peak& p, double gpuP95, double standing) {
    if (p.floorGB) return 0.0;
    if (p.gpuGB && gpuP95 > 0) return std::max(p.gb - gpuP95, 0.0);
    if (p.cls == "container" && standing >= p.gb) return 0.0;
    return p.gb;
}

// Every step from 2 on reads the filtered days, the price list and the intent. The outcome at step
// 20 takes the first branch that matches. Confidence starts from the day counts and each later
// finding lowers or caps it.
Rich richDecision(const std::vector<Capture>& captures, double installed, const Intent& intent,
                  const std::optional<IntDoublePairs>& ladder, bool pinned, double redShare, double nongreenShare,
                  const Compute& compute, bool swapKnown, const SpecData& spec) {
    // 1. Points and days.
    const std::vector<Pt> pts = points(captures);
    // dayPeaks drops days whose means overflow, so points can exist while allDays is empty; both
    // cases throw.
    const std::vector<Day> allDays = dayPeaks(pts);
    if (pts.empty() || allDays.empty()) throw InsufficientData("no reading carries the detailed memory counters");
    std::vector<Day> days;
    std::int64_t fullDays = 0;
    std::int64_t weekdays = 0;
    for (const Day& d : allDays) {
        // Only days with at least minDayCaptures points count as full. fullDays and weekdays feed
        // the confidence, and this filtered list feeds every per-day percentile below.
        if (d.n >= T::minDayCaptures) {
            days.push_back(d);
            ++fullDays;
            if (d.weekday) ++weekdays;
        }
    }
    // With no full day every day is used, so the figures still exist while fullDays stays 0 for
    // the confidence rules.
    if (days.empty()) days = allDays;

    // 9 (first, so that a spec without prices is refused before anything else). Price list and candidates.
    const SpecData::PriceList list =
        ladder && !ladder->empty() ? SpecData::undominated(*ladder) : spec.priced();
    // Candidates are taken in this list's order, and costPick expects ascending sizes; list.back()
    // at step 9 stands for the largest.
    if (list.empty()) throw InsufficientData("no memory sizes with a price in the spec data");
    PriceMap prices;
    // A size listed twice keeps the last price seen.
    for (const auto& [size, price] : list) prices[size] = price;

    // 2. Scale.
    double scale = 1.0;
    // Any other answer, including an empty one, leaves the scale at 1.
    if (intent.typical == "lighter") scale = T::lighterScale;
    else if (intent.typical == "heavier") scale = T::heavierScale;

    // 3. Growth.
    const std::int64_t years = intent.years;
    // Negative years ask the spec for zero years of growth, while years keeps its given value for
    // the labels and stats.
    SpecData::Growth growth = spec.growth(std::max<std::int64_t>(years, 0));
    growth.gb = finiteOr0(growth.gb);
    growth.rate = finiteOr0(growth.rate);
    // Growth below promotedYears stays out of every demand list and appears only in the what-ifs
    // and the assumptions.
    const bool growthCounted = years >= spec.promotedYears();
    const double countedGrowth = growthCounted ? growth.gb : 0.0;

    // 4. Measured graphics use.
    std::vector<double> gpuUses;
    // Absent and zero readings are left out, so a Mac that always reports 0 graphics use gets
    // gpuP95 0.
    for (const Pt& p : pts)
        if (p.gpuUse && *p.gpuUse > 0) gpuUses.push_back(*p.gpuUse);
    const double gpuP95 = gpuUses.empty() ? 0.0 : percentile(gpuUses, static_cast<double>(T::demandPercentile));

    // 5. Standing memory.
    const double standing = std::max(
        percentile(field(pts, &Pt::stack), static_cast<double>(T::standingPercentile)) - finiteOr0(spec.osBaseline()),
        0.0);

    // 6. Largest named load.
    std::optional<Peak> best;
    double bestExtra = 0.0;
    for (const Peak& p : intent.peaks) {
        const double e = extra(p, gpuP95, standing);
        // The strict comparison keeps the first of equal extras. The first peak is always taken,
        // even with extra 0, so best can be set while peakAdd is 0.
        if (!best || e > bestExtra) {
            best = p;
            bestExtra = e;
        }
    }
    const double peakAdd = best ? bestExtra : 0.0;

    // 7. Per-day lists.
    std::vector<double> base, adjusted, censored;
    // The three lists run parallel to days. Example: stack 10, rest 4, scale 1, peakAdd 2 and no
    // counted growth give base 14 and adjusted 16. censored instead multiplies rest by
    // censoredUpperFactor, for the pinned range's top.
    for (const Day& d : days) {
        base.push_back(d.stack + d.rest);
        adjusted.push_back((d.stack + d.rest) * scale + peakAdd + countedGrowth);
        censored.push_back(d.stack * scale + d.rest * T::censoredUpperFactor * scale + peakAdd + countedGrowth);
    }

    // 8. Graphics need and plan floor.
    double peakGpu = 0.0;
    double planFloor = 0.0;
    for (const Peak& p : intent.peaks) {
        if (p.gpuGB && *p.gpuGB > peakGpu) peakGpu = *p.gpuGB;
        if (p.floorGB && *p.floorGB > planFloor) planFloor = *p.floorGB;
    }
    // pick keeps only sizes whose gpuFraction share reaches this need, so the larger of the named
    // model and measured p95 use decides.
    const double gpuNeed = std::max(peakGpu, gpuP95);
    const double gpuFraction = finiteOr0(spec.gpuFraction());

    // 9. Candidates: sizes of at least the recommended minimum, then at least the plan floor.
    std::vector<std::int64_t> cands;
    // Sizes below the recommended minimum are dropped; if none remains, the last priced size
    // stands alone.
    for (const auto& pr : list)
        if (pr.first >= T::minRecommendedRAMGB) cands.push_back(pr.first);
    if (cands.empty()) cands.push_back(list.back().first);
    {
        std::vector<std::int64_t> floored;
        for (std::int64_t s : cands)
            if (static_cast<double>(s) >= planFloor - kSlack) floored.push_back(s);
        // When no candidate reaches the plan floor, the last one is kept rather than leaving pick
        // nothing to weigh.
        if (floored.empty()) floored.push_back(cands.back());
        cands = floored;
    }

    // 10. The pick, and the size the measurement alone would pick.
    const Pick pk = pick(adjusted, cands, prices, gpuNeed, gpuFraction);
    // The same pick without the graphics filter. When it is smaller than pk.size, graphics forced
    // the size up; the reasons and gpuFloorBinding report this.
    const std::int64_t measurementOnly = costPick(adjusted, cands, prices).size;

    // 11. Figures.
    const double dayPct = static_cast<double>(T::dayDemandPercentile);
    const double p95 = static_cast<double>(T::demandPercentile);
    // busy feeds the ladder, the hold sentence, the busy-day makeup and fitsToday. need feeds the
    // cut-off test at step 16 and the what-ifs.
    const double busy = percentile(base, dayPct);
    const double need = percentile(adjusted, dayPct);
    const double usedP95 = percentile(field(pts, &Pt::total), p95);
    std::vector<double> ceilings;
    for (const Day& d : days) ceilings.push_back(d.ceiling);
    const double ceiling = percentile(ceilings, dayPct);
    const double hotSwapP95 = percentile(field(pts, &Pt::hotSwap), p95);
    std::vector<double> compressed;
    // Compressed memory without the part of swap being read back; step 14 measures it against the
    // installed size.
    for (const Pt& p : pts) compressed.push_back(p.cs - p.hotSwap);
    const double compressedP95 = percentile(compressed, p95);
    std::vector<double> frees;
    for (const Pt& p : pts)
        if (p.freePct) frees.push_back(*p.freePct);
    std::optional<double> freeP10;
    // The standing percentile is taken at the low end of free memory. When no reading has freePct,
    // the value stays absent and the oversized test skips it.
    if (!frees.empty()) freeP10 = percentile(frees, static_cast<double>(T::standingPercentile));

    // 12. What-ifs.
    std::vector<Scenario> whatIfs =
        scenarios(days, scale, peakAdd, countedGrowth, cands, prices, intent, gpuFraction, pk, need, gpuP95, spec);

    // 13. Next size up.
    std::optional<std::int64_t> nextUp;
    // The first candidate above the installed memory in list order; none means no candidate
    // exceeds it.
    for (std::int64_t s : cands) {
        if (static_cast<double>(s) > installed + kSlack) {
            nextUp = s;
            break;
        }
    }

    // 14. Signs of running short.
    const bool shortSigns = nongreenShare >= T::shortNongreenShare || hotSwapP95 >= T::shortHotSwapGB ||
                            (installed > 0 && compressedP95 / installed >= kShortCompressedShare);

    // 15. Hold an upgrade the measurement alone does not support.
    const bool hold = static_cast<double>(pk.size) > installed + kSlack && !shortSigns && intent.peaks.empty() &&
                      !(planFloor > 0) && !growthCounted && !pinned;

    // 16. Spread, widened when the need sits near a size's cut-off.
    SizeRange spread = pk.spread;
    std::optional<std::int64_t> nearSize;
    for (std::int64_t s : cands) {
        // Margin (0.05 × 0.8) × size, evaluated left to right: the order decides exact boundary cases.
        const double size = static_cast<double>(s);
        // Example: need 12.5 and size 16 give usable 12.8 and margin 0.05 × 0.8 × 16 = 0.64. Since
        // |12.8 − 12.5| = 0.3 is within it, 16 is the near size.
        if (std::fabs(usable(size) - need) <= T::confLadderMargin * (1.0 - T::headroomFraction) * size) {
            nearSize = s;
            break;
        }
    }
    if (nearSize) {
        // b is the first candidate above the near size, or the near size itself when none is
        // larger; the spread is widened to reach both.
        std::int64_t b = *nearSize;
        for (std::int64_t s : cands) {
            if (s > *nearSize) {
                b = s;
                break;
            }
        }
        spread.first = std::min(*nearSize, spread.first);
        spread.second = std::max(b, spread.second);
    }

    Rich r;

    // 17. What the busy day is made of.
    for (std::size_t i = 0; i < days.size(); ++i) {
        // Exact comparison with the percentile: if busy equals no single day's base, no day
        // matches and contributions.data stays empty.
        if (base[i] == busy) {
            const Day& d = days[i];
            r.contributions.data = {{"apps_and_system", d.stack},
                                    {"graphics", d.gpu},
                                    {"compressed_and_swap", d.cs},
                                    {"file_cache", d.cache}};
            break;
        }
    }

    // 18. Plans.
    const Peak* floorPeak = nullptr;
    for (const Peak& p : intent.peaks) {
        // planFloor is the largest floor, so this finds the first peak carrying it; later peaks
        // with the same floor are not named.
        if (p.floorGB && *p.floorGB >= planFloor) {
            floorPeak = &p;
            break;
        }
    }
    // peakAdd > 0 keeps out a load that adds nothing, even when best is set.
    if (best && peakAdd > 0) r.contributions.plans.push_back({peakName(*best), peakAdd, best->kind});
    if (floorPeak) r.contributions.plans.push_back({peakName(*floorPeak) + "-floor", *floorPeak->floorGB, floorPeak->kind});
    if (growthCounted) r.contributions.plans.push_back({"growth", growth.gb, "argued"});

    // 19. The installed memory as a size.
    std::int64_t installedSize = pk.size;
    // If the installed memory matches no ladder size, installedSize stays at the picked size, and
    // a right-sized or compute answer then names that size.
    for (std::int64_t s : spec.ladderSizes()) {
        if (std::fabs(installed - static_cast<double>(s)) <= kSlack) {
            installedSize = s;
            break;
        }
    }

    // 20. Outcome.
    const bool pressureHigh = nongreenShare >= T::upgradeNongreenShare || redShare >= T::upgradeRedShare;
    bool clampToInstalled = false;
    // Pinned with a larger size available: recommend at least the next size up. The range's top
    // comes from a pick over the censored demands.
    if (pinned && nextUp) {
        r.outcome = Outcome::atLimit;
        const std::int64_t rec = std::max(pk.size, *nextUp);
        r.rec = rec;
        const std::int64_t upper = pick(censored, cands, prices, gpuNeed, gpuFraction).size;
        r.range = SizeRange{rec, std::max(rec, upper)};
        // The ladder uses the spec's ladder sizes rather than the filtered candidates, with the
        // busy demand as the lower bound.
        r.ladder = makeLadder(installed, busy, spec.ladderSizes());
        r.demandLB = true;
    } else if (pinned) {
        r.outcome = Outcome::atLimit;
        r.demandLB = true;
        // These branches set no rec; clampToInstalled makes step 21 clamp the what-ifs to the
        // installed memory instead.
        clampToInstalled = true;
    } else if (!nextUp && pressureHigh) {
        r.outcome = Outcome::atLimit;
        clampToInstalled = true;
    } else if (static_cast<double>(pk.size) > installed + kSlack && !hold) {
        r.outcome = Outcome::upgrade;
        r.rec = pk.size;
        r.ramChange = true;
    } else if (compute.gpuSaturated || compute.cpuSaturated) {
        r.outcome = Outcome::upgrade;
        r.rec = installedSize;
    } else if (static_cast<double>(pk.size) < installed - kSlack &&
               installed >= T::oversizedMinStepFactor * static_cast<double>(pk.size) &&
               redShare <= T::oversizedMaxRedShare && nongreenShare <= T::oversizedMaxNongreenShare && swapKnown &&
               hotSwapP95 <= T::oversizedSwapP95GB && (!freeP10 || *freeP10 >= T::oversizedMinFreePct)) {
        // Reached only when every condition holds: a smaller pick with a large enough step down,
        // low red and non-green shares, swap known, little hot swap, and enough free memory when
        // that is known. Failing any gives right-sized.
        r.outcome = Outcome::oversized;
        r.rec = pk.size;
    } else {
        r.outcome = Outcome::rightSized;
        r.rec = installedSize;
    }

    // 21. What-ifs never fall below the answer.
    std::optional<std::int64_t> clampTo = clampToInstalled ? wholeGB(installed) : r.rec;
    // rec is set by every branch that does not clamp to the installed memory. clampTo is therefore
    // absent only when the installed memory is not a finite number in range.
    if (clampTo) {
        for (Scenario& s : whatIfs) {
            s.gb = std::max(s.gb, *clampTo);
            s.lo = std::max(s.lo, *clampTo);
            s.hi = std::max(s.hi, *clampTo);
        }
    }

    // 22. Confidence and reasons.
    std::vector<std::string>& reasons = r.reasons;
    // This first reason always states the full days and weekdays, whatever level follows.
    reasons.push_back(Fmt::i(fullDays) + (fullDays == 1 ? " day" : " days") + " with " + Fmt::i(T::minDayCaptures) +
                      " or more readings, " + Fmt::i(weekdays) + " of them weekdays");
    Confidence conf;
    // High needs enough full days and weekdays. Too few full days gives low. Enough days but too
    // few weekdays gives medium with a reason. Days between the two thresholds give medium without
    // one.
    if (fullDays >= T::confHighMinEffectiveDays && weekdays >= T::confHighMinWeekdays) {
        conf = Confidence::high;
    } else if (fullDays < T::confMediumMinEffectiveDays) {
        conf = Confidence::low;
        reasons.push_back(fullDays == 0 ? "no day has " + Fmt::i(T::minDayCaptures) + " readings: provisional"
                                        : "fewer than " + Fmt::i(T::confMediumMinEffectiveDays) + " full days: provisional");
    } else if (fullDays >= T::confHighMinEffectiveDays) {
        conf = Confidence::medium;
        reasons.push_back("fewer than " + Fmt::i(T::confHighMinWeekdays) + " weekdays: a work week is not fully covered");
    } else {
        conf = Confidence::medium;
    }
    {
        IntDoublePairs perDay;
        for (std::size_t i = 0; i < days.size(); ++i) perDay.push_back({days[i].key, base[i]});
        // The test reads the base demands of the days in use; any reason it returns lowers the
        // level one step.
        if (auto rec = recordReason(perDay)) {
            reasons.push_back(*rec);
            conf = down(conf);
        }
    }
    // Only a lighter week lowers the level; a heavier one adds the reason alone.
    if (intent.typical == "lighter") {
        conf = down(conf);
        reasons.push_back("you said these weeks were lighter than usual, so demand was scaled up by " +
                          f0((T::lighterScale - 1) * 100) + "%");
    } else if (intent.typical == "heavier") {
        reasons.push_back("you said these weeks were busier than usual, so demand was scaled down by " +
                          f0((1 - T::heavierScale) * 100) + "%");
    }
    if (hold) {
        reasons.push_back("your busy days need about " + f0(busy) + " GB, above the " +
                          f0((1 - T::headroomFraction) * 100) + "% line of your " + Fmt::g(installed) +
                          " GB, but your Mac showed no sign of running short (little yellow or red, no swap read "
                          "back, no compressor pressure), so no upgrade is advised from the measurement alone");
    }
    if (nearSize) {
        conf = down(conf);
        reasons.push_back("your need sits within " + f0(T::confLadderMargin * 100) + "% of the cut-off between " +
                          Fmt::i(*nearSize) + " GB and the next size, so the range shows both");
    }
    // pk.gap is the smallest distance between a covered share and its critical ratio met during
    // the pick. Below confCostMargin the choice could flip.
    if (pk.gap < T::confCostMargin) {
        conf = down(conf);
        reasons.push_back("the choice between two sizes is close: one day more or less would have moved it");
    }
    if (pinned) {
        // Pinned caps the level at medium but does not lower medium or low.
        if (conf == Confidence::high) conf = Confidence::medium;
        reasons.push_back("memory was pinned, so the visible demand is a floor and the answer is a range");
    }
    // Captures that gave no point: those missing the time stamp or a detailed figure, and those
    // dropped for non-finite sums.
    const std::int64_t withoutPoint = static_cast<std::int64_t>(captures.size()) - static_cast<std::int64_t>(pts.size());
    if (withoutPoint > 0)
        reasons.push_back(Fmt::i(withoutPoint) + " reading(s) lacked the detailed counters and were not used for the size");
    // One point with a usable window anywhere suppresses this sentence.
    if (std::none_of(pts.begin(), pts.end(), [](const Pt& p) { return p.deltas >= 1; }))
        reasons.push_back("swap-in and decompression counts were not usable, so swap was counted in full and "
                          "compressed memory at its physical size");
    // Reasons follow the order of the answers. Floor plans get their own wording and skip the
    // extra calculation.
    for (const Peak& p : intent.peaks) {
        if (p.floorGB) {
            reasons.push_back("you named " + p.label + ": it wants a Mac of at least " + f0(*p.floorGB) + " GB (" +
                              p.kind + " figure). That is a minimum size, not memory added to what we measured.");
            continue;
        }
        const double e = extra(p, gpuP95, standing);
        std::string detail;
        // A container that the standing memory covers is named first. Otherwise e below gb can
        // only come from measured graphics use covering part of the load.
        if (p.cls == "container" && p.gb > e) {
            detail = "; your Mac keeps about " + f0(standing) + " GB in use all day above a bare system, at least the " +
                     f0(p.gb) + " GB of the VM's setting, so the VM is already in your measurement and nothing is added";
        } else if (e < p.gb) {
            detail = "; " + f0(p.gb - e) + " GB of it is already in your measurement, so only " + f0(e) + " GB is added";
        }
        reasons.push_back("you named " + p.label + ": " + f0(p.gb) + " GB on a busy day (" + p.kind + " figure)" +
                          detail + ". " + p.note);
    }
    const std::string gpuPct = f0(100 * gpuFraction);
    if (gpuNeed > 0) {
        // The named model is credited when it is at least the measured p95. The ending says
        // whether graphics forced the size, or how many GB of graphics memory the pick gives.
        const std::string who = peakGpu >= gpuP95 ? "you named" : "your readings show";
        const std::string end =
            measurementOnly < pk.size
                ? ", which makes " + Fmt::i(pk.size) + " GB the smallest size that runs it"
                : "; " + Fmt::i(pk.size) + " GB gives it " + f0(static_cast<double>(pk.size) * gpuFraction) + " GB";
        reasons.push_back(who + " a local model of about " + f0(gpuNeed) + " GB; it must fit in " + gpuPct +
                          "% of RAM, the share of GPU memory macOS lets the GPU use by default" + end);
    }
    // Without a known graphics share no size can be named, and the sentence is left out.
    if (pk.unfit && gpuFraction > 0 && std::isfinite(gpuNeed / gpuFraction)) {
        // Example: a 96 GB model at a 0.75 share names 128 GB.
        reasons.push_back("no laptop offers " + f0(gpuNeed / gpuFraction) + " GB of RAM, the size a " + f0(gpuNeed) +
                          " GB model needs in GPU memory");
    }
    {
        double limit = 0.0;
        // Every capture is scanned, including those without a point; the advice itself still uses
        // gpuFraction.
        for (const Capture& c : captures)
            if (c.gpuLimitGB && std::isfinite(*c.gpuLimitGB) && *c.gpuLimitGB > limit) limit = *c.gpuLimitGB;
        if (limit > 0)
            reasons.push_back("the GPU memory limit on this Mac was raised to " + f0(limit) +
                              " GB; the advice assumes the macOS default of " + gpuPct + "% of RAM");
    }
    r.conf = conf;

    // 23. Assumptions.
    auto& as = r.assumptions;
    as.push_back({"Memory kept free at busy hours", f0(T::headroomFraction * 100) + "% of RAM"});
    as.push_back({"Years you keep the Mac", Fmt::i(years)});
    as.push_back({"Cost of buying too little", f0(T::underCostShare * 100) + "% of the price of the machine"});
    as.push_back({"Busy day", "the busiest " + f0(T::dayPeakShare * 100) + "% of a day's readings, " +
                                  Fmt::i(T::dayDemandPercentile) + "th percentile over your days"});
    as.push_back({"File cache counted as demand",
                  "up to " + Fmt::g(T::cacheWarmGB) +
                      " GB, more only when the Mac kept re-reading it from disk faster than normal"});
    // The growth line always appears, and its ending tells whether growth is in the answer.
    as.push_back({"If your usage grows",
                  "the OS and baseline apps grow " + f0(growth.rate * 100) + "% a year, " + f1(growth.gb) +
                      " GB over " + Fmt::i(years) + " years" +
                      (growthCounted ? " (in your answer, because you keep a Mac this long)"
                                     : ", shown as a scenario, not in the answer")});
    if (floorPeak)
        as.push_back({"A plan that sets a minimum size",
                      floorPeak->label + ", at least " + f0(*floorPeak->floorGB) + " GB (a floor, not added to your need)"});
    {
        std::string loads;
        for (const Peak& p : intent.peaks) {
            if (p.floorGB) continue;
            if (!loads.empty()) loads += "; ";
            loads += p.label + ", " + f0(p.gb) + " GB";
        }
        // Applies the same condition as the loop, so an intent with only floor plans adds no
        // entry.
        const bool any = std::any_of(intent.peaks.begin(), intent.peaks.end(), [](const Peak& p) { return !p.floorGB; });
        if (any) as.push_back({"Occasional loads you named", loads + ". Only the largest is added."});
    }
    if (gpuNeed > 0) as.push_back({"A local model must fit in", f0(gpuFraction * 100) + "% of RAM"});
    if (intent.typical == "lighter")
        as.push_back({"These weeks were", "lighter than usual, so demand is scaled up by " +
                                              f0((T::lighterScale - 1) * 100) + "%"});
    else if (intent.typical == "heavier")
        as.push_back({"These weeks were", "busier than usual, so demand is scaled down by " +
                                              f0((1 - T::heavierScale) * 100) + "%"});

    // The remaining fields.
    r.demand = busy;
    r.usedP95 = usedP95;
    r.need = need;
    r.years = years;
    r.peak = best;
    r.spread = spread;
    // floor holds the graphics need, not the plan floor.
    r.floor = gpuNeed;
    r.gpuShare = gpuFraction;
    r.scenarios = std::move(whatIfs);

    // 24. Stats.
    Stats& st = r.stats;
    st.detailed = true;
    st.nRich = static_cast<std::int64_t>(pts.size());
    st.effDays = fullDays;
    st.weekdays = weekdays;
    st.years = years;
    st.spreadLo = spread.first;
    st.spreadHi = spread.second;
    st.busyDemandGB = busy;
    st.needGB = need;
    st.ceilingGB = ceiling;
    st.pShort = pk.pShort;
    st.hotSwapP95GB = hotSwapP95;
    st.gpuFloorGB = gpuNeed;
    st.growthGB = growth.gb;
    st.freeP10Pct = freeP10;
    // Compares the busy demand, without scale, loads or growth, with the usable part of the
    // installed memory.
    st.fitsToday = busy <= usable(installed);
    st.gpuFloorBinding = measurementOnly < pk.size;
    st.growthInBase = growthCounted;
    st.standingGB = standing;
    st.peakAddGB = peakAdd;
    // Built from allDays, so days below minDayCaptures are included even when the decision dropped
    // them.
    r.dayDemand = demandOfDays(allDays);
    return r;
}

}  // namespace hvl::Engine
