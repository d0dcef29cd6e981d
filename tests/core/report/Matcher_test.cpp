/*
 * Tests of the matcher, which turns a Verdict, a Machine and a Catalog into a MatchResult: an
 * ordered list of recommended configurations plus notes. Cfg writes one catalogue entry as JSON,
 * catalogOf gathers entries into a Catalog in the given order, and verdictOf and machineOf build
 * the other two inputs. Most tests call Matcher::match and compare the ranked ids (via ids), the
 * why and price texts, or the notes. The rest call the static helpers chipClass, chipRank,
 * priceNote and machineLabel directly.
 */
#include "core/report/Matcher.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/Json.hpp"
#include "core/spec/SpecData.hpp"
#include "tests/support/TestSupport.hpp"

using namespace hvl;
using json::Value;

namespace {

// One configuration with the keys the matcher reads. Empty / negative arguments leave keys out.
struct Cfg {
    // Left empty by default; each test sets its own id, and json() writes it even when empty.
    std::string id;
    // The defaults describe a 13-inch base M4 with 10 CPU and 10 GPU cores and 16 GB, so two Cfgs
    // differ only in what a test changes.
    std::string family = "MacBook Air";
    int size = 13;
    std::string chip = "M4";
    std::string chipClass = "base";
    int cpu = 10;
    int gpu = 10;
    std::vector<int> ram = {16};
    // An unset price leaves its key out of starting_price rather than writing a null.
    std::optional<double> startEUR;
    std::optional<double> startUSD;
    std::optional<int> startRAM;
    // Keyed by RAM size as a string, each holding optional "eur" and "usd", e.g. {"24": {"eur":
    // 1234.5}} in PriceTexts.
    Value steps = Value::object();
    std::optional<std::string> buyURL;

    Value json() const {
        Value v = {{"id", id},           {"family", family},     {"size_in", size}, {"chip", chip},
                   {"cpu_cores", cpu},   {"gpu_cores", gpu},     {"ram_options_gb", ram}};
        // An empty chipClass drops the key entirely; the "none" configuration in
        // ComputeFilterKeepsStrongerChips relies on this.
        if (!chipClass.empty()) v["chip_class"] = chipClass;
        Value start = Value::object();
        if (startEUR) start["eur"] = *startEUR;
        if (startUSD) start["usd"] = *startUSD;
        if (startRAM) start["applies_to_ram_gb"] = *startRAM;
        // Always written, even as an empty object, so the matcher sees no starting price rather
        // than a missing key.
        v["starting_price"] = start;
        v["ram_step_prices"] = steps;
        if (buyURL) v["buy_url"] = *buyURL;
        return v;
    }
};

// Entries keep the vector's order, which EqualCandidatesKeepCatalogueOrder relies on; the checked
// date comes back as MatchResult::catalogChecked.
Catalog catalogOf(const std::vector<Cfg>& cfgs) {
    Catalog c;
    for (const Cfg& cfg : cfgs) c.macos.push_back(cfg.json());
    c.checked = "2025-03-12";
    return c;
}

// ramChange is derived from the outcome; ComputeFilterKeepsStrongerChips overrides it to false to
// make an upgrade that is about the chip only.
Verdict verdictOf(Outcome outcome, double installed, std::optional<std::int64_t> rec, double demand) {
    Verdict v;
    v.outcome = outcome;
    v.ramInstalledGB = installed;
    v.ramRecommendedGB = rec;
    v.ramChange = outcome == Outcome::upgrade;
    v.demandGB = demand;
    return v;
}

// RAM is fixed at 16 GB; only the chip string and the optional GPU core count vary between tests.
Machine machineOf(std::optional<std::string> chip, std::optional<std::int64_t> gpu = std::nullopt) {
    Machine m;
    m.ramGB = 16;
    m.chip = std::move(chip);
    m.gpuCores = gpu;
    return m;
}

// Keeps the recommendation order, so comparing vectors checks the ranking and not just membership.
std::vector<std::string> ids(const MatchResult& r) {
    std::vector<std::string> out;
    for (const Recommendation& rec : r.recommendations) out.push_back(rec.configID);
    return out;
}

}  // namespace

TEST(Matcher, ChipClassOfChipNames) {
    // The table requires: the "Apple " prefix is optional and case-insensitive, Ultra counts as
    // "max", and a name without a separate "M<digit>" word (or a missing one) gives no class.
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases = {
        {"Apple M2", "base"},          {"Apple M3 Pro", "pro"},   {"Apple M3 Max", "max"},
        {"Apple M2 Ultra", "max"},     {"APPLE M1", "base"},      {"M4", "base"},
        {"Apple M1 PRO", "pro"},       {"Intel Core i7", std::nullopt}, {"Apple Mx", std::nullopt},
        {"AppleM2", std::nullopt},     {"", std::nullopt},        {std::nullopt, std::nullopt},
    };
    // value_or gives the trace message something printable, since an empty optional cannot be
    // streamed.
    for (const auto& [chip, want] : cases) EXPECT_EQ(Matcher::chipClass(chip), want) << chip.value_or("<absent>");
    // Exactly three tiers, ranked base < pro < max; a class outside them, such as "ultra", has no
    // rank.
    EXPECT_EQ(Matcher::chipRank().at("base"), 0);
    EXPECT_EQ(Matcher::chipRank().at("pro"), 1);
    EXPECT_EQ(Matcher::chipRank().at("max"), 2);
    EXPECT_EQ(Matcher::chipRank().size(), 3u);
}

// Size, then configurations with a euro starting price first, then that price, GPU cores, id.
TEST(Matcher, OrdersBySizeStartingPriceGpuThenId) {
    auto model = [](std::string id, std::string family, std::vector<int> ram, std::optional<double> eur, int gpu) {
        Cfg c;
        c.id = std::move(id);
        c.family = std::move(family);
        c.ram = std::move(ram);
        c.startEUR = eur;
        c.gpu = gpu;
        return c;
    };
    // Each line gives id, family, RAM options, euro starting price and GPU cores.
    const Cfg a = model("a", "A", {16}, 1500, 10);
    const Cfg b = model("b", "B", {24}, 1000, 8);      // larger size: after every 16 GB one
    const Cfg c = model("c", "C", {16}, std::nullopt, 4);  // no starting price: after those with one
    const Cfg d = model("d", "D", {16}, 1500, 8);      // fewer GPU cores than a
    const Cfg e = model("e", "E", {8, 16, 32}, 1200, 10);
    const Cfg f = model("0f", "F", {16}, 1500, 10);    // ties a except for the id
    const Verdict v = verdictOf(Outcome::rightSized, 16, 16, 10);

    struct Case {
        std::vector<Cfg> cfgs;
        std::vector<std::string> want;
    };
    // First case: the 16 GB ones are a, c, d, e and 0f. e is cheapest (1200). At 1500, fewer GPU
    // cores come first, so d (8) leads, then 0f before a by id. Only three are kept: e, d, 0f. In
    // the third case c (16 GB, unpriced) beats b (24 GB), so size outranks price.
    const std::vector<Case> cases = {
        {{a, b, c, d, e, f}, {"e", "d", "0f"}},
        {{a, b, c, f}, {"0f", "a", "c"}},
        {{b, c}, {"c", "b"}},
    };
    for (const Case& cs : cases) {
        const MatchResult r = Matcher::match(v, machineOf("Apple M2"), catalogOf(cs.cfgs));
        EXPECT_EQ(ids(r), cs.want);
        // ladderRAMGB is filled only in the at-limit mode (see
        // AtLimitRecommendsOneConfigurationPerRung).
        for (const Recommendation& rec : r.recommendations) EXPECT_FALSE(rec.ladderRAMGB.has_value());
    }
    // b offers only 24 GB, so its recommendation carries 24 even though 16 was asked for.
    const MatchResult r = Matcher::match(v, machineOf("Apple M2"), catalogOf({b, c}));
    ASSERT_EQ(r.recommendations.size(), 2u);
    EXPECT_EQ(r.recommendations[0].ramGB, 16);
    EXPECT_EQ(r.recommendations[1].ramGB, 24);
    EXPECT_EQ(r.catalogChecked, "2025-03-12");
}

TEST(Matcher, EqualCandidatesKeepCatalogueOrder) {
    std::vector<Cfg> cfgs;
    // All four share id and price and differ only in family, so nothing breaks the tie. Catalogue
    // order decides, and Beta falls off the three-item cap.
    for (const char* family : {"Zeta", "Alpha", "Mid", "Beta"}) {
        Cfg c;
        c.id = "same";
        c.family = family;
        c.startEUR = 1000;
        cfgs.push_back(c);
    }
    const MatchResult r = Matcher::match(verdictOf(Outcome::rightSized, 16, 16, 8), machineOf("Apple M2"), catalogOf(cfgs));
    ASSERT_EQ(r.recommendations.size(), 3u);
    // Titles take the form "<family> <size>-inch, <chip> (<cpu>-core CPU, <gpu>-core GPU)".
    EXPECT_EQ(r.recommendations[0].title, "Zeta 13-inch, M4 (10-core CPU, 10-core GPU)");
    EXPECT_EQ(r.recommendations[1].title, "Alpha 13-inch, M4 (10-core CPU, 10-core GPU)");
    EXPECT_EQ(r.recommendations[2].title, "Mid 13-inch, M4 (10-core CPU, 10-core GPU)");
}

TEST(Matcher, SameModelIsRecommendedOnce) {
    std::vector<Cfg> cfgs;
    // These differ only in CPU cores, which do not separate models; of the three, air-10 (1200) is
    // the one kept.
    const std::vector<std::pair<int, double>> variants = {{8, 1300}, {10, 1200}, {12, 1400}};
    for (const auto& [cpu, price] : variants) {
        Cfg c;
        c.id = "air-" + std::to_string(cpu);
        c.cpu = cpu;
        c.startEUR = price;
        cfgs.push_back(c);
    }
    Cfg other;  // same family, size and chip but other GPU cores: another model
    other.id = "air-8g";
    other.gpu = 8;
    other.startEUR = 1500;
    cfgs.push_back(other);
    const MatchResult r = Matcher::match(verdictOf(Outcome::rightSized, 16, 16, 8), machineOf("Apple M2"), catalogOf(cfgs));
    // air-8g still appears because a different GPU count makes a different model; it follows
    // air-10 at its higher price.
    EXPECT_EQ(ids(r), (std::vector<std::string>{"air-10", "air-8g"}));
}

TEST(Matcher, ComputeFilterKeepsStrongerChips) {
    Cfg base;
    base.id = "base";
    base.chipClass = "base";
    base.gpu = 10;
    Cfg pro = base;
    pro.id = "pro";
    pro.chip = "M4 Pro";
    pro.chipClass = "pro";
    pro.cpu = 12;
    pro.gpu = 16;
    Cfg max30 = base;
    max30.id = "max30";
    max30.chip = "M4 Max";
    max30.chipClass = "max";
    max30.gpu = 30;
    Cfg max40 = max30;
    max40.id = "max40";
    max40.cpu = 16;
    max40.gpu = 40;
    Cfg odd = pro;  // a tier the matcher does not know: never kept by the filter
    odd.id = "odd";
    odd.chipClass = "ultra";
    odd.gpu = 60;
    Cfg none = pro;
    none.id = "none";
    none.chipClass = "";
    none.gpu = 70;
    // Every candidate offers the same sizes, so only the chip filter separates them.
    for (Cfg* c : {&base, &pro, &max30, &max40, &odd, &none}) c->ram = {16, 32};
    const Catalog cat = catalogOf({base, pro, max30, max40, odd, none});

    // An upgrade outcome whose recommended RAM equals the installed 16 GB and that has no RAM
    // change, so only the chip argues for a new machine.
    Verdict cpuBound = verdictOf(Outcome::upgrade, 16, 16, 12);
    cpuBound.ramChange = false;
    cpuBound.compute.cpuSaturated = true;
    cpuBound.compute.cpuP95 = 97.4;
    Verdict gpuBound = cpuBound;
    gpuBound.compute.cpuSaturated = false;
    gpuBound.compute.gpuSaturated = true;
    gpuBound.compute.gpuP95 = 99.6;

    struct Case {
        const char* name;
        Verdict v;
        Machine m;
        std::vector<std::string> want;
        std::string note;
        std::string why0;
    };
    // Base chip keeps pro and max; pro keeps only max; a Max with 30 GPU cores keeps Max variants
    // above 30; an unidentified chip keeps pro and max. The why text quotes the saturated unit's
    // p95 rounded: 97.4 becomes 97 and 99.6 becomes 100.
    const std::vector<Case> cases = {
        {"base chip", cpuBound, machineOf("Apple M2"), {"pro", "max30", "max40"},
         "Limited to a higher chip class than yours, because the chip was saturated.",
         "A higher chip class than yours: your CPU at 97% at busy hours shows the chip, not memory, was the limit. "
         "12 CPU and 16 GPU cores."},
        {"pro chip", gpuBound, machineOf("Apple M3 Pro"), {"max30", "max40"},
         "Limited to a higher chip class than yours, because the chip was saturated.",
         "A higher chip class than yours: your GPU at 100% at busy hours shows the chip, not memory, was the limit. "
         "10 CPU and 30 GPU cores."},
        {"max chip", gpuBound, machineOf("Apple M3 Max", 30), {"max40"},
         "You already have a Max chip; limited to Max variants with more GPU cores.",
         "A higher chip class than yours: your GPU at 100% at busy hours shows the chip, not memory, was the limit. "
         "16 CPU and 40 GPU cores."},
        {"unknown chip", cpuBound, machineOf("Intel Core i7"), {"pro", "max30", "max40"},
         "Your chip could not be identified, so the list is limited to Pro and Max chips.", ""},
        {"absent chip", cpuBound, machineOf(std::nullopt), {"pro", "max30", "max40"},
         "Your chip could not be identified, so the list is limited to Pro and Max chips.", ""},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        const MatchResult r = Matcher::match(cs.v, cs.m, cat);
        EXPECT_EQ(ids(r), cs.want);
        EXPECT_EQ(r.notes, std::vector<std::string>{cs.note});
        // Unidentified chips get no why check, since their why0 is empty.
        if (!cs.why0.empty() && !r.recommendations.empty()) {
            EXPECT_EQ(r.recommendations[0].why, cs.why0);
        }
    }

    // GPU saturated but no GPU figure: the CPU load is quoted, 0 when it is absent too.
    Verdict noFigures = gpuBound;
    // GPU saturated but neither figure present: per the expectation below, the text names the CPU
    // at 0%.
    noFigures.compute.gpuP95.reset();
    noFigures.compute.cpuP95.reset();
    const MatchResult r = Matcher::match(noFigures, machineOf("Apple M2"), cat);
    ASSERT_FALSE(r.recommendations.empty());
    // rfind with position 0 is a starts-with test.
    EXPECT_EQ(r.recommendations[0].why.rfind("A higher chip class than yours: your CPU at 0% at busy hours", 0), 0u);

    // Not saturated: nothing is filtered and no note.
    const MatchResult all = Matcher::match(verdictOf(Outcome::rightSized, 16, 16, 8), machineOf("Apple M2"), cat);
    EXPECT_EQ(all.notes.size(), 0u);
    EXPECT_EQ(all.recommendations.size(), 3u);
}

TEST(Matcher, UpgradeWithMemoryAndChipNotesWhereTheChipClassStarts) {
    Cfg pro;
    pro.id = "pro";
    pro.chip = "M4 Pro";
    pro.chipClass = "pro";
    pro.ram = {36, 48};
    Cfg base;
    base.id = "base";
    base.ram = {24, 32};
    // Memory alone needs 24 GB, but the CPU saturation filter leaves only pro, whose smallest size
    // at or above 24 is 36. That produces the second note.
    Verdict v = verdictOf(Outcome::upgrade, 16, 24, 20);
    v.compute.cpuSaturated = true;
    const MatchResult r = Matcher::match(v, machineOf("Apple M2"), catalogOf({base, pro}));
    EXPECT_EQ(r.notes, (std::vector<std::string>{
                           "Limited to a higher chip class than yours, because the chip was saturated.",
                           "The chip class you need starts at 36 GB, above the 24 GB your memory alone needs."}));
    ASSERT_EQ(r.recommendations.size(), 1u);
    EXPECT_EQ(r.recommendations[0].ramGB, 36);
    // Free share is (36 - 20) / 36 = 44.4%, shown as 44%.
    EXPECT_EQ(r.recommendations[0].why,
              "36 GB is 20 GB more than your 16 GB. Your measured demand is about 20 GB, so this keeps about 44% free.");

    // No configuration meets the need at all.
    const MatchResult none = Matcher::match(verdictOf(Outcome::upgrade, 128, 256, 200), machineOf("Apple M2"),
                                            catalogOf({base, pro}));
    EXPECT_TRUE(none.recommendations.empty());
    EXPECT_EQ(none.notes,
              std::vector<std::string>{"No current MacBook configuration meets 256 GB with the compute asked for."});
}

TEST(Matcher, WhyTextsForEachMode) {
    struct Case {
        const char* name;
        Verdict v;
        std::vector<int> ram;
        std::string want;
    };
    // Copies the verdict, applies the edit and returns the copy, so each case starts from a clean
    // verdictOf result.
    auto with = [](Verdict v, auto&& edit) {
        edit(v);
        return v;
    };
    // Worked figures: (32 - 20.4) / 32 = 36%; with plans, needGB 26.2 replaces demand, giving (32
    // - 26.2) / 32 = 18%. A demand of 40 on 16 GB shows 0% free, not a negative share.
    const std::vector<Case> cases = {
        {"upgrade", with(verdictOf(Outcome::upgrade, 16, 32, 20.4), [](Verdict& v) { v.stats.redShare = 0.12; }),
         {32},
         "32 GB is 16 GB more than your 16 GB. Your measured demand is about 20 GB, so this keeps about 36% free "
         "(memory pressure red in 12% of readings)."},
        {"upgrade with plans",
         with(verdictOf(Outcome::upgrade, 16, 32, 20.4),
              [](Verdict& v) {
                  // With a horizon set, the text switches from measured demand to busy-day need.
                  v.horizonYears = 3;
                  v.needGB = 26.2;
              }),
         {32},
         "32 GB is 16 GB more than your 16 GB. Your busy days need about 26 GB, so this keeps about 18% free."},
        {"upgrade from a fractional size", verdictOf(Outcome::upgrade, 8.5, 16, 40), {16},
         "16 GB is 7.5 GB more than your 8.5 GB. Your measured demand is about 40 GB, so this keeps about 0% free."},
        {"oversized", verdictOf(Outcome::oversized, 64, 32, 14.6), {32},
         "32 GB covers your measured demand of about 15 GB and keeps about 54% free. "
         "Memory pressure was never at its worst level."},
        {"oversized with plans, need falls back to demand",
         with(verdictOf(Outcome::oversized, 64, 32, 17.5), [](Verdict& v) { v.horizonYears = 4; }),
         {32},
         "32 GB covers your busy-day need of about 18 GB and keeps about 45% free. "
         "Memory pressure was never at its worst level."},
        {"same, demand above installed", verdictOf(Outcome::rightSized, 16, 16, 17.2), {16},
         "Your measured demand was about 17 GB, more than your 16 GB. Memory pressure never reached red because the "
         "system kept making room by compressing and swapping, so this size is not a sign that 16 GB is enough."},
        {"same, tight with plans",
         with(verdictOf(Outcome::rightSized, 16, 16, 11),
              [](Verdict& v) {
                  // (16 - 13.5) / 16 = 15.6%, under 20%, which selects the "leaves less than 20%
                  // free" wording.
                  v.horizonYears = 3;
                  v.needGB = 13.5;
              }),
         {16},
         "Your busy days need about 14 GB. 16 GB leaves less than 20% free at that level, but a larger step costs "
         "more than the risk it removes."},
        {"same, closest size and a little red",
         with(verdictOf(Outcome::rightSized, 16, 16, 10), [](Verdict& v) { v.stats.redShare = 0.003; }),
         {8, 24},
         "Your measured demand was about 10 GB, so your 16 GB is enough. 24 GB is the closest size on sale now. "
         "Memory pressure reached red in under 1% of readings."},
        {"same, red exactly half a percent",
         with(verdictOf(Outcome::rightSized, 16, 16, 10), [](Verdict& v) { v.stats.redShare = 0.005; }),
         {16},
         "Your measured demand was about 10 GB, so your 16 GB is enough. Memory pressure reached red in under 1% of "
         "readings."},
        {"same, red above half a percent",
         with(verdictOf(Outcome::rightSized, 16, 16, 10), [](Verdict& v) { v.stats.redShare = 0.006; }),
         {16},
         "Your measured demand was about 10 GB, so your 16 GB is enough. Memory pressure reached red in 1% of "
         "readings."},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        Cfg c;
        c.id = "x";
        c.ram = cs.ram;
        const MatchResult r = Matcher::match(cs.v, machineOf("Apple M2"), catalogOf({c}));
        ASSERT_EQ(r.recommendations.size(), 1u);
        EXPECT_EQ(r.recommendations[0].why, cs.want);
    }
}

TEST(Matcher, PriceTexts) {
    // Step prices are keyed "24", matching the single RAM size each case offers.
    auto steps = [](std::optional<double> eur, std::optional<double> usd) {
        Value s = Value::object();
        if (eur) s["eur"] = *eur;
        if (usd) s["usd"] = *usd;
        return Value{{"24", s}};
    };
    struct Case {
        const char* name;
        Value steps;
        std::optional<double> startEUR, startUSD;
        std::optional<int> startRAM;
        std::string text;
        std::optional<double> eur, usd;
        bool rankNote;
    };
    // Expected only where a euro starting price is present and no euro step price is: the "dollar
    // step only" and "starting price only" cases.
    const std::string rankNote =
        "Models are ordered by memory size, then by Apple's starting price for the model. Apple sets the price of "
        "larger memory inside its configurator, so the real price of the memory step is higher than the starting "
        "price shown.";
    // Euro amounts use dot thousands and comma decimals, with cents only when the amount is
    // fractional (1.234,50 against 12.345); dollars use comma thousands. priceEUR and priceUSD
    // come only from step prices, never from starting prices.
    const std::vector<Case> cases = {
        {"both step prices", steps(1234.5, 1599), 999, 799, 16,
         "\u20AC1.234,50 (NL, incl. VAT) / $1,599 (US, before tax)", 1234.5, 1599, false},
        {"large euro amount", steps(12345, std::nullopt), std::nullopt, std::nullopt, std::nullopt,
         "\u20AC12.345 (NL, incl. VAT)", 12345, std::nullopt, false},
        {"dollar step only", steps(std::nullopt, 1599), 1999, std::nullopt, 16, "$1,599 (US, before tax)", std::nullopt,
         1599, true},
        {"starting price only", Value::object(), 1999, 1599, 16,
         "Starts at \u20AC1.999 / $1,599 (16 GB); the 24 GB step is priced in Apple's configurator", std::nullopt,
         std::nullopt, true},
        {"starting dollars, size not stated", Value::object(), std::nullopt, 1599, std::nullopt,
         "Starts at $1,599 (Apple does not state which RAM size); the 24 GB step is priced in Apple's configurator",
         std::nullopt, std::nullopt, false},
        {"step for another size only", Value{{"16", {{"eur", 1000}}}}, std::nullopt, std::nullopt, std::nullopt,
         "Price not published; see the Apple Store", std::nullopt, std::nullopt, false},
        {"nothing", Value::object(), std::nullopt, std::nullopt, std::nullopt,
         "Price not published; see the Apple Store", std::nullopt, std::nullopt, false},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        Cfg c;
        c.id = "x";
        c.ram = {24};
        c.steps = cs.steps;
        c.startEUR = cs.startEUR;
        c.startUSD = cs.startUSD;
        c.startRAM = cs.startRAM;
        // Installed and recommended are both 24, so the 24 GB step is the one priced; a step for
        // 16 does not count.
        const MatchResult r = Matcher::match(verdictOf(Outcome::rightSized, 24, 24, 10), machineOf("Apple M2"), catalogOf({c}));
        ASSERT_EQ(r.recommendations.size(), 1u);
        const Recommendation& rec = r.recommendations[0];
        EXPECT_EQ(rec.priceText, cs.text);
        EXPECT_EQ(rec.priceEUR, cs.eur);
        EXPECT_EQ(rec.priceUSD, cs.usd);
        EXPECT_EQ(rec.startsAtEUR, cs.startEUR);
        EXPECT_EQ(rec.startsAtUSD, cs.startUSD);
        EXPECT_EQ(rec.startsAtRAMGB, cs.startRAM ? std::optional<std::int64_t>(*cs.startRAM) : std::nullopt);
        EXPECT_EQ(r.notes, cs.rankNote ? std::vector<std::string>{rankNote} : std::vector<std::string>{});
    }
}

TEST(Matcher, AtLimitRecommendsOneConfigurationPerRung) {
    Cfg x;
    x.id = "x";
    x.ram = {48, 64};
    x.startEUR = 4000;
    x.buyURL = "https://www.apple.com/nl/shop/buy-mac/macbook-pro/x";
    Cfg y;
    y.id = "y";
    y.family = "MacBook Pro";
    y.ram = {64, 128};
    y.startEUR = 3000;
    Cfg z;
    z.id = "z";
    z.family = "MacBook Pro 16";
    z.ram = {36, 48};
    z.startEUR = 4500;
    // At limit there is no single recommended size: each ladder rung's RAM is matched to
    // configurations offering exactly that size.
    Verdict v = verdictOf(Outcome::atLimit, 32, std::nullopt, 31);
    v.ladder = {{48, 16, 0, false, "48 GB buys room for two VMs"},
                {64, 32, 0, false, "64 GB buys room for a local model"},
                {96, 64, 0, true, "96 GB buys everything"}};
    // 48 GB: x (4000) beats z (4500); 64 GB: y (3000) beats x; nobody offers 96, so that rung gets
    // the note instead. Each why is the rung's own text.
    const MatchResult r = Matcher::match(v, machineOf("Apple M2"), catalogOf({x, y, z}));
    ASSERT_EQ(r.recommendations.size(), 2u);
    EXPECT_EQ(r.recommendations[0].configID, "x");
    EXPECT_EQ(r.recommendations[0].why, "48 GB buys room for two VMs");
    EXPECT_EQ(r.recommendations[0].ladderRAMGB, 48);
    EXPECT_EQ(r.recommendations[0].buyURL, "https://www.apple.com/nl/shop/buy-mac/macbook-pro/x");
    EXPECT_EQ(r.recommendations[1].configID, "y");  // cheaper than x at 64 GB
    EXPECT_EQ(r.recommendations[1].why, "64 GB buys room for a local model");
    EXPECT_EQ(r.recommendations[1].ladderRAMGB, 64);
    EXPECT_FALSE(r.recommendations[1].buyURL.has_value());
    // Priced by starting price only, so the ordering note follows the rung note.
    ASSERT_EQ(r.notes.size(), 2u);
    EXPECT_EQ(r.notes[0], "No current MacBook offers exactly 96 GB; that rung is shown without a configuration.");
    EXPECT_EQ(r.notes[1].rfind("Models are ordered by memory size", 0), 0u);

    // With no rungs, at-limit yields no recommendations and only the "most memory" note.
    v.ladder.clear();
    const MatchResult empty = Matcher::match(v, machineOf("Apple M2"), catalogOf({x, y, z}));
    EXPECT_TRUE(empty.recommendations.empty());
    EXPECT_EQ(empty.notes, std::vector<std::string>{
                               "You already have the most memory a laptop offers; more RAM is not an option."});
}

TEST(Matcher, PriceNoteOnlyWithPlansAndSpecData) {
    // An empty catalogue always produces the "no configuration" note, which is the one counted
    // here.
    Catalog cat = catalogOf({});
    Verdict v = verdictOf(Outcome::rightSized, 16, 16, 10);
    v.horizonYears = 3;
    EXPECT_EQ(Matcher::match(v, machineOf("Apple M2"), cat).notes.size(), 1u);  // only "no configuration"

    // Only with spec data attached and a horizon set does priceNote's text come first; its dates
    // and store count come from the shipped spec files.
    cat.spec = SpecData(hvltest::sourceDir() / "spec");
    const std::string note = Matcher::priceNote(*cat.spec);
    EXPECT_EQ(note,
              "Sizes follow expected cost on Apple's Netherlands price per memory step (read 2025-03-12; estimated "
              "where no two configurations differ only in memory). The ladder's step costs are the median across 38 "
              "Apple stores, in US dollars at the ECB rates of 2025-03-10.");
    const MatchResult withPlans = Matcher::match(v, machineOf("Apple M2"), cat);
    ASSERT_EQ(withPlans.notes.size(), 2u);
    EXPECT_EQ(withPlans.notes[0], note);
    v.horizonYears.reset();
    EXPECT_EQ(Matcher::match(v, machineOf("Apple M2"), cat).notes.size(), 1u);
}

TEST(Matcher, MachineLabel) {
    Catalog cat;
    // Size 0 drops the size part, 15.3 prints as 15-inch, a string size and a missing family leave
    // just ", 24 GB", and an unknown id falls back to "Mac laptop".
    cat.modelIdentifiers["Mac15,6"] = Value{{"family", "MacBook Pro"}, {"size_in", 14}};
    cat.modelIdentifiers["Mac0,1"] = Value{{"family", "MacBook Air"}, {"size_in", 0}};
    cat.modelIdentifiers["Mac0,2"] = Value{{"family", "MacBook Air"}, {"size_in", 15.3}};
    cat.modelIdentifiers["Mac0,3"] = Value{{"size_in", "13"}};
    cat.modelIdentifiers[""] = Value{{"family", "Nameless"}};
    auto label = [&](std::optional<std::string> id, double gb) {
        Machine m;
        m.modelID = std::move(id);
        return Matcher::machineLabel(m, cat, gb);
    };
    EXPECT_EQ(label("Mac15,6", 16), "MacBook Pro 14-inch, 16 GB");
    // Whole GB print without decimals; 18.5 keeps its half.
    EXPECT_EQ(label("Mac15,6", 18.5), "MacBook Pro 14-inch, 18.5 GB");
    EXPECT_EQ(label("Mac0,1", 8), "MacBook Air, 8 GB");
    EXPECT_EQ(label("Mac0,2", 24), "MacBook Air 15-inch, 24 GB");
    EXPECT_EQ(label("Mac0,3", 24), ", 24 GB");
    EXPECT_EQ(label("Mac99,9", 18), "Mac laptop, 18 GB");
    EXPECT_EQ(label(std::nullopt, 8), "Nameless, 8 GB");  // an absent id is looked up as ""
    cat.modelIdentifiers.erase("");
    EXPECT_EQ(label(std::nullopt, 8), "Mac laptop, 8 GB");
}

TEST(Matcher, IllTypedConfigurationValuesTakeDefaults) {
    // Wrong types fall back to defaults: numeric id to "", string size to 0, null chip to "", 10.9
    // CPU cores to 10, boolean GPU cores to 0. An array starting_price and a non-object step price
    // count as absent. The mixed and none entries produce no recommendation.
    const Catalog cat = Catalog::fromData(R"({"macos": [
        {"id": 5, "family": "F", "size_in": "14", "chip": null, "cpu_cores": 10.9, "gpu_cores": true,
         "ram_options_gb": [16, 24], "starting_price": [], "ram_step_prices": {"16": 5}},
        {"id": "mixed", "ram_options_gb": [16, "24"]},
        {"id": "none"}
    ]})");
    const MatchResult r = Matcher::match(verdictOf(Outcome::rightSized, 16, 16, 8), machineOf("Apple M2"), cat);
    ASSERT_EQ(r.recommendations.size(), 1u);
    const Recommendation& rec = r.recommendations[0];
    EXPECT_EQ(rec.configID, "");
    EXPECT_EQ(rec.title, "F 0-inch,  (10-core CPU, 0-core GPU)");
    EXPECT_EQ(rec.priceText, "Price not published; see the Apple Store");
    EXPECT_FALSE(rec.startsAtEUR.has_value());
    EXPECT_FALSE(rec.buyURL.has_value());
    EXPECT_FALSE(rec.referral.has_value());
}

TEST(Matcher, ShippedCatalogueMatchesARightSizedVerdict) {
    // Expectations follow the shipped catalogue data, so they change when that file changes.
    const Catalog cat = Catalog::fromData(hvltest::readFile(hvltest::sourceDir() / "reco" / "catalog.json"));
    Machine m = machineOf("Apple M3 Pro");
    m.modelID = "Mac15,6";
    // A Pro machine with a right-sized verdict: with nothing saturated no chip filter applies, so
    // the cheapest 16 GB Airs lead.
    const MatchResult r = Matcher::match(verdictOf(Outcome::rightSized, 16, 16, 11), m, cat);
    EXPECT_EQ(ids(r), (std::vector<std::string>{"mba13-m4-10c8g", "mba13-m4-10c10g", "mba15-m4-10c10g"}));
    ASSERT_FALSE(r.recommendations.empty());
    EXPECT_EQ(r.recommendations[0].title, "MacBook Air 13-inch, M4 (10-core CPU, 8-core GPU)");
    EXPECT_EQ(r.recommendations[0].priceText, "\u20AC1.219 (NL, incl. VAT) / $999 (US, before tax)");
    EXPECT_EQ(Matcher::machineLabel(m, cat, 18), "MacBook Pro 14-inch, 18 GB");
}
