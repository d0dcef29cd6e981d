// Generated readings folders with the detailed counters, parsed and evaluated against the shipped
// spec files: each outcome of the detailed path, with its headline and summary word for word.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "EngineTestSupport.hpp"
#include "core/readings/Parse.hpp"
#include "support/TestSupport.hpp"
#include "tools/fixtures/FixtureGen.hpp"

using namespace hvl;

namespace {

// One generated folder and the verdict it must give. years goes straight into Intent::years; the
// two calm 16 GB cases differ only there, 5 versus 4, and that alone moves the verdict from
// upgrade to 24 GB to right-sized at 16 GB, with 24 GB then named as the growth size. rec is
// nullopt where no size is recommended.
struct Case {
    const char* name;
    fixtures::Profile profile;
    int ramGB;
    std::int64_t years;
    Outcome outcome;
    std::optional<std::int64_t> rec;
    const char* headline;
    const char* summary;
};

// The expected texts depend on the shipped spec files and on the fixture generator, so a change to
// either shows up here as a text mismatch. The pinned profile runs twice, and only the 128 GB run
// yields no recommendation.
const Case kCases[] = {
    {"calm on 16 GB, growth counted", fixtures::Profile::calm, 16, 5, Outcome::upgrade, 24, "Upgrade to 24 GB",
     "Your 16 GB does not leave 20% free on your busier days. On your busy days your work needs about 11 GB. 24 GB "
     "is the smallest size that keeps about 20% free."},
    {"calm on 16 GB, growth not counted", fixtures::Profile::calm, 16, 4, Outcome::rightSized, 16,
     "Right-sized: 16 GB fits how you work",
     "On your busy days your work needs about 11 GB. 16 GB keeps about 20% of RAM free at that level. If your usage "
     "grows, 24 GB is the size."},
    {"busy on 16 GB", fixtures::Profile::busy, 16, 5, Outcome::upgrade, 32, "Upgrade to 32 GB",
     "Memory pressure reached red in 8% of readings. On your busy days your work needs about 16 GB. 32 GB is the "
     "smallest size that keeps about 20% free. Depending on how busy a month your readings stood for, anything from "
     "24 to 32 GB is defensible."},
    {"calm on 24 GB", fixtures::Profile::calm, 24, 5, Outcome::rightSized, 24, "Right-sized: 24 GB fits how you work",
     "On your busy days your work needs about 15 GB. 24 GB keeps about 20% of RAM free at that level. Depending on "
     "how busy a month your readings stood for, anything from 24 to 32 GB is defensible."},
    {"oversized on 64 GB", fixtures::Profile::oversized, 64, 5, Outcome::oversized, 24,
     "More memory than you use: 24 GB would have done",
     "On your busy days your work needs about 12 GB. 24 GB keeps about 20% free at that level, and you have 64 GB. "
     "Next time you could buy 24 GB."},
    {"pinned on 16 GB", fixtures::Profile::pinned, 16, 5, Outcome::atLimit, 32, "About 32 GB",
     "Memory pressure sat at its worst level in 60% of readings. When a machine runs out of RAM the visible numbers "
     "flatten at the ceiling, so the counters give a floor of about 18 GB, not your real need. We put your need "
     "between 32 and 32 GB: 32 GB if the machine was only just pinned, 32 GB if it was holding a lot back. Here are "
     "your options and what each step buys."},
    {"pinned on 128 GB", fixtures::Profile::pinned, 128, 5, Outcome::atLimit, std::nullopt,
     "At the limit of what a laptop offers",
     "Memory pressure reached red in 60% of readings. On your busy days your work needs about 124 GB. Your 128 GB is "
     "the most memory laptops come with, so more RAM is not an option. What is left is a desktop such as a Mac "
     "Studio, or moving the heaviest workload off the laptop."},
};

}  // namespace

TEST(OutcomesDetailed, GeneratedFoldersLandOnEachOutcome) {
    // Loaded from the source tree's spec directory, so these checks run against the files that
    // ship, not against inline fixtures.
    const SpecData spec(hvltest::sourceDir() / "spec");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A fresh temporary folder for each case keeps one profile's reading files out of the next
        // case's parse.
        hvltest::TempDir dir;
        fixtures::Options o;
        o.profile = c.profile;
        o.ramGB = c.ramGB;
        // Requests the detailed counters; the check on v.stats.detailed below confirms the engine
        // took that path rather than the simple one.
        o.detailed = true;
        fixtures::write(dir.path(), o);
        const ParseResult pr = Parse::parseMacOS(dir.path().string(), "", spec);
        // Fatal, because *pr.machine is dereferenced a few lines down.
        ASSERT_TRUE(pr.machine);
        Intent intent;
        intent.years = c.years;
        const Verdict v = Engine::evaluate(pr.captures, *pr.machine, intent, std::nullopt, spec);
        EXPECT_TRUE(v.stats.detailed);
        EXPECT_EQ(v.outcome, c.outcome);
        EXPECT_EQ(v.ramRecommendedGB, c.rec);
        // Headline and summary are compared after enginetest::plain, while the raw summary is
        // checked next for a plain space before GB.
        EXPECT_EQ(enginetest::plain(v.headline), c.headline);
        EXPECT_EQ(enginetest::plain(v.summary), c.summary);
        // The number before "GB" is joined to it by a no-break space.
        EXPECT_EQ(v.summary.find(" GB"), std::string::npos);
        // The same folder evaluated again gives the same verdict, to the last digit.
        const Verdict again = Engine::evaluate(pr.captures, *pr.machine, intent, std::nullopt, spec);
        // dump renders the whole verdict as text, so equal dumps mean a second evaluation of the
        // same captures changed nothing at all, not just the headline.
        EXPECT_EQ(enginetest::dump(v), enginetest::dump(again));
        // The what-ifs never fall below the answer.
        for (const Scenario& s : v.scenarios) {
            // Applies only when a size is recommended; the 128 GB pinned case has none, so its
            // what-ifs are checked for bounds alone.
            if (v.ramRecommendedGB) {
                EXPECT_GE(s.gb, *v.ramRecommendedGB) << s.id;
            }
            // Each what-if's own range must contain its size: lo <= gb <= hi.
            EXPECT_LE(s.lo, s.gb) << s.id;
            EXPECT_GE(s.hi, s.gb) << s.id;
        }
    }
}
