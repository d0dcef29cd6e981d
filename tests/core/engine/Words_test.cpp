// The verdict sentences of both paths, word for word (before the no-break space is put in).
#include <gtest/gtest.h>

#include "core/engine/EngineDetailed.hpp"
#include "core/engine/Words.hpp"

using namespace hvl;
using Words::Range;

namespace {

// Sets only the two saturation flags; any other Compute field keeps its default. With both flags
// set, the simple-path upgrade case names the graphics chip, not the processor.
Compute chip(bool gpu, bool cpu) {
    Compute c;
    c.gpuSaturated = gpu;
    c.cpuSaturated = cpu;
    return c;
}

}  // namespace

TEST(Words, Phrases) {
    // Equal bounds read as About, unequal ones as Between.
    EXPECT_EQ(Words::rangePhrase({24, 24}), "About 24 GB");
    EXPECT_EQ(Words::rangePhrase({24, 32}), "Between 24 and 32 GB");

    // Arguments are red share, non-green share and swap GB. A red share of 5% picks the red
    // sentence; at 1%, the next case gets the yellow-or-red sentence instead.
    EXPECT_EQ(Words::triggerPhrase(0.05, 0, 0), "Memory pressure reached red in 5% of readings.");
    // With 25% non-green, the 9 GB of swap is left out, while at 12% below, a 4.56 GB swap is
    // added, rounded to 4.6. Whole numbers still show one decimal, as 4.0.
    EXPECT_EQ(Words::triggerPhrase(0.01, 0.25, 9), "Memory pressure was yellow or red in 25% of readings.");
    EXPECT_EQ(Words::triggerPhrase(0.01, 0.12, 4.56),
              "Memory pressure was yellow or red in 12% of readings and 4.6 GB was swapped to disk at busy hours.");
    // Ties go to even: 12.5 % reads 12 %.
    EXPECT_EQ(Words::triggerPhrase(0, 0.125, 4),
              "Memory pressure was yellow or red in 12% of readings and 4.0 GB was swapped to disk at busy hours.");

    // Arguments are red share, swap GB, non-green share and whether swap was measured. A red share
    // of 0.2% is written as 1% rather than 0%.
    EXPECT_EQ(Words::memoryNote(0.002, 0, 0.05, true), "memory pressure red in 1% of readings");
    EXPECT_EQ(Words::memoryNote(0, 0.7, 0.15, true),
              "memory pressure yellow or red in 15% of readings and 0.7 GB swapped to disk at busy hours");
    // When present, the clauses are joined by and in this order: red, then yellow or red, then
    // swap.
    EXPECT_EQ(Words::memoryNote(0.03, 0.5, 0.1, true),
              "memory pressure red in 3% of readings and memory pressure yellow or red in 10% of readings and "
              "0.5 GB swapped to disk at busy hours");
    // With swap not measured and nothing else to report, the note says swap was not captured.
    EXPECT_EQ(Words::memoryNote(0, 0, 0, false), "swap use was not captured");
    // A 9% non-green share with 0.49 GB of swap writes neither clause, and the generic note takes
    // their place.
    EXPECT_EQ(Words::memoryNote(0, 0.49, 0.09, true), "memory was not fully clean");
}

TEST(Words, SimplePath) {
    // Fields follow the parameter order of Words::words, which takes them positionally.
    struct Case {
        const char* name;
        Outcome outcome;
        // Sizes not on sale, 18 and 13.5, give the keep headline with 16 GB as the buying size.
        // 13.5 keeps its decimal, while 16.0 prints as 16.
        double installed;
        // Empty in the top-tier and the no-range at-limit cases.
        std::optional<std::int64_t> rec;
        // False on an upgrade outcome turns the headline to the saturated chip instead of a RAM
        // size.
        bool ramChange;
        // Demand 22.4 is written as about 22 GB; in the upgrade cases it equals the 20.4 GB in use
        // plus the 2.0 GB swapped.
        double demand;
        Compute compute;
        // A red share of 0.004, as in the last case, is written as 1%.
        double red, nongreen, swapP95;
        bool topTier, clean;
        double usedP95;
        // False drops the in-use plus swapped breakdown, leaving only the rounded demand.
        bool swapMeasured;
        // The at-limit range case writes its 4 as 4.0 GB swapped in the typical reading.
        double swapP50;
        // Without a range, the red at-limit case names no size and says it is too close to judge;
        // Range{24, 32} gives the Between headline.
        std::optional<Range> range;
        std::string headline, summary;
    } cases[] = {
        {"upgrade", Outcome::upgrade, 16, 32, true, 22.4, chip(false, false), 0.1, 0.1, 2.0, false, false, 20.4, true,
         1.0, std::nullopt, "Upgrade to 32 GB",
         "Memory pressure reached red in 10% of readings. Your measured demand is about 22 GB (20.4 GB in use plus "
         "2.0 GB swapped to disk) against 16 GB installed."},
        {"upgrade without swap", Outcome::upgrade, 16, 32, true, 22.4, chip(false, false), 0.1, 0.1, 0, false, false,
         22.4, false, 0, std::nullopt, "Upgrade to 32 GB",
         "Memory pressure reached red in 10% of readings. Your measured demand is about 22 GB against 16 GB "
         "installed."},
        {"upgrade, graphics chip too", Outcome::upgrade, 16, 32, true, 22.4, chip(true, true), 0.1, 0.1, 2.0, false,
         false, 20.4, true, 1.0, std::nullopt, "Upgrade to 32 GB",
         "Memory pressure reached red in 10% of readings. Your measured demand is about 22 GB (20.4 GB in use plus "
         "2.0 GB swapped to disk) against 16 GB installed. The graphics chip was also saturated, so look at a higher "
         "GPU class too."},
        {"upgrade, processor too", Outcome::upgrade, 16, 32, true, 22.4, chip(false, true), 0.1, 0.1, 2.0, false,
         false, 20.4, true, 1.0, std::nullopt, "Upgrade to 32 GB",
         "Memory pressure reached red in 10% of readings. Your measured demand is about 22 GB (20.4 GB in use plus "
         "2.0 GB swapped to disk) against 16 GB installed. The processor was also saturated, so look at a higher CPU "
         "class too."},
        {"chip, memory clean", Outcome::upgrade, 16, 16, false, 8, chip(true, false), 0, 0, 0, false, true, 8, true,
         0, std::nullopt, "Memory is fine: the graphics chip is the limit",
         "Your 16 GB kept up, but the graphics chip was saturated for a large share of the readings. A higher chip "
         "class is the upgrade that would show."},
        {"chip, memory not clean", Outcome::upgrade, 16, 16, false, 8, chip(false, true), 0.02, 0.15, 0.7, false,
         false, 7.3, true, 0.2, std::nullopt, "The processor is the main limit",
         "The processor was saturated for a large share of the readings. Memory was not clean either (memory "
         "pressure red in 2% of readings and memory pressure yellow or red in 15% of readings and 0.7 GB swapped to "
         "disk at busy hours), but it was not short enough to ask for more than your 16 GB. A higher chip class is "
         "the upgrade that would show."},
        {"oversized", Outcome::oversized, 64, 16, false, 10, chip(false, false), 0, 0.01, 0.2, false, true, 9.8, true,
         0.1, std::nullopt, "More memory than you use: 16 GB would have done",
         "At your busiest hours you used about 10 GB and memory never ran short. Next time you could buy 16 GB "
         "instead of 64 GB."},
        {"top tier", Outcome::atLimit, 128, std::nullopt, false, 100, chip(false, false), 0.6, 0.7, 2.0, true, false,
         98, true, 1.0, std::nullopt, "At the limit of what a laptop offers",
         "Memory pressure reached red in 60% of readings. Your measured demand is about 100 GB (98.0 GB in use plus "
         "2.0 GB swapped to disk) against 128 GB installed, the most memory laptops come with, so more RAM is not an "
         "option. What is left is a desktop such as a Mac Studio, or moving the heaviest workload off the laptop."},
        {"at the limit with a range", Outcome::atLimit, 16, 24, false, 14, chip(false, false), 0.3, 0.92, 6, false,
         false, 10, true, 4, Range{24, 32}, "Between 24 and 32 GB",
         "Memory pressure was yellow or red in 92% of readings, with 4.0 GB swapped to disk in the typical reading. "
         "When a machine runs out of RAM the measured numbers flatten at the ceiling, so the demand we can see "
         "(about 14 GB) is a floor, not your real need. We put your need between 24 and 32 GB: 24 GB if the machine "
         "was only just pinned, 32 GB if it was holding a lot back. Here are your options and what each step buys."},
        {"at the limit, red, no range", Outcome::atLimit, 16, std::nullopt, false, 15.5, chip(false, false), 0.6, 0.6,
         0, false, false, 15.5, true, 0, std::nullopt, "Too close to the limit to judge",
         "Memory pressure sat at its worst level in 60% of readings. When a machine runs out of RAM the measured "
         "numbers flatten at the ceiling, so how much you really need is unknown. Here are your options and what "
         "each step buys."},
        {"size not on sale", Outcome::rightSized, 18, 16, false, 10, chip(false, false), 0, 0, 0, false, true, 10,
         true, 0, std::nullopt, "Keep your 18 GB; when you buy, 16 GB",
         "Memory stayed comfortable nearly all the time and nothing was short on compute. 18 GB is not a size you "
         "can buy today: keep using it; when you buy, 16 GB."},
        {"odd installed size", Outcome::rightSized, 13.5, 16, false, 10, chip(false, false), 0, 0, 0, false, true, 10,
         true, 0, std::nullopt, "Keep your 13.5 GB; when you buy, 16 GB",
         "Memory stayed comfortable nearly all the time and nothing was short on compute. 13.5 GB is not a size you "
         "can buy today: keep using it; when you buy, 16 GB."},
        {"right-sized, not clean", Outcome::rightSized, 16.0, 16, false, 10, chip(false, false), 0.004, 0.004, 0,
         false, false, 10, true, 0, std::nullopt, "Right-sized: 16 GB fits how you work",
         "Memory was not short enough to ask for more, but it was not clean either (memory pressure red in 1% of "
         "readings) and nothing was short on compute. Replace like for like or better; there is no measured reason "
         "to pay for more."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every argument is positional, and several doubles and bools sit side by side, so the
        // Case field order must match the signature exactly. A swap would still compile and would
        // only show up as a text mismatch.
        const auto s = Words::words(c.outcome, c.installed, c.rec, c.ramChange, c.demand, c.compute, c.red,
                                    c.nongreen, c.swapP95, c.topTier, c.clean, c.usedP95, c.swapMeasured, c.swapP50,
                                    c.range);
        EXPECT_EQ(s.headline, c.headline);
        EXPECT_EQ(s.summary, c.summary);
    }
}

namespace {

// A detailed result: busy demand 27.6, need 30.2 counting a named model that adds 3.4.
Engine::Rich richBase() {
    Engine::Rich r;
    r.demand = 27.6;
    r.need = 30.2;
    Peak p;
    p.label = "a local AI model (14B, 32k context)";
    r.peak = p;
    // Non-zero, so the busy sentence names the model and what it adds. noPeak sets this to 0 for
    // the chip cases, whose busy sentence stops at the demand.
    r.stats.peakAddGB = 3.4;
    // tight sets this false, which gives the under-the-line wording in the keep case.
    r.stats.fitsToday = true;
    // Unequal bounds add kSpread to the summary; quiet narrows them to 24 and 24, and that
    // sentence goes away.
    r.spread = {24, 32};
    r.gpuShare = 0.75;
    Scenario grows;
    grows.id = "grows";
    // 48 GB sits above the 32 GB recommendation, so kGrows is written. growsAtRec lowers it to 32
    // and quiet marks it chosen, and both of those summaries lose the sentence.
    grows.gb = 48;
    r.scenarios = {grows};
    return r;
}

// The three figures are rounded to whole numbers: 27.6 to 28, 30.2 to 30, and the model's 3.4 to
// 3. There is no leading space because several summaries open with this text.
const std::string kBusy =
    "On your busy days your work needs about 28 GB, and about 30 GB counting a local AI model (14B, 32k context) "
    "(3 GB).";
// Starts with a space so the piece joins straight onto the sentence before it.
const std::string kSpread = " Depending on how busy a month your readings stood for, anything from 24 to 32 GB is "
                            "defensible.";
const std::string kGrows = " If your usage grows, 48 GB is the size.";
// 12 is the floor the gpu variants set, and 75% is gpuShare.
const std::string kGpu = " A local model of about 12 GB must fit in 75% of RAM, the share of GPU memory macOS lets the "
                         "GPU use by default.";

}  // namespace

TEST(Words, DetailedPath) {
    Engine::Rich plain = richBase();
    Engine::Rich noPeak = richBase();
    noPeak.stats.peakAddGB = 0;
    Engine::Rich gpu = richBase();
    // A floor alone adds kGpu to the at-limit and right-sized summaries. The upgrade summary shows
    // it only once gpuFloorBinding is also set.
    gpu.floor = 12;
    // Copied from gpu so the floor stays 12 and only the binding flag differs.
    Engine::Rich gpuBinding = gpu;
    gpuBinding.stats.gpuFloorBinding = true;
    Engine::Rich tight = richBase();
    // Used by the keep case on 18 GB.
    tight.stats.fitsToday = false;
    Engine::Rich quiet = richBase();
    quiet.spread = {24, 24};
    quiet.scenarios[0].chosen = true;
    Engine::Rich growsAtRec = richBase();
    growsAtRec.scenarios[0].gb = 32;

    // Fields follow the order of Words::wordsRich. Here clean comes before topTier, the reverse of
    // the simple-path Case.
    struct Case {
        const char* name;
        Outcome outcome;
        double installed;
        std::optional<std::int64_t> rec;
        bool ramChange;
        std::optional<Range> range;
        // Points at the locals above, which live for the whole test.
        const Engine::Rich* rich;
        Compute compute;
        // The opening sentence follows these shares. Red 0.1 reports red; red 0 with 8% non-green
        // reports the 20%-free line; 30% non-green reports the yellow-or-red share. At the limit,
        // red 0.6 reads as worst level, while red 0.2 with 95% non-green and 6 GB of swap reads as
        // heavy swap.
        double red, nongreen, swapP95;
        bool clean, topTier;
        std::string headline, summary;
    } cases[] = {
        {"upgrade on red", Outcome::upgrade, 16, 32, true, std::nullopt, &plain, chip(false, false), 0.1, 0.1, 2,
         false, false, "Upgrade to 32 GB",
         "Memory pressure reached red in 10% of readings. " + kBusy +
             " 32 GB is the smallest size that keeps about 20% free." + kSpread + kGrows},
        {"upgrade without heavy pressure", Outcome::upgrade, 16, 32, true, std::nullopt, &gpu, chip(false, false), 0,
         0.08, 0, false, false, "Upgrade to 32 GB",
         "Your 16 GB does not leave 20% free on your busier days. " + kBusy +
             " 32 GB is the smallest size that keeps about 20% free." + kSpread + kGrows},
        {"upgrade set by graphics memory", Outcome::upgrade, 16, 32, true, std::nullopt, &gpuBinding,
         chip(false, false), 0, 0.08, 0, false, false, "Upgrade to 32 GB",
         "Your 16 GB does not leave 20% free on your busier days. " + kBusy +
             " 32 GB is the smallest size that keeps about 20% free." + kGpu + kSpread + kGrows},
        {"upgrade, grows at the recommendation", Outcome::upgrade, 16, 32, true, std::nullopt, &growsAtRec,
         chip(false, false), 0, 0.3, 0, false, false, "Upgrade to 32 GB",
         "Memory pressure was yellow or red in 30% of readings. " + kBusy +
             " 32 GB is the smallest size that keeps about 20% free." + kSpread},
        {"chip, memory clean", Outcome::upgrade, 32, 32, false, std::nullopt, &noPeak, chip(true, false), 0, 0, 0,
         true, false, "Memory is fine: the graphics chip is the limit",
         "The graphics chip was saturated for a large share of the readings. On your busy days your work needs about "
         "28 GB. A higher chip class is the upgrade that would show."},
        {"chip, memory not clean", Outcome::upgrade, 32, 32, false, std::nullopt, &noPeak, chip(false, true), 0, 0.12,
         0, false, false, "The processor is the main limit",
         "The processor was saturated for a large share of the readings. On your busy days your work needs about 28 "
         "GB. A higher chip class is the upgrade that would show."},
        {"oversized", Outcome::oversized, 64, 32, false, std::nullopt, &plain, chip(false, false), 0, 0, 0, true,
         false, "More memory than you use: 32 GB would have done",
         kBusy + " 32 GB keeps about 20% free at that level, and you have 64 GB. Next time you could buy 32 GB." +
             kSpread + kGrows},
        {"top tier", Outcome::atLimit, 128, std::nullopt, false, std::nullopt, &plain, chip(false, false), 0.6, 0.7, 3,
         false, true, "At the limit of what a laptop offers",
         "Memory pressure reached red in 60% of readings. " + kBusy +
             " Your 128 GB is the most memory laptops come with, so more RAM is not an option. What is left is a "
             "desktop such as a Mac Studio, or moving the heaviest workload off the laptop."},
        {"at the limit, red", Outcome::atLimit, 16, 32, false, Range{32, 48}, &gpu, chip(false, false), 0.6, 0.7, 3,
         false, false, "Between 32 and 48 GB",
         "Memory pressure sat at its worst level in 60% of readings. When a machine runs out of RAM the visible "
         "numbers flatten at the ceiling, so the counters give a floor of about 28 GB, not your real need. We put "
         "your need between 32 and 48 GB: 32 GB if the machine was only just pinned, 48 GB if it was holding a lot "
         "back." + kGpu + " Here are your options and what each step buys."},
        {"at the limit, swap", Outcome::atLimit, 16, 32, false, Range{32, 32}, &plain, chip(false, false), 0.2, 0.95,
         6, false, false, "About 32 GB",
         "Memory pressure was yellow or red in 95% of readings, with heavy swap. When a machine runs out of RAM the "
         "visible numbers flatten at the ceiling, so the counters give a floor of about 28 GB, not your real need. "
         "We put your need between 32 and 32 GB: 32 GB if the machine was only just pinned, 32 GB if it was holding "
         "a lot back. Here are your options and what each step buys."},
        {"keep, under the line", Outcome::rightSized, 18, 24, false, std::nullopt, &tight, chip(false, false), 0,
         0.01, 0, true, false, "Keep your 18 GB; when you buy, 24 GB",
         kBusy +
             " 18 GB is under the 20%-free line on your busiest days, but your Mac showed no sign of running short, "
             "so nothing asks for more. 18 GB is not a size you can buy today. Keep using it; when you buy, 24 GB "
             "keeps about 20% of RAM free at that level." +
             kSpread + kGrows},
        {"right-sized, quiet", Outcome::rightSized, 32, 32, false, std::nullopt, &quiet, chip(false, false), 0, 0, 0,
         true, false, "Right-sized: 32 GB fits how you work", kBusy + " 32 GB keeps about 20% of RAM free at that level."},
        {"right-sized with a model", Outcome::rightSized, 32, 32, false, std::nullopt, &gpu, chip(false, false), 0, 0,
         0, true, false, "Right-sized: 32 GB fits how you work",
         kBusy + " 32 GB keeps about 20% of RAM free at that level." + kGpu + kSpread + kGrows},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole detailed result comes in through rich, so demand, need, spread, floor and
        // scenarios are read from it rather than passed one by one as on the simple path.
        const auto s = Words::wordsRich(c.outcome, c.installed, c.rec, c.ramChange, c.range, *c.rich, c.compute, c.red,
                                        c.nongreen, c.swapP95, c.clean, c.topTier);
        EXPECT_EQ(s.headline, c.headline);
        EXPECT_EQ(s.summary, c.summary);
    }
}
