// Demand points, busy-day peaks, the price-aware pick, the detailed decision and the what-ifs.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/engine/Engine.hpp"
#include "core/engine/EngineDetailed.hpp"
#include "core/spec/SpecData.hpp"

using namespace hvl;
using namespace hvl::Engine;

namespace {

// ---- Readings -------------------------------------------------------------------------------

struct Counters {
    std::int64_t si = 0, so = 0, pi = 0, dc = 0;
    std::int64_t page = 1073741824;  // one page = 1 GB, so counter differences read as GB
};

Capture detailed(CaptureTime t, double wired, double anon, double purgeable = 0, double file = 2,
                 double compL = 0, double compP = 0) {
    Capture c;
    c.ts = t;
    c.usedGB = 1;
    c.wiredGB = wired;
    c.anonGB = anon;
    c.purgeableGB = purgeable;
    c.fileGB = file;
    c.compLogicalGB = compL;
    c.compPhysGB = compP;
    return c;
}

Capture withCounters(Capture c, Counters k) {
    c.pageBytes = k.page;
    c.swapins = k.si;
    c.swapouts = k.so;
    c.pageins = k.pi;
    c.decompressions = k.dc;
    return c;
}

CaptureTime at(std::int64_t y, std::int64_t mo, std::int64_t d, std::int64_t h, std::int64_t mi) {
    return CaptureTime{y, mo, d, h, mi};
}

// ---- Spec data ------------------------------------------------------------------------------

struct SpecOpts {
    std::vector<std::pair<std::int64_t, double>> prices{{8, 800}, {16, 1000}, {24, 1200}, {32, 1500}, {48, 2000}, {64, 2600}};
    double baseline = 8;
    double gpuFraction = 0.75;
    double rate = 0.1;
    std::int64_t promoted = 5;
    json::Value workloadScenario = json::Value::parse(R"({"id":"local-llm","label":"Run a local model",
        "overlay":{"kind":"workload","workloads":["llm.weights.8b.q4","llm.weights.32b.q4","llm.runtime-overhead"],
                   "context_tokens":[8192,32768]}})");
};

SpecData makeSpec(const SpecOpts& o = {}) {
    SpecData::Documents docs;
    json::Value sizes = json::Value::array();
    json::Value skus = json::Value::array();
    for (const auto& [gb, eur] : o.prices) {
        sizes.push_back({{"gb", gb}});
        skus.push_back({{"family", "a"}, {"ram_gb", gb}, {"eur_min", eur}});
    }
    docs.ladder = {{"families", {{"a", {{"sizes", sizes}}}}}, {"skus", skus}};
    docs.workloads = json::Value::parse(R"({"workloads":[
        {"id":"llm.gpu-wired-budget","plan":{"fraction":0.75}},
        {"id":"macos.os-and-apps-baseline","demand_gb":{"low":8}},
        {"id":"llm.runtime-overhead","plan":{"gb":1}},
        {"id":"llm.weights.8b.q4","demand_gb":{"typical":5}},
        {"id":"llm.weights.32b.q4","demand_gb":{"typical":19}}],
        "llm_models":{"8b":{"kv_kb_per_token":128},"32b":{"kv_kb_per_token":256}}})");
    docs.workloads["workloads"][0]["plan"]["fraction"] = o.gpuFraction;
    docs.workloads["workloads"][1]["demand_gb"]["low"] = o.baseline;
    json::Value grows = {{"id", "grows"},
                         {"label", "Your usage grows"},
                         {"overlay", {{"rate_per_year", o.rate}}},
                         {"promoted_when", {{"years_kept_gte", o.promoted}}}};
    docs.scenarios = {{"scenarios", json::Value::array({grows, o.workloadScenario})}};
    return SpecData::fromDocuments(docs);
}

// ---- A run of readings for the decision -----------------------------------------------------

struct DaySpec {
    CaptureTime date;  // hour and minute ignored
    int readings;
    double total;      // each reading's demand: wired 1 + anon + file cache 2 (+ swap)
};

struct RunOpts {
    double swap = 0;                      // swap in use (no counters: counted in full)
    std::optional<double> freePct;
    std::optional<double> gpuInUse;
    std::optional<double> gpuLimit;
    double stack = -1;                    // when set: wired + anon, the rest goes to swap
};

std::vector<Capture> run(const std::vector<DaySpec>& days, const RunOpts& o = {}) {
    std::vector<Capture> out;
    for (const DaySpec& d : days) {
        for (int i = 0; i < d.readings; ++i) {
            CaptureTime t = d.date;
            t.hour = 8 + i / 2;
            t.minute = (i % 2) * 30;
            const double gpu = o.gpuInUse ? *o.gpuInUse : 0;
            const double anon = (o.stack >= 0 ? o.stack : d.total - 2 - o.swap - gpu) - 1;
            Capture c = detailed(t, 1 + gpu, anon);
            c.swapUsedGB = o.swap;
            c.freePct = o.freePct;
            c.gpuInUseGB = o.gpuInUse;
            c.gpuLimitGB = o.gpuLimit;
            out.push_back(c);
        }
    }
    return out;
}

// Mon 4 March 2024 onwards, `n` consecutive days.
std::vector<DaySpec> consecutive(int n, int perDay, double total) {
    std::vector<DaySpec> out;
    for (int i = 0; i < n; ++i) out.push_back({at(2024, 3, 4 + i, 0, 0), perDay, total});
    return out;
}

Intent intentYears(std::int64_t years) {
    Intent in;
    in.years = years;
    return in;
}

Rich decide(const std::vector<Capture>& caps, double installed, const Intent& intent, const SpecData& spec,
            bool pinned = false, double red = 0, double nongreen = 0.01, Compute compute = {}, bool swapKnown = true) {
    return richDecision(caps, installed, intent, std::nullopt, pinned, red, nongreen, compute, swapKnown, spec);
}

bool has(const std::vector<std::string>& v, const std::string& s) {
    for (const auto& x : v)
        if (x == s) return true;
    return false;
}

const char* kNoCounters =
    "swap-in and decompression counts were not usable, so swap was counted in full and compressed memory at "
    "its physical size";

}  // namespace

// ================================ Demand points ================================================

TEST(RichUse, ShareOfDetailedReadings) {
    struct Case {
        int detailedN, plainN;
        bool want;
    } cases[] = {{0, 0, false}, {4, 4, true}, {4, 5, false}, {3, 3, true}, {3, 4, false}, {1, 0, true}, {0, 3, false}};
    for (const Case& c : cases) {
        std::vector<Capture> caps;
        for (int i = 0; i < c.detailedN; ++i) caps.push_back(detailed(at(2024, 3, 4, 9, i), 1, 1));
        for (int i = 0; i < c.plainN; ++i) {
            Capture p = detailed(at(2024, 3, 4, 10, i), 1, 1);
            p.compPhysGB.reset();
            caps.push_back(p);
        }
        EXPECT_EQ(richUse(caps), c.want) << c.detailedN << " of " << c.detailedN + c.plainN;
    }
    // A figure too large to hold (read as infinity) does not make a reading detailed.
    Capture inf = detailed(at(2024, 3, 4, 9, 0), 1, std::numeric_limits<double>::infinity());
    EXPECT_FALSE(richUse({inf}));
    EXPECT_TRUE(points({inf}).empty());
}

TEST(Windows, WalkBorrowResetAndGaps) {
    const double G = 1;  // pageBytes of 2^30: counter differences are GB
    std::vector<Capture> caps;
    auto add = [&](CaptureTime t, Counters k, bool counters = true) {
        Capture c = detailed(t, 1, 1);
        caps.push_back(counters ? withCounters(c, k) : c);
        return caps.size() - 1;
    };
    // Given out of time order: windows are keyed by input position.
    const auto E = add(at(2024, 3, 4, 2, 0), {10, 2, 5, 2});
    const auto A = add(at(2024, 3, 4, 0, 0), {0, 0, 0, 0});
    const auto C = add(at(2024, 3, 4, 1, 0), {8, 3, 3, 1});
    const auto B = add(at(2024, 3, 4, 0, 30), {5, 2, 1, 1});
    const auto D = add(at(2024, 3, 4, 1, 30), {9, 1, 4, 2});            // swap-outs dropped: restart
    const auto F = add(at(2024, 3, 4, 2, 0), {11, 2, 5, 2});            // same minute as E
    const auto Gp = add(at(2024, 3, 4, 2, 30), {12, 3, 6, 3, 4096});    // page size changed
    const auto H = add(at(2024, 3, 4, 6, 31), {13, 3, 7, 3});           // 241 minutes after Gp
    const auto I = add(at(2024, 3, 4, 10, 32), {14, 4, 8, 4});          // 241 minutes after H
    // Next day: J and K lack counters; L has them, so only the K→L... interval is unusable too.
    const auto J = add(at(2024, 3, 5, 0, 0), {}, false);
    const auto K = add(at(2024, 3, 5, 0, 30), {0, 0, 0, 0});
    const auto L = add(at(2024, 3, 5, 1, 0), {4, 1, 9, 0});

    const auto w = windows(caps);
    ASSERT_EQ(w.size(), caps.size());
    struct Want {
        std::size_t pos;
        std::int64_t nd;
        double si, so, pi, dc;
    } wants[] = {
        {A, 1, 5, 2, 1 * G, 1 * G},      // borrows B's window
        {B, 1, 5, 2, 1, 1},
        {C, 2, 8, 3, 3, 1},
        {D, 2, 8, 3, 3, 1},              // no interval of its own; the walk goes on past it
        {E, 3, 9, 4, 4, 1},              // E's interval (from D), then C's and B's
        {F, 3, 9, 4, 4, 1},              // zero-minute interval skipped
        {Gp, 3, 9, 4, 4, 1},             // page size changed: no interval from F
        {H, 0, 0, 0, 0, 0},              // neighbours beyond 240 minutes
        {I, 0, 0, 0, 0, 0},
        {J, 1, 4, 1, 9, 0},              // borrows L, past K which has no window of its own
        {K, 1, 4, 1, 9, 0},
        {L, 1, 4, 1, 9, 0},
    };
    for (const Want& x : wants) {
        const Win& got = w.at(x.pos);
        SCOPED_TRACE(x.pos);
        EXPECT_EQ(got.nd, x.nd);
        EXPECT_DOUBLE_EQ(got.swapins, x.si);
        EXPECT_DOUBLE_EQ(got.swapouts, x.so);
        EXPECT_DOUBLE_EQ(got.pageinGB, x.pi);
        EXPECT_DOUBLE_EQ(got.decompGB, x.dc);
    }

    // A reading without a time stamp has no window.
    Capture noTs = detailed(at(2024, 3, 4, 0, 0), 1, 1);
    noTs.ts.reset();
    EXPECT_TRUE(windows({noTs}).empty());
    EXPECT_TRUE(windows({}).empty());
}

TEST(Windows, HugeCountersDoNotOverflow) {
    const std::int64_t big = std::numeric_limits<std::int64_t>::max();
    std::vector<Capture> caps = {
        withCounters(detailed(at(2024, 3, 4, 0, 0), 1, 1), {0, 0, 0, 0, big}),
        withCounters(detailed(at(2024, 3, 4, 0, 30), 1, 1), {big, big, big, big, big}),
        withCounters(detailed(at(2024, 3, 4, 1, 0), 1, 1), {big, big, big, big, big}),
        withCounters(detailed(at(2024, 3, 4, 1, 30), 1, 1), {big, big, big, big, big}),
    };
    caps[2].swapins = big;  // keep counters equal so later intervals are zero
    const auto w = windows(caps);
    EXPECT_EQ(w.at(3).nd, 3);
    EXPECT_GT(w.at(3).swapins, 9e18);
    EXPECT_TRUE(std::isfinite(w.at(3).pageinGB));
    const auto pts = points(caps);
    ASSERT_EQ(pts.size(), 4u);
    for (const Pt& p : pts) EXPECT_TRUE(std::isfinite(p.total));
}

TEST(Points, DecompositionTable) {
    struct Case {
        const char* name;
        bool window;
        Counters k;  // the later reading's counters; the earlier has zeros
        double wired, anon, purgeable, file, compL, compP, swap;
        std::optional<double> gpuInUse;
        double stack, gpu, cs, cache, hotSwap;
    } cases[] = {
        // hot fraction: 30/10 → 1, 5/0 → 1, 1/4 → 0.25, no swap-ins → 0
        {"hot 30/10", true, {30, 10, 0, 0}, 4, 6, 1, 1, 0, 0, 4, {}, 9, 0, 4, 2, 4},
        {"hot 5/0", true, {5, 0, 0, 0}, 4, 6, 1, 1, 0, 0, 4, {}, 9, 0, 4, 2, 4},
        {"hot 1/4", true, {1, 4, 0, 0}, 4, 6, 1, 1, 0, 0, 4, {}, 9, 0, 1, 2, 1},
        {"no swap-ins", true, {0, 4, 0, 0}, 4, 6, 1, 1, 0, 0, 4, {}, 9, 0, 0, 2, 0},
        // cache with 6 GB file-backed: page-ins 12 → 6, 9 → 3, 8 → 2
        {"page-ins 12", true, {0, 0, 12, 0}, 4, 6, 1, 5, 0, 0, 0, {}, 9, 0, 0, 6, 0},
        {"page-ins 9", true, {0, 0, 9, 0}, 4, 6, 1, 5, 0, 0, 0, {}, 9, 0, 0, 3, 0},
        {"page-ins 8", true, {0, 0, 8, 0}, 4, 6, 1, 5, 0, 0, 0, {}, 9, 0, 0, 2, 0},
        // decompressed share 2 of a 6 GB compressor with 2 GB physical: 2 + 4 / 3
        {"decompressed", true, {0, 0, 0, 2}, 4, 6, 1, 1, 6, 2, 0, {}, 9, 0, 2 + 4.0 / 3.0, 2, 0},
        {"decompressed capped", true, {0, 0, 0, 9}, 4, 6, 1, 1, 6, 2, 0, {}, 9, 0, 6, 2, 0},
        // graphics memory above wired memory: all of wired is graphics
        {"gpu above wired", true, {0, 0, 0, 0}, 4, 6, 1, 1, 0, 0, 0, 10.0, 5, 4, 0, 2, 0},
        {"gpu within wired", true, {0, 0, 0, 0}, 4, 6, 1, 1, 0, 0, 0, 3.0, 6, 3, 0, 2, 0},
        // purgeable above anonymous memory adds nothing to the stack
        {"purgeable above anon", true, {0, 0, 0, 0}, 4, 1, 3, 0, 0, 0, 0, {}, 4, 0, 0, 2, 0},
        // no window: swap in full, compressed memory at its physical size, no cache beyond the warm part
        {"no window", false, {0, 0, 20, 9}, 4, 6, 1, 5, 6, 2, 3, {}, 9, 0, 5, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Capture later = detailed(at(2024, 3, 4, 9, 30), c.wired, c.anon, c.purgeable, c.file, c.compL, c.compP);
        later.swapUsedGB = c.swap;
        later.gpuInUseGB = c.gpuInUse;
        later.freePct = 33;
        std::vector<Capture> caps;
        if (c.window) {
            caps.push_back(withCounters(detailed(at(2024, 3, 4, 9, 0), 1, 1), {0, 0, 0, 0}));
            caps.push_back(withCounters(later, c.k));
        } else {
            caps.push_back(withCounters(later, c.k));  // counters but no neighbour
        }
        const auto pts = points(caps);
        ASSERT_EQ(pts.size(), caps.size());
        const Pt& p = pts.back();
        EXPECT_NEAR(p.stack, c.stack, 1e-12);
        EXPECT_NEAR(p.gpu, c.gpu, 1e-12);
        EXPECT_NEAR(p.cs, c.cs, 1e-12);
        EXPECT_NEAR(p.cache, c.cache, 1e-12);
        EXPECT_NEAR(p.hotSwap, c.hotSwap, 1e-12);
        EXPECT_NEAR(p.rest, c.gpu + c.cs + c.cache, 1e-12);
        EXPECT_NEAR(p.total, c.stack + c.gpu + c.cs + c.cache, 1e-12);
        const double compressor = std::max(c.compL, c.compP);
        EXPECT_NEAR(p.ceiling, c.stack + c.gpu + compressor + c.swap + c.cache, 1e-12);
        EXPECT_EQ(p.deltas, c.window ? 1 : 0);
        EXPECT_EQ(p.gpuUse, c.gpuInUse);
        EXPECT_EQ(p.freePct, std::optional<double>(33));
        EXPECT_EQ(p.day, 20240304);
    }
}

TEST(Points, InputOrderWeekdayAndSkippedReadings) {
    std::vector<Capture> caps = {
        detailed(at(2024, 3, 9, 12, 0), 1, 1),   // Saturday
        detailed(at(2024, 3, 4, 12, 0), 1, 1),   // Monday
        detailed(at(1970, 1, 1, 0, 0), 1, 1),    // Thursday
        detailed(at(2024, 3, 10, 12, 0), 1, 1),  // Sunday
    };
    Capture noUsed = detailed(at(2024, 3, 5, 12, 0), 1, 1);
    noUsed.usedGB.reset();
    caps.insert(caps.begin() + 1, noUsed);
    const auto pts = points(caps);
    ASSERT_EQ(pts.size(), 4u);
    EXPECT_EQ(pts[0].day, 20240309);
    EXPECT_FALSE(pts[0].weekday);
    EXPECT_EQ(pts[1].day, 20240304);
    EXPECT_TRUE(pts[1].weekday);
    EXPECT_TRUE(pts[2].weekday);
    EXPECT_FALSE(pts[3].weekday);
    EXPECT_TRUE(points({}).empty());
}

TEST(DayPeaks, HowManyPointsATypicalDayTakes) {
    // Totals 1..n: the mean of the busiest k is n − (k − 1) / 2.
    struct Case {
        int n, k;
    } cases[] = {{1, 1}, {2, 2}, {10, 2}, {20, 2}, {21, 3}, {25, 3}, {30, 3}, {31, 4}};
    for (const Case& c : cases) {
        std::vector<Pt> pts;
        for (int i = 1; i <= c.n; ++i) {
            Pt p;
            p.day = 20240304;
            p.stack = i;
            p.total = i;
            pts.push_back(p);
        }
        const auto days = dayPeaks(pts);
        ASSERT_EQ(days.size(), 1u);
        EXPECT_EQ(days[0].n, c.n);
        EXPECT_DOUBLE_EQ(days[0].stack, c.n - (c.k - 1) / 2.0) << "n = " << c.n;
    }
}

TEST(DayPeaks, TiesOrderAndMeans) {
    auto pt = [](std::int64_t day, bool weekday, double stack, double rest, double extraCeil = 0) {
        Pt p;
        p.day = day;
        p.weekday = weekday;
        p.stack = stack;
        p.rest = rest;
        p.total = stack + rest;
        p.ceiling = p.total + extraCeil;
        p.gpu = rest / 2;
        p.cs = rest / 4;
        p.cache = rest / 4;
        return p;
    };
    // Day 5 first in the input; day 4's three points: the two busiest (5, then the earlier 3).
    std::vector<Pt> pts = {pt(20240305, false, 2, 2), pt(20240304, true, 5, 0, 2), pt(20240304, false, 1, 2),
                           pt(20240304, false, 3, 0), pt(20240305, true, 1, 1)};
    const auto days = dayPeaks(pts);
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days[0].key, 20240304);
    EXPECT_EQ(days[0].n, 3);
    EXPECT_TRUE(days[0].weekday);  // from the day's first point
    EXPECT_DOUBLE_EQ(days[0].stack, 3);    // (5 + 1) / 2, not (5 + 3) / 2
    EXPECT_DOUBLE_EQ(days[0].rest, 1);
    EXPECT_DOUBLE_EQ(days[0].ceiling, 5);  // (7 + 3) / 2
    EXPECT_DOUBLE_EQ(days[0].gpu, 0.5);
    EXPECT_EQ(days[1].key, 20240305);
    EXPECT_FALSE(days[1].weekday);
    EXPECT_DOUBLE_EQ(days[1].stack + days[1].rest, 3);
    EXPECT_TRUE(dayPeaks({}).empty());
}

TEST(DayDemand, BusyDemandPerDay) {
    auto caps = run({{at(2024, 3, 4, 0, 0), 4, 10}, {at(2024, 3, 5, 0, 0), 3, 12}});
    caps[1].anonGB = *caps[1].anonGB + 4;  // one busy reading on day 4
    const auto dd = dayDemand(caps);
    ASSERT_EQ(dd.size(), 2u);
    EXPECT_DOUBLE_EQ(dd.at(20240304), 12);  // (14 + 10) / 2
    EXPECT_DOUBLE_EQ(dd.at(20240305), 12);
    EXPECT_TRUE(dayDemand({}).empty());
}

// ================================ Size pick ====================================================

TEST(Pick, WorkedExample) {
    const std::vector<double> demands = {10, 12, 14, 20};
    const std::vector<std::int64_t> sizes = {16, 24, 32};
    const PriceMap prices = {{16, 1000}, {24, 1200}, {32, 1500}};
    const CostPick cp = costPick(demands, sizes, prices);
    EXPECT_EQ(cp.size, 24);
    EXPECT_NEAR(cp.pShort, 0.229, 1e-3);
    EXPECT_NEAR(cp.gap, 0.104, 1e-3);
    EXPECT_EQ(tierFor(demands, 50, sizes), 16);
    EXPECT_EQ(tierFor(demands, 90, sizes), 32);
    const Pick p = pick(demands, sizes, prices, 0, 0.75);
    EXPECT_EQ(p.size, 24);
    EXPECT_EQ(p.spread, SizeRange(16, 32));
    EXPECT_FALSE(p.unfit);
    EXPECT_EQ(p.cands, sizes);
}

TEST(Pick, EdgesOfTheCostRule) {
    const PriceMap prices = {{16, 1000}, {24, 1200}, {32, 1500}};
    // A single candidate: gap 1 whatever the demands.
    EXPECT_EQ(costPick({100}, {24}, prices).gap, 1);
    EXPECT_EQ(costPick({100}, {24}, prices).size, 24);
    // No candidate reaches its ratio: the last, with the smallest shortfall as gap (16: 0.714, 24: 0.667).
    const CostPick none = costPick({40, 40}, {16, 24, 32}, prices);
    EXPECT_EQ(none.size, 32);
    EXPECT_DOUBLE_EQ(none.pShort, 1);
    EXPECT_NEAR(none.gap, 600.0 / 900.0, 1e-12);
    // A demand of exactly the usable memory counts one half.
    EXPECT_DOUBLE_EQ(costPick({0.8 * 16}, {16}, prices).pShort, 0.5);
    // Demands within 0.95 and beyond 1.05 of the usable memory.
    EXPECT_DOUBLE_EQ(costPick({12.16}, {16}, prices).pShort, 0);
    EXPECT_DOUBLE_EQ(costPick({13.5}, {16}, prices).pShort, 1);
    // Non-finite demands count as not covered and never crash.
    EXPECT_DOUBLE_EQ(costPick({std::nan(""), 1}, {16}, prices).pShort, 0.5);
    // Empty lists never crash.
    EXPECT_EQ(costPick({}, {}, prices).size, 0);
    EXPECT_EQ(tierFor({1}, 50, {}), 0);
    EXPECT_EQ(pick({1}, {}, prices, 0, 0.75).size, 0);
    // Percentile beyond every size: the last size.
    EXPECT_EQ(tierFor({100}, 90, {16, 24, 32}), 32);
    // 19.2 fits 24 (0.8 × 24 is just above 19.2).
    EXPECT_EQ(tierFor({19.2}, 50, {16, 24, 32}), 24);
}

TEST(Pick, GraphicsFilter) {
    const PriceMap prices = {{16, 1000}, {24, 1200}, {32, 1500}};
    const Pick p = pick({5}, {16, 24, 32}, prices, 20, 0.75);
    EXPECT_EQ(p.cands, (std::vector<std::int64_t>{32}));
    EXPECT_EQ(p.size, 32);
    EXPECT_FALSE(p.unfit);
    const Pick unfit = pick({5}, {16, 24}, prices, 20, 0.75);
    EXPECT_TRUE(unfit.unfit);
    EXPECT_EQ(unfit.cands, (std::vector<std::int64_t>{24}));
    EXPECT_EQ(unfit.size, 24);
    EXPECT_EQ(pick({5}, {16, 24, 32}, prices, 0, 0.75).cands.size(), 3u);
    // No graphics share known: every size is unfit, the largest is weighed.
    const Pick zero = pick({5}, {16, 24, 32}, prices, 4, 0);
    EXPECT_TRUE(zero.unfit);
    EXPECT_EQ(zero.size, 32);
}

// ================================ Detailed decision ============================================

TEST(Extra, WhatANamedLoadAdds) {
    Peak llm{"llm", "a model", 12, 12.0, "vendor", "", "local-llm", "14B", std::nullopt};
    Peak vm{"docker", "Docker", 4, std::nullopt, "vendor", "", "container", "", std::nullopt};
    Peak floor{"xcode", "Xcode", 8, std::nullopt, "argued", "", "", "", 24.0};
    EXPECT_DOUBLE_EQ(extra(llm, 5, 0), 7);
    EXPECT_DOUBLE_EQ(extra(llm, 0, 0), 12);
    EXPECT_DOUBLE_EQ(extra(llm, 20, 0), 0);
    EXPECT_DOUBLE_EQ(extra(vm, 0, 5), 0);
    EXPECT_DOUBLE_EQ(extra(vm, 0, 3), 4);
    EXPECT_DOUBLE_EQ(extra(floor, 0, 0), 0);
}

TEST(RichDecision, CoverageLevels) {
    const SpecData spec = makeSpec();
    // 12 full days, 7 of them weekdays: MEDIUM with the work-week reason.
    std::vector<DaySpec> days;
    for (int d : {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16}) days.push_back({at(2024, 3, d, 0, 0), 8, 10});
    Rich r = decide(run(days), 16, intentYears(4), spec);
    ASSERT_GE(r.reasons.size(), 2u);
    EXPECT_EQ(r.reasons[0], "12 days with 6 or more readings, 7 of them weekdays");
    EXPECT_EQ(r.reasons[1], "fewer than 8 weekdays: a work week is not fully covered");
    EXPECT_EQ(r.conf, Confidence::medium);
    EXPECT_EQ(r.stats.effDays, 12);
    EXPECT_EQ(r.stats.weekdays, 7);
    // A record day on the last day makes it LOW.
    days.back().total = 12;
    r = decide(run(days), 16, intentYears(4), spec);
    EXPECT_EQ(r.conf, Confidence::low);
    EXPECT_TRUE(has(r.reasons, "your busiest day was one of the last three, so demand may not have levelled off yet"));

    // Two full days among short ones: only those two decide.
    auto caps = run({{at(2024, 3, 4, 0, 0), 6, 10}, {at(2024, 3, 5, 0, 0), 6, 10}, {at(2024, 3, 6, 0, 0), 3, 30}});
    r = decide(caps, 16, intentYears(4), spec);
    EXPECT_EQ(r.conf, Confidence::low);
    EXPECT_EQ(r.reasons[0], "2 days with 6 or more readings, 2 of them weekdays");
    EXPECT_EQ(r.reasons[1], "fewer than 5 full days: provisional");
    EXPECT_DOUBLE_EQ(r.demand, 10);

    // No full day: all days decide.
    caps = run({{at(2024, 3, 4, 0, 0), 3, 10}, {at(2024, 3, 5, 0, 0), 5, 30}});
    r = decide(caps, 16, intentYears(4), spec);
    EXPECT_EQ(r.reasons[0], "0 days with 6 or more readings, 0 of them weekdays");
    EXPECT_EQ(r.reasons[1], "no day has 6 readings: provisional");
    EXPECT_DOUBLE_EQ(r.demand, 30);  // p70 of {10, 30}

    // One full day: "day" in the singular.
    r = decide(run({{at(2024, 3, 9, 0, 0), 6, 10}}), 16, intentYears(4), spec);
    EXPECT_EQ(r.reasons[0], "1 day with 6 or more readings, 0 of them weekdays");

    // Ten weekdays in twelve days: HIGH; the figures of the stats.
    r = decide(run(consecutive(12, 8, 10)), 16, intentYears(4), spec);
    EXPECT_EQ(r.conf, Confidence::high);
    EXPECT_EQ(r.reasons, (std::vector<std::string>{"12 days with 6 or more readings, 10 of them weekdays", kNoCounters}));
    EXPECT_EQ(r.outcome, Outcome::rightSized);
    EXPECT_EQ(r.rec, std::optional<std::int64_t>(16));
    EXPECT_TRUE(r.stats.detailed);
    EXPECT_EQ(r.stats.nRich, 96);
    EXPECT_TRUE(r.stats.fitsToday);
    EXPECT_DOUBLE_EQ(r.stats.busyDemandGB, 10);
    EXPECT_DOUBLE_EQ(r.usedP95, 10);
    EXPECT_EQ(r.contributions.data.size(), 4u);
    EXPECT_EQ(r.contributions.data[0].name, "apps_and_system");
    EXPECT_DOUBLE_EQ(r.contributions.data[0].GB, 8);
    EXPECT_EQ(r.contributions.data[3].name, "file_cache");
    EXPECT_DOUBLE_EQ(r.contributions.data[3].GB, 2);
}

TEST(RichDecision, TypicalWeeksAndGrowth) {
    const SpecData spec = makeSpec();
    const auto caps = run(consecutive(12, 8, 10));
    Intent heavier = intentYears(4);
    heavier.typical = "heavier";
    Rich r = decide(caps, 16, heavier, spec);
    EXPECT_NEAR(r.need, 9, 1e-12);
    EXPECT_EQ(r.conf, Confidence::high);
    EXPECT_TRUE(has(r.reasons, "you said these weeks were busier than usual, so demand was scaled down by 10%"));
    EXPECT_EQ(r.assumptions.back().heading, "These weeks were");
    EXPECT_EQ(r.assumptions.back().text, "busier than usual, so demand is scaled down by 10%");

    Intent lighter = intentYears(4);
    lighter.typical = "lighter";
    r = decide(caps, 16, lighter, spec);
    EXPECT_NEAR(r.need, 11.5, 1e-12);
    EXPECT_EQ(r.conf, Confidence::medium);
    EXPECT_TRUE(has(r.reasons, "you said these weeks were lighter than usual, so demand was scaled up by 15%"));

    // Years 5 with growth promoted at 5: counted, with a plan entry.
    const double g5 = 8 * (1.1 * 1.1 * 1.1 * 1.1 * 1.1 - 1);
    r = decide(caps, 16, intentYears(5), spec);
    EXPECT_TRUE(r.stats.growthInBase);
    EXPECT_NEAR(r.need, 10 + g5, 1e-9);
    ASSERT_EQ(r.contributions.plans.size(), 1u);
    EXPECT_EQ(r.contributions.plans[0].name, "growth");
    EXPECT_EQ(r.contributions.plans[0].basis, "argued");
    EXPECT_NEAR(r.contributions.plans[0].GB, g5, 1e-9);
    EXPECT_EQ(r.assumptions[5].heading, "If your usage grows");
    EXPECT_EQ(r.assumptions[5].text,
              "the OS and baseline apps grow 10% a year, 4.9 GB over 5 years (in your answer, because you keep a Mac "
              "this long)");
    // Years 4: growth only in the words.
    r = decide(caps, 16, intentYears(4), spec);
    EXPECT_FALSE(r.stats.growthInBase);
    EXPECT_TRUE(r.contributions.plans.empty());
    EXPECT_EQ(r.assumptions[5].text,
              "the OS and baseline apps grow 10% a year, 3.7 GB over 4 years, shown as a scenario, not in the answer");

    // The fixed assumptions, in order.
    ASSERT_EQ(r.assumptions.size(), 6u);
    EXPECT_EQ(r.assumptions[0].heading, "Memory kept free at busy hours");
    EXPECT_EQ(r.assumptions[0].text, "20% of RAM");
    EXPECT_EQ(r.assumptions[1].heading, "Years you keep the Mac");
    EXPECT_EQ(r.assumptions[1].text, "4");
    EXPECT_EQ(r.assumptions[2].text, "50% of the price of the machine");
    EXPECT_EQ(r.assumptions[3].text, "the busiest 10% of a day's readings, 70th percentile over your days");
    EXPECT_EQ(r.assumptions[4].text,
              "up to 2 GB, more only when the Mac kept re-reading it from disk faster than normal");
}

TEST(RichDecision, NamedLoads) {
    const SpecData spec = makeSpec();
    const auto caps = run(consecutive(12, 8, 10));
    Intent in = intentYears(4);
    in.peaks = {Peak{"android", "an Android emulator", 6, std::nullopt, "vendor", "6 GB resident while it runs",
                     "emulator", "", std::nullopt},
                Peak{"video", "video editing", 10, std::nullopt, "argued", "10 GB resident while it runs", "", "",
                     std::nullopt},
                Peak{"x", "another load", 10, std::nullopt, "argued", "n", "", "", std::nullopt}};
    Rich r = decide(caps, 32, in, spec);
    EXPECT_DOUBLE_EQ(r.stats.peakAddGB, 10);
    ASSERT_TRUE(r.peak);
    EXPECT_EQ(r.peak->key, "video");  // equal extras keep the earlier load
    ASSERT_EQ(r.contributions.plans.size(), 1u);
    EXPECT_EQ(r.contributions.plans[0].name, "video");  // empty class: the key
    EXPECT_DOUBLE_EQ(r.contributions.plans[0].GB, 10);
    EXPECT_EQ(r.assumptions.back().heading, "Occasional loads you named");
    EXPECT_EQ(r.assumptions.back().text,
              "an Android emulator, 6 GB; video editing, 10 GB; another load, 10 GB. Only the largest is added.");
    EXPECT_TRUE(has(r.reasons, "you named an Android emulator: 6 GB on a busy day (vendor figure). 6 GB resident "
                               "while it runs"));

    // A virtual machine inside standing memory adds nothing (stack 13, baseline 8: standing 5).
    RunOpts standing5;
    standing5.stack = 13;
    Peak vm{"docker", "Docker", 4, std::nullopt, "vendor", "4 GB resident while it runs", "container", "",
            std::nullopt};
    in.peaks = {vm};
    r = decide(run(consecutive(12, 8, 15), standing5), 32, in, spec);
    EXPECT_DOUBLE_EQ(r.stats.standingGB, 5);
    EXPECT_DOUBLE_EQ(r.stats.peakAddGB, 0);
    EXPECT_TRUE(r.contributions.plans.empty());
    EXPECT_TRUE(has(r.reasons,
                    "you named Docker: 4 GB on a busy day (vendor figure); your Mac keeps about 5 GB in use all day "
                    "above a bare system, at least the 4 GB of the VM's setting, so the VM is already in your "
                    "measurement and nothing is added. 4 GB resident while it runs"));
    RunOpts standing3;
    standing3.stack = 11;
    r = decide(run(consecutive(12, 8, 13), standing3), 32, in, spec);
    EXPECT_DOUBLE_EQ(r.stats.peakAddGB, 4);
    ASSERT_EQ(r.contributions.plans.size(), 1u);
    EXPECT_EQ(r.contributions.plans[0].name, "container");
    EXPECT_TRUE(has(r.reasons, "you named Docker: 4 GB on a busy day (vendor figure). 4 GB resident while it runs"));

    // A floor: sets a minimum size, adds nothing.
    Peak floor{"xcode", "Xcode and simulators", 8, std::nullopt, "argued", "n", "ide", "", 24.0};
    in.peaks = {floor};
    r = decide(caps, 32, in, spec);
    EXPECT_EQ(r.spread.first, 24);  // candidates start at the floor
    ASSERT_EQ(r.contributions.plans.size(), 1u);
    EXPECT_EQ(r.contributions.plans[0].name, "ide-floor");
    EXPECT_DOUBLE_EQ(r.contributions.plans[0].GB, 24);
    EXPECT_TRUE(has(r.reasons, "you named Xcode and simulators: it wants a Mac of at least 24 GB (argued figure). "
                               "That is a minimum size, not memory added to what we measured."));
    EXPECT_EQ(r.assumptions.back().heading, "A plan that sets a minimum size");
    EXPECT_EQ(r.assumptions.back().text, "Xcode and simulators, at least 24 GB (a floor, not added to your need)");
}

TEST(RichDecision, LocalModelsAndGraphicsMemory) {
    const SpecData spec = makeSpec();
    // A local model of 12 GB with measured graphics use of 5 GB adds 7.
    RunOpts gpu5;
    gpu5.gpuInUse = 5;
    const auto caps = run(consecutive(12, 8, 15), gpu5);
    Intent in = intentYears(4);
    in.peaks = {Peak{"llm", "a local AI model (14B, 32k context)", 12, 12.0, "vendor", "weights", "local-llm", "14B",
                     std::nullopt}};
    Rich r = decide(caps, 32, in, spec);
    EXPECT_DOUBLE_EQ(r.stats.peakAddGB, 7);
    EXPECT_DOUBLE_EQ(r.floor, 12);
    EXPECT_DOUBLE_EQ(r.gpuShare, 0.75);
    EXPECT_TRUE(has(r.reasons, "you named a local AI model (14B, 32k context): 12 GB on a busy day (vendor figure); "
                               "5 GB of it is already in your measurement, so only 7 GB is added. weights"));
    // need 15 + 7 = 22 → 32 by cost; graphics need 12 fits 16 × 0.75 too, so the cost pick stands.
    EXPECT_TRUE(has(r.reasons, "you named a local model of about 12 GB; it must fit in 75% of RAM, the share of GPU "
                               "memory macOS lets the GPU use by default; 32 GB gives it 24 GB"));
    EXPECT_EQ(r.assumptions.back().heading, "A local model must fit in");
    EXPECT_EQ(r.assumptions.back().text, "75% of RAM");

    // 40 GB of model with sizes up to 48: no size fits; the largest is weighed.
    SpecOpts upTo48;
    upTo48.prices = {{16, 1000}, {24, 1200}, {32, 1500}, {48, 2000}};
    const SpecData spec48 = makeSpec(upTo48);
    in.peaks = {Peak{"llm", "a local AI model (70B, 8k context)", 40, 40.0, "vendor", "w", "local-llm", "70B",
                     std::nullopt}};
    r = decide(run(consecutive(12, 8, 10)), 16, in, spec48);
    EXPECT_EQ(r.outcome, Outcome::upgrade);
    EXPECT_EQ(r.rec, std::optional<std::int64_t>(48));
    EXPECT_TRUE(has(r.reasons, "no laptop offers 53 GB of RAM, the size a 40 GB model needs in GPU memory"));
    EXPECT_TRUE(has(r.reasons, "you named a local model of about 40 GB; it must fit in 75% of RAM, the share of GPU "
                               "memory macOS lets the GPU use by default; 48 GB gives it 36 GB"));

    // The graphics share, not the cost, sets the size: 14 GB of model at half of RAM needs 32, where the
    // need of 8 + 9 = 17 GB alone would take 24.
    SpecOpts half;
    half.gpuFraction = 0.5;
    in.peaks = {Peak{"llm", "a model", 14, 14.0, "vendor", "w", "local-llm", "14B", std::nullopt}};
    r = decide(run(consecutive(12, 8, 8), gpu5), 16, in, makeSpec(half));
    EXPECT_DOUBLE_EQ(r.stats.peakAddGB, 9);
    EXPECT_EQ(r.rec, std::optional<std::int64_t>(32));
    EXPECT_TRUE(r.stats.gpuFloorBinding);
    EXPECT_TRUE(has(r.reasons, "you named a local model of about 14 GB; it must fit in 50% of RAM, the share of GPU "
                               "memory macOS lets the GPU use by default, which makes 32 GB the smallest size that "
                               "runs it"));

    // Measured graphics use without a known graphics share: no "inf" or "nan" in any text.
    SpecOpts noShare;
    noShare.gpuFraction = 0;
    RunOpts gpuLimit = gpu5;
    gpuLimit.gpuLimit = 20;
    r = decide(run(consecutive(12, 8, 10), gpuLimit), 16, intentYears(4), makeSpec(noShare));
    for (const auto& s : r.reasons) {
        EXPECT_EQ(s.find("inf"), std::string::npos) << s;
        EXPECT_EQ(s.find("nan"), std::string::npos) << s;
    }
    EXPECT_TRUE(has(r.reasons, "the GPU memory limit on this Mac was raised to 20 GB; the advice assumes the macOS "
                               "default of 0% of RAM"));
}

TEST(RichDecision, OutcomeRules) {
    const SpecData spec = makeSpec();
    const auto quiet = run(consecutive(12, 8, 10));

    // Pinned with bigger sizes on sale: a range and a ladder, capped at MEDIUM.
    Rich r = decide(quiet, 16, intentYears(4), spec, /*pinned*/ true, 0.6, 0.9);
    EXPECT_EQ(r.outcome, Outcome::atLimit);
    ASSERT_TRUE(r.rec);
    EXPECT_GE(*r.rec, 24);
    ASSERT_TRUE(r.range);
    EXPECT_EQ(r.range->first, *r.rec);
    EXPECT_GE(r.range->second, r.range->first);
    EXPECT_FALSE(r.ladder.empty());
    EXPECT_EQ(r.ladder.front().ramGB, 24);
    EXPECT_TRUE(r.demandLB);
    EXPECT_EQ(r.conf, Confidence::medium);
    EXPECT_TRUE(has(r.reasons, "memory was pinned, so the visible demand is a floor and the answer is a range"));
    for (const Scenario& s : r.scenarios) EXPECT_GE(s.lo, *r.rec);

    // Not pinned, the largest size installed, pressure high: at the limit with nothing to name.
    r = decide(quiet, 64, intentYears(4), spec, false, 0, 0.3);
    EXPECT_EQ(r.outcome, Outcome::atLimit);
    EXPECT_FALSE(r.rec);
    EXPECT_FALSE(r.range);
    EXPECT_TRUE(r.ladder.empty());
    EXPECT_FALSE(r.demandLB);
    for (const Scenario& s : r.scenarios) EXPECT_GE(s.gb, 64);
    // With low pressure the ordinary rules apply.
    r = decide(quiet, 64, intentYears(4), spec, false, 0.01, 0.1);
    EXPECT_EQ(r.outcome, Outcome::rightSized);

    // An upgrade the measurement alone does not support is held back.
    const auto busy = run(consecutive(12, 8, 13.4));
    r = decide(busy, 16, intentYears(4), spec);
    EXPECT_EQ(r.outcome, Outcome::rightSized);
    EXPECT_EQ(r.rec, std::optional<std::int64_t>(16));
    EXPECT_TRUE(has(r.reasons, "your busy days need about 13 GB, above the 80% line of your 16 GB, but your Mac "
                               "showed no sign of running short (little yellow or red, no swap read back, no "
                               "compressor pressure), so no upgrade is advised from the measurement alone"));
    // With signs of running short it is an upgrade decided by memory.
    r = decide(busy, 16, intentYears(4), spec, false, 0, 0.06);
    EXPECT_EQ(r.outcome, Outcome::upgrade);
    EXPECT_EQ(r.rec, std::optional<std::int64_t>(24));
    EXPECT_TRUE(r.ramChange);
    EXPECT_FALSE(r.stats.fitsToday);

    // A saturated processor: an upgrade of the chip, the installed size kept.
    Compute cpu;
    cpu.cpuSaturated = true;
    r = decide(quiet, 16, intentYears(4), spec, false, 0, 0.01, cpu);
    EXPECT_EQ(r.outcome, Outcome::upgrade);
    EXPECT_EQ(r.rec, std::optional<std::int64_t>(16));
    EXPECT_FALSE(r.ramChange);

    // Oversized: 32 installed, 16 would do, quiet, little swap, enough memory free.
    RunOpts calm;
    calm.swap = 0.2;
    calm.freePct = 25;
    r = decide(run(consecutive(12, 8, 10), calm), 32, intentYears(4), spec);
    EXPECT_EQ(r.outcome, Outcome::oversized);
    EXPECT_EQ(r.rec, std::optional<std::int64_t>(16));
    EXPECT_DOUBLE_EQ(r.stats.hotSwapP95GB, 0.2);
    EXPECT_EQ(r.stats.freeP10Pct, std::optional<double>(25));
    calm.freePct = 15;
    r = decide(run(consecutive(12, 8, 10), calm), 32, intentYears(4), spec);
    EXPECT_EQ(r.outcome, Outcome::rightSized);
    EXPECT_EQ(r.rec, std::optional<std::int64_t>(32));
    // Swap never measured rules oversized out.
    calm.freePct = 25;
    r = decide(run(consecutive(12, 8, 10), calm), 32, intentYears(4), spec, false, 0, 0.01, {}, false);
    EXPECT_EQ(r.outcome, Outcome::rightSized);

    // An installed size not on sale: the pick stands for it.
    r = decide(quiet, 18, intentYears(4), spec);
    EXPECT_EQ(r.outcome, Outcome::rightSized);
    EXPECT_EQ(r.rec, std::optional<std::int64_t>(16));
}

TEST(RichDecision, NearACutOffAndCloseCalls) {
    const SpecData spec = makeSpec();
    // Need 12.5 sits within 5% of 16's cut-off (12.8): the spread reaches 24 and the level drops.
    Rich r = decide(run(consecutive(12, 8, 12.5)), 16, intentYears(4), spec);
    EXPECT_EQ(r.spread, SizeRange(16, 24));
    EXPECT_TRUE(has(r.reasons, "your need sits within 5% of the cut-off between 16 GB and the next size, so the range "
                               "shows both"));
    EXPECT_EQ(r.stats.spreadHi, 24);
    // The margin is (0.05 × 0.8) × size: need 76.44 is exactly on 91's edge (3.6400000000000006 both
    // ways) and counts as near; 0.05 × (0.8 × 91) would give 3.64 and miss it.
    SpecOpts odd;
    odd.prices = {{16, 1000}, {91, 3000}, {128, 4000}};
    std::vector<Capture> flat;
    for (int d = 0; d < 12; ++d)
        for (int i = 0; i < 8; ++i) flat.push_back(detailed(at(2024, 3, 4 + d, 8 + i, 0), 76.44, 0, 0, 0));
    r = decide(flat, 128, intentYears(4), makeSpec(odd));
    ASSERT_EQ(r.need, 76.44);
    EXPECT_TRUE(has(r.reasons, "your need sits within 5% of the cut-off between 91 GB and the next size, so the range "
                               "shows both"));
    // Covered share of 16 just above its ratio 0.714: a close call.
    // 10 of 14 days covered: 0.714286 against the ratio 500 / 700.
    std::vector<DaySpec> days = consecutive(14, 8, 10);
    for (int i = 5; i < 9; ++i) days[static_cast<std::size_t>(i)].total = 14;
    r = decide(run(days), 16, intentYears(4), spec);
    EXPECT_EQ(r.spread.first, 16);
    EXPECT_TRUE(has(r.reasons, "the choice between two sizes is close: one day more or less would have moved it"));
}

TEST(RichDecision, PricesAndDamagedReadings) {
    // No prices anywhere: refused with a reason instead of a crash.
    SpecOpts none;
    none.prices = {};
    EXPECT_THROW(decide(run(consecutive(3, 8, 10)), 16, intentYears(4), makeSpec(none)), InsufficientData);
    // A price list given by the caller replaces the spec's.
    const SpecData spec = makeSpec();
    const IntDoublePairs own = {{16, 1000}, {24, 1000}, {32, 1100}};  // 16 is dominated by 24
    Rich r = richDecision(run(consecutive(12, 8, 10)), 16, intentYears(4), own, false, 0, 0.01, {}, true, spec);
    EXPECT_EQ(r.rec, std::optional<std::int64_t>(16));  // 24 picked, held back: rightSized at 16
    EXPECT_EQ(r.spread.first, 24);
    // Readings without the detailed counters are named in a reason.
    auto caps = run(consecutive(12, 8, 10));
    caps[0].compPhysGB.reset();
    caps[1].fileGB = std::numeric_limits<double>::infinity();
    r = decide(caps, 16, intentYears(4), spec);
    EXPECT_TRUE(has(r.reasons, "2 reading(s) lacked the detailed counters and were not used for the size"));
    EXPECT_EQ(r.stats.nRich, 94);
}

TEST(RichDecision, SameInputsSameResult) {
    const SpecData spec = makeSpec();
    Intent in = intentYears(5);
    in.typical = "lighter";
    in.peaks = {Peak{"llm", "a model", 12, 12.0, "vendor", "n", "local-llm", "14B", std::nullopt}};
    const auto caps = run(consecutive(9, 8, 11));
    const Rich a = decide(caps, 16, in, spec);
    const Rich b = decide(caps, 16, in, spec);
    EXPECT_EQ(a.reasons, b.reasons);
    EXPECT_EQ(a.rec, b.rec);
    EXPECT_EQ(a.need, b.need);
    ASSERT_EQ(a.scenarios.size(), b.scenarios.size());
    for (std::size_t i = 0; i < a.scenarios.size(); ++i) EXPECT_EQ(a.scenarios[i].deltaGB, b.scenarios[i].deltaGB);
}

// ================================ What-if scenarios ============================================

namespace {

std::vector<Day> flatDays(int n, double base) {
    std::vector<Day> out;
    for (int i = 0; i < n; ++i) {
        Day d;
        d.key = 20240304 + i;
        d.n = 8;
        d.stack = base - 2;
        d.rest = 2;
        out.push_back(d);
    }
    return out;
}

const std::vector<std::int64_t> kCands = {16, 24, 32, 48, 64};
const PriceMap kPrices = {{16, 1000}, {24, 1200}, {32, 1500}, {48, 2000}, {64, 2600}};

}  // namespace

TEST(Scenarios, Grows) {
    const SpecData spec = makeSpec();
    const auto days = flatDays(10, 10);
    const double g5 = spec.growth(5).gb;
    // Years kept reach the promotion: the growth is already in the need.
    std::vector<double> needs(10, 10 + g5);
    Pick own = pick(needs, kCands, kPrices, 0, 0.75);
    auto s = scenarios(days, 1, 0, g5, kCands, kPrices, intentYears(5), 0.75, own, 10 + g5, 0, spec);
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s[0].id, "grows");
    EXPECT_EQ(s[0].label, "Your usage grows");
    EXPECT_EQ(s[0].deltaGB, 0.0);
    EXPECT_TRUE(s[0].chosen);
    EXPECT_FALSE(s[0].gpuFloorGB);
    EXPECT_EQ(s[0].gb, 24);  // 14.9 GB needs 24
    // Years 4: the growth is the what-if (8 + 3.7 GB fits 16).
    own = pick(std::vector<double>(10, 8), kCands, kPrices, 0, 0.75);
    s = scenarios(flatDays(10, 8), 1, 0, 0, kCands, kPrices, intentYears(4), 0.75, own, 8, 0, spec);
    EXPECT_NEAR(s[0].deltaGB, spec.growth(4).gb, 1e-12);
    EXPECT_FALSE(s[0].chosen);
    EXPECT_EQ(s[0].gb, 16);
    EXPECT_EQ(s[0].lo, 16);
    EXPECT_EQ(s[0].hi, 16);
}

TEST(Scenarios, ModelLoads) {
    // One model size, one context: load = weights 18 + context 1 + runtime 1 = 20 GB.
    SpecOpts o;
    o.workloadScenario = json::Value::parse(R"({"id":"llm-8","label":"An 8B model",
        "overlay":{"kind":"workload","workloads":["llm.weights.8b.q4"],"context_tokens":[8192]}})");
    SpecData::Documents docs;
    json::Value workloads = json::Value::parse(R"({"workloads":[
        {"id":"llm.gpu-wired-budget","plan":{"fraction":0.75}},
        {"id":"llm.runtime-overhead","plan":{"gb":1}},
        {"id":"llm.weights.8b.q4","demand_gb":{"typical":18}}],
        "llm_models":{"8b":{"kv_kb_per_token":128}}})");
    docs.workloads = workloads;
    docs.scenarios = {{"scenarios", json::Value::array({o.workloadScenario})}};
    const SpecData spec = SpecData::fromDocuments(docs);
    ASSERT_DOUBLE_EQ(spec.llmGB("8B", 8192), 20);

    const auto days = flatDays(10, 10);
    struct Case {
        double gpuP95, peakAdd, add;
    } cases[] = {{5, 3, 15}, {0, 3, 20}, {5, 25, 25}};
    for (const Case& c : cases) {
        std::vector<double> needs(10, 10 + c.peakAdd);
        const Pick own = pick(needs, kCands, kPrices, 0, 0.75);
        const auto s = scenarios(days, 1, c.peakAdd, 0, kCands, kPrices, intentYears(4), 0.75, own, 10 + c.peakAdd,
                                 c.gpuP95, spec);
        ASSERT_EQ(s.size(), 2u);
        EXPECT_EQ(s[1].id, "llm-8");
        EXPECT_EQ(s[1].label, "An 8B model");
        EXPECT_NEAR(s[1].deltaGB, c.add - c.peakAdd, 1e-12);
        EXPECT_EQ(s[1].gpuFloorGB, std::optional<double>(20));
        EXPECT_FALSE(s[1].chosen);
        EXPECT_GE(s[1].gb, 32);  // 24 × 0.75 = 18 < 20: at least 32
    }
    // A load no candidate's graphics share holds: the largest candidate.
    const Pick own = pick(std::vector<double>(10, 10), {16, 24}, kPrices, 0, 0.75);
    auto s = scenarios(days, 1, 0, 0, {16, 24}, kPrices, intentYears(4), 0.75, own, 10, 0, spec);
    EXPECT_EQ(s[1].gb, 24);
}

TEST(Scenarios, AnsweredLoadsAndMissingModels) {
    SpecOpts o;
    o.workloadScenario = json::Value::parse(R"({"id":"local-llm","label":"Run a local model",
        "overlay":{"kind":"workload","workloads":["llm.weights.8b.q4","llm.weights.32b.q4"],
                   "context_tokens":[8192,32768]}})");
    const SpecData spec = makeSpec(o);
    const auto days = flatDays(10, 10);
    const Pick own = pick(std::vector<double>(10, 10), kCands, kPrices, 0, 0.75);
    Intent in = intentYears(4);
    in.peaks = {Peak{"llm", "a local AI model (32B, 8k context)", 21, 21.0, "vendor", "n", "local-llm", "32B",
                     std::nullopt}};
    auto s = scenarios(days, 1, 0, 0, kCands, kPrices, in, 0.75, own, 10, 0, spec);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[1].id, "local-llm");
    EXPECT_EQ(s[1].gb, own.size);
    EXPECT_EQ(s[1].lo, own.spread.first);
    EXPECT_EQ(s[1].hi, own.spread.second);
    EXPECT_EQ(s[1].deltaGB, 0.0);
    EXPECT_EQ(s[1].gpuFloorGB, std::optional<double>(21));
    EXPECT_TRUE(s[1].chosen);

    // Unanswered: low 8B at 8k (5 + 1 + 1 = 7), high 32B at 32k (19 + 8 + 1 = 28).
    s = scenarios(days, 1, 0, 0, kCands, kPrices, intentYears(4), 0.75, own, 10, 0, spec);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[1].gpuFloorGB, std::optional<double>(28));
    EXPECT_NEAR(s[1].deltaGB, 28, 1e-12);
    EXPECT_EQ(s[1].gb, 64);  // 38 GB a day: 48 covers 0.604 of it, below its ratio 0.625
    EXPECT_EQ(s[1].lo, 24);  // low load: 17 GB a day → 24
    EXPECT_EQ(s[1].hi, 64);

    // A workload scenario without model sizes is left out; so is everything without days or sizes.
    o.workloadScenario = json::Value::parse(R"({"id":"empty","label":"Nothing",
        "overlay":{"kind":"workload","workloads":["llm.runtime-overhead"],"context_tokens":[8192]}})");
    s = scenarios(days, 1, 0, 0, kCands, kPrices, intentYears(4), 0.75, own, 10, 0, makeSpec(o));
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].id, "grows");
    EXPECT_TRUE(scenarios({}, 1, 0, 0, kCands, kPrices, intentYears(4), 0.75, own, 10, 0, spec).empty());
    EXPECT_TRUE(scenarios(days, 1, 0, 0, {}, kPrices, intentYears(4), 0.75, own, 10, 0, spec).empty());
}
