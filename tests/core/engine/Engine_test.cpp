// The verdict engine's entry, pressure classes, simple decision, confidence, evidence and ladder.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

#include "EngineTestSupport.hpp"
#include "core/engine/Engine.hpp"
#include "core/engine/EngineConfidence.hpp"
#include "support/TestSupport.hpp"

using namespace hvl;
using enginetest::eval;
using enginetest::run;

namespace {

// The confidence reason expected whenever the readings lack detailed memory counters. Readings
// built by run set none, so every case in SimpleLevelsAndReasons expects this reason in its list.
const std::string kCap =
    "captured without the detailed memory counters, so the estimate cannot tell app memory from the file cache: "
    "start a new measurement with this version for a sharper answer";

// Evidence keys in the verdict's own order, so comparisons check order as well as content.
std::vector<std::string> keys(const Verdict& v) {
    std::vector<std::string> out;
    for (const auto& e : v.evidence) out.push_back(e.key);
    return out;
}

// Recommended ladder sizes, in ladder order.
std::vector<std::int64_t> ladderSizes(const Verdict& v) {
    std::vector<std::int64_t> out;
    for (const auto& s : v.ladder) out.push_back(s.ramGB);
    return out;
}

// Sets the processor load of every reading: the first `busy` at 95 %, the rest at 10 %.
void cpuBusy(std::vector<Capture>& caps, int busy) {
    // 95 lies above the 90 % line named in the CPU evidence label, and 10 lies far below it. With
    // 100 readings, busy equals the share in percent.
    for (std::size_t i = 0; i < caps.size(); ++i) caps[i].cpuBusyPct = static_cast<int>(i) < busy ? 95.0 : 10.0;
}
void gpuBusy(std::vector<Capture>& caps, int busy) {
    // Same pattern for the graphics figure: 85 passes the 80 % line in the GPU label, and 20 does
    // not.
    for (std::size_t i = 0; i < caps.size(); ++i) caps[i].gpuPct = static_cast<int>(i) < busy ? 85.0 : 20.0;
}

}  // namespace

// Nearest rank: the result is the k-th smallest value, with k = ceil(n·p/100) raised to at least
// 1. For {5,1,3} at 50, k = ceil(1.5) = 2, giving 3. For forty values at 95, k = 38. At p = 0, k =
// 0 is raised to 1, giving the smallest. For {2,2,1,1} at 50, k = 2, giving 1.
TEST(EnginePercentile, NearestRank) {
    std::vector<double> twenty, forty;
    for (int i = 1; i <= 20; ++i) twenty.push_back(i);
    for (int i = 40; i >= 1; --i) forty.push_back(i);
    struct Case {
        std::vector<double> values;
        double p;
        double expected;
    } cases[] = {
        {{5, 1, 3}, 50, 3}, {{5, 1, 3}, 95, 5}, {{7}, 10, 7},      {twenty, 95, 19},
        {forty, 95, 38},    {forty, 0, 1},      {forty, 100, 40}, {{2, 2, 1, 1}, 50, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(Engine::percentile(c.values, c.p), c.expected) << c.p;
    // A damaged figure sorts last and never breaks the sort.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Sorted with NaNs last, the list is 1, 2, 3, NaN, NaN. At 50, k = ceil(2.5) = 3 gives 3; at
    // 95, k = 5 gives NaN. An empty list yields NaN rather than throwing.
    EXPECT_EQ(Engine::percentile({nan, 3, 1, nan, 2}, 50), 3);
    EXPECT_TRUE(std::isnan(Engine::percentile({nan, 3, 1, nan, 2}, 95)));
    EXPECT_TRUE(std::isnan(Engine::percentile({}, 50)));
}

// The value is the very one a stable sort puts at the rank, down to the sign of a zero and of a
// NaN: checked against that sort on lists full of ties, zeros of both signs, infinities and NaNs.
TEST(EnginePercentile, TheValueOfAStableSort) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double pool[] = {0.0, -0.0, 1.5, -2.0, 1.5, inf, -inf, nan, -nan, 3.0};
    // The reference sort: a NaN never sorts before anything, and every non-NaN sorts before a NaN.
    // NaNs therefore gather at the end in input order, while ties keep theirs.
    auto stableRank = [](std::vector<double> v, double p) {
        std::stable_sort(v.begin(), v.end(), [](double a, double b) {
            if (std::isnan(a)) return false;
            if (std::isnan(b)) return true;
            return a < b;
        });
        const double k = std::ceil(static_cast<double>(v.size()) * (p / 100.0));
        // k is clamped to 1..size: p = 0 gives k = 0 and so the first element, and p = 100 gives
        // the last.
        std::size_t idx = k >= static_cast<double>(v.size()) ? v.size() : k > 1 ? static_cast<std::size_t>(k) : 1;
        return v[idx - 1];
    };
    // A fixed seed makes each of the 2000 rounds replay the same lists whenever a failure is
    // reported.
    std::mt19937 rng(7);
    for (int round = 0; round < 2000; ++round) {
        // Lengths run from 1 to 12, never empty, and are drawn from a pool with repeats so that
        // ties are common.
        std::vector<double> v(1 + rng() % 12);
        for (double& x : v) x = pool[rng() % std::size(pool)];
        for (const double p : {0.0, 10.0, 50.0, 70.0, 95.0, 100.0}) {
            const double want = stableRank(v, p);
            const double got = Engine::percentile(v, p);
            // Bit patterns are compared instead of values, because == calls 0.0 and -0.0 equal and
            // calls any NaN unequal to itself.
            ASSERT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(want)) << round << " p" << p;
        }
    }
}

// The cases fix the order of the checks. "No readings" wins even with RAM absent, a zero RAM
// figure wins over a missing pressure signal, and the pressure signal is checked before the
// memory-in-use figure. Absent, zero, negative, infinite and NaN RAM all count as unknown.
TEST(EngineEvaluate, RefusalsInOrder) {
    auto noSignal = run(10, 2, 8, 0);
    // Readings from run carry no compressed figure, so clearing the level leaves no pressure
    // signal at all.
    for (auto& c : noSignal) c.pressureLevel.reset();
    auto noUsed = run(10, 2, 8, 0);
    for (auto& c : noUsed) c.usedGB.reset();
    auto good = run(10, 2, 8, 0);
    Machine unknown;
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::vector<Capture> caps;
        std::optional<double> ram;
        const SpecData* spec;
        std::string reason;
    } cases[] = {
        {{}, std::nullopt, &enginetest::standardSpec(), "no readings"},
        {noSignal, 0.0, &enginetest::standardSpec(), "installed RAM unknown"},
        {good, std::nullopt, &enginetest::standardSpec(), "installed RAM unknown"},
        {good, -4.0, &enginetest::standardSpec(), "installed RAM unknown"},
        {good, inf, &enginetest::standardSpec(), "installed RAM unknown"},
        {good, std::numeric_limits<double>::quiet_NaN(), &enginetest::standardSpec(), "installed RAM unknown"},
        {noSignal, 16.0, &enginetest::standardSpec(), "no reading carries a memory-pressure signal"},
        {noUsed, 16.0, &enginetest::standardSpec(), "no reading carries a memory-in-use figure"},
    };
    for (const auto& c : cases) {
        Machine m;
        m.ramGB = c.ram;
        // A case that returns normally is a failure. A case that throws must carry its reason both
        // in the reason field and in what().
        try {
            Engine::evaluate(c.caps, m, Intent{}, std::nullopt, *c.spec);
            ADD_FAILURE() << "no refusal, expected " << c.reason;
        } catch (const InsufficientData& e) {
            EXPECT_EQ(e.reason, c.reason);
            EXPECT_STREQ(e.what(), c.reason.c_str());
        }
    }
    // Spec data without any size on sale: refused, never a crash.
    const SpecData empty = enginetest::specWith({});
    try {
        eval(good, 16, Intent{}, empty);
        ADD_FAILURE() << "no refusal without sizes on sale";
    } catch (const InsufficientData& e) {
        EXPECT_EQ(e.reason, "no memory sizes on sale");
    }
}

// Levels 1, 2 and 4 map to classes 0, 1 and 2. Any other level, such as 0, 3, 5 or -1, leaves the
// reading unclassified even when a compressed figure is present, so the proxy applies only when
// the level is absent. On 16 GB the proxy gives class 2 at 8.0, class 1 at 4.0 and class 0 at 3.9.
TEST(EnginePressure, Classes) {
    struct Case {
        std::optional<std::int64_t> level;
        std::optional<double> compressed;
        std::optional<int> cls;
        bool proxy;
    } cases[] = {
        {1, std::nullopt, 0, false}, {2, std::nullopt, 1, false}, {4, std::nullopt, 2, false},
        {3, 8.0, std::nullopt, false}, {0, 8.0, std::nullopt, false}, {5, std::nullopt, std::nullopt, false},
        {-1, 8.0, std::nullopt, false}, {std::nullopt, 4.0, 1, true},  {std::nullopt, 8.0, 2, true},
        {std::nullopt, 3.9, 0, true},   {std::nullopt, std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        Capture cap;
        cap.pressureLevel = c.level;
        cap.compressedGB = c.compressed;
        const auto pc = Engine::pressureClass(cap, 16);
        EXPECT_EQ(pc.cls, c.cls) << c.level.value_or(-99) << " " << c.compressed.value_or(-1);
        EXPECT_EQ(pc.proxy, c.proxy);
    }
    // Proxy readings count as classified and as proxies.
    auto caps = run(20, 2, 8, 0);
    for (int i = 0; i < 5; ++i) {
        caps[i].pressureLevel.reset();
        caps[i].compressedGB = 8.0;  // red by proxy on 16 GB
    }
    const Verdict v = eval(caps, 16);
    EXPECT_EQ(v.stats.nClassified, 20);
    EXPECT_EQ(v.stats.nProxyClassified, 5);
    EXPECT_DOUBLE_EQ(v.stats.redShare, 0.25);
}

// Each row runs 100 readings over 10 days, so red and yellow counts read as percentages. In
// "upgrade to fit", demand is 20 in use plus 2 swapped, which makes 22, and 32 is recommended
// rather than 24. "same without swap" differs from "pinned by swap" only by the missing swap
// figure, and it moves from atLimit to upgrade. On 64 GB the same quiet run is oversized with swap
// but right-sized without it. "processor limit" is an upgrade with no RAM change.
TEST(EngineSimple, DecisionTable) {
    using P = std::pair<std::int64_t, std::int64_t>;
    struct Case {
        const char* name;
        double ram;
        int red, yellow;
        double used;
        std::optional<double> swap;
        int cpu;  // readings of 100 with the processor at 95 %
        Outcome outcome;
        std::optional<std::int64_t> rec;
        bool ramChange;
        std::optional<P> range;
        std::vector<std::int64_t> ladder;
        bool lowerBound;
        double demand;
    } cases[] = {
        {"upgrade to fit", 16, 10, 0, 20, 2.0, 0, Outcome::upgrade, 32, true, std::nullopt, {}, false, 22},
        {"next size up", 24, 6, 0, 12, 0.0, 0, Outcome::upgrade, 32, true, std::nullopt, {}, false, 12},
        {"nothing larger on sale", 128, 0, 30, 20, 1.0, 0, Outcome::atLimit, std::nullopt, false, std::nullopt, {}, false, 21},
        {"pinned by red", 16, 60, 0, 15.5, 0.0, 0, Outcome::atLimit, 24, false, P{24, 32}, {24, 32, 48}, true, 15.5},
        {"pinned by swap", 16, 0, 92, 10, 4.0, 0, Outcome::atLimit, 24, false, P{24, 32}, {24, 32, 48}, true, 14},
        {"same without swap", 16, 0, 92, 10, std::nullopt, 0, Outcome::upgrade, 24, true, std::nullopt, {}, false, 10},
        {"oversized", 64, 0, 1, 9.8, 0.2, 0, Outcome::oversized, 16, false, std::nullopt, {}, false, 10},
        {"quiet on 16", 16, 0, 1, 9.8, 0.2, 0, Outcome::rightSized, 16, false, std::nullopt, {}, false, 10},
        {"quiet without swap", 64, 0, 1, 9.8, std::nullopt, 0, Outcome::rightSized, 64, false, std::nullopt, {}, false, 9.8},
        {"processor limit", 16, 0, 0, 8, 0.0, 25, Outcome::upgrade, 16, false, std::nullopt, {}, false, 8},
        {"size not on sale", 18, 0, 0, 9.8, 0.2, 0, Outcome::rightSized, 16, false, std::nullopt, {}, false, 10},
        {"upper end left to right", 16, 60, 0, 12.8, 0.0, 0, Outcome::atLimit, 24, false, P{24, 32}, {24, 32, 48}, true, 12.8},
        {"pinned at the top", 128, 60, 0, 100, 0.0, 0, Outcome::atLimit, std::nullopt, false, std::nullopt, {}, true, 100},
        {"upper end raised to the lower", 64, 60, 0, 10, 0.0, 0, Outcome::atLimit, 96, false, P{96, 96}, {96, 128}, true, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto caps = run(100, 10, c.used, c.swap, c.red, c.yellow);
        // Only the processor rows set a CPU figure; every other row leaves it absent.
        if (c.cpu > 0) cpuBusy(caps, c.cpu);
        const Verdict v = eval(caps, c.ram);
        EXPECT_EQ(v.outcome, c.outcome);
        EXPECT_EQ(v.ramRecommendedGB, c.rec);
        EXPECT_EQ(v.ramChange, c.ramChange);
        EXPECT_EQ(v.ramRangeGB, c.range);
        EXPECT_EQ(ladderSizes(v), c.ladder);
        EXPECT_EQ(v.demandIsLowerBound, c.lowerBound);
        EXPECT_NEAR(v.demandGB, c.demand, 1e-9);
        // The installed figure comes back as given, including 18, which is not on sale.
        EXPECT_EQ(v.ramInstalledGB, c.ram);
    }
}

TEST(EngineSimple, HeadlinesCarryNoBreakSpace) {
    const Verdict up = eval(run(100, 10, 20, 2.0, 10), 16);
    // Headlines keep the no-break space between number and unit. Summaries are compared through
    // plain, so the expected text needs none.
    EXPECT_EQ(up.headline, "Upgrade to 32\xC2\xA0GB");
    EXPECT_EQ(enginetest::plain(up.summary),
              "Memory pressure reached red in 10% of readings. Your measured demand is about 22 GB (20.0 GB in use "
              "plus 2.0 GB swapped to disk) against 16 GB installed.");
    // An 18 GB machine, a size not on sale, is told to keep what it has and to buy 16 GB next
    // time.
    EXPECT_EQ(enginetest::plain(eval(run(100, 10, 9.8, 0.2), 18).headline), "Keep your 18 GB; when you buy, 16 GB");
    EXPECT_EQ(eval(run(100, 10, 100, 0.0, 60), 128).headline, "At the limit of what a laptop offers");
    const Verdict pinned = eval(run(100, 10, 15.5, 0.0, 60), 16);
    EXPECT_EQ(pinned.headline, "Between 24 and 32\xC2\xA0GB");
    EXPECT_EQ(enginetest::plain(pinned.summary),
              "Memory pressure sat at its worst level in 60% of readings. When a machine runs out of RAM the "
              "measured numbers flatten at the ceiling, so the demand we can see (about 16 GB) is a floor, not your "
              "real need. We put your need between 24 and 32 GB: 24 GB if the machine was only just pinned, 32 GB if "
              "it was holding a lot back. Here are your options and what each step buys.");
}

// With cpuBusy(caps, 20), 20 of 100 readings reach 95 %, a share of 0.2 that already counts as
// saturated, so a share equal to the threshold saturates. Every GPU reading sits at 20 %, which is
// therefore also its 95th percentile.
TEST(EngineCompute, SharesAndPercentiles) {
    auto caps = run(100, 10, 8, 0.0);
    gpuBusy(caps, 0);
    cpuBusy(caps, 20);  // exactly the saturation share
    Verdict v = eval(caps, 16);
    EXPECT_TRUE(v.compute.gpuMeasured);
    EXPECT_EQ(v.compute.gpuShare, 0.0);
    EXPECT_FALSE(v.compute.gpuSaturated);
    EXPECT_EQ(v.compute.gpuP95, 20.0);
    EXPECT_EQ(v.compute.cpuShare, 0.2);
    EXPECT_TRUE(v.compute.cpuSaturated);
    EXPECT_EQ(v.compute.cpuP95, 95.0);

    // Readings with no compute figures leave every share and percentile absent and neither
    // saturation flag set.
    v = eval(run(100, 10, 8, 0.0), 16);
    EXPECT_FALSE(v.compute.gpuMeasured);
    EXPECT_FALSE(v.compute.gpuShare);
    EXPECT_FALSE(v.compute.gpuP95);
    EXPECT_FALSE(v.compute.cpuShare);
    EXPECT_FALSE(v.compute.cpuSaturated);
}

TEST(EngineSimple, StatsAndEmptyDetailedParts) {
    // Readings 0–2 are red and 3–8 yellow. Reading 1, a red one, loses its level, leaving 29
    // classified with 2 red and 8 non-green. Reading 0 loses its time, but days stays 3 because
    // readings 1–9 also fall on day 1.
    auto caps = run(30, 3, 8, 1.0, 3, 6);
    caps[0].ts.reset();  // counts as a reading, not as a day
    caps[1].pressureLevel.reset();
    const Verdict v = eval(caps, 16);
    EXPECT_EQ(v.stats.nCaptures, 30);
    EXPECT_EQ(v.stats.nClassified, 29);
    EXPECT_EQ(v.stats.nUnclassified, 1);
    EXPECT_EQ(v.stats.days, 3);
    EXPECT_DOUBLE_EQ(v.stats.redShare, 2.0 / 29.0);
    EXPECT_DOUBLE_EQ(v.stats.nongreenShare, 8.0 / 29.0);
    EXPECT_EQ(v.stats.usedP95GB, 8);
    EXPECT_EQ(v.stats.swapP95GB, 1);
    EXPECT_EQ(v.stats.swapP50GB, 1);
    EXPECT_TRUE(v.stats.swapMeasured);
    EXPECT_FALSE(v.stats.memoryClean);
    EXPECT_FALSE(v.stats.detailed);
    EXPECT_EQ(v.stats.nRich, 0);
    EXPECT_FALSE(v.stats.freeP10Pct);
    EXPECT_FALSE(v.needGB);
    EXPECT_FALSE(v.horizonYears);
    EXPECT_TRUE(v.assumptions.empty());
    EXPECT_TRUE(v.peaks.empty());
    EXPECT_TRUE(v.scenarios.empty());
    EXPECT_TRUE(v.contributions.data.empty());
    EXPECT_TRUE(v.contributions.plans.empty());
    EXPECT_EQ(v.ramSource, "reported");

    // With no pressure, memoryClean holds at 0.4 GB of swap and fails at 0.5 GB or when there is
    // no swap figure.
    EXPECT_TRUE(eval(run(30, 3, 8, 0.4), 16).stats.memoryClean);
    EXPECT_FALSE(eval(run(30, 3, 8, 0.5), 16).stats.memoryClean);
    EXPECT_FALSE(eval(run(30, 3, 8, std::nullopt), 16).stats.memoryClean);
}

TEST(EngineConfidence, SimpleLevelsAndReasons) {
    const std::string swapReason = "swap use was not captured, so it is unknown rather than zero";
    const std::string close = "the deciding number sits close to its threshold";
    const std::string provisional = "fewer than 30 readings or 5 days: provisional";

    auto unclassified = [](int u) {
        auto caps = run(100, 10, 8, 0.0);
        for (int i = 0; i < u; ++i) caps[i].pressureLevel.reset();
        return caps;
    };
    auto proxyNoSwap = run(100, 10, 8, std::nullopt);
    // Ten readings lose their level but show 1 GB compressed, so they are classified by proxy. The
    // run also has no swap figure at all.
    for (int i = 0; i < 10; ++i) {
        proxyNoSwap[i].pressureLevel.reset();
        proxyNoSwap[i].compressedGB = 1.0;
    }
    std::vector<Capture> record;
    const double perDay[] = {10, 10, 10, 10, 10.3};
    for (int d = 0; d < 5; ++d)
        for (auto c : run(10, 1, perDay[d], 0.0)) {
            c.ts->day = 1 + d;
            record.push_back(c);
        }
    Intent notes;
    // Each ignored answer becomes one reason, added after the others in list order.
    notes.ignored = {{"years", "must be between 3 and 7"}, {"typical", "not one of the choices"}};

    // 40 readings over 4 days is provisional and low, while a full run without detailed counters
    // stops at medium. 25 of 100 unclassified drops the level to low and 20 keeps it at medium,
    // and each case has its own wording.
    struct Case {
        const char* name;
        std::vector<Capture> caps;
        double ram;
        Intent intent;
        Confidence level;
        std::vector<std::string> reasons;
    } cases[] = {
        {"few readings", run(40, 4, 8, 0.0), 16, {}, Confidence::low, {"40 readings over 4 days", provisional, kCap}},
        {"full run capped", run(120, 12, 8, 0.0), 16, {}, Confidence::medium, {"120 readings over 12 days", kCap}},
        {"one reading", run(1, 1, 8, 0.0), 16, {}, Confidence::low, {"1 readings over 1 day", provisional, kCap}},
        {"many unclassified", unclassified(25), 16, {}, Confidence::low,
         {"100 readings over 10 days", "25 of 100 readings had no memory signal and were left out", kCap}},
        {"a fifth unclassified", unclassified(20), 16, {}, Confidence::medium,
         {"100 readings over 10 days", "20 reading(s) had no memory signal and were left out", kCap}},
        {"proxy and no swap", proxyNoSwap, 16, {}, Confidence::low,
         {"100 readings over 10 days",
          "memory pressure estimated from compressed memory or commit charge, not read from the OS", swapReason,
          kCap}},
        {"no swap", run(60, 6, 8, std::nullopt), 16, {}, Confidence::low, {"60 readings over 6 days", swapReason, kCap}},
        {"red close, by the slack", run(50, 5, 8, 0.0, 2), 16, {}, Confidence::low,
         {"50 readings over 5 days", close, kCap}},
        {"nongreen close", run(100, 5, 8, 0.0, 0, 21), 16, {}, Confidence::low,
         {"100 readings over 5 days", close, kCap}},
        {"nothing close", run(100, 5, 8, 0.0, 3, 7), 16, {}, Confidence::medium, {"100 readings over 5 days", kCap}},
        {"oversized never close at zero", run(60, 6, 9.8, 0.2), 64, {}, Confidence::medium,
         {"60 readings over 6 days", kCap}},
        {"oversized close", run(60, 6, 9.8, 0.2, 0, 1), 64, {}, Confidence::low,
         {"60 readings over 6 days", close, kCap}},
        {"record day", record, 16, {}, Confidence::low,
         {"50 readings over 5 days",
          "your busiest day was one of the last three, so demand may not have levelled off yet", kCap}},
        {"answers not used", run(120, 12, 8, 0.0), 16, notes, Confidence::medium,
         {"120 readings over 12 days", kCap, "an answer you gave was not used (years: must be between 3 and 7)",
          "an answer you gave was not used (typical: not one of the choices)"}},
    };
    // Closeness: 2 red of 50 is 4 % against the 5 % red threshold, and 21 yellow of 100 is 21 %
    // against the 25 % non-green threshold. 3 red and 10 non-green of 100 are far enough from
    // both. On 64 GB a single yellow reading counts as close, and none does not.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Verdict v = eval(c.caps, c.ram, c.intent);
        EXPECT_EQ(v.confidence, c.level);
        EXPECT_EQ(v.confidenceReasons, c.reasons);
    }
}

// Starting from high, the proxy readings bring the level to medium, and the missing swap figure
// takes it one step further to low. The reasons keep a fixed order: the count line, the supplied
// reasons, proxy, unclassified, swap, then each ignored answer.
TEST(EngineConfidence, DetailedPathOrder) {
    Engine::ConfidenceFigures f;
    f.n = 150;
    f.days = 14;
    f.nProxy = 3;
    f.nUnclassified = 2;
    f.swapMeasured = false;
    const auto r = Engine::richConfidence(f, Confidence::high, {"rich one", "rich two"}, {{"years", "why"}});
    EXPECT_EQ(r.level, Confidence::low);  // proxy: medium; swap: one level down
    EXPECT_EQ(r.reasons,
              (std::vector<std::string>{"150 readings over 14 days", "rich one", "rich two",
                                        "memory pressure estimated from compressed memory or commit charge, not "
                                        "read from the OS",
                                        "2 reading(s) had no memory signal and were left out",
                                        "swap use was not captured, so it is unknown rather than zero",
                                        "an answer you gave was not used (years: why)"}));
    f.nProxy = 0;
    f.nUnclassified = 0;
    f.swapMeasured = true;
    const auto high = Engine::richConfidence(f, Confidence::high, {}, {});
    EXPECT_EQ(high.level, Confidence::high);  // no cap on the detailed path
    EXPECT_EQ(high.reasons, std::vector<std::string>{"150 readings over 14 days"});
}

// Pairs are a day and its demand. A last-three day at 10.3 over a base of 10 gives the record
// reason, and 10.2 does not. One day at 20 over the rest at most 10 gives the single-event reason,
// while 10 over 8, exactly 25 % more, does not. Keys are read as days, not positions, and an
// all-zero list gives nothing.
TEST(EngineRecordReason, Table) {
    const std::string last = "your busiest day was one of the last three, so demand may not have levelled off yet";
    const std::string one = "one day was much busier than all the others, so one event may be carrying the result";
    using L = Engine::IntDoublePairs;
    struct Case {
        L days;
        std::optional<std::string> expected;
    } cases[] = {
        {{{1, 10}, {2, 10}, {3, 10}, {4, 50}}, std::nullopt},
        {{{1, 10}, {2, 10}, {3, 10}, {4, 10}, {5, 10.3}}, last},
        {{{1, 10}, {2, 10}, {3, 10}, {4, 10}, {5, 10.2}}, std::nullopt},
        {{{1, 20}, {2, 10}, {3, 10}, {4, 10}, {5, 10}, {6, 9}}, one},
        {{{1, 10}, {2, 8}, {3, 8}, {4, 8}, {5, 8}}, std::nullopt},  // a gap of exactly 0.25
        {{{5, 10.3}, {3, 10}, {1, 10}, {4, 10}, {2, 10}}, last},   // keys in any order
        {{{5, 10}, {3, 10}, {1, 10.3}, {4, 10}, {2, 10}}, std::nullopt},
        {{{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Engine::recordReason(c.days), c.expected);
}

// Each row runs 100 readings over 10 days; shares come out in percent and figures in GB. The items
// that decided the outcome come first, and these rows hold at most four entries. With the
// processor busy during a memory upgrade, cpu_share takes third place and swap_p95_gb drops out.
TEST(EngineEvidence, OrderAndCut) {
    struct Case {
        const char* name;
        double ram;
        int red, yellow;
        double used;
        std::optional<double> swap;
        int gpu, cpu;
        std::vector<std::string> keys;
        std::vector<double> values;
    } cases[] = {
        {"memory upgrade", 16, 10, 20, 20, 2.0, -1, -1,
         {"red_share", "nongreen_share", "used_p95_gb", "swap_p95_gb"}, {10, 30, 20, 2}},
        {"upgrade by swap", 16, 0, 12, 10, 5.0, -1, -1, {"swap_p95_gb", "nongreen_share", "used_p95_gb"}, {5, 12, 10}},
        {"graphics chip", 16, 0, 1, 8, 0.0, 30, -1, {"gpu_share", "used_p95_gb", "nongreen_share"}, {30, 8, 1}},
        {"graphics chip, both shares zero", 16, 0, 0, 8, 0.0, 30, -1,
         {"gpu_share", "used_p95_gb", "red_share", "nongreen_share"}, {30, 8, 0, 0}},
        {"processor chip", 16, 0, 0, 8, 0.0, -1, 25,
         {"cpu_share", "used_p95_gb", "red_share", "nongreen_share"}, {25, 8, 0, 0}},
        {"right-sized keeps zeros", 16, 0, 0, 8, 0.0, -1, -1,
         {"red_share", "nongreen_share", "used_p95_gb", "swap_p95_gb"}, {0, 0, 8, 0}},
        {"no swap item", 16, 0, 0, 8, std::nullopt, -1, -1, {"red_share", "nongreen_share", "used_p95_gb"}, {0, 0, 8}},
        {"memory upgrade and processor", 16, 10, 20, 20, 2.0, -1, 30,
         {"red_share", "nongreen_share", "cpu_share", "used_p95_gb"}, {10, 30, 30, 20}},
        {"at the limit", 16, 60, 0, 15.5, 0.0, -1, -1, {"red_share", "nongreen_share", "used_p95_gb"}, {60, 60, 15.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto caps = run(100, 10, c.used, c.swap, c.red, c.yellow);
        // -1 leaves that compute figure absent on every reading.
        if (c.gpu >= 0) gpuBusy(caps, c.gpu);
        if (c.cpu >= 0) cpuBusy(caps, c.cpu);
        const Verdict v = eval(caps, c.ram);
        EXPECT_EQ(keys(v), c.keys);
        std::vector<double> values;
        for (const auto& e : v.evidence) values.push_back(e.value);
        ASSERT_EQ(values.size(), c.values.size());
        for (std::size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(values[i], c.values[i], 1e-9);
    }
}

TEST(EngineEvidence, ItemFields) {
    // Reading 0 loses memory in use, reading 1 loses swap and reading 2 loses its level, so each
    // memory item counts 99 readings. The first 50 readings lose their GPU figure, taking all 30
    // busy ones with them, so no graphics item appears.
    auto caps = run(100, 10, 20, 2.0, 10, 20);
    caps[0].usedGB.reset();
    caps[1].swapUsedGB.reset();
    caps[2].pressureLevel.reset();
    gpuBusy(caps, 30);
    for (int i = 0; i < 50; ++i) caps[i].gpuPct.reset();
    const Verdict v = eval(caps, 16);
    ASSERT_EQ(v.evidence.size(), 4u);
    const Evidence& red = v.evidence[0];
    EXPECT_EQ(red.key, "red_share");
    EXPECT_EQ(red.label, "Memory pressure red (needs more RAM)");
    EXPECT_EQ(red.unit, "%");
    EXPECT_EQ(red.threshold, 5.0);
    EXPECT_EQ(red.thresholdName, "UPGRADE_RED_SHARE");
    EXPECT_EQ(red.n, 99);
    const Evidence& nongreen = v.evidence[1];
    EXPECT_EQ(nongreen.label, "Memory pressure yellow or red");
    EXPECT_EQ(nongreen.threshold, 25.0);
    EXPECT_EQ(nongreen.thresholdName, "UPGRADE_NONGREEN_SHARE");
    // Crossed first: red, nongreen; then used, swap. No graphics item: the 50 readings with a
    // graphics figure hold none of the busy ones.
    EXPECT_EQ(keys(v), (std::vector<std::string>{"red_share", "nongreen_share", "used_p95_gb", "swap_p95_gb"}));
    const Evidence& used = v.evidence[2];
    EXPECT_EQ(used.label, "Memory in use at busy hours");
    EXPECT_EQ(used.unit, "GB");
    EXPECT_FALSE(used.threshold);
    EXPECT_FALSE(used.thresholdName);
    EXPECT_EQ(used.n, 99);
    const Evidence& swap = v.evidence[3];
    EXPECT_EQ(swap.label, "Swap on disk at busy hours");
    EXPECT_EQ(swap.threshold, 4.0);
    EXPECT_EQ(swap.thresholdName, "UPGRADE_SWAP_P95_GB");
    EXPECT_EQ(swap.n, 99);

    // The compute items' labels, thresholds and counts.
    auto gpuCaps = run(100, 10, 8, 0.0);
    gpuBusy(gpuCaps, 30);
    for (int i = 90; i < 100; ++i) gpuCaps[i].gpuPct.reset();
    const Verdict gv = eval(gpuCaps, 16);
    const Evidence& gpu = gv.evidence.at(0);
    EXPECT_EQ(gpu.key, "gpu_share");
    EXPECT_EQ(gpu.label, "Readings with GPU at 80% or more");
    EXPECT_NEAR(gpu.value, 100.0 * 30 / 90, 1e-9);
    EXPECT_EQ(gpu.threshold, 20.0);
    EXPECT_EQ(gpu.thresholdName, "COMPUTE_SATURATED_SHARE");
    EXPECT_EQ(gpu.n, 90);
    auto cpuCaps = run(100, 10, 8, 0.0);
    cpuBusy(cpuCaps, 30);
    EXPECT_EQ(eval(cpuCaps, 16).evidence.at(0).label, "Readings with CPU at 90% or more");
}

// makeLadder takes installed RAM, the demand lower bound and the sizes on sale, and returns each
// size strictly above installed. Headroom is size minus lower bound, so 24 − 14 = 10. A step
// covers the bound when at least 20 % stays free: true for 14 in 24, false for 22 in 24 with only
// 2 free, and true for 22 in 32.
TEST(EngineLadder, Steps) {
    const std::vector<std::int64_t> sizes{8, 16, 24, 32, 48};
    auto steps = Engine::makeLadder(16, 14, sizes);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].ramGB, 24);
    EXPECT_EQ(steps[1].ramGB, 32);
    EXPECT_EQ(steps[2].ramGB, 48);
    EXPECT_EQ(steps[0].gainGB, 8);
    EXPECT_EQ(steps[0].headroomOverLowerBoundGB, 10);
    EXPECT_TRUE(steps[0].coversLowerBound);
    EXPECT_EQ(steps[0].buys,
              "24 GB adds 8 GB. Your measured lower bound on demand is 14.0 GB, so this step keeps at least 20% free "
              "at that level. The true demand may be higher; the readings cannot show it.");

    steps = Engine::makeLadder(16, 22, sizes);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_FALSE(steps[0].coversLowerBound);
    EXPECT_EQ(steps[0].buys,
              "24 GB adds 8 GB. Your measured lower bound on demand is 22.0 GB: it fits, but leaves only 2.0 GB free, "
              "less than the 20% we aim for, and the true demand may be higher.");
    EXPECT_TRUE(steps[1].coversLowerBound);

    steps = Engine::makeLadder(16, 30, sizes);
    EXPECT_EQ(steps[0].buys,
              "24 GB adds 8 GB. Your measured lower bound on demand is 30.0 GB, which does not fit in 24 GB: this "
              "step alone is not enough.");
    EXPECT_EQ(steps[0].headroomOverLowerBoundGB, -6);
    EXPECT_FALSE(steps[0].coversLowerBound);

    // Installed 48, or an empty size list, gives no steps. Installed 24 leaves 32 and 48, and a
    // figure a hair above 16 leaves 16 out.
    EXPECT_TRUE(Engine::makeLadder(48, 30, sizes).empty());
    EXPECT_TRUE(Engine::makeLadder(16, 30, {}).empty());
    EXPECT_EQ(Engine::makeLadder(24, 30, sizes).size(), 2u);
    steps = Engine::makeLadder(16.0000000001, 10, {16, 24});
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].ramGB, 24);
    // A size listed twice is one step.
    steps = Engine::makeLadder(16, 10, {16, 24, 24, 32});
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[1].ramGB, 32);
}

// The dump writes every field as text with round-trip numbers, so equal strings mean equal
// verdicts. Reversing the readings must change nothing.
TEST(EngineEvaluate, Deterministic) {
    auto busy = run(200, 14, 20, 3.0, 12, 30);
    cpuBusy(busy, 40);
    Intent notes;
    notes.ignored = {{"peaks", "unknown plan"}};
    struct Case {
        std::vector<Capture> caps;
        double ram;
    } cases[] = {{busy, 16}, {run(100, 10, 15.5, 0.0, 60), 16}, {run(60, 6, 9.8, 0.2), 64}};
    for (const auto& c : cases) {
        const Verdict a = eval(c.caps, c.ram, notes);
        const Verdict b = eval(c.caps, c.ram, notes);
        EXPECT_EQ(enginetest::dump(a), enginetest::dump(b));
        // The order of the readings does not matter either.
        auto reversed = c.caps;
        std::reverse(reversed.begin(), reversed.end());
        EXPECT_EQ(enginetest::dump(a), enginetest::dump(eval(reversed, c.ram, notes)));
    }
}

TEST(EngineSimple, FiguresNearTheLargestNumberNeverGiveInfinity) {
    // Memory in use and swap near the largest double each read fine but add up to infinity; no
    // sentence, ladder step or figure of the verdict may carry "inf" or "nan".
    const double huge = std::numeric_limits<double>::max() * 0.9;
    struct Case {
        const char* name;
        int red;
        int yellow;
    };
    for (const Case& c : {Case{"quiet", 0, 0}, Case{"pressure", 3, 6}, Case{"pinned", 15, 0}}) {
        SCOPED_TRACE(c.name);
        const Verdict v = eval(run(20, 4, huge, huge, c.red, c.yellow), 16);
        EXPECT_TRUE(std::isfinite(v.demandGB));
        // With the sum dropped, demand falls back to memory in use at busy hours.
        EXPECT_EQ(v.demandGB, v.stats.usedP95GB);  // the sum is absent; the memory in use remains
        EXPECT_FALSE(hvltest::hasNonFiniteWord(enginetest::dump(v))) << enginetest::dump(v);
    }
    // A figure that is itself not finite counts as absent.
    std::vector<Capture> caps = run(20, 4, 10, 1);
    caps[0].usedGB = std::numeric_limits<double>::infinity();
    caps[1].swapUsedGB = std::numeric_limits<double>::quiet_NaN();
    const Verdict v = eval(caps, 16);
    EXPECT_EQ(v.demandGB, 11);
    // With every memory-in-use figure infinite, none remains, and the run is refused just as when
    // the figures are missing.
    for (Capture& c : caps) c.usedGB = std::numeric_limits<double>::infinity();
    EXPECT_THROW(eval(caps, 16), InsufficientData);
}
