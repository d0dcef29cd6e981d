// The pattern detectors: the frame and its shared rules, then each detector detected and not,
// claimed and not, on small hand-built reading lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/plan/Detectors.hpp"
#include "core/spec/Fmt.hpp"
#include "core/spec/SpecData.hpp"
#include "tests/core/plan/PlanTestSupport.hpp"

using hvl::Capture;
using hvl::Detection;
namespace D = hvl::Detectors;
using plantest::J;
using plantest::pressure;
using plantest::rich;

namespace {

const hvl::SpecData& shipped() {
    static const hvl::SpecData s = plantest::specWith(std::nullopt, 5);
    return s;
}

// A claimable entry with the given id and thresholds.
hvl::json::Value entry(const std::string& id, const char* thresholds) {
    hvl::json::Value e = J(R"({"claimed_capable": true, "calibrated_from": ["x"]})");
    e["id"] = id;
    e["thresholds"] = J(thresholds);
    return e;
}

// Settings with the confidence table 1 day -> 0.5, 2 days -> 0.7, claims from 0.6.
hvl::json::Value settings() {
    return J(R"({"claim_min_confidence": 0.6,
                 "confidence_by_days_seen": [{"days_gte": 1, "confidence": 0.5}, {"days_gte": 2, "confidence": 0.7}]})");
}

// One day of `count` equal detailed readings, every 30 minutes from midnight.
void day(std::vector<Capture>& out, int d, int count, double anon, double wired = 2, double purg = 0,
         std::optional<double> gpu = std::nullopt) {
    for (int k = 0; k < count; ++k) out.push_back(rich(d, k / 2, (k % 2) * 30, wired, anon, purg, 1, gpu));
}

}  // namespace

TEST(Detectors, FrameRunsKnownIdsInFileOrder) {
    std::vector<Capture> caps;
    for (int d = 1; d <= 3; ++d) day(caps, d, 8, 4);
    struct Case {
        const char* settings;
        std::vector<std::string> ids;
    } cases[] = {
        {R"({})", {}},
        {R"({"detectors": {"id": "bursts"}})", {}},
        {R"({"detectors": [{"id": "bursts"}, 3]})", {}},  // one non-object voids the list
        {R"({"detectors": [{"id": "Bursts"}, {"id": "vm-block"}, {}, {"id": 4}, {"id": "window"}]})", {"window"}},
        {R"({"detectors": [{"id": "bursts"}, {"id": "gpu_heavy"}, {"id": "bursts"}, {"id": "vm_block"}]})",
         {"bursts", "gpu_heavy", "bursts", "vm_block"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> ids;
        for (const Detection& d : D::detect(caps, 16, shipped(), J(c.settings))) ids.push_back(d.id);
        EXPECT_EQ(ids, c.ids) << c.settings;
    }
    // Without settings the spec's own detectors file runs.
    std::vector<std::string> ids;
    for (const Detection& d : D::detect(caps, 16, shipped())) ids.push_back(d.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"window", "bursts", "vm_block", "gpu_heavy"}));
}

TEST(Detectors, ConfidenceTableLastApplicableRowWins) {
    struct Case {
        const char* table;
        std::int64_t days;
        double want;
    } cases[] = {
        {R"([{"days_gte": 5, "confidence": 0.8}, {"days_gte": 1, "confidence": 0.5}])", 6, 0.5},
        {R"([{"days_gte": 5, "confidence": 0.8}, {"days_gte": 1, "confidence": 0.5}])", 0, 0.0},
        {R"([{"days_gte": 1, "confidence": 0.5}, {"days_gte": 5, "confidence": 0.8}])", 6, 0.8},
        {R"([{"confidence": 0.9}])", 6, 0.0},                                  // no days_gte: never applies
        {R"([{"days_gte": 1, "confidence": 0.5}, {"days_gte": 2}])", 3, 0.0},  // applies without confidence: 0
        {R"([{"days_gte": 2.7, "confidence": 0.5}])", 2, 0.5},                 // 2.7 reads as 2
        {R"([{"days_gte": "1", "confidence": 0.5}])", 3, 0.0},                 // a text is not a number
        {R"([{"days_gte": true, "confidence": 0.5}])", 3, 0.0},
        {R"([{"days_gte": 1, "confidence": "0.5"}])", 3, 0.0},
        {R"([{"days_gte": 1e300, "confidence": 0.5}])", 3, 0.0},  // huge, clamped, not undefined
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(D::confidence(c.days, J(c.table)), c.want) << c.table << " @" << c.days;
    // The settings' table read as a whole: one non-object row voids it.
    std::vector<Capture> caps;
    for (int k = 0; k < 5; ++k) caps.push_back(pressure(1, 10, k, k == 2 ? 4 : 1));
    auto s = J(R"({"confidence_by_days_seen": [{"days_gte": 1, "confidence": 0.5}, 2]})");
    EXPECT_EQ(D::bursts(caps, entry("bursts", R"({"max_red_captures": 1, "calm_captures_either_side": 1})"), s).confidence, 0);
}

TEST(Detectors, ClaimRule) {
    struct Case {
        const char* entry;
        const char* settings;
        bool detected;
        double conf;
        bool want;
    } cases[] = {
        {R"({"claimed_capable": true, "calibrated_from": ["a"]})", R"({"claim_min_confidence": 0.6})", true, 0.6, true},
        {R"({"claimed_capable": true, "calibrated_from": ["a"]})", R"({"claim_min_confidence": 0.6})", true, 0.59, false},
        {R"({"claimed_capable": true, "calibrated_from": ["a"]})", R"({"claim_min_confidence": 0.6})", false, 0.9, false},
        {R"({"claimed_capable": true, "calibrated_from": []})", R"({"claim_min_confidence": 0.6})", true, 0.9, false},
        {R"({"claimed_capable": true, "calibrated_from": "a"})", R"({"claim_min_confidence": 0.6})", true, 0.9, false},
        {R"({"claimed_capable": false, "calibrated_from": ["a"]})", R"({})", true, 0.9, false},
        {R"({"calibrated_from": ["a"]})", R"({})", true, 0.9, false},
        {R"({"claimed_capable": 1, "calibrated_from": ["a"]})", R"({})", true, 0.9, false},
        {R"({"claimed_capable": true, "calibrated_from": [0]})", R"({})", true, 0.0, true},  // no minimum
    };
    for (const auto& c : cases)
        EXPECT_EQ(D::claim(J(c.entry), J(c.settings), c.detected, c.conf), c.want) << c.entry << c.settings << c.conf;
}

TEST(Detectors, DetailedReadingsAreSortedStablyAndNeedEveryFigure) {
    std::vector<Capture> caps = {rich(2, 9, 0, 1, 1), rich(1, 9, 0, 2, 2), rich(1, 8, 0, 3, 3), rich(1, 8, 0, 4, 4)};
    Capture noFile = rich(1, 7, 0, 5, 5);
    noFile.fileGB.reset();
    caps.push_back(noFile);
    Capture noTime = rich(1, 7, 0, 6, 6);
    noTime.ts.reset();
    caps.push_back(noTime);
    const auto r = D::sortedRich(caps);
    std::vector<double> wired;
    for (const auto& c : r) wired.push_back(*c.wiredGB);
    EXPECT_EQ(wired, (std::vector<double>{3, 4, 2, 1}));
    // Grouping keeps first-occurrence order and the input order within a day.
    const auto g = D::byDay({rich(2, 1, 0, 1, 1), rich(1, 1, 0, 2, 2), rich(2, 0, 0, 3, 3)});
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(*g[0][1].wiredGB, 3);
    EXPECT_EQ(*g[1][0].wiredGB, 2);
    // A reading without fileGB still counts for bursts.
    std::vector<Capture> p = {pressure(1, 1, 0, 1), pressure(1, 1, 1, 4), pressure(1, 1, 2, 1)};
    const auto b = D::bursts(p, entry("bursts", R"({"max_red_captures": 1, "calm_captures_either_side": 1})"), settings());
    EXPECT_EQ(b.days, 1);
}

TEST(Detectors, Window) {
    const char* th = R"({"record_recent_days": 2, "top_two_gap_min": 0.5, "min_measured_days": 5,
                         "busy_day_cv_min": 0.3, "confidence_enough_days": 0.7, "confidence_few_days": 0.3})";
    // Totals per day: wired 2 + anon + 1 GB of cache.
    auto run = [&](const std::vector<double>& anons, const char* thresholds) {
        std::vector<Capture> caps;
        for (std::size_t i = 0; i < anons.size(); ++i) day(caps, int(i) + 1, 8, anons[i]);
        return D::window(D::sortedRich(caps), entry("window", thresholds), settings());
    };
    {  // one full day and one of 5 readings: n = 1
        std::vector<Capture> caps;
        day(caps, 1, 30, 4);
        day(caps, 2, 5, 4);
        const Detection d = D::window(D::sortedRich(caps), entry("window", th), settings());
        EXPECT_EQ(d, (Detection{"window", false, false, 0, 0, 1, std::nullopt, "", "Too few days to compare."}));
    }
    {  // 7 full days, min_measured_days 10
        const Detection d = run({4, 4, 9, 4, 4, 4, 4}, R"({"min_measured_days": 10, "confidence_few_days": 0.3,
                                                           "busy_day_cv_min": 0.0})");
        EXPECT_FALSE(d.detected);
        EXPECT_DOUBLE_EQ(d.confidence, 0.3);
        EXPECT_EQ(d.says, "Your days were alike.");
        EXPECT_EQ(d.ofDays, 7);
    }
    {  // min_measured_days missing: never detected
        const Detection d = run({4, 4, 40, 4, 4}, R"({"busy_day_cv_min": 0.0, "confidence_few_days": 0.2})");
        EXPECT_FALSE(d.detected);
        EXPECT_DOUBLE_EQ(d.confidence, 0.2);
    }
    {  // even days: not detected
        const Detection d = run({4, 4, 4, 4, 4, 4, 4}, th);
        EXPECT_EQ(d, (Detection{"window", false, false, 0.7, 0, 7, std::nullopt, "", "Your days were alike."}));
    }
    {  // the busiest day is the last of 7 (small cv and gap): position 6 >= 7 - 2
        const Detection d = run({4, 4, 4, 4, 4, 4, 4.5}, th);
        EXPECT_EQ(d, (Detection{"window", true, true, 0.7, 1, 7, std::nullopt, "",
                                "Your busiest day was one of the last days, or your days varied a lot."}));
    }
    {  // two days share the largest total: the earlier one is the busiest, so nothing is recent
        EXPECT_FALSE(run({4, 4, 4, 4.5, 4, 4, 4.5}, th).detected);
        EXPECT_TRUE(run({4, 4, 4, 4, 4, 4.5, 4.5}, th).detected);
    }
    {  // one far busier day in the middle: the gap test holds
        const Detection d = run({4, 4, 14, 4, 4, 4, 4}, R"({"top_two_gap_min": 0.5, "min_measured_days": 5,
                                                           "busy_day_cv_min": 5})");
        EXPECT_TRUE(d.detected);
    }
    {  // not claimed when the entry cannot claim
        std::vector<Capture> caps;
        for (int i = 1; i <= 7; ++i) day(caps, i, 8, i == 7 ? 4.5 : 4);
        auto e = entry("window", th);
        e["claimed_capable"] = false;
        const Detection d = D::window(D::sortedRich(caps), e, settings());
        EXPECT_TRUE(d.detected);
        EXPECT_FALSE(d.claimed);
    }
}

TEST(Detectors, BurstsTable) {
    struct Case {
        std::vector<std::vector<std::int64_t>> days;  // pressure levels per day
        int calm, maxRed;
        std::int64_t want;
    } cases[] = {
        {{{1, 1, 4, 4, 1, 1}}, 2, 3, 1},
        {{{4, 1, 1}}, 1, 3, 0},              // a run at the very start has no reading before it
        {{{1, 1, 4}}, 1, 3, 0},              // nor at the very end one after it
        {{{1, 2, 4, 1}}, 1, 3, 0},           // a yellow neighbour is not calm
        {{{1, 4, 4, 4, 4, 1}}, 1, 3, 0},     // four red readings are too many
        {{{1, 4, 1, 4, 1}, {1, 1}}, 1, 3, 1},// two moments in one day count once
        {{{1, 4, 1}, {0, 5, 0}}, 1, 1, 2},
        {{{4, 4}}, 0, 3, 1},                 // c = 0: no neighbours to check
        {{{1, 4, 1}}, 1, 0, 0},              // maxRed 0: nothing qualifies
        {{{1, 4, 1}}, -3, -1, 0},            // negative counts read as 0
    };
    for (const auto& c : cases) {
        std::vector<Capture> caps;
        for (std::size_t d = 0; d < c.days.size(); ++d)
            for (std::size_t k = 0; k < c.days[d].size(); ++k)
                caps.push_back(pressure(int(d) + 1, 10, int(k), c.days[d][k]));
        std::string th = R"({"calm_captures_either_side": )" + std::to_string(c.calm) + R"(, "max_red_captures": )" +
                         std::to_string(c.maxRed) + "}";
        const Detection d = D::bursts(caps, entry("bursts", th.c_str()), settings());
        EXPECT_EQ(d.days, c.want) << th << " days " << c.days.size();
        EXPECT_EQ(d.detected, c.want > 0);
        EXPECT_EQ(d.ofDays, std::int64_t(c.days.size()));
    }
    // Words, confidence and claim; readings out of order are sorted; unclassified ones are left out.
    std::vector<Capture> caps = {pressure(1, 10, 3, 1), pressure(1, 10, 1, 1), pressure(1, 10, 2, 4),
                                 pressure(2, 10, 2, 4), pressure(2, 10, 1, 1), pressure(2, 10, 3, 1)};
    Capture none = pressure(2, 10, 2, 1);
    none.pressureLevel.reset();
    caps.push_back(none);
    auto e = entry("bursts", R"({"calm_captures_either_side": 1, "max_red_captures": 1})");
    Detection d = D::bursts(caps, e, settings());
    EXPECT_EQ(d, (Detection{"bursts", true, true, 0.7, 2, 2, std::nullopt, "",
                            "Short heavy moments on 2 days, like an export or a build."}));
    caps.resize(3);
    d = D::bursts(caps, e, settings());
    EXPECT_EQ(d, (Detection{"bursts", true, false, 0.5, 1, 1, std::nullopt, "",
                            "Short heavy moments on 1 day, like an export or a build."}));
    caps.clear();
    caps.push_back(pressure(1, 1, 1, 1));
    EXPECT_EQ(D::bursts(caps, e, settings()).says, "No short heavy moments were seen.");
}

TEST(Detectors, VmBlock) {
    const char* th = R"({"flat_min_ratio_of_median": 0.9, "block_min_gb": 6, "size_spread_max": 0.1,
                         "must_be_absent_on_days_min": 2})";
    auto daysOf = [](const std::vector<double>& floors) {
        std::vector<Capture> caps;
        for (std::size_t i = 0; i < floors.size(); ++i) day(caps, int(i) + 1, 8, floors[i] + 0.5, 2, 0.5);
        return caps;
    };
    {  // floors 2, 10.2, 10.1, 2, 10.0: blocks 8.2, 8.1, 8.0
        const Detection d = D::vmBlock(D::sortedRich(daysOf({2, 10.2, 10.1, 2, 10.0})), entry("vm_block", th), settings());
        EXPECT_TRUE(d.detected);
        EXPECT_TRUE(d.claimed);
        EXPECT_EQ(d.days, 3);
        EXPECT_EQ(d.ofDays, 5);
        ASSERT_TRUE(d.gb);
        EXPECT_NEAR(*d.gb, 8.1, 1e-9);
        EXPECT_EQ(d.says, "A fixed block of about 8 GB sat in memory on 3 of 5 days.");
    }
    {  // it must be absent on 3 days: not detected
        const char* th3 = R"({"flat_min_ratio_of_median": 0.9, "block_min_gb": 6, "size_spread_max": 0.1,
                              "must_be_absent_on_days_min": 3})";
        const Detection d = D::vmBlock(D::sortedRich(daysOf({2, 10.2, 10.1, 2, 10.0})), entry("vm_block", th3), settings());
        EXPECT_EQ(d, (Detection{"vm_block", false, false, 0, 0, 5, std::nullopt, "", "No fixed memory block was seen."}));
    }
    {  // blocks too different in size
        const Detection d = D::vmBlock(D::sortedRich(daysOf({2, 10, 14, 2, 2})), entry("vm_block", th), settings());
        EXPECT_FALSE(d.detected);
    }
    {  // one full day only (the other has 5 readings)
        std::vector<Capture> caps;
        day(caps, 1, 8, 4);
        day(caps, 2, 5, 12);
        const Detection d = D::vmBlock(D::sortedRich(caps), entry("vm_block", th), settings());
        EXPECT_EQ(d, (Detection{"vm_block", false, false, 0, 0, 1, std::nullopt, "", "Too few days to see a fixed block."}));
    }
    {  // flatness uses the nearest-rank median: of 6 values 10,10,10,20,20,20 it is 10 (interpolated: 15)
        std::vector<Capture> caps;
        day(caps, 1, 6, 2);
        day(caps, 2, 6, 2);
        day(caps, 3, 6, 2);
        for (int k = 0; k < 6; ++k) caps.push_back(rich(4, 12, k, 2, k < 3 ? 10 : 20));
        const char* flat = R"({"flat_min_ratio_of_median": 0.9, "block_min_gb": 6, "size_spread_max": 0.1,
                               "must_be_absent_on_days_min": 2})";
        const Detection d = D::vmBlock(D::sortedRich(caps), entry("vm_block", flat), settings());
        EXPECT_TRUE(d.detected);  // 10 >= 0.9 x 10; with 15 the day would not be flat
        EXPECT_FALSE(d.claimed);  // one day: confidence 0.5 < 0.6
        EXPECT_EQ(d.days, 1);
    }
    {  // a negative value (purgeable above anonymous) counts as 0
        std::vector<Capture> caps;
        day(caps, 1, 6, 1, 2, 3);
        day(caps, 2, 6, 8, 2, 0);
        day(caps, 3, 6, 1, 2, 3);
        const Detection d = D::vmBlock(D::sortedRich(caps), entry("vm_block", th), settings());
        ASSERT_TRUE(d.gb);
        EXPECT_DOUBLE_EQ(*d.gb, 8);
    }
}

TEST(Detectors, GpuHeavy) {
    const std::string th = R"({"gpu_in_use_min_gb": 4, "wired_rise_vs_median_factor": 0.5, "size_class_min_confidence": 0.6,
                               "size_class_band": 0.2, "min_consecutive_captures": )";
    const hvl::SpecData& spec = shipped();
    const double need14 = spec.weightsGB("14B") + spec.kvGB("14B", 8192) + spec.runtimeGB();
    // Days 1-4: wired 3 GB, 1 GB of graphics memory; a heavy stretch of `run` readings at the end of
    // the given days with `gpu` GB in use and wired raised by it.
    auto caps = [&](std::vector<int> heavyDays, int run, double gpu) {
        std::vector<Capture> out;
        for (int d = 1; d <= 4; ++d) {
            const bool heavy = std::find(heavyDays.begin(), heavyDays.end(), d) != heavyDays.end();
            for (int k = 0; k < 10; ++k) {
                const bool on = heavy && k >= 10 - run;
                out.push_back(rich(d, k, 0, on ? 3 + gpu : 3, 4, 0, 1, on ? gpu : 1.0));
            }
        }
        return out;
    };
    auto run = [&](const std::vector<Capture>& c, const std::string& minRun, const hvl::json::Value& e = {}) {
        return D::gpuHeavy(D::sortedRich(c), e.is_null() ? entry("gpu_heavy", (th + minRun + "}").c_str()) : e,
                           settings(), spec);
    };
    {  // two days with a run of 3 reaching the day's last reading; gb matches 14B only
        const Detection d = run(caps({2, 3}, 3, need14), "3");
        EXPECT_TRUE(d.detected);
        EXPECT_TRUE(d.claimed);
        EXPECT_EQ(d.days, 2);
        EXPECT_EQ(d.ofDays, 4);
        ASSERT_TRUE(d.gb);
        EXPECT_NEAR(*d.gb, need14, 1e-9);
        EXPECT_EQ(d.sizeClass, "14B");
        EXPECT_EQ(d.says, "Something held a lot of graphics memory on 2 of 4 days, up to about " +
                              hvl::Fmt::f(need14, 0) + " GB.");
    }
    EXPECT_FALSE(run(caps({2, 3}, 3, need14), "4").detected);  // runs too short
    {  // missing run length: never detected
        const Detection d = D::gpuHeavy(D::sortedRich(caps({2, 3}, 3, need14)),
                                        entry("gpu_heavy", R"({"gpu_in_use_min_gb": 4})"), settings(), spec);
        EXPECT_FALSE(d.detected);
        EXPECT_EQ(d.says, "No sustained heavy graphics memory was seen.");
    }
    {  // a run length below 1 counts as 1: detected with a size to state
        const Detection d = run(caps({2}, 1, need14), "0");
        EXPECT_TRUE(d.detected);
        ASSERT_TRUE(d.gb);
        EXPECT_FALSE(d.claimed);      // one day: confidence 0.5
        EXPECT_EQ(d.sizeClass, "");   // detected but not claimed: no size class
    }
    {  // a size between two classes' bands (a very wide band covers several)
        auto e = entry("gpu_heavy", (R"({"gpu_in_use_min_gb": 4, "wired_rise_vs_median_factor": 0.5,
                                         "size_class_band": 5, "min_consecutive_captures": 2})"));
        const Detection d = run(caps({1, 2}, 3, need14), "", e);
        EXPECT_TRUE(d.claimed);
        EXPECT_EQ(d.sizeClass, "");
    }
    {  // no graphics figures: not captured, ofDays counts every detailed day
        std::vector<Capture> c = caps({2}, 3, need14);
        for (auto& x : c) x.gpuInUseGB.reset();
        const Detection d = run(c, "2");
        EXPECT_EQ(d, (Detection{"gpu_heavy", false, false, 0, 0, 4, std::nullopt, "", "Graphics memory was not captured."}));
    }
}
