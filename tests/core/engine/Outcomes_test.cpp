// Generated readings folders without the detailed counters, parsed and evaluated with the shipped
// spec data: every outcome of the simple path, with the headline and summary word for word.
// (OutcomesDetailed_test.cpp does the same for the detailed-counter path.)
#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>

#include "EngineTestSupport.hpp"
#include "core/readings/Parse.hpp"
#include "support/TestSupport.hpp"
#include "tools/fixtures/FixtureGen.hpp"

using namespace hvl;
namespace fs = std::filesystem;

namespace {

// Divides the memory-in-use figure of every reading file by `divisor`: readings of a system that
// counts only the memory apps hold as in use, not the file cache.
void shrinkUsed(const fs::path& dir, int divisor) {
    // Walks every subfolder. Only regular files whose name contains -report.txt are edited;
    // everything else the generator wrote is left as it is.
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file() || entry.path().filename().string().find("-report.txt") == std::string::npos)
            continue;
        std::string text = hvltest::readFile(entry.path());
        // Only the first PhysMem: figure in a file is changed.
        const std::string marker = "PhysMem: ";
        const std::size_t at = text.find(marker);
        // A fatal assertion here returns from shrinkUsed only, but the failure is still recorded
        // on the calling test.
        ASSERT_NE(at, std::string::npos) << entry.path();
        const std::size_t from = at + marker.size();
        std::int64_t mb = 0;
        // from_chars reads the leading integer and leaves r.ptr just past its digits.
        const auto r = std::from_chars(text.data() + from, text.data() + text.size(), mb);
        // The figure must be followed directly by M, so it is read as megabytes, and the divided
        // value keeps that unit.
        ASSERT_EQ(*r.ptr, 'M') << entry.path();
        // 24 chars hold any int64 in decimal, sign included, so to_chars always has room.
        char buf[24];
        const auto w = std::to_chars(buf, buf + sizeof buf, mb / divisor);
        // Replaces just the digits, leaving the M and the rest of the line in place. The division
        // truncates, so 12345M divided by 5 becomes 2469M.
        text.replace(from, static_cast<std::size_t>(r.ptr - (text.data() + from)), std::string(buf, w.ptr));
        hvltest::writeFile(entry.path(), text);
    }
}

}  // namespace

TEST(Outcomes, GeneratedFoldersSimplePath) {
    const SpecData spec(hvltest::sourceDir() / "spec");
    struct Case {
        const char* name;
        fixtures::Profile profile;
        int ramGB;
        int shrink;  // divisor of the memory-in-use figures; 1 leaves them
        Outcome outcome;
        std::string headline, summary;
    } cases[] = {
        {"simple, right-sized", fixtures::Profile::calm, 16, 1, Outcome::rightSized,
         "Right-sized: 16 GB fits how you work",
         "Memory stayed comfortable nearly all the time and nothing was short on compute. Replace like for like or "
         "better; there is no measured reason to pay for more."},
        {"simple, upgrade", fixtures::Profile::busy, 16, 1, Outcome::upgrade, "Upgrade to 32 GB",
         "Memory pressure reached red in 8% of readings. Your measured demand is about 20 GB (15.5 GB in use plus "
         "4.8 GB swapped to disk) against 16 GB installed."},
        {"simple, oversized", fixtures::Profile::oversized, 64, 5, Outcome::oversized,
         "More memory than you use: 16 GB would have done",
         "At your busiest hours you used about 9 GB and memory never ran short. Next time you could buy 16 GB "
         "instead of 64 GB."},
        {"simple, at the limit", fixtures::Profile::pinned, 16, 1, Outcome::atLimit, "Between 32 and 48 GB",
         "Memory pressure sat at its worst level in 60% of readings. When a machine runs out of RAM the measured "
         "numbers flatten at the ceiling, so the demand we can see (about 25 GB) is a floor, not your real need. We "
         "put your need between 32 and 48 GB: 32 GB if the machine was only just pinned, 48 GB if it was holding a "
         "lot back. Here are your options and what each step buys."},
        {"simple, at the top", fixtures::Profile::pinned, 128, 1, Outcome::atLimit,
         "At the limit of what a laptop offers",
         "Memory pressure reached red in 60% of readings. Your measured demand is about 136 GB (127.4 GB in use "
         "plus 8.6 GB swapped to disk) against 128 GB installed, the most memory laptops come with, so more RAM is "
         "not an option. What is left is a desktop such as a Mac Studio, or moving the heaviest workload off the "
         "laptop."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hvltest::TempDir dir;
        fixtures::Options o;
        o.profile = c.profile;
        o.ramGB = c.ramGB;
        o.detailed = false;
        fixtures::write(dir.path(), o);
        // Only the oversized case shrinks, by 5; a shrink of 1 leaves the generated files
        // untouched.
        if (c.shrink > 1) shrinkUsed(dir.path(), c.shrink);
        const ParseResult parsed = Parse::parseMacOS(dir.path().string(), "", spec);
        ASSERT_TRUE(parsed.machine);
        // No reading may be dropped, which also confirms the edited report files still parse.
        ASSERT_EQ(parsed.droppedTotal(), 0);
        // A default-constructed Intent, unlike the detailed test, which sets years.
        const Verdict v = Engine::evaluate(parsed.captures, *parsed.machine, Intent{}, std::nullopt, spec);
        EXPECT_FALSE(v.stats.detailed);
        EXPECT_EQ(v.outcome, c.outcome);
        // The expected text is passed through Fmt::nb here, whereas the detailed test passes the
        // verdict through enginetest::plain; either way, both sides compare in the same form.
        EXPECT_EQ(v.headline, Fmt::nb(c.headline));
        EXPECT_EQ(v.summary, Fmt::nb(c.summary));
        // The same inputs give the same verdict, to the last digit of every text.
        const Verdict again = Engine::evaluate(parsed.captures, *parsed.machine, Intent{}, std::nullopt, spec);
        // Comparing dumps covers every field of the verdict, so a second run that differs anywhere
        // fails, even if the headline matches.
        EXPECT_EQ(enginetest::dump(v), enginetest::dump(again));
    }
}
