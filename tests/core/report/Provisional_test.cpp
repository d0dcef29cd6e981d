// The early look's value, sentences and gate.
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/report/Provisional.hpp"
#include "core/report/ReportService.hpp"

namespace hvl {
namespace {

using Lines = std::vector<std::string>;

// Each row pairs a reading count and a dropped count with the sentence expected. A count of one
// takes the singular, and a negative dropped count reads like zero, so no dropped clause is added.
TEST(Provisional, ReadingsLineCoversCountsAndDroppedFiles) {
    struct Case {
        std::int64_t readings, dropped;
        const char* line;
    };
    const Case cases[] = {
        {0, 0, "No readings yet."},
        {1, 0, "1 reading so far."},
        {12, 0, "12 readings so far."},
        {0, 3, "No readings yet, 3 could not be read."},
        {1, 1, "1 reading so far, 1 could not be read."},
        {12, 2, "12 readings so far, 2 could not be read."},
        {12, -1, "12 readings so far."},
    };
    // The reading count is streamed on failure so the failing row can be told apart.
    for (const Case& c : cases) EXPECT_EQ(Provisional::readingsLine(c.readings, c.dropped), c.line) << c.readings;

    ProvisionalResult r;
    r.readings = 7;
    r.dropped = 2;
    // countLine prefers the result's own counts, so the 99 passed in is ignored when a result is
    // present. Only without a result does it fall back to that number, and then it adds no dropped
    // clause.
    EXPECT_EQ(Provisional::countLine(99, r), "7 readings so far, 2 could not be read.");
    EXPECT_EQ(Provisional::countLine(99, std::nullopt), "99 readings so far.");
    EXPECT_EQ(r.readingsLine(), "7 readings so far, 2 could not be read.");
}

// lines() gives the check-failure notice first, then peak, size, confidence and dropped count,
// each only when its field is set; a default result gives no lines at all.
TEST(Provisional, LinesComeInOrderAndOnlyWhenTheyApply) {
    ProvisionalResult empty;
    EXPECT_EQ(empty.lines(), Lines{});

    ProvisionalResult r;
    r.readings = 40;
    r.peakGB = 13.44;
    r.installedGB = 16;
    r.size = ProvisionalSize{24, 16, true, Confidence::medium};
    r.dropped = 3;
    r.checkFailed = true;
    // A peak of 13.44 is shown to one decimal as 13.4. Because the recommended 24 differs from the
    // installed 16, the size line names what you have, and medium confidence adds the firming-up
    // tail.
    EXPECT_EQ(r.lines(), (Lines{"Could not check the readings just now. They are kept.", "Peak so far: 13.4 GB of 16 GB",
                                "Provisional size: 24 GB (you have 16 GB)", "Medium confidence, firms up daily",
                                "3 could not be read"}));

    ProvisionalResult same;
    same.peakGB = 12.0;  // a whole figure drops its ".0"; no installed size, no " of ..."
    same.size = ProvisionalSize{16, 16, false, Confidence::high};
    // Equal recommended and installed sizes read as what you have, and high confidence gets no
    // tail; no readings, dropped or failure line appears when those fields are unset.
    EXPECT_EQ(same.lines(), (Lines{"Peak so far: 12 GB", "Provisional size: 16 GB (what you have)", "High confidence"}));

    // Low confidence carries the same firming-up tail as medium.
    same.size->confidence = Confidence::low;
    EXPECT_EQ(same.confidenceLine(), "Low confidence, firms up daily");
}

TEST(Provisional, MakeTakesThePeakAndRoundsTheInstalledSizeHalfAwayFromZero) {
    // caps[1] keeps its default and adds nothing to the peak, so the peak is 14.25 from caps[2],
    // while readings still counts all four captures.
    std::vector<Capture> caps(4);
    caps[0].usedGB = 9.5;
    caps[2].usedGB = 14.25;
    caps[3].usedGB = 3.0;

    ProvisionalResult noVerdict = Provisional::make(caps, 12.5, std::nullopt);
    EXPECT_EQ(noVerdict.readings, 4);
    EXPECT_EQ(noVerdict.peakGB, 14.25);
    // The 12.5 argument rounds half away from zero to 13.
    EXPECT_EQ(noVerdict.installedGB, 13);
    EXPECT_FALSE(noVerdict.size);
    EXPECT_EQ(noVerdict.dropped, 0);
    EXPECT_FALSE(noVerdict.checkFailed);

    // When the only capture has no used figure there is no peak. With neither an argument nor a
    // verdict there is no installed size.
    EXPECT_FALSE(Provisional::make({Capture{}}, std::nullopt, std::nullopt).peakGB);
    EXPECT_FALSE(Provisional::make({}, std::nullopt, std::nullopt).installedGB);

    Verdict v;
    v.ramInstalledGB = 15.5;  // the verdict's figure wins over the argument
    v.ramRecommendedGB = 24;
    v.ramChange = true;
    v.confidence = Confidence::high;
    ProvisionalResult withVerdict = Provisional::make(caps, 8.0, v);
    // A figure of 15.5 rounds up to 16, and the verdict's recommended 24, ramChange and confidence
    // fill the ProvisionalSize.
    EXPECT_EQ(withVerdict.installedGB, 16);
    ASSERT_TRUE(withVerdict.size);
    EXPECT_EQ(*withVerdict.size, (ProvisionalSize{24, 16, true, Confidence::high}));

    // Without a recommended size no ProvisionalSize is made, yet the installed size still comes
    // from the verdict.
    v.ramRecommendedGB.reset();
    EXPECT_FALSE(Provisional::make(caps, 8.0, v).size);
    EXPECT_EQ(Provisional::make(caps, 8.0, v).installedGB, 16);
}

TEST(Provisional, EqualityComparesEveryFieldAndNaNNeverMatches) {
    ProvisionalResult a;
    a.readings = 3;
    a.peakGB = 4.0;
    ProvisionalResult b = a;
    EXPECT_EQ(a, b);
    b = a.withDropped(1);
    EXPECT_NE(a, b);
    EXPECT_EQ(b.dropped, 1);
    b = a;
    b.checkFailed = true;
    EXPECT_NE(a, b);
    // NaN compares unequal to itself, so a result holding a NaN peak is not equal even to itself.
    a.peakGB = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(a, a);
    // The positional fields are readings, peak, installed, size, dropped and checkFailed.
    // couldNotCheck keeps only the count and sets the failure flag.
    EXPECT_EQ(ProvisionalResult::couldNotCheck(5),
              (ProvisionalResult{5, std::nullopt, std::nullopt, std::nullopt, 0, true}));
}

TEST(Provisional, NudgeAndHeadlineFollowTheMeasuringState) {
    struct Case {
        MeasureState state;
        bool nudge;
        const char* headline;
    };
    // The nudge appears only on measuring days 2 and 3. Day 1 reads as started, and the paused,
    // not-started and finished states get no nudge.
    const Case cases[] = {
        {MeasureState::measuring(1, 14), false, "Measuring started, day 1 of 14"},
        {MeasureState::measuring(2, 14), true, "Measuring, day 2 of 14"},
        {MeasureState::measuring(3, 14), true, "Measuring, day 3 of 14"},
        {MeasureState::measuring(4, 14), false, "Measuring, day 4 of 14"},
        {MeasureState::stopped(2, 14), false, "Paused, day 2 of 14"},
        {MeasureState::notStarted(), false, "Not measuring yet"},
        {MeasureState::reportReady(), false, "The 14 days are up"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Provisional::nudge(c.state).has_value(), c.nudge) << c.headline;
        if (c.nudge) {
            EXPECT_EQ(*Provisional::nudge(c.state), Provisional::nudgeText);
        }
        EXPECT_EQ(Provisional::headline(c.state), c.headline);
    }
}

TEST(Provisional, GateAcceptsOnlyTheNewestRequest) {
    // Before any begin(), token 0 is accepted. After that each begin() hands out a new token, and
    // only the latest one passes accept().
    ProvisionalGate gate;
    EXPECT_TRUE(gate.accept(0));
    const auto first = gate.begin();
    const auto second = gate.begin();
    EXPECT_NE(first, second);
    EXPECT_FALSE(gate.accept(first));
    EXPECT_TRUE(gate.accept(second));
}

TEST(Provisional, NeedsRecomputeWhenCountChangedOrTheLastLookWasIncomplete) {
    ProvisionalResult clean;
    ProvisionalResult dropped = clean.withDropped(1);
    ProvisionalResult failed = ProvisionalResult::couldNotCheck(5);
    // The arguments are the old count, the new count and the last result. A changed count forces a
    // recompute. With an unchanged count, only a last result that dropped readings or failed the
    // check forces one, and a missing last result does not.
    EXPECT_FALSE(Provisional::needsRecompute(5, 5, clean));
    EXPECT_TRUE(Provisional::needsRecompute(5, 5, dropped));
    EXPECT_TRUE(Provisional::needsRecompute(5, 5, failed));
    EXPECT_FALSE(Provisional::needsRecompute(5, 5, std::nullopt));
    EXPECT_TRUE(Provisional::needsRecompute(5, 6, clean));
    EXPECT_TRUE(Provisional::needsRecompute(5, 6, std::nullopt));
}

TEST(Provisional, FailingCatalogueLoaderGivesTheCouldNotCheckResult) {
    // The loader's throw does not escape provisionalResult. It comes back as couldNotCheck
    // carrying the 17 count, whose only line is the failure notice, while readingsLine still
    // reports the count.
    const ProvisionalResult r = ReportService::provisionalResult(
        17, "/nonexistent", []() -> Catalog { throw std::runtime_error("catalog.json is not valid JSON"); });
    EXPECT_EQ(r, ProvisionalResult::couldNotCheck(17));
    EXPECT_EQ(r.lines(), Lines{"Could not check the readings just now. They are kept."});
    EXPECT_EQ(r.readingsLine(), "17 readings so far.");
}

}  // namespace
}  // namespace hvl
