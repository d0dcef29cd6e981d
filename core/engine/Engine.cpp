// The verdict engine's entry: checks, pressure classes, the figures every verdict rests on, the
// simple decision, and the assembly of the Verdict on both paths.
#include "core/engine/Engine.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include "core/engine/EngineConfidence.hpp"
#include "core/engine/EngineDetailed.hpp"
#include "core/engine/Words.hpp"
#include "core/spec/Fmt.hpp"
#include "core/spec/SpecData.hpp"
#include "core/spec/T.hpp"

namespace hvl::Engine {

namespace {

// Slack when comparing a measured GB figure with a whole-GB size.
constexpr double kSizeSlack = 0.000000001;

// memoryClean's own limits (not method constants).
constexpr double kCleanMaxNongreenShare = 0.1;
// Swap cap for memoryClean, in GB at the demand percentile; memoryClean also needs a red share of
// zero, measured swap and a non-green share under the cap above, and both caps compare strictly.
constexpr double kCleanMaxSwapP95GB = 0.5;

// Orders NaN after every other value so that a damaged figure can never break the sort.
bool lessNanLast(double a, double b) {
    // NaN is never less than anything and nothing is less than NaN, so all NaNs tie with each
    // other and land after +inf.
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}

// The first entry strictly above x by more than the slack, so with ascending sizes it is the next
// larger size; for example, sizes 16, 24, 32 with x = 16.0 give 24, since 16 is not above 16 plus
// the slack.
std::optional<std::int64_t> firstAbove(const std::vector<std::int64_t>& sizes, double x) {
    for (std::int64_t s : sizes)
        if (static_cast<double>(s) > x + kSizeSlack) return s;
    return std::nullopt;
}

// k of n as a fraction; callers only reach it with n > 0, as evaluate throws when no reading is
// classified and builds chip shares only from non-empty lists.
double share(std::int64_t k, std::int64_t n) { return static_cast<double>(k) / static_cast<double>(n); }

// The outcome of the simple decision, with the fields of the verdict it fixes.
struct SimpleDecision {
    Outcome outcome = Outcome::rightSized;
    std::optional<std::int64_t> rec;
    bool ramChange = false;
    // The lowest and highest recommended sizes; only the at-limit branch sets it, and it stays
    // absent there when no size on sale lies above the installed size.
    std::optional<std::pair<std::int64_t, std::int64_t>> range;
    std::vector<LadderStep> ladder;
    // True only on the at-limit branch when memory was pinned, marking the demand as a floor
    // rather than a measurement.
    bool demandLB = false;
    // (value, threshold) pairs for the confidence step; any one of them close to its threshold
    // lowers confidence by a single step, whatever the order.
    std::vector<ClosenessPair> pairs;
};

// The figures evaluate has already worked out, gathered for simpleDecision; sizes and compute
// point at evaluate's locals and must outlive the call.
struct SimpleInputs {
    double installed = 0;
    const std::vector<std::int64_t>* sizes = nullptr;  // on sale, ascending, not empty
    bool pinned = false;
    double redShare = 0;
    double nongreenShare = 0;
    bool swapMeasured = false;
    double swapP95 = 0;
    double demand = 0;
    // The smallest size on sale that holds the demand with the headroom free and meets the minimum
    // recommended size; absent when none does.
    std::optional<std::int64_t> fit;
    const Compute* compute = nullptr;
};

// Tries five rules in order and returns at the first that matches. sizes and compute are
// dereferenced unchecked, and sizes.back() needs a non-empty list; evaluate checks that before
// calling.
SimpleDecision simpleDecision(const SimpleInputs& in) {
    const std::vector<std::int64_t>& sizes = *in.sizes;
    SimpleDecision d;

    // The installed size as a size on sale (rules 3 and 5).
    auto installedSize = [&]() -> std::int64_t {
        // A size on sale within the slack of the installed amount wins; otherwise the fitting
        // size; otherwise the largest size on sale.
        for (std::int64_t s : sizes)
            if (std::fabs(static_cast<double>(s) - in.installed) <= kSizeSlack) return s;
        if (in.fit) return *in.fit;
        return sizes.back();
    };

    // Fills d for the at-limit outcome; rule 1 uses it, and so does rule 2 when nothing larger can
    // be recommended. ramChange stays false because no size above the demand's need is promised.
    auto atLimit = [&]() {
        d.outcome = Outcome::atLimit;
        d.ramChange = false;
        d.demandLB = in.pinned;
        d.ladder = makeLadder(in.installed, in.demand, sizes);
        d.pairs = {{in.redShare, T::atLimitRedShare}};
        // lo is the next size above the installed one, raised to the fit when the fit is larger;
        // if no size lies above, rec and range are left absent.
        if (auto s1 = firstAbove(sizes, in.installed)) {
            std::int64_t lo = *s1;
            if (in.fit && *in.fit > lo) lo = *in.fit;
            // upper is the censored demand grown so that the headroom fraction stays free. If the
            // factor were 1.5, the headroom 0.2 and the demand 20 GB, upper would be 1.5 × 20 /
            // 0.8 = 37.5, and hi the first eligible size of at least 37.5.
            const double upper = T::censoredUpperFactor * in.demand / (1.0 - T::headroomFraction);
            std::optional<std::int64_t> hi;
            for (std::int64_t s : sizes) {
                if (s >= T::minRecommendedRAMGB && static_cast<double>(s) >= upper) {
                    hi = s;
                    break;
                }
            }
            // The top of the range never falls below lo; when no size reaches upper, the range
            // runs to the largest size on sale.
            std::int64_t h = hi ? std::max(*hi, lo) : sizes.back();
            d.rec = lo;
            d.range = std::make_pair(lo, h);
        }
    };

    // Rule 1: pinned at the limit.
    if (in.pinned) {
        atLimit();
        return d;
    }

    // Rule 2: pressure trigger.
    const bool trigger =
        in.nongreenShare >= T::upgradeNongreenShare || in.redShare >= T::upgradeRedShare ||
        (in.swapMeasured && in.swapP95 >= T::upgradeSwapP95GB &&
         in.nongreenShare >= T::upgradeSwapMinNongreenShare);
    // Fires on a non-green or red share at its upgrade threshold, or on heavy swap backed by a
    // minimum non-green share.
    if (trigger) {
        // u is the fit, or the largest size when nothing fits. It is recommended only if it
        // exceeds the installed amount; otherwise the next size above is used. For example,
        // installed 16 with fit 16 gives the first size above 16.
        const std::int64_t u = in.fit ? *in.fit : sizes.back();
        std::optional<std::int64_t> rec;
        if (static_cast<double>(u) > in.installed)
            rec = u;
        else
            rec = firstAbove(sizes, in.installed);
        // No size above the installed one exists, so an upgrade cannot be named and the at-limit
        // outcome is given instead.
        if (!rec) {
            atLimit();
            return d;
        }
        d.outcome = Outcome::upgrade;
        d.rec = rec;
        d.ramChange = true;
        // The red share is tested against both the upgrade and the at-limit thresholds, so
        // nearness to either one lowers confidence.
        d.pairs = {{in.redShare, T::upgradeRedShare},
                   {in.nongreenShare, T::upgradeNongreenShare},
                   {in.redShare, T::atLimitRedShare}};
        return d;
    }

    // Rule 3: the graphics chip or the processor is the limit.
    if (in.compute->gpuSaturated || in.compute->cpuSaturated) {
        // A chip upgrade: the outcome is upgrade, yet memory stays at the installed size with
        // ramChange false. The evidence list keys on exactly this pair to lead with the chip item.
        d.outcome = Outcome::upgrade;
        d.rec = installedSize();
        d.ramChange = false;
        // An unmeasured chip gives the value 0, which the closeness check skips because it needs a
        // value above zero.
        d.pairs = {{in.compute->gpuShare.value_or(0), T::computeSaturatedShare},
                   {in.compute->cpuShare.value_or(0), T::computeSaturatedShare}};
        return d;
    }

    // Rule 4: oversized.
    if (in.swapMeasured && in.redShare <= T::oversizedMaxRedShare &&
        in.nongreenShare <= T::oversizedMaxNongreenShare && in.swapP95 <= T::oversizedSwapP95GB && in.fit &&
        in.installed >= T::oversizedMinSavingFactor * static_cast<double>(*in.fit)) {
        // Reached only with measured swap, low pressure, small swap and an installed amount of at
        // least the saving factor times the fit; the fit becomes the recommendation.
        d.outcome = Outcome::oversized;
        d.rec = in.fit;
        // With no non-green readings there is no pair, so closeness cannot lower confidence here.
        if (in.nongreenShare > 0) d.pairs = {{in.nongreenShare, T::oversizedMaxNongreenShare}};
        return d;
    }

    // Rule 5: right-sized.
    d.outcome = Outcome::rightSized;
    // The fallback when no rule matched: keep the installed size, with both upgrade thresholds
    // given for the closeness check.
    d.rec = installedSize();
    d.pairs = {{in.redShare, T::upgradeRedShare}, {in.nongreenShare, T::upgradeNongreenShare}};
    return d;
}

}  // namespace

// Rank example: 10 values at p = 50 give k = ceil(5) = 5, the 5th smallest. p = 0 gives k = 0,
// raised to 1, and any k of n or more takes the largest.
double percentile(const std::vector<double>& values, double p) {
    if (values.empty()) return std::numeric_limits<double>::quiet_NaN();
    const std::size_t n = values.size();
    const double k = std::ceil(static_cast<double>(n) * (p / 100.0));
    std::size_t idx = 1;
    if (k >= static_cast<double>(n))
        idx = n;
    else if (k > 1)
        idx = static_cast<std::size_t>(k);
    // The idx-th value of the stable ascending order, without sorting: nth_element finds its value;
    // of the values that order the same as it (0 and -0, or NaNs), the one a stable sort would put
    // there is the (idx - below)-th of them in input order.
    std::vector<double> v = values;
    // nth_element works on a copy, so values keeps its input order, which the tie scan below
    // relies on.
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(idx - 1), v.end(), lessNanLast);
    const double x = v[idx - 1];
    // below counts the values strictly before x; the ties of x fill the ranks from below + 1 on,
    // so skip is the wanted tie's position among them in input order.
    std::size_t below = 0;
    for (double y : values)
        if (lessNanLast(y, x)) ++below;
    std::size_t skip = idx - 1 - below;
    for (double y : values) {
        if (lessNanLast(y, x) || lessNanLast(x, y)) continue;
        if (skip == 0) return y;
        --skip;
    }
    return x;
}

// A system level wins outright; a level equal to none of the three constants leaves the class
// absent and returns without trying the compressed-memory proxy.
PressureClass pressureClass(const Capture& c, double installed) {
    PressureClass pc;
    if (c.pressureLevel) {
        const std::int64_t level = *c.pressureLevel;
        if (level == T::pressureNormal)
            pc.cls = 0;
        else if (level == T::pressureWarn)
            pc.cls = 1;
        else if (level == T::pressureCritical)
            pc.cls = 2;
        return pc;
    }
    // The proxy applies only without a level and with installed > 0. For example, 4 GB compressed
    // of 16 installed is a ratio of 0.25, red at or above the critical ratio, yellow at or above
    // the elevated one, and green otherwise.
    if (c.compressedGB && installed > 0) {
        const double ratio = *c.compressedGB / installed;
        if (ratio >= T::legacyCompressedCriticalRatio)
            pc.cls = 2;
        else if (ratio >= T::legacyCompressedElevatedRatio)
            pc.cls = 1;
        else
            pc.cls = 0;
        pc.proxy = true;
    }
    return pc;
}

// Same evaluation, with the per-day demand dropped.
Verdict evaluate(const std::vector<Capture>& captures, const Machine& machine, const Intent& intent,
                 const std::optional<IntDoublePairs>& ladder, const SpecData& spec) {
    DayDemand unused;
    return evaluate(captures, machine, intent, ladder, spec, unused);
}

Verdict evaluate(const std::vector<Capture>& captures, const Machine& machine, const Intent& intent,
                 const std::optional<IntDoublePairs>& ladder, const SpecData& spec, DayDemand& dayDemand) {
    // Cleared first so that a reused map never keeps days from an earlier call; only the detailed
    // path fills it again.
    dayDemand.clear();
    // 1. Entry checks and the installed size.
    const std::vector<std::int64_t> sizes = spec.ladderSizes();
    if (captures.empty()) throw InsufficientData("no readings");
    // !(x > 0) also rejects NaN, which a plain x <= 0 would let through.
    if (!machine.ramGB || !(*machine.ramGB > 0) || !std::isfinite(*machine.ramGB))
        throw InsufficientData("installed RAM unknown");
    const double installed = snapInstalled(*machine.ramGB, spec.installedSizes());

    // 2-3. Pressure classes.
    const std::int64_t n = static_cast<std::int64_t>(captures.size());
    // A reading without a class still counts in n but not in the shares, which are fractions of
    // classified readings only.
    std::int64_t classified = 0, nProxy = 0, nRed = 0, nNongreen = 0;
    for (const Capture& c : captures) {
        const PressureClass pc = pressureClass(c, installed);
        if (!pc.cls) continue;
        ++classified;
        if (pc.proxy) ++nProxy;
        // A red reading counts as non-green too, so nongreenShare is never below redShare.
        if (*pc.cls >= 1) ++nNongreen;
        if (*pc.cls == 2) ++nRed;
    }
    if (classified == 0) throw InsufficientData("no reading carries a memory-pressure signal");
    const std::int64_t nUnclassified = n - classified;
    const double redShare = share(nRed, classified);
    const double nongreenShare = share(nNongreen, classified);

    // 4. Memory in use and swap.
    std::vector<double> used, swap, gpu, cpu;
    // A figure that is not a finite number (only a damaged record can hold one) counts as absent.
    auto finite = [](const std::optional<double>& x) { return x && std::isfinite(*x); };
    for (const Capture& c : captures) {
        if (finite(c.usedGB)) used.push_back(*c.usedGB);
        if (finite(c.swapUsedGB)) swap.push_back(*c.swapUsedGB);
        if (finite(c.gpuPct)) gpu.push_back(*c.gpuPct);
        if (finite(c.cpuBusyPct)) cpu.push_back(*c.cpuBusyPct);
    }
    if (used.empty()) throw InsufficientData("no reading carries a memory-in-use figure");
    const double demandPct = static_cast<double>(T::demandPercentile);
    // Not const: the detailed path replaces it with its own figure, which the evidence, the
    // sentences and the stats then report.
    double usedP95 = percentile(used, demandPct);
    const bool swapMeasured = !swap.empty();
    const double swapP95 = swapMeasured ? percentile(swap, demandPct) : 0.0;
    // The median swap feeds only the pinned test below and the simple path's sentences.
    const double swapP50 = swapMeasured ? percentile(swap, 50) : 0.0;
    // Two figures near the largest number a reading can hold add up to infinity, which no sentence,
    // drawing or payload can carry: the sum is then absent and the demand is the memory in use
    // alone, still a lower bound on what the work needed.
    double simpleDemand = usedP95 + swapP95;
    if (!std::isfinite(simpleDemand)) simpleDemand = usedP95;

    // 5. Graphics chip and processor.
    Compute compute;
    compute.gpuMeasured = !gpu.empty();
    if (!gpu.empty()) {
        // Saturation counts only readings that measured that chip; an unmeasured chip leaves its
        // share and p95 absent, so it is never saturated.
        const auto k = std::count_if(gpu.begin(), gpu.end(), [](double x) { return x >= T::gpuSaturatedPct; });
        compute.gpuShare = share(k, static_cast<std::int64_t>(gpu.size()));
        compute.gpuP95 = percentile(gpu, 95);
    }
    if (!cpu.empty()) {
        const auto k = std::count_if(cpu.begin(), cpu.end(), [](double x) { return x >= T::cpuSaturatedPct; });
        compute.cpuShare = share(k, static_cast<std::int64_t>(cpu.size()));
        compute.cpuP95 = percentile(cpu, 95);
    }
    compute.gpuSaturated = compute.gpuShare && *compute.gpuShare >= T::computeSaturatedShare;
    compute.cpuSaturated = compute.cpuShare && *compute.cpuShare >= T::computeSaturatedShare;

    // 6. Memory pinned at its limit.
    const bool pinned = redShare >= T::atLimitRedShare ||
                        (nongreenShare >= T::atLimitNongreenShare && swapMeasured && swapP50 >= T::atLimitSwapP50GB);

    // 7-9. The decision, on one path or the other.
    const bool detailed = richUse(captures);
    Verdict v;
    std::optional<Rich> rich;
    std::optional<SimpleDecision> simple;
    // The path depends on the captures alone; the price list reaches only the detailed decision.
    if (detailed) {
        rich = richDecision(captures, installed, intent, ladder, pinned, redShare, nongreenShare, compute,
                            swapMeasured, spec);
        v.outcome = rich->outcome;
        v.ramRecommendedGB = rich->rec;
        v.ramChange = rich->ramChange;
        v.ramRangeGB = rich->range;
        v.ladder = rich->ladder;
        v.demandGB = rich->demand;
        v.demandIsLowerBound = rich->demandLB;
        usedP95 = rich->usedP95;
    } else {
        // Checked only on this path, so the detailed path does not stop when no sizes are on sale.
        if (sizes.empty()) throw InsufficientData("no memory sizes on sale");
        // The demand grown so that the headroom fraction stays free: with a headroom of 0.25 and
        // 12 GB of demand, need is 16 GB, and fit is the first size of at least 16 that also meets
        // the minimum.
        const double need = simpleDemand / (1.0 - T::headroomFraction);
        std::optional<std::int64_t> fit;
        for (std::int64_t s : sizes) {
            if (static_cast<double>(s) >= need && s >= T::minRecommendedRAMGB) {
                fit = s;
                break;
            }
        }
        SimpleInputs in;
        in.installed = installed;
        in.sizes = &sizes;
        in.pinned = pinned;
        in.redShare = redShare;
        in.nongreenShare = nongreenShare;
        in.swapMeasured = swapMeasured;
        in.swapP95 = swapP95;
        in.demand = simpleDemand;
        in.fit = fit;
        in.compute = &compute;
        simple = simpleDecision(in);
        v.outcome = simple->outcome;
        v.ramRecommendedGB = simple->rec;
        v.ramChange = simple->ramChange;
        v.ramRangeGB = simple->range;
        v.ladder = simple->ladder;
        // The simple path reports the measured demand itself, not the grown need.
        v.demandGB = simpleDemand;
        v.demandIsLowerBound = simple->demandLB;
    }

    // 10. Days.
    std::set<std::int64_t> dayKeys;
    // Readings without a timestamp count in n but not in days.
    for (const Capture& c : captures)
        if (c.ts) dayKeys.insert(c.ts->dayKey());
    const std::int64_t days = static_cast<std::int64_t>(dayKeys.size());

    // 11. Confidence and its reasons.
    ConfidenceFigures cf;
    cf.n = n;
    cf.days = days;
    cf.nUnclassified = nUnclassified;
    cf.nProxy = nProxy;
    cf.swapMeasured = swapMeasured;
    if (detailed) {
        const ConfidenceResult cr = richConfidence(cf, rich->conf, rich->reasons, intent.ignored);
        v.confidence = cr.level;
        v.confidenceReasons = cr.reasons;
    } else {
        const ConfidenceResult cr =
            simpleConfidence(cf, simple->pairs, recordReason(dailyUsedP95(captures)), intent.ignored);
        v.confidence = cr.level;
        v.confidenceReasons = cr.reasons;
    }

    // 12. Evidence.
    EvidenceFigures ef;
    ef.outcome = v.outcome;
    ef.ramChange = v.ramChange;
    ef.detailed = detailed;
    ef.redShare = redShare;
    ef.nongreenShare = nongreenShare;
    ef.classified = classified;
    ef.usedP95 = usedP95;
    ef.nUsed = static_cast<std::int64_t>(used.size());
    ef.swapMeasured = swapMeasured;
    ef.swapP95 = swapP95;
    ef.nSwap = static_cast<std::int64_t>(swap.size());
    ef.compute = compute;
    ef.nGpu = static_cast<std::int64_t>(gpu.size());
    ef.nCpu = static_cast<std::int64_t>(cpu.size());
    v.evidence = evidence(ef);

    // 13. Clean memory and the top of the range.
    const bool memoryClean = redShare <= 0 && nongreenShare < kCleanMaxNongreenShare && swapMeasured &&
                             swapP95 < kCleanMaxSwapP95GB;
    // On the simple path the ladder is empty only when makeLadder finds no size above the
    // installed one, meaning the machine is already at the top of the range.
    const bool topTier = v.outcome == Outcome::atLimit && v.ladder.empty();

    // 14. Sentences.
    const Words::Sentences s =
        detailed ? Words::wordsRich(v.outcome, installed, v.ramRecommendedGB, v.ramChange, v.ramRangeGB, *rich,
                                    compute, redShare, nongreenShare, swapP95, memoryClean, topTier)
                 : Words::words(v.outcome, installed, v.ramRecommendedGB, v.ramChange, v.demandGB, compute, redShare,
                                nongreenShare, swapP95, topTier, memoryClean, usedP95, swapMeasured, swapP50,
                                v.ramRangeGB);
    v.headline = Fmt::nb(s.headline);
    v.summary = Fmt::nb(s.summary);

    // 15. The rest of the verdict.
    v.ramInstalledGB = installed;
    v.ramSource = machine.ramSource;
    v.compute = compute;
    // These fields are filled only on the detailed path; the simple path leaves them at their
    // defaults.
    if (detailed) {
        v.stats = rich->stats;
        v.needGB = rich->need;
        v.horizonYears = intent.years;
        v.assumptions = rich->assumptions;
        v.peaks = intent.peaks;
        v.scenarios = rich->scenarios;
        v.contributions = rich->contributions;
        dayDemand = std::move(rich->dayDemand);
    }
    // Written on both paths, over any of the same fields the detailed path's stats carried.
    Stats& st = v.stats;
    st.nCaptures = n;
    st.nClassified = classified;
    st.nUnclassified = nUnclassified;
    st.days = days;
    st.redShare = redShare;
    st.nongreenShare = nongreenShare;
    st.usedP95GB = usedP95;
    st.swapP95GB = swapP95;
    st.swapP50GB = swapP50;
    st.swapMeasured = swapMeasured;
    st.nProxyClassified = nProxy;
    st.memoryClean = memoryClean;
    st.detailed = detailed;
    return v;
}

}  // namespace hvl::Engine
