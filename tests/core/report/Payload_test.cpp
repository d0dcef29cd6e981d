// The share payload: exact text, checks, rounding, day rows, fingerprint, and the summary rows.
#include <gtest/gtest.h>

#include <limits>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/base/Json.hpp"
#include "core/readings/Parse.hpp"
#include "core/report/Payload.hpp"
#include "core/report/ShareSummary.hpp"
#include "core/engine/EngineDetailed.hpp"
#include "core/spec/Fmt.hpp"
#include "core/spec/SpecData.hpp"
#include "core/spec/T.hpp"
#include "tools/fixtures/FixtureGen.hpp"
#include "support/TestSupport.hpp"

using namespace hvl;

namespace hvl::ShareSummary {
// Lets gtest print a Row as {label | value} in failure messages. It is found by argument-dependent
// lookup because it sits in the Row's own namespace.
void PrintTo(const Row& r, std::ostream* os) { *os << "{" << r.label << " | " << r.value << "}"; }
}  // namespace hvl::ShareSummary

namespace {

// Builds a SpecData from in-memory documents whose only constant is RAM_INSTALLED_ENUM, holding
// the accepted installed sizes. The checks test shows build quoting this list in its refusal, "(8,
// 16, 24, 32)", and an empty list giving "()".
SpecData specWithSizes(const std::vector<std::int64_t>& sizes) {
    SpecData::Documents docs;
    json::Value list = json::Value::array();
    for (auto s : sizes) list.push_back(s);
    docs.constants = {{"version", 1},
                      {"constants", json::Value::array({json::Value{
                                        {"name", "RAM_INSTALLED_ENUM"}, {"value", list}, {"status", "engine"}}})}};
    return SpecData::fromDocuments(docs);
}

const SpecData& spec() {
    // Built once on first use and shared by every test that calls spec().
    static const SpecData s = specWithSizes({8, 16, 24, 32});
    return s;
}

// Each capture falls at minute 0 of the given hour in 2024. Omitted figures stay empty, so a test
// can model readings that lack a level, used memory, swap or compressed memory.
Capture cap(int month, int day, int hour, std::optional<std::int64_t> level, std::optional<double> used,
            std::optional<double> swap = std::nullopt, std::optional<double> compressed = std::nullopt) {
    Capture c;
    c.ts = CaptureTime{2024, month, day, hour, 0};
    c.pressureLevel = level;
    c.usedGB = used;
    c.swapUsedGB = swap;
    c.compressedGB = compressed;
    return c;
}

// Three measured days (4 March, 5 March, 8 March) listed out of order, plus one reading without a
// time stamp, on a 16 GB machine.
std::vector<Capture> goldenCaptures() {
    std::vector<Capture> c;
    // 8 March: two yellow, one red, one without any class; no memory-in-use figure; little swap.
    c.push_back(cap(3, 8, 9, 2, std::nullopt, 0.04));
    c.push_back(cap(3, 8, 10, 2, std::nullopt));
    c.push_back(cap(3, 8, 11, 4, std::nullopt));
    c.push_back(cap(3, 8, 12, std::nullopt, std::nullopt));
    // 4 March: one yellow reading of four; no swap figure.
    c.push_back(cap(3, 4, 9, 1, 8.0));
    c.push_back(cap(3, 4, 10, 1, 9.4));
    c.push_back(cap(3, 4, 11, 2, 10.1));
    c.push_back(cap(3, 4, 12, 1, 7.5));
    // 5 March: red, level 3 (no class), and a yellow estimated from compressed memory (4.5 / 16 >= 0.25).
    c.push_back(cap(3, 5, 9, 4, 12.25, 0.5));
    c.push_back(cap(3, 5, 10, 3, 14.25, 3.05));
    c.push_back(cap(3, 5, 11, std::nullopt, std::nullopt, std::nullopt, 4.5));
    // Left without a time stamp. The golden summary counts 11 readings of these 12, and no day row
    // shows its red level or its 30 GB.
    Capture noTime;
    noTime.pressureLevel = 4;
    noTime.usedGB = 30;
    c.push_back(noTime);
    return c;
}

// Only the key is set; tiles are chosen from evidence keys alone.
Evidence ev(const std::string& key) {
    Evidence e;
    e.key = key;
    return e;
}

// The title is a marker text; the golden test checks it never reaches the payload, so only id and
// ram_gb of a recommendation are shared.
Recommendation rec(const std::string& id, std::int64_t gb) {
    Recommendation r;
    r.configID = id;
    r.ramGB = gb;
    r.title = "must not be shared";
    return r;
}

// An upgrade on the detailed path, with scenarios, contributions and a band to the spread's top.
Verdict goldenVerdict() {
    Verdict v;
    v.outcome = Outcome::upgrade;
    v.ramInstalledGB = 16;
    v.ramRecommendedGB = 24;
    v.ramChange = true;
    v.confidence = Confidence::medium;
    // Written with one decimal: 17.26 appears as "demand_gb": 17.3.
    v.demandGB = 17.26;
    v.stats.redShare = 0.0004;
    v.stats.nongreenShare = 0.1234;
    v.stats.swapMeasured = true;
    v.stats.swapP50GB = 0.46;
    v.stats.swapP95GB = 3.05;
    v.stats.usedP95GB = 14.25;
    // Above the recommended 24 while horizonYears is set, so the document carries "ram_rec_hi_gb":
    // 32.
    v.stats.spreadHi = 32;
    // A set horizon is what marks the detailed path; the simple-path tests reset it.
    v.horizonYears = 5;
    v.needGB = 19.96;
    v.scenarios = {Scenario{"grows", "If your usage grows", 24, 24, 32, 2.04, std::nullopt, false},
                   Scenario{"llm-small", "Small local AI", 32, 24, 32, 6.0, 4.0, true}};
    v.contributions.data = {{"apps_and_system", 12.34}, {"graphics", 1.05}};
    v.contributions.plans = {{"local-llm", 6.0, "vendor"}};
    v.compute.gpuShare = 0.25;
    // Only the first four keys are candidates and pressure_mix is not a tile key, so tiles become
    // red_share, swap_p95_gb and used_p95_gb; gpu_share in fifth place is dropped.
    v.evidence = {ev("red_share"), ev("swap_p95_gb"), ev("pressure_mix"), ev("used_p95_gb"), ev("gpu_share")};
    return v;
}

Machine goldenMachine() {
    Machine m;
    m.ramGB = 16;
    // Shared as machine_id, while chip is never written; the golden test checks "Apple M3 Pro" is
    // absent.
    m.modelID = "Mac15,6";
    m.chip = "Apple M3 Pro";
    return m;
}

std::vector<Recommendation> goldenRecs() {
    // Four recommendations; the tiles test shows that only the first three are listed.
    return {rec("mbp14-m3pro-18c", 24), rec("mbp16-m3pro-18c", 24), rec("mba15-m3-10c", 24),
            rec("mbp14-m3max-30c", 36)};
}

// The value text of the line for `key` (" "key": value"), or nothing when the key is absent.
std::optional<std::string> lineValue(const std::string& text, const std::string& key) {
    // Matches a key at the start of a line with one space of indent, the way the payload lays out
    // its top-level keys. Day rows are indented by two spaces and inline objects sit on one line,
    // so their inner keys never match.
    const std::string start = "\n \"" + key + "\": ";
    const auto at = text.find(start);
    if (at == std::string::npos) return std::nullopt;
    const auto from = at + start.size();
    // For the last line of the text, find gives npos, and substr then takes everything to the end.
    auto end = text.find('\n', from);
    std::string v = text.substr(from, end - from);
    // Strips the separator, so middle keys and the last key (retention_days, with no comma)
    // compare alike.
    if (!v.empty() && v.back() == ',') v.pop_back();
    return v;
}

// Fixed golden machine, no recommendations and retention 90, so each test varies only the verdict
// or the captures.
std::string buildText(const Verdict& v, const std::vector<Capture>& caps = goldenCaptures()) {
    return Payload::build(v, goldenMachine(), caps, {}, spec(), 90).text;
}

std::string reasonOf(const Verdict& v, const std::vector<Capture>& caps, std::int64_t retention,
                     const SpecData& s = spec()) {
    // Returns the refusal reason and checks that what() carries the same text. A build that
    // succeeds yields "(no error)", which shows up as a mismatch.
    try {
        Payload::build(v, goldenMachine(), caps, {}, s, retention);
    } catch (const PayloadError& e) {
        EXPECT_EQ(std::string(e.what()), e.reason);
        return e.reason;
    }
    return "(no error)";
}

// n measured days, one after the other from 1 January 2024, with i + 1 readings on day i.
std::vector<Capture> manyDays(int n) {
    std::vector<Capture> out;
    for (int i = 0; i < n; ++i) {
        CaptureTime t{2024, 1, 1, 0, 0};
        // Walk the calendar by hand: 31 days in January, 29 in February, 31 in March.
        int d = i;
        // Month lengths of 2024, a leap year. For example, i = 59 leaves d = 28 in February,
        // giving 29 February, and i = 60 walks on to 1 March.
        const int lengths[] = {31, 29, 31, 30};
        int m = 0;
        while (d >= lengths[m]) d -= lengths[m++];
        t.month = m + 1;
        t.day = d + 1;
        // k runs from 0 to i % 3, so day i gets i % 3 + 1 readings: 1, 2, 3, 1, and so on. Day
        // index 1 therefore has 2 readings, and day index 60 has 1.
        for (int k = 0; k <= i % 3; ++k) {
            Capture c;
            t.hour = k;
            c.ts = t;
            c.pressureLevel = 1;
            // Used memory is 1 + i on every reading of a day, so a row's used p95 tells which day
            // it came from: index 1 gives 2.0.
            c.usedGB = 1.0 + i;
            out.push_back(c);
        }
    }
    return out;
}

double readBack(const std::string& s) {
    double v = 0;
    // from_chars ignores the locale and leaves v at 0 when nothing parses.
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

}  // namespace

// ---- The document --------------------------------------------------------------------------

TEST(Payload, GoldenDetailedDocument) {
    const std::string golden = hvltest::readFile(hvltest::fixturesDir() / "golden" / "payload-detailed.json");
    // A missing fixture fails here, instead of as a diff against an empty text.
    ASSERT_FALSE(golden.empty());
    const SharePayload p = Payload::build(goldenVerdict(), goldenMachine(), goldenCaptures(), goldenRecs(), spec(), 365);
    EXPECT_EQ(p.text, golden);
    // The byte buffer holds exactly the text's bytes.
    EXPECT_EQ(std::string(p.bytes.begin(), p.bytes.end()), p.text);
    EXPECT_EQ(p.retentionDays, 365);
    EXPECT_EQ(p.droppedDays, 0);
    // A strict reader accepts it; the plan-ahead answers and prices are not in it.
    ASSERT_TRUE(json::parseDocument(p.text).has_value());
    EXPECT_EQ(p.text.find("must not be shared"), std::string::npos);
    EXPECT_EQ(p.text.find("Apple M3 Pro"), std::string::npos);

    // The same bytes under a decimal-comma locale.
    if (hvltest::useDecimalCommaLocale()) {
        const SharePayload q =
            Payload::build(goldenVerdict(), goldenMachine(), goldenCaptures(), goldenRecs(), spec(), 365);
        // The locale is restored right after the build and before any assertion, so later tests
        // run in the C locale whatever this one finds.
        hvltest::restoreCLocale();
        EXPECT_EQ(q.text, golden);
    }
}

TEST(Payload, SimplePathLeavesOutDetailedKeys) {
    Verdict v = goldenVerdict();
    // An unset horizon selects the simple path. The detailed keys must vanish even though the data
    // behind them remains.
    v.horizonYears.reset();  // scenarios and contributions stay set
    v.outcome = Outcome::rightSized;
    v.ramRecommendedGB.reset();
    v.ramChange = false;
    v.confidence = Confidence::high;
    Machine m = goldenMachine();
    // An absent model id is written as null rather than leaving out the key.
    m.modelID.reset();
    const std::string t = Payload::build(v, m, goldenCaptures(), {}, spec(), 30).text;
    for (const char* key : {"horizon_years", "need_gb", "scenarios", "contrib", "ram_rec_hi_gb"})
        EXPECT_FALSE(lineValue(t, key)) << key;
    EXPECT_EQ(lineValue(t, "machine_id"), "null");
    EXPECT_EQ(lineValue(t, "ram_rec_gb"), "null");
    EXPECT_EQ(lineValue(t, "ram_change"), "0");
    EXPECT_EQ(lineValue(t, "answer_kind"), "\"RIGHT_SIZED\"");
    EXPECT_EQ(lineValue(t, "confidence"), "\"HIGH\"");
    EXPECT_EQ(lineValue(t, "recs"), "[]");
    EXPECT_EQ(lineValue(t, "retention_days"), "30");
    // Keys follow demand_gb directly with gpu_share.
    EXPECT_NE(t.find("\"demand_gb\": 17.3,\n \"gpu_share\": 0.25,\n"), std::string::npos);
}

TEST(Payload, ChecksInOrder) {
    const Verdict ok = goldenVerdict();
    Verdict half = ok;
    half.ramInstalledGB = 12.5;
    Verdict unlisted = ok;
    unlisted.ramInstalledGB = 18;
    Verdict huge = ok;
    // The refusal prints this size as "1e+300", as the cases below expect.
    huge.ramInstalledGB = 1e300;
    std::vector<Capture> noTimes = goldenCaptures();
    // Without time stamps there is no dated reading, hence "no measured days".
    for (Capture& c : noTimes) c.ts.reset();

    struct Case {
        const Verdict* v;
        std::vector<Capture> caps;
        std::int64_t retention;
        std::string reason;
    };
    // Each case isolates one failing check. Cases with two faults show that the earliest check
    // decides the reason.
    const std::vector<Case> cases = {
        {&half, goldenCaptures(), 90, "installed memory of 12.5 GB is not a size the shared page accepts (8, 16, 24, 32)"},
        {&unlisted, goldenCaptures(), 90, "installed memory of 18 GB is not a size the shared page accepts (8, 16, 24, 32)"},
        {&huge, goldenCaptures(), 90, "installed memory of 1e+300 GB is not a size the shared page accepts (8, 16, 24, 32)"},
        // The installed size is checked before the lifetime, the lifetime before the rows.
        {&half, noTimes, 60, "installed memory of 12.5 GB is not a size the shared page accepts (8, 16, 24, 32)"},
        {&ok, noTimes, 60, "retention must be one of (30, 90, 365)"},
        {&ok, goldenCaptures(), 0, "retention must be one of (30, 90, 365)"},
        {&ok, noTimes, 90, "no measured days"},
        {&ok, {}, 90, "no measured days"},
    };
    for (const Case& c : cases) EXPECT_EQ(reasonOf(*c.v, c.caps, c.retention), c.reason);
    // With no accepted sizes, even the golden 16 GB is refused, and the list prints as "()".
    EXPECT_EQ(reasonOf(ok, goldenCaptures(), 90, specWithSizes({})),
              "installed memory of 16 GB is not a size the shared page accepts ()");
    // Each allowed lifetime is carried through unchanged into retentionDays.
    for (std::int64_t r : Payload::retentionChoices())
        EXPECT_EQ(Payload::build(ok, goldenMachine(), goldenCaptures(), {}, spec(), r).retentionDays, r);
}

TEST(Payload, RefusesAFigureThatIsNotFinite) {
    // JSON has no infinity: such a figure refuses the document instead of writing "inf".
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double bad : {inf, -inf, nan}) {
        Verdict v = goldenVerdict();
        // Both the top-level demand and a nested statistic are checked, so the finiteness check
        // covers nested figures too.
        v.demandGB = bad;
        EXPECT_EQ(reasonOf(v, goldenCaptures(), 90), "a figure of this verdict is not a finite number");
        Verdict s = goldenVerdict();
        s.stats.usedP95GB = bad;
        EXPECT_EQ(reasonOf(s, goldenCaptures(), 90), "a figure of this verdict is not a finite number");
    }
    // The largest finite figure is written out in full and reads back.
    Verdict big = goldenVerdict();
    // An integer-valued double is unchanged by one-decimal rounding, so the text parses back to
    // exactly the maximum.
    big.demandGB = std::numeric_limits<double>::max();
    const auto back = json::parse(buildText(big));
    ASSERT_TRUE(back);
    EXPECT_EQ(json::getDouble(*back, "demand_gb"), std::numeric_limits<double>::max());
}

TEST(Payload, RoundingOfFigures) {
    struct Case {
        const char* what;
        void (*set)(Verdict&);
        const char* key;
        const char* text;
    };
    // From these cases: shares take three decimals, and a positive red or non-green share under
    // 0.0005 shows as 0.001, while cpu and gpu shares are not floored. Swap values below 0.5 show
    // as 0.4, so 0.46 and 0.45 both give 0.4. Other GB figures take one decimal, with 14.25 (exact
    // in binary) going to even, 14.2, and whole numbers keeping ".0".
    const std::vector<Case> cases = {
        {"tiny red share floors", [](Verdict& v) { v.stats.redShare = 0.0004; }, "red_share", "0.001"},
        {"zero red share", [](Verdict& v) { v.stats.redShare = 0; }, "red_share", "0.0"},
        {"red share r3", [](Verdict& v) { v.stats.redShare = 0.0426; }, "red_share", "0.043"},
        {"nongreen floors", [](Verdict& v) { v.stats.nongreenShare = 0.0001; }, "nongreen_share", "0.001"},
        {"whole share", [](Verdict& v) { v.stats.nongreenShare = 1.0; }, "nongreen_share", "1.0"},
        {"swap 0.46 kept below 0.5", [](Verdict& v) { v.stats.swapP95GB = 0.46; }, "swap_p95_gb", "0.4"},
        {"swap 0.5 stays", [](Verdict& v) { v.stats.swapP95GB = 0.5; }, "swap_p95_gb", "0.5"},
        {"swap 0.45 kept below 0.5", [](Verdict& v) { v.stats.swapP50GB = 0.45; }, "swap_p50_gb", "0.4"},
        {"swap 0.44", [](Verdict& v) { v.stats.swapP50GB = 0.44; }, "swap_p50_gb", "0.4"},
        {"swap 3.0", [](Verdict& v) { v.stats.swapP95GB = 3.0; }, "swap_p95_gb", "3.0"},
        {"swap unmeasured p50", [](Verdict& v) { v.stats.swapMeasured = false; }, "swap_p50_gb", "null"},
        {"swap unmeasured p95", [](Verdict& v) { v.stats.swapMeasured = false; }, "swap_p95_gb", "null"},
        {"used ties to even", [](Verdict& v) { v.stats.usedP95GB = 14.25; }, "used_p95_gb", "14.2"},
        {"used whole", [](Verdict& v) { v.stats.usedP95GB = 12; }, "used_p95_gb", "12.0"},
        {"demand", [](Verdict& v) { v.demandGB = 9.96; }, "demand_gb", "10.0"},
        {"gpu share no floor", [](Verdict& v) { v.compute.gpuShare = 0.0004; }, "gpu_share", "0.0"},
        {"cpu share r3", [](Verdict& v) { v.compute.cpuShare = 0.1235; }, "cpu_share", "0.123"},
        {"gpu share absent", [](Verdict& v) { v.compute.gpuShare.reset(); }, "gpu_share", "null"},
        {"need absent", [](Verdict& v) { v.needGB.reset(); }, "need_gb", "null"},
        {"need r1", [](Verdict& v) { v.needGB = 0.04; }, "need_gb", "0.0"},
    };
    for (const Case& c : cases) {
        // Each case starts from the golden verdict, so only the one figure under test changes.
        Verdict v = goldenVerdict();
        c.set(v);
        EXPECT_EQ(lineValue(buildText(v), c.key), c.text) << c.what;
    }
}

TEST(Payload, TilesRecsAndBand) {
    Verdict v = goldenVerdict();
    // A non-tile key among the first four leaves three tiles; a tile key in fifth place is not listed.
    EXPECT_EQ(lineValue(buildText(v), "tiles"), "[\"red_share\",\"swap_p95_gb\",\"used_p95_gb\"]");
    // Both keys are tiles and stay in evidence order.
    v.evidence = {ev("cpu_share"), ev("nongreen_share")};
    EXPECT_EQ(lineValue(buildText(v), "tiles"), "[\"cpu_share\",\"nongreen_share\"]");
    v.evidence.clear();
    EXPECT_EQ(lineValue(buildText(v), "tiles"), "[]");

    std::vector<Recommendation> five;
    // Sizes 16, 24, 32, 40 and 48. Only the first three appear, each as just id and ram_gb.
    for (int i = 0; i < 5; ++i) five.push_back(rec("c" + std::to_string(i), 16 + 8 * i));
    const std::string t = Payload::build(v, goldenMachine(), goldenCaptures(), five, spec(), 90).text;
    EXPECT_EQ(lineValue(t, "recs"), "[{\"id\":\"c0\",\"ram_gb\":16},{\"id\":\"c1\",\"ram_gb\":24},{\"id\":\"c2\",\"ram_gb\":32}]");

    // ram_rec_hi_gb: an at-limit range wins; on the detailed path the spread's top when above the
    // recommendation; otherwise absent.
    Verdict atLimit = goldenVerdict();
    atLimit.horizonYears.reset();
    atLimit.outcome = Outcome::atLimit;
    // On the simple path an at-limit range still yields its top, 48.
    atLimit.ramRangeGB = std::make_pair<std::int64_t, std::int64_t>(24, 48);
    EXPECT_EQ(lineValue(buildText(atLimit), "ram_rec_hi_gb"), "48");
    Verdict same = goldenVerdict();
    // A spread top equal to the recommendation adds no band, so the key is omitted.
    same.stats.spreadHi = 24;
    EXPECT_FALSE(lineValue(buildText(same), "ram_rec_hi_gb"));
    Verdict simple = goldenVerdict();
    simple.horizonYears.reset();
    EXPECT_FALSE(lineValue(buildText(simple), "ram_rec_hi_gb"));
    // The key sits after demand_gb and before horizon_years.
    EXPECT_NE(buildText(goldenVerdict()).find("\"demand_gb\": 17.3,\n \"ram_rec_hi_gb\": 32,\n \"horizon_years\": 5,\n"),
              std::string::npos);
}

TEST(Payload, RecHiAndAnswerKind) {
    Verdict v;
    // A default verdict has no recommendation and no range, hence no top.
    EXPECT_FALSE(Payload::recHi(v));
    v.ramRecommendedGB = 24;
    v.stats.spreadHi = 32;
    EXPECT_FALSE(Payload::recHi(v));  // not the detailed path
    v.horizonYears = 4;
    EXPECT_EQ(Payload::recHi(v), 32);
    v.ramRecommendedGB = 32;
    EXPECT_FALSE(Payload::recHi(v));
    v.ramRecommendedGB.reset();
    EXPECT_FALSE(Payload::recHi(v));
    // A range gives its top even with no recommendation, and ahead of the spread rule.
    v.ramRangeGB = std::make_pair<std::int64_t, std::int64_t>(16, 24);
    EXPECT_EQ(Payload::recHi(v), 24);

    struct Case {
        Outcome outcome;
        bool change, clean, gpu, ladder;
        const char* key;
    };
    // From the table: rightSized always maps to RIGHT_SIZED, and upgrade with a memory change maps
    // to UPGRADE_MEMORY. Upgrade without a change picks GPU or CPU from gpuSaturated and adds
    // _MEM_FINE when memoryClean holds. atLimit maps to LADDER when the ladder has a step and to
    // TOP when it is empty.
    const std::vector<Case> cases = {
        {Outcome::rightSized, true, true, true, true, "RIGHT_SIZED"},
        {Outcome::upgrade, true, true, true, false, "UPGRADE_MEMORY"},
        {Outcome::upgrade, false, true, true, false, "CHIP_GPU_MEM_FINE"},
        {Outcome::upgrade, false, true, false, false, "CHIP_CPU_MEM_FINE"},
        {Outcome::upgrade, false, false, true, false, "CHIP_GPU"},
        {Outcome::upgrade, false, false, false, false, "CHIP_CPU"},
        {Outcome::oversized, true, false, false, true, "OVERSIZED"},
        {Outcome::atLimit, false, false, false, false, "AT_LIMIT_TOP"},
        {Outcome::atLimit, false, false, false, true, "AT_LIMIT_LADDER"},
    };
    for (const Case& c : cases) {
        Verdict k;
        k.outcome = c.outcome;
        k.ramChange = c.change;
        k.stats.memoryClean = c.clean;
        k.compute.gpuSaturated = c.gpu;
        // One step is enough to make the ladder non-empty; its values do not matter here.
        if (c.ladder) k.ladder.push_back(LadderStep{24, 8, 2, true, "room"});
        EXPECT_EQ(Payload::answerKind(k), c.key);
    }
}

TEST(Payload, DataTextsAreEscapedAndAscii) {
    Verdict v = goldenVerdict();
    // Holds markup, quotes, a backslash, control characters, multibyte UTF-8 and one byte that is
    // not valid UTF-8.
    const std::string nasty = "<b>\"x\"&'y'</b>\\\x01\t\xC3\xA9\xF0\x9F\x98\x80\xFF";
    v.scenarios[0].id = nasty;
    v.contributions.data[0].name = nasty;
    v.contributions.plans[0].name = nasty;
    v.contributions.plans[0].basis = nasty;
    Machine m = goldenMachine();
    m.modelID = nasty;
    m.chip = "<script>alert(\"chip\")</script>";
    const std::string t = Payload::build(v, m, goldenCaptures(), {rec(nasty, 24)}, spec(), 90).text;
    // Every output byte is printable ASCII or a newline, so anything else in a data text must
    // leave as an escape.
    EXPECT_TRUE(std::all_of(t.begin(), t.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x80 && (c >= 0x20 || c == '\n');
    }));
    const std::string quoted = "\"<b>\\\"x\\\"&'y'</b>\\\\\\u0001\\t\\u00e9\\ud83d\\ude00\\ufffd\"";
    EXPECT_EQ(lineValue(t, "machine_id"), quoted);
    EXPECT_EQ(lineValue(t, "recs"), "[{\"id\":" + quoted + ",\"ram_gb\":24}]");
    // The chip appears nowhere, not even as a key.
    EXPECT_EQ(t.find("chip"), std::string::npos);
    // The strict reader gives back the text (with the bad byte replaced).
    const auto doc = json::parseDocument(t);
    ASSERT_TRUE(doc.has_value());
    const std::string back = "<b>\"x\"&'y'</b>\\\x01\t\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBD";
    EXPECT_EQ(json::getString(*doc, "machine_id"), back);
    // Scenarios and contributions are written as arrays rather than objects, so their fields are
    // reached by position.
    EXPECT_EQ(doc->at("scenarios").at(0).at(0).get<std::string>(), back);
    EXPECT_EQ(doc->at("contrib").at("plans").at(0).at(2).get<std::string>(), back);
    EXPECT_EQ(doc->at("contrib").at("data").at(0).at(0).get<std::string>(), back);
}

// ---- Day rows ------------------------------------------------------------------------------

TEST(Payload, DailyRowsFigures) {
    const auto [rows, dropped] = Payload::dailyRows(goldenCaptures(), 16, false);
    EXPECT_EQ(dropped, 0);
    // Rows are in date order although the captures were not, and the untimed reading is in no row.
    // On 5 March the level-3 reading counts as a capture but not in the shares: 1 red of 2
    // classified gives 0.5. Swap 0.04 on 8 March shows as 0.0, and a day with no used figure gives
    // 0.0 rather than null.
    const std::vector<DayRow> expected = {
        {1, 4, 0.0, 0.25, std::nullopt, 10.1},  // 4 March
        {2, 3, 0.5, 1.0, 3.0, 14.2},            // 5 March: level 3 unclassified, compressed 4.5/16 yellow
        {3, 4, 0.333, 1.0, 0.0, 0.0},           // 8 March, no memory-in-use figure
    };
    EXPECT_EQ(rows, expected);

    // Compressed-memory classes at the thresholds; no class without a positive installed size.
    std::vector<Capture> legacy = {cap(1, 2, 0, std::nullopt, 1.0, std::nullopt, 8.0),
                                   cap(1, 2, 1, std::nullopt, 1.0, std::nullopt, 4.0),
                                   cap(1, 2, 2, std::nullopt, 1.0, std::nullopt, 3.99),
                                   cap(1, 2, 3, 7, 1.0, std::nullopt, 8.0)};
    // 8/16 is red, 4/16 yellow and 3.99/16 green. The level-7 reading has a level, so its
    // compressed figure is not consulted and it stays unclassified, leaving 1/3 red and 2/3
    // red-or-yellow.
    EXPECT_EQ(Payload::dailyRows(legacy, 16, false).first.at(0), (DayRow{1, 4, 0.333, 0.667, std::nullopt, 1.0}));
    // With no classified readings both shares are 0.0 rather than a division by zero.
    EXPECT_EQ(Payload::dailyRows(legacy, 0, false).first.at(0), (DayRow{1, 4, 0.0, 0.0, std::nullopt, 1.0}));
}

TEST(Payload, SixtyDaysAtMost) {
    const std::vector<Capture> sixty = manyDays(60);
    // Exactly the limit: nothing is dropped.
    auto [rows60, dropped60] = Payload::dailyRows(sixty, 16, false);
    EXPECT_EQ(rows60.size(), 60u);
    EXPECT_EQ(dropped60, 0);

    const std::vector<Capture> caps = manyDays(61);
    // One day over the limit: the oldest day goes.
    auto [rows, dropped] = Payload::dailyRows(caps, 16, false);
    ASSERT_EQ(rows.size(), 60u);
    EXPECT_EQ(dropped, 1);
    // Days 2 to 61 kept, renumbered from 1: the first kept day had used 2.0 GB and 2 readings.
    EXPECT_EQ(rows.front(), (DayRow{1, 2, 0.0, 0.0, std::nullopt, 2.0}));
    EXPECT_EQ(rows.back(), (DayRow{60, 1, 0.0, 0.0, std::nullopt, 61.0}));

    Verdict v = goldenVerdict();
    const SharePayload p = Payload::build(v, goldenMachine(), caps, {}, spec(), 90);
    EXPECT_EQ(p.droppedDays, 1);
    EXPECT_EQ(lineValue(p.text, "n_days"), "60");
    // The dropped first day had one reading, and the untimed-reading rule adds nothing here, so
    // n_captures is the total minus one.
    EXPECT_EQ(lineValue(p.text, "n_captures"), std::to_string(caps.size() - 1));
    // The last row closes the days array just before retention_days, the final key.
    EXPECT_NE(p.text.find("\n  [60,1,0.0,0.0,null,61.0]\n ],\n \"retention_days\": 90\n}\n"), std::string::npos);
}

TEST(Payload, DetailedRowsUseBusyDayDemand) {
    hvltest::TempDir dir;
    fixtures::Options o;
    o.days = 3;
    o.profile = fixtures::Profile::busy;
    o.detailed = true;
    fixtures::write(dir.path(), o);
    const ParseResult parsed = Parse::parseMacOS(dir.path().string());
    ASSERT_FALSE(parsed.captures.empty());
    // Engine::dayDemand gives one busy-day figure per measured day; the loop walks its entries in
    // step with the rows.
    const auto demand = Engine::dayDemand(parsed.captures);
    ASSERT_EQ(demand.size(), 3u);

    const auto detailed = Payload::dailyRows(parsed.captures, 16, true).first;
    const auto simple = Payload::dailyRows(parsed.captures, 16, false).first;
    ASSERT_EQ(detailed.size(), 3u);
    ASSERT_EQ(simple.size(), 3u);
    std::size_t i = 0;
    bool differs = false;
    for (const auto& [key, gb] : demand) {
        // The expected value goes through the same one-decimal text, so the comparison is on the
        // written figure, not the raw demand.
        EXPECT_EQ(detailed[i].usedP95, readBack(Fmt::f(gb, 1))) << key;
        differs = differs || detailed[i].usedP95 != simple[i].usedP95;
        EXPECT_EQ(detailed[i].red, simple[i].red);
        ++i;
    }
    // At least one day must differ; otherwise a flag that was ignored would pass unnoticed.
    EXPECT_TRUE(differs);
}

// ---- Method fingerprint --------------------------------------------------------------------

TEST(Payload, MethodFingerprint) {
    EXPECT_EQ(Payload::methodV(), "m742d97c3");
    std::vector<T::RegistryEntry> reg = T::registry();
    // Reversing and rotating the built-in registry must leave the fingerprint unchanged, so entry
    // order does not count.
    std::reverse(reg.begin(), reg.end());
    std::rotate(reg.begin(), reg.begin() + 17, reg.end());
    EXPECT_EQ(Payload::methodV(reg), "m742d97c3");
    // Any change to a value text changes it.
    reg.front().value += "0";
    EXPECT_NE(Payload::methodV(reg), "m742d97c3");
    // Entries of one name are ordered by value text, so their listing order does not matter either.
    const std::vector<T::RegistryEntry> a = {{"B", "1"}, {"A", "2"}, {"A", "10"}};
    const std::vector<T::RegistryEntry> b = {{"A", "10"}, {"B", "1"}, {"A", "2"}};
    EXPECT_EQ(Payload::methodV(a), Payload::methodV(b));
    // The length matches the built-in fingerprint's.
    EXPECT_EQ(Payload::methodV(a).size(), 9u);
}

TEST(Payload, FixedTables) {
    EXPECT_EQ(Payload::schemaV, 1);
    EXPECT_EQ(Payload::maxDays, 60);
    EXPECT_EQ(Payload::defaultRetention, 90);
    EXPECT_EQ(Payload::retentionChoices(), (std::vector<std::int64_t>{30, 90, 365}));
    const auto& help = Payload::fieldHelp();
    // 18 help entries cover 29 keys, because one entry can name several keys joined by ", ".
    ASSERT_EQ(help.size(), 18u);
    // Every key of the document is explained, once, in document order.
    std::vector<std::string> keys;
    for (const auto& h : help) {
        std::string k = h.keys;
        // Splits each entry's key list at ", " and keeps the remainder as the last key.
        for (std::size_t at; (at = k.find(", ")) != std::string::npos;) {
            keys.push_back(k.substr(0, at));
            k = k.substr(at + 2);
        }
        keys.push_back(k);
    }
    EXPECT_EQ(keys.size(), 29u);
    EXPECT_EQ(keys.front(), "schema_v");
    EXPECT_EQ(keys.back(), "retention_days");
    // Entry 5 is the band entry; its text must match the ram_rec_hi_gb rule tested above.
    EXPECT_EQ(help[5].explanation,
              "only when the recommended size has a band: the top of it (ram_rec_gb is the bottom): the at-limit "
              "range, or the largest size a heavy day would pick");
    EXPECT_EQ(help[16].explanation,
              "one row per day: [day number, captures, red share, red-or-yellow share, swap p95 GB, memory in use p95 GB]");
}

// ---- Summary rows --------------------------------------------------------------------------

TEST(ShareSummary, RowsOfGoldenDocument) {
    const std::string t =
        Payload::build(goldenVerdict(), goldenMachine(), goldenCaptures(), goldenRecs(), spec(), 365).text;
    // Figures come from the document text: swap 3.05 is written as 3.0 and shown as "3 GB", red
    // share 0.001 becomes "under 1%", and the band becomes "24 GB to 32 GB". The chip and the
    // recommendation list do not appear.
    const std::vector<ShareSummary::Row> expected = {
        {"Mac", "Mac15,6"},
        {"Installed memory", "16 GB"},
        {"Verdict", "More memory recommended"},
        {"Recommended memory", "24 GB to 32 GB"},
        {"Readings", "11 over 3 days"},
        {"Memory your work needs at busy hours", "14.2 GB"},
        {"Swap at busy hours", "3 GB"},
        {"At the worst memory pressure", "under 1% of readings"},
        {"Daily figures", "3 rows, one per day, no dates"},
        {"Link deleted after", "365 days"},
    };
    EXPECT_EQ(ShareSummary::rows(t), expected);
}

TEST(ShareSummary, ValuesAndMissingKeys) {
    // Anything but a complete JSON object, and an empty object, yields no rows.
    EXPECT_TRUE(ShareSummary::rows("[]").empty());
    EXPECT_TRUE(ShareSummary::rows("{\"ram_gb\": 16").empty());
    EXPECT_TRUE(ShareSummary::rows("\"text\"").empty());
    EXPECT_TRUE(ShareSummary::rows("{}").empty());

    // The null swap drops only the swap row. The machine id passes through as written, markup
    // included, and an unknown outcome is shown verbatim. Counts of one use the singular "day" and
    // "row".
    const std::string t = R"({"machine_id":"<i>Mac</i>","ram_gb":16.0,"outcome":"SOMETHING","ram_rec_gb":16,
        "ram_rec_hi_gb":24,"n_captures":1,"n_days":1,"used_p95_gb":0.4,"swap_p95_gb":null,
        "red_share":0.043,"days":[[1,1,0.0,0.0,null,0.4]],"retention_days":30})";
    const std::vector<ShareSummary::Row> expected = {
        {"Mac", "<i>Mac</i>"},
        {"Installed memory", "16 GB"},
        {"Verdict", "SOMETHING"},
        {"Recommended memory", "16 GB to 24 GB"},
        {"Readings", "1 over 1 day"},
        {"Memory your work needs at busy hours", "0.4 GB"},
        {"At the worst memory pressure", "4% of readings"},
        {"Daily figures", "1 row, one per day, no dates"},
        {"Link deleted after", "30 days"},
    };
    EXPECT_EQ(ShareSummary::rows(t), expected);

    // Wrong types drop only their row.
    const std::string wrong = R"({"machine_id":7,"ram_gb":"16","outcome":"OVERSIZED","ram_rec_gb":null,
        "ram_rec_hi_gb":24,"n_captures":10,"n_days":2.0,"used_p95_gb":true,"red_share":"0.1",
        "days":{},"retention_days":30.5})";
    // A whole number written with a decimal point does not count as a count (n_days 2.0, retention
    // 30.5). A null recommendation drops the range row even with a valid top. Only the Verdict row
    // survives.
    EXPECT_EQ(ShareSummary::rows(wrong), (std::vector<ShareSummary::Row>{{"Verdict", "More memory than you use"}}));

    const json::Value x = json::parse("[12.25, 1e30, -0.5, 0.0045, 1, 0, 0.006]").value();
    EXPECT_EQ(ShareSummary::gb(&x[0]), "12.2 GB");
    // Large values are written out in full with one decimal rather than in exponent form.
    EXPECT_EQ(ShareSummary::gb(&x[1]), "1000000000000000019884624838656.0 GB");
    EXPECT_EQ(ShareSummary::gb(&x[2]), "-0.5 GB");
    EXPECT_EQ(ShareSummary::gb(nullptr), std::nullopt);
    // A share above 0 that rounds to 0% reads "under 1%", as on the page and in verdict.txt.
    EXPECT_EQ(ShareSummary::pct(&x[3]), "under 1% of readings");
    EXPECT_EQ(ShareSummary::pct(&x[5]), "0% of readings");
    // 0.006 rounds to 1%, while 0.0045 rounds to 0% and reads "under 1%".
    EXPECT_EQ(ShareSummary::pct(&x[6]), "1% of readings");
    EXPECT_EQ(ShareSummary::pct(&x[4]), "100% of readings");
    EXPECT_EQ(ShareSummary::pct(nullptr), std::nullopt);
}
