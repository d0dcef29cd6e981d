/*
 * Checks the text Render builds from a Verdict: the one-line short answer, the strain note, the
 * percent wording, the plain summary, the evidence tiles and terms, and the plain-text verdict
 * file. Local helpers build Verdicts with an optional edit, make Evidence items and split rendered
 * text into lines. Most tests run a table of cases. Each Raw text is compared directly, and each
 * display text is compared against Fmt::nb of the same string. The last test builds texts while a
 * decimal-comma locale is active and checks that the numbers still use a point.
 */
#include "core/report/Render.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/spec/Fmt.hpp"
#include "tests/support/TestSupport.hpp"

using namespace hvl;

namespace {

// Builds a Verdict for one outcome, with ramChange true only for upgrade. The optional edit runs
// last, so a case can override any field, including ramChange.
Verdict make(Outcome outcome, double installed, std::optional<std::int64_t> rec,
             const std::function<void(Verdict&)>& edit = {}) {
    Verdict v;
    v.outcome = outcome;
    v.ramInstalledGB = installed;
    v.ramRecommendedGB = rec;
    v.ramChange = outcome == Outcome::upgrade;
    if (edit) edit(v);
    return v;
}

// The key picks Render's plain label and its place in the Measured line, while label is what shows
// for unknown keys and in the terms list.
Evidence item(std::string key, std::string label, double value, std::string unit) {
    Evidence e;
    e.key = std::move(key);
    e.label = std::move(label);
    e.value = value;
    e.unit = std::move(unit);
    return e;
}

// Splits the text at each newline. A trailing newline leaves no empty last element, so a
// newline-terminated text compares line for line with the expected vector.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        out.push_back(text.substr(start, nl - start));
    if (start < text.size()) out.push_back(text.substr(start));  // unterminated rest
    return out;
}

}  // namespace

TEST(Render, SiteSettings) {
    const std::string site = Render::site();
    EXPECT_FALSE(site.empty());
    EXPECT_EQ(site.find("://"), std::string::npos);
    EXPECT_EQ(site.find('/'), std::string::npos);
    EXPECT_EQ(Render::methodURL(), site + "/method");
    EXPECT_EQ(Render::methodHref(), "https://" + site + "/method");
}

TEST(Render, ShortAnswerForEachOutcome) {
    struct Case {
        const char* name;
        Verdict v;
        std::string want;
    };
    // A right-sized verdict with a larger recommendation reads as keep then buy, and 18.5 keeps
    // its decimal. Equal sizes, or no recommendation, give a plain Right-sized.
    const std::vector<Case> cases = {
        {"keep, then buy", make(Outcome::rightSized, 24, 32), "Keep your 24 GB; when you buy, 32 GB"},
        {"keep a size not on sale", make(Outcome::rightSized, 18.5, 24), "Keep your 18.5 GB; when you buy, 24 GB"},
        {"right-sized", make(Outcome::rightSized, 16, 16), "Right-sized"},
        {"right-sized without a size", make(Outcome::rightSized, 16, std::nullopt), "Right-sized"},
        {"upgrade", make(Outcome::upgrade, 16, 32), "Upgrade to 32 GB"},
        {"chip, memory clean",
         make(Outcome::upgrade, 16, 16,
              [](Verdict& v) {
                  // An upgrade without ramChange blames the chip. memoryClean gives the
                  // memory-is-fine wording, gpuSaturated names the graphics chip, and a case with
                  // neither names the processor.
                  v.ramChange = false;
                  v.stats.memoryClean = true;
              }),
         "Memory is fine; the chip is the limit"},
        {"graphics chip",
         make(Outcome::upgrade, 16, 16,
              [](Verdict& v) {
                  v.ramChange = false;
                  v.compute.gpuSaturated = true;
              }),
         "The graphics chip is the main limit"},
        {"processor", make(Outcome::upgrade, 16, 16, [](Verdict& v) { v.ramChange = false; }),
         "The processor is the main limit"},
        {"oversized", make(Outcome::oversized, 64, 32), "More than you need: 32 GB is enough"},
        {"at limit, range", make(Outcome::atLimit, 16, std::nullopt, [](Verdict& v) { v.ramRangeGB = {{48, 64}}; }),
         "Between 48 and 64 GB"},
        {"at limit, single size", make(Outcome::atLimit, 16, std::nullopt, [](Verdict& v) { v.ramRangeGB = {{36, 36}}; }),
         "About 36 GB"},
        {"at limit, nothing larger", make(Outcome::atLimit, 128, std::nullopt), "At the limit of what a laptop offers"},
        {"at limit, ladder",
         make(Outcome::atLimit, 16, std::nullopt, [](Verdict& v) { v.ladder = {{24, 8, 0, false, "24 GB"}}; }),
         "Too close to the limit to judge"},
    };
    // In the at-limit rows, a two-ended range reads as between, and a one-point range reads as
    // About. At 128 GB with no range the answer is the laptop limit, and a ladder alone reads as
    // too close to judge.
    for (const Case& c : cases) {
        EXPECT_EQ(Render::shortAnswerRaw(c.v), c.want) << c.name;
        EXPECT_EQ(Render::shortAnswer(c.v), Fmt::nb(c.want)) << c.name;
    }
    // nb puts a no-break space between a number and GB, written here as the literal U+00A0.
    EXPECT_EQ(Render::shortAnswer(make(Outcome::upgrade, 16, 32)), "Upgrade to 32\u00A0GB");
    // keepsThenBuys holds only for right-sized with a recommendation above the installed size; an
    // upgrade to a larger size does not count.
    EXPECT_TRUE(Render::keepsThenBuys(make(Outcome::rightSized, 24, 32)));
    EXPECT_FALSE(Render::keepsThenBuys(make(Outcome::rightSized, 16, 16)));
    EXPECT_FALSE(Render::keepsThenBuys(make(Outcome::rightSized, 16, std::nullopt)));
    EXPECT_FALSE(Render::keepsThenBuys(make(Outcome::upgrade, 16, 32)));
}

TEST(Render, StrainNote) {
    struct Case {
        double red;
        double nongreen;
        std::optional<double> swap;
        std::string want;
    };
    // red and nongreen are shares of readings, so 0.2 prints as 20%, and 1.44 GB prints as 1.4.
    // Clauses join with and, in the order red, strain, swap. At 5% strain and no red, measured
    // swap reads as not fully clean and unmeasured swap as not captured. Swap of 0.2 GB is left
    // out while 0.5 is shown, and red of 0.005 is under 1% while 0.006 rounds to 1%.
    const std::vector<Case> cases = {
        {0.2, 0.3, 1.44,
         "it ran short in 20% of readings and it was under strain in 30% of readings and 1.4 GB spilled onto the disk "
         "at busy hours"},
        {0, 0.05, 0.2, "it was not fully clean"},
        {0, 0.05, std::nullopt, "swap use was not captured"},
        {0, 0.1, 0.2, "it was under strain in 10% of readings"},
        {0, 0.1, std::nullopt, "it was under strain in 10% of readings"},
        {0, 0, 0.5, "0.5 GB spilled onto the disk at busy hours"},
        {0.001, 0, std::nullopt, "it ran short in under 1% of readings"},
        {0.005, 0, 0.6, "it ran short in under 1% of readings and 0.6 GB spilled onto the disk at busy hours"},
        {0.006, 0, 0.2, "it ran short in 1% of readings"},
    };
    // Streaming the wanted text identifies the failing row.
    for (const Case& c : cases) EXPECT_EQ(Render::strainNote(c.red, c.nongreen, c.swap), c.want) << c.want;
}

TEST(Render, PercentOfAShare) {
    // percent takes a percentage rather than a share. Zero stays 0%, and 0.1 to 0.5 read as under
    // 1%. 0.51 rounds to 1%, and 2.5 gives 2%, so this tie does not round up.
    const std::vector<std::pair<double, std::string>> cases = {
        {0, "0%"}, {0.1, "under 1%"}, {0.5, "under 1%"}, {0.51, "1%"}, {2.5, "2%"}, {12.4, "12%"}, {100, "100%"},
    };
    for (const auto& [pct, want] : cases) EXPECT_EQ(Render::percent(pct), want) << pct;
}

TEST(Render, PlainSummary) {
    // swapped returns an edit that marks swap as measured, with the given 95th and 50th percentile
    // figures; rows that skip it leave swap unmeasured.
    auto swapped = [](double p95, double p50 = 0) {
        return [p95, p50](Verdict& v) {
            v.stats.swapMeasured = true;
            v.stats.swapP95GB = p95;
            v.stats.swapP50GB = p50;
        };
    };
    struct Case {
        const char* name;
        Verdict v;
        std::string want;
    };
    const std::vector<Case> cases = {
        {"comfortable, swap rounds up but is kept below half a GB",
         make(Outcome::rightSized, 16, 16,
              [&](Verdict& v) {
                  // 0.46 GB of swap keeps the comfortable wording even though it would print as
                  // 0.5, and a 5% strain share does not break it. The half-GB row below crosses
                  // into not clean.
                  swapped(0.46)(v);
                  v.stats.nongreenShare = 0.05;
              }),
         "Your 16 GB kept up. Memory stayed comfortable and the chip had room to spare."},
        {"comfortable, keep then buy", make(Outcome::rightSized, 24, 32, swapped(0.1)),
         "Your 24 GB kept up. Memory stayed comfortable and the chip had room to spare. 24 GB is not a size on sale "
         "today: keep using it; when you buy, 32 GB."},
        {"half a GB of swap is not clean", make(Outcome::rightSized, 16, 16, swapped(0.5)),
         "Your 16 GB was enough, though memory was not clean (0.5 GB spilled onto the disk at busy hours). It was "
         "never short enough to ask for more, and the chip had room to spare."},
        {"swap not measured", make(Outcome::rightSized, 16, 16, [](Verdict& v) { v.stats.nongreenShare = 0.05; }),
         "Your 16 GB was enough, though memory was not clean (swap use was not captured). It was never short enough "
         "to ask for more, and the chip had room to spare."},
        {"a trace of red",
         make(Outcome::rightSized, 16, 16,
              [&](Verdict& v) {
                  // A red share of 0.0003 is enough to leave the comfortable wording, and it shows
                  // as under 1%.
                  swapped(0.2)(v);
                  v.stats.redShare = 0.0003;
              }),
         "Your 16 GB was enough, though memory was not clean (it ran short in under 1% of readings). It was never "
         "short enough to ask for more, and the chip had room to spare."},
        {"chip limit, memory clean",
         make(Outcome::upgrade, 16, 16,
              [](Verdict& v) {
                  // With a chip limit and clean memory the summary names the graphics chip. The
                  // next case, without gpuSaturated, names the processor and appends the strain
                  // note.
                  v.ramChange = false;
                  v.stats.memoryClean = true;
                  v.compute.gpuSaturated = true;
              }),
         "Memory kept up. The graphics chip was maxed out for much of the time, so a stronger chip would show."},
        {"chip limit, memory strained",
         make(Outcome::upgrade, 16, 16,
              [&](Verdict& v) {
                  v.ramChange = false;
                  swapped(1.44)(v);
                  v.stats.nongreenShare = 0.3;
              }),
         "The processor was maxed out for much of the time, so a stronger chip would show. Memory was not clean either "
         "(it was under strain in 30% of readings and 1.4 GB spilled onto the disk at busy hours), but not short "
         "enough to ask for more than your 16 GB."},
        {"upgrade, no plans",
         make(Outcome::upgrade, 16, 24,
              [&](Verdict& v) {
                  // An upgrade with no horizon leads with red 12%. Its demand is split into the
                  // used 95th percentile, 18.46 printed as 18.5, plus the 1.5 GB swap 95th
                  // percentile.
                  swapped(1.5)(v);
                  v.stats.redShare = 0.12;
                  v.stats.usedP95GB = 18.46;
                  v.demandGB = 20;
              }),
         "Your 16 GB ran short in 12% of readings. At your busiest you needed about 20 GB: 18.5 GB in use plus 1.5 GB "
         "spilled onto the disk."},
        {"upgrade, no plans, no swap readings",
         make(Outcome::upgrade, 16, 24,
              [](Verdict& v) {
                  // Red at 2% does not lead here while strain at 35% does, and without swap
                  // readings the demand of 20.26 prints as 20.3 with no breakdown.
                  v.stats.redShare = 0.02;
                  v.stats.nongreenShare = 0.35;
                  v.demandGB = 20.26;
              }),
         "Your 16 GB was under strain in 35% of readings. At your busiest you needed about 20.3 GB."},
        {"upgrade, plans add",
         make(Outcome::upgrade, 16, 32,
              [](Verdict& v) {
                  // With a horizon, the need of 26 is named beside the demand of 20. Red at 2% and
                  // strain at 10% give no lead sentence.
                  v.horizonYears = 3;
                  v.needGB = 26.0;
                  v.demandGB = 20.0;
                  v.stats.redShare = 0.02;
                  v.stats.nongreenShare = 0.1;
              }),
         "On your busy days you need about 20 GB, about 26 GB with your plans, so 32 GB keeps room to spare."},
        {"upgrade, plans add too little",
         make(Outcome::upgrade, 16, 32,
              [](Verdict& v) {
                  v.horizonYears = 3;
                  // A need of 20.4 against a demand of 20 is left out of the sentence.
                  v.needGB = 20.4;
                  v.demandGB = 20.0;
              }),
         "On your busy days you need about 20 GB, so 32 GB keeps room to spare."},
        {"upgrade, plans, red lead",
         make(Outcome::upgrade, 16, 32,
              [](Verdict& v) {
                  v.horizonYears = 3;
                  // Red at 6% leads, and a demand of 22.54 prints as 22.5.
                  v.needGB = 24.0;
                  v.demandGB = 22.54;
                  v.stats.redShare = 0.06;
              }),
         "Your 16 GB ran short in 6% of readings. On your busy days you need about 22.5 GB, about 24 GB with your "
         "plans, so 32 GB keeps room to spare."},
        {"upgrade, plans, strain lead",
         make(Outcome::upgrade, 16, 32,
              [](Verdict& v) {
                  v.horizonYears = 3;
                  // No needGB is set, so no plans clause appears. Strain at 25% leads while red at
                  // 2% does not, and 19.96 prints as 20.
                  v.demandGB = 19.96;
                  v.stats.redShare = 0.02;
                  v.stats.nongreenShare = 0.25;
              }),
         "Your 16 GB was under strain in 25% of readings. On your busy days you need about 20 GB, so 32 GB keeps room "
         "to spare."},
        {"oversized", make(Outcome::oversized, 64, 32, [](Verdict& v) { v.demandGB = 14.04; }),
         "At your busiest you used about 14 GB and memory never ran short."},
        {"oversized, plans",
         make(Outcome::oversized, 64, 32,
              [](Verdict& v) {
                  // With a horizon the oversized wording says your work needed, and 14.25 prints
                  // as 14.2; without one, 14.04 prints as a whole 14.
                  v.demandGB = 14.25;
                  v.horizonYears = 4;
              }),
         "At your busiest your work needed about 14.2 GB, and memory never ran short."},
        {"at limit, strained with swap",
         make(Outcome::atLimit, 16, std::nullopt,
              [&](Verdict& v) {
                  // Strain at 80% leads over red at 30%. The typical figure comes from the swap
                  // 50th percentile, 2.26 printed as 2.3, and the ladder makes the need hidden
                  // before the 24 to 32 range follows.
                  swapped(4.0, 2.26)(v);
                  v.stats.redShare = 0.3;
                  v.stats.nongreenShare = 0.8;
                  v.ladder = {{24, 8, 0, false, ""}};
                  v.ramRangeGB = {{24, 32}};
              }),
         "Your 16 GB was under strain in 80% of readings with 2.3 GB on the disk in a typical reading, so your real "
         "need stays hidden. The counters put it between 24 and 32 GB."},
        {"at limit, pinned",
         make(Outcome::atLimit, 16, std::nullopt,
              [&](Verdict& v) {
                  // Red at 60% with no strain share reads as pinned, and the one-point range reads
                  // as about 36 GB.
                  swapped(4.0, 2.0)(v);
                  v.stats.redShare = 0.6;
                  v.ladder = {{24, 8, 0, false, ""}};
                  v.ramRangeGB = {{36, 36}};
              }),
         "Your 16 GB was pinned for 60% of readings, so your real need stays hidden. The counters put it at about 36 "
         "GB."},
        {"at limit, pinned, no swap readings, no range",
         make(Outcome::atLimit, 16, std::nullopt,
              [](Verdict& v) {
                  // Red of 0.004 still reads as pinned, shown as under 1%, and with no range the
                  // counters sentence is dropped.
                  v.stats.redShare = 0.004;
                  v.ladder = {{24, 8, 0, false, ""}};
              }),
         "Your 16 GB was pinned for under 1% of readings, so your real need stays hidden."},
        {"at the top, red",
         make(Outcome::atLimit, 128, std::nullopt,
              [](Verdict& v) {
                  // At 128 GB with no ladder the top-of-range ending is used. Red at 6% leads
                  // here, while in the next case red at 1% gives way to strain at 30%.
                  v.stats.redShare = 0.06;
                  v.ramRangeGB = {{36, 36}};
              }),
         "Your 128 GB ran short in 6% of readings, and it is the most memory a laptop comes with."},
        {"at the top, strain",
         make(Outcome::atLimit, 128, std::nullopt,
              [](Verdict& v) {
                  v.stats.redShare = 0.01;
                  v.stats.nongreenShare = 0.3;
              }),
         "Your 128 GB was under strain in 30% of readings, and it is the most memory a laptop comes with."},
        {"at the top, otherwise, swap not measured",
         make(Outcome::atLimit, 128, std::nullopt, [](Verdict& v) { v.stats.nongreenShare = 0.1; }),
         "Your 128 GB was under strain in 10% of readings with 0.0 GB spilled onto the disk at busy hours, and it is "
         "the most memory a laptop comes with."},
    };
    // Raw output is compared directly, and formatted output against Fmt::nb of the same text.
    for (const Case& c : cases) {
        EXPECT_EQ(Render::plainSummaryRaw(c.v), c.want) << c.name;
        EXPECT_EQ(Render::plainSummary(c.v), Fmt::nb(c.want)) << c.name;
    }
}

TEST(Render, EvidenceTilesAndTerms) {
    // Tiles keep the evidence order and stop at the count given. Known keys get plain labels while
    // foo keeps its own, gpu_share 0.4 reads as under 1%, and the whole 3 GB prints as 3.0 GB.
    Verdict v = make(Outcome::upgrade, 16, 24);
    v.evidence = {item("red_share", "Memory pressure red", 12.0, "%"),
                  item("used_p95_gb", "Memory in use, 95th percentile", 18.46, "GB"),
                  item("foo", "Some other figure", 3, "GB"), item("gpu_share", "GPU saturated", 0.4, "%"),
                  item("cpu_share", "CPU saturated", 50, "%")};
    using Tiles = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(Render::evidenceTiles(v, 4), (Tiles{{"12%", "Struggled for memory"},
                                                  {"18.5 GB", "Memory used at your busiest"},
                                                  {"3.0 GB", "Some other figure"},
                                                  {"under 1%", "Graphics chip maxed out"}}));
    EXPECT_EQ(Render::evidenceTerms(v, 4),
              (std::vector<std::string>{"Memory pressure red", "Memory in use, 95th percentile", "Some other figure",
                                        "GPU saturated"}));
    // A count above the five items gives all five, and zero or a negative count gives none, as
    // does a verdict with no evidence.
    EXPECT_EQ(Render::evidenceTiles(v, 9).size(), 5u);
    EXPECT_TRUE(Render::evidenceTiles(v, 0).empty());
    EXPECT_TRUE(Render::evidenceTerms(v, -1).empty());
    EXPECT_TRUE(Render::evidenceTiles(make(Outcome::upgrade, 16, 24), 3).empty());
    // plainLabel holds six keys. cpu_share is among them, but it is the fifth item, so it is not
    // in the four tiles above.
    EXPECT_EQ(Render::plainLabel().size(), 6u);
    EXPECT_EQ(Render::plainLabel().at("swap_p95_gb"), "Spilled onto the disk at your busiest");
    EXPECT_EQ(Render::plainLabel().at("nongreen_share"), "Memory under strain");
    EXPECT_EQ(Render::plainLabel().at("cpu_share"), "Processor maxed out");
}

TEST(Render, VerdictTxtLineByLine) {
    Catalog cat;
    // Only Mac15,6 is in the catalogue, so the unknown machine falls back to Mac laptop.
    cat.modelIdentifiers["Mac15,6"] = json::Value{{"family", "MacBook Pro"}, {"size_in", 14}};
    Machine pro;
    pro.modelID = "Mac15,6";
    pro.chip = "Apple M3 Pro";
    Machine unknown;
    unknown.modelID = "Mac99,1";

    struct Case {
        const char* name;
        Verdict v;
        const Machine* m;
        bool sample;
        std::vector<std::string> want;
    };
    const std::vector<Case> cases = {
        {"upgrade, evidence out of order",
         make(Outcome::upgrade, 16, 32,
              [](Verdict& v) {
                  // The evidence comes out of order and holds a second red_share. The Measured
                  // line puts red, used, swap and cpu in that order and keeps the first red value,
                  // 12.
                  v.evidence = {item("cpu_share", "CPU saturated", 3, "%"), item("swap_p95_gb", "Swap", 1.5, "GB"),
                                item("red_share", "Red", 12, "%"), item("used_p95_gb", "Used", 18.46, "GB"),
                                item("red_share", "Red again", 0, "%")};
                  v.stats.days = 14;
                  v.stats.nCaptures = 640;
                  v.confidence = Confidence::high;
              }),
         &pro, false,
         {"Harrowvellin verdict: Upgrade to 32\u00A0GB", "Machine: MacBook Pro 14-inch, 16 GB",
          "Measured: memory pressure red in 12% of readings; 18.5 GB in use at busy hours; 1.5 GB swapped to disk; CPU "
          "saturated in 3% of readings.",
          "Measured over 14 days (640 readings). Confidence: HIGH."}},
        {"sample, one day, never red",
         make(Outcome::rightSized, 8, 8,
              [](Verdict& v) {
                  // A zero red share reads as never red, and swap of 0.05 GB is left out. sample
                  // adds the SAMPLE tag after two spaces, and one day takes the singular.
                  v.evidence = {item("gpu_share", "GPU", 0.3, "%"), item("swap_p95_gb", "Swap", 0.05, "GB"),
                                item("red_share", "Red", 0, "%")};
                  v.stats.days = 1;
                  v.stats.nCaptures = 40;
                  v.confidence = Confidence::low;
              }),
         &unknown, true,
         {"Harrowvellin verdict: Right-sized  [SAMPLE]", "Machine: Mac laptop, 8 GB",
          "Measured: memory pressure never red; GPU saturated in under 1% of readings.",
          "Measured over 1 day (40 readings). Confidence: LOW."}},
        {"no evidence, two days",
         make(Outcome::rightSized, 24, 32,
              [](Verdict& v) {
                  // With no evidence the Measured line is left as Measured followed by a bare
                  // period.
                  v.stats.days = 2;
                  v.stats.nCaptures = 96;
                  v.confidence = Confidence::medium;
              }),
         &pro, false,
         {"Harrowvellin verdict: Keep your 24\u00A0GB; when you buy, 32\u00A0GB", "Machine: MacBook Pro 14-inch, 24 GB",
          "Measured: .", "Measured over 2 days (96 readings). Confidence: MEDIUM."}},
        {"red share under half a percent, swap just at the line",
         make(Outcome::rightSized, 16, 16,
              [](Verdict& v) {
                  // No confidence is set here and the line reads LOW; red 0.3 shows as under 1%,
                  // and swap 0.1 GB is kept.
                  v.evidence = {item("red_share", "Red", 0.3, "%"), item("swap_p95_gb", "Swap", 0.1, "GB")};
                  v.stats.days = 14;
                  v.stats.nCaptures = 672;
              }),
         &unknown, false,
         {"Harrowvellin verdict: Right-sized", "Machine: Mac laptop, 16 GB",
          "Measured: memory pressure red in under 1% of readings; 0.1 GB swapped to disk.",
          "Measured over 14 days (672 readings). Confidence: LOW."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every text must end with a newline and close with the method and site lines, which are
        // appended to each expectation below.
        const std::string text = Render::renderTxt(c.v, *c.m, cat, c.sample);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n');
        std::vector<std::string> want = c.want;
        want.push_back("How we decide: " + Render::site() + "/method");
        want.push_back("Measure yours free: " + Render::site());
        EXPECT_EQ(lines(text), want);
    }
}

// Texts never follow the process locale: "." before decimals whatever LC_NUMERIC says.
TEST(Render, TextsIgnoreADecimalCommaLocale) {
    // Skips the test when no decimal-comma locale can be set.
    if (!hvltest::useDecimalCommaLocale()) GTEST_SKIP() << "no decimal-comma locale installed";
    Verdict v = make(Outcome::upgrade, 18.5, 24, [](Verdict& x) {
        x.stats.swapMeasured = true;
        x.stats.swapP95GB = 1.5;
        x.stats.redShare = 0.12;
        x.stats.usedP95GB = 18.46;
        x.demandGB = 20.26;
        x.evidence = {item("used_p95_gb", "Used", 18.46, "GB")};
    });
    // Both texts are built while the comma locale is active. The C locale is restored before any
    // check, so a failed check or a throw from at() cannot leave the comma locale in place for
    // later tests.
    const std::string summary = Render::plainSummaryRaw(v);
    const std::string txt = Render::renderTxt(v, Machine{}, Catalog{}, false);
    hvltest::restoreCLocale();
    EXPECT_EQ(summary,
              "Your 18.5 GB ran short in 12% of readings. At your busiest you needed about 20.3 GB: 18.5 GB in use plus "
              "1.5 GB spilled onto the disk.");
    // With an empty catalogue the machine reads as Mac laptop, and the installed 18.5 is printed
    // with a point.
    EXPECT_EQ(lines(txt).at(1), "Machine: Mac laptop, 18.5 GB");
    EXPECT_EQ(lines(txt).at(2), "Measured: 18.5 GB in use at busy hours.");
}
