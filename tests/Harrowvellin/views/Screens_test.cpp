// Screen models of the share, statistics and plan-ahead windows, per phase.
#include <gtest/gtest.h>

#include "Harrowvellin/views/ContributeScreen.hpp"
#include "Harrowvellin/views/PlanScreen.hpp"
#include "Harrowvellin/views/ShareScreen.hpp"

using namespace hvl;

namespace {

// Builds a ready share screen with a payload and a statistics message, so each test changes only
// the field it is about. The retention of 90 is what the picker should show as selected. The test
// below expects three rows from this payload, "Mac" first and "16 GB" second.
ShareScreen::Inputs readyShare() {
    ShareScreen::Inputs in;
    in.phase = ShareScreen::Phase::Ready;
    in.hasPayload = true;
    in.payloadText = R"({"schema_v":1,"machine_id":"Mac15,3","ram_gb":16,"retention_days":90})";
    in.retention = 90;
    in.base = "https://example.test";
    in.statsText = R"({"v":1})";
    in.statsConsent = "Add my numbers.";
    in.statsFieldHelp = {{"v", "version"}};
    return in;
}

}  // namespace

// Idle and Preparing both map to the Preparing screen, with the same title, subtitle and spinner
// and no close button, so the window looks the same before and during preparation.
TEST(ShareScreen, PreparingAndIdleLookAlike) {
    for (auto phase : {ShareScreen::Phase::Idle, ShareScreen::Phase::Preparing}) {
        ShareScreen::Inputs in;
        in.phase = phase;
        const auto m = ShareScreen::build(in, {});
        EXPECT_EQ(m.screen, ShareScreen::Screen::Preparing);
        EXPECT_EQ(m.title, "Share your report");
        EXPECT_EQ(m.subtitle, "Going through your readings\u2026");
        EXPECT_TRUE(m.spinner);
        EXPECT_FALSE(m.close.has_value());
    }
}

// One Inputs value is built twice, first in Ready and then in Sending. The second build must keep
// the title and rows identical while disabling both buttons, the retention picker and the
// statistics tick, and relabelling Share.
TEST(ShareScreen, ReadyAndSendingDifferOnlyInTheSendingControls) {
    auto in = readyShare();
    const auto ready = ShareScreen::build(in, {});
    EXPECT_EQ(ready.title, "This is what would be sent");
    EXPECT_EQ(ready.subtitle,
              "To https://example.test/api/report, and nothing else. It has no name, no app list, no screenshot, "
              "no date and no identifier of your own computer, only its model.");
    // Three rows come from the four-field payload, so the grid does not mirror the JSON one field
    // per row.
    ASSERT_EQ(ready.rows.size(), 3u);
    EXPECT_EQ(ready.rows[0].label, "Mac");
    EXPECT_EQ(ready.rows[1].value, "16 GB");
    EXPECT_EQ(ready.payloadText, in.payloadText);
    // Three retention items are offered, each a label with its day count. The middle one is not
    // checked here.
    ASSERT_EQ(ready.retentionItems.size(), 3u);
    EXPECT_EQ(ready.retentionItems[0], (std::pair<std::string, std::int64_t>{"30 days", 30}));
    EXPECT_EQ(ready.retentionItems[2], (std::pair<std::string, std::int64_t>{"365 days", 365}));
    EXPECT_EQ(ready.retention, 90);
    EXPECT_TRUE(ready.retentionEnabled);
    EXPECT_TRUE(ready.statsBox);
    EXPECT_TRUE(ready.statsEnabled);
    EXPECT_EQ(ready.statsCheckbox, "Add my numbers.");
    EXPECT_EQ(ready.statsDisclosure, "The statistics message (sent separately, only if ticked)");
    EXPECT_EQ(ready.cancel, (ShareScreen::Button{"Cancel", true}));
    EXPECT_EQ(ready.share, (ShareScreen::Button{"Share", true}));
    EXPECT_EQ(ready.footer, "You can delete the link any time from the menu.");
    EXPECT_FALSE(ready.droppedNote.has_value());

    // Only the phase changes. Everything else in `in` stays as it was for Ready, so any difference
    // between the two models comes from the phase alone.
    in.phase = ShareScreen::Phase::Sending;
    const auto sending = ShareScreen::build(in, {});
    EXPECT_EQ(sending.screen, ShareScreen::Screen::Ready);
    EXPECT_EQ(sending.share, (ShareScreen::Button{"Sharing\u2026", false}));
    EXPECT_EQ(sending.cancel, (ShareScreen::Button{"Cancel", false}));
    EXPECT_FALSE(sending.retentionEnabled);
    EXPECT_FALSE(sending.statsEnabled);
    EXPECT_EQ(sending.title, ready.title);
    EXPECT_EQ(sending.rows, ready.rows);
}

// With default flags the help disclosure is hidden, and it shows once the JSON is expanded. Its 18
// entries do not come from statsFieldHelp, which holds a single pair. The first entry groups two
// payload fields on one line.
TEST(ShareScreen, FieldHelpOnlyWhileTheBytesAreShown) {
    const auto in = readyShare();
    EXPECT_FALSE(ShareScreen::build(in, {}).helpDisclosureShown);
    const auto m = ShareScreen::build(in, {.showHelp = true, .showStats = false, .showJSON = true});
    EXPECT_TRUE(m.helpDisclosureShown);
    EXPECT_EQ(m.helpDisclosure, "What the fields mean");
    EXPECT_EQ(m.help.size(), 18u);
    EXPECT_EQ(m.help[0].fields, "schema_v, method_v");
}

// Covers three cases in turn: no statistics text but an unavailable reason; no payload with
// dropped days; and a payload with dropped days, first 3 and then 0.
TEST(ShareScreen, StatisticsBlockAndDroppedDays) {
    auto in = readyShare();
    // Without statsText the checkbox block is left out, and the unavailable reason is passed
    // through unchanged.
    in.statsText.reset();
    in.statsUnavailable = "Public statistics cannot be offered: no verdict yet (x).";
    auto m = ShareScreen::build(in, {});
    EXPECT_FALSE(m.statsBox);
    EXPECT_EQ(m.statsUnavailable, in.statsUnavailable);

    in.statsUnavailable.reset();
    // A missing payload leaves no dropped-days note, even with droppedDays at 3, and the
    // statistics block and its reason are both absent.
    in.hasPayload = false;
    in.droppedDays = 3;
    m = ShareScreen::build(in, {});
    EXPECT_FALSE(m.statsBox);
    EXPECT_FALSE(m.statsUnavailable.has_value());
    EXPECT_TRUE(m.rows.empty());  // a missing payload leaves the grid empty
    EXPECT_EQ(m.payloadText, "");
    EXPECT_FALSE(m.droppedNote.has_value());

    // With a payload, 3 dropped days fill the count into the note. Zero dropped days yields no
    // note at all rather than a "0 older day(s)" sentence.
    in.hasPayload = true;
    EXPECT_EQ(ShareScreen::build(in, {}).droppedNote,
              "Only the most recent 60 days are included; 3 older day(s) are left out.");
    in.droppedDays = 0;
    EXPECT_FALSE(ShareScreen::build(in, {}).droppedNote.has_value());
}

// Done builds two link rows: the record URL, and the same URL followed by "#k=" and the delete
// token. The retention of 90 is folded into the subtitle, and statsSentence gets the prefix
// "Statistics: ".
TEST(ShareScreen, DoneFailedAndNotEnabled) {
    ShareScreen::Inputs in;
    in.phase = ShareScreen::Phase::Done;
    in.recordURL = "https://example.test/r/abc";
    in.deleteToken = "tok_123";
    in.retention = 90;
    in.statsSentence = "Statistics are not switched on yet. Nothing was counted.";
    auto m = ShareScreen::build(in, {});
    EXPECT_EQ(m.title, "Shared");
    EXPECT_EQ(m.subtitle,
              "Anyone with this link can open your report. It is deleted after 90 days, or sooner if you delete it.");
    ASSERT_EQ(m.links.size(), 2u);
    EXPECT_EQ(m.links[0], (ShareScreen::LinkRow{"Link", "https://example.test/r/abc"}));
    EXPECT_EQ(m.links[1],
              (ShareScreen::LinkRow{"Delete link (keep it private)", "https://example.test/r/abc#k=tok_123"}));
    EXPECT_EQ(m.statsResult, "Statistics: Statistics are not switched on yet. Nothing was counted.");
    EXPECT_EQ(m.close, (ShareScreen::Button{"Done", true}));

    // failedMessage, markup included, becomes the subtitle verbatim. With statsSentence reset
    // there is no statistics line, and the close button reads OK.
    in.phase = ShareScreen::Phase::Failed;
    in.failedMessage = "Not shared: <b>the server answered 500</b>. Nothing was stored.";
    in.statsSentence.reset();
    m = ShareScreen::build(in, {});
    EXPECT_EQ(m.title, "Not shared");
    EXPECT_EQ(m.subtitle, in.failedMessage);
    EXPECT_FALSE(m.statsResult.has_value());
    EXPECT_EQ(m.close, (ShareScreen::Button{"OK", true}));

    // NotEnabled uses its own fixed subtitle even though failedMessage is still set from the
    // previous step.
    in.phase = ShareScreen::Phase::NotEnabled;
    m = ShareScreen::build(in, {});
    EXPECT_EQ(m.title, "Sharing is not switched on yet");
    EXPECT_EQ(m.subtitle, "Nothing was stored. Your report is still on your Mac, and you can open it any time.");
    EXPECT_EQ(m.close, (ShareScreen::Button{"OK", true}));
}

// One Inputs value walks through every phase in order. Later steps show that fields left over from
// earlier ones, such as failedMessage during Done, do not leak into the model.
TEST(ContributeScreen, EveryPhase) {
    ContributeScreen::Inputs in;
    in.base = "https://example.test";
    in.statsText = R"({"v":1})";
    in.consent = "Add my numbers.";
    in.fieldHelp = {{"v", "version of this message format"}};

    in.phase = ContributeScreen::Phase::Preparing;
    auto m = ContributeScreen::build(in);
    EXPECT_EQ(m.title, "Contribute to statistics");
    EXPECT_EQ(m.subtitle, "Going through your readings\u2026");
    EXPECT_TRUE(m.spinner);
    // While preparing, none of cancel, send or close is present, so the window offers no action at
    // all.
    EXPECT_FALSE(m.cancel || m.send || m.close);

    in.phase = ContributeScreen::Phase::Ready;
    m = ContributeScreen::build(in);
    EXPECT_EQ(m.title, "This is exactly what would be counted");
    EXPECT_EQ(m.subtitle,
              "It is sent to https://example.test/api/stats, and nothing else. No name, no date, no exact model, "
              "no identifier of your computer.");
    EXPECT_EQ(m.messageText, R"({"v":1})");
    EXPECT_EQ(m.consent, "Add my numbers.");
    EXPECT_EQ(m.cancel, (ContributeScreen::Button{"Cancel", true}));
    EXPECT_EQ(m.send, (ContributeScreen::Button{"Count my numbers", true}));

    // Sending keeps both buttons but disables them and relabels send.
    in.phase = ContributeScreen::Phase::Sending;
    m = ContributeScreen::build(in);
    EXPECT_EQ(m.cancel, (ContributeScreen::Button{"Cancel", false}));
    EXPECT_EQ(m.send, (ContributeScreen::Button{"Counting\u2026", false}));

    // Failed drops the send button and offers a single enabled OK close button, with failedMessage
    // as the subtitle.
    in.phase = ContributeScreen::Phase::Failed;
    in.failedMessage = "Nothing to contribute: no verdict yet (no readable readings).";
    m = ContributeScreen::build(in);
    EXPECT_EQ(m.title, "Nothing to contribute");
    EXPECT_EQ(m.subtitle, in.failedMessage);
    EXPECT_EQ(m.close, (ContributeScreen::Button{"OK", true}));
    EXPECT_FALSE(m.send.has_value());

    // Done takes its title from counted alone: false gives "Not counted", true gives "Counted". In
    // both cases outcomeSentence is the subtitle.
    in.phase = ContributeScreen::Phase::Done;
    in.counted = false;
    in.outcomeSentence = "Not counted: this network has already contributed recently (one contribution per network "
                         "per quarter). Nothing was stored.";
    m = ContributeScreen::build(in);
    EXPECT_EQ(m.title, "Not counted");
    EXPECT_EQ(m.subtitle, in.outcomeSentence);
    EXPECT_EQ(m.close, (ContributeScreen::Button{"Done", true}));
    in.counted = true;
    EXPECT_EQ(ContributeScreen::build(in).title, "Counted");
}

namespace {

// A ready question step: question 1 of 4, two answer cards, no answer pending, no way back, and a
// ladder available.
PlanScreen::Inputs questionStep() {
    PlanScreen::Inputs in;
    in.phase = PlanScreen::Phase::Ready;
    in.current = PlanScreen::Question{
        "Will you run local AI models?",
        {{"no", "No", "Stays at 16 GB."}, {"big", "Large ones", "Moves you to 32 GB."}}};
    in.progressNumbers = {1, 4};
    in.hasLadder = true;
    return in;
}

}  // namespace

// Idle and Loading share the waiting screen with no close button. Failed shows failedMessage as
// the message, with an enabled Close.
TEST(PlanScreen, WaitingAndFailed) {
    PlanScreen::Inputs in;
    for (auto phase : {PlanScreen::Phase::Idle, PlanScreen::Phase::Loading}) {
        in.phase = phase;
        const auto m = PlanScreen::build(in);
        EXPECT_EQ(m.screen, PlanScreen::Screen::Waiting);
        EXPECT_EQ(m.title, "Reading your readings");
        EXPECT_FALSE(m.closeButton.has_value());
    }
    in.phase = PlanScreen::Phase::Failed;
    in.failedMessage = "There is no verdict yet, so there is nothing to plan against. Let it measure a little longer.";
    const auto m = PlanScreen::build(in);
    EXPECT_EQ(m.title, "Not available yet");
    EXPECT_EQ(m.message, in.failedMessage);
    EXPECT_EQ(m.closeButton, (PlanScreen::Button{"Close", true}));
}

// With no copy table the built-in wording is used, giving "1 of 4" and "Next". The second build
// supplies a copy table: its "{n}" and "{m}" placeholders are filled from progressNumbers, giving
// "Question 1 of 4", and its "next" entry renames the button.
TEST(PlanScreen, QuestionStepWithFallbackCopyAndCardStates) {
    auto in = questionStep();
    auto m = PlanScreen::build(in);
    EXPECT_EQ(m.screen, PlanScreen::Screen::Question);
    EXPECT_EQ(m.progress, "1 of 4");
    EXPECT_EQ(m.title, "Will you run local AI models?");
    EXPECT_TRUE(m.showLadder);
    ASSERT_EQ(m.cards.size(), 2u);
    EXPECT_FALSE(m.cards[0].selected || m.cards[1].selected);
    // The consequence joins the number and "GB" with a no-break space. The accessibility label
    // keeps the plain space and puts the card title in front.
    EXPECT_EQ(m.cards[1].consequence, "Moves you to 32\u00A0GB.");
    EXPECT_EQ(m.cards[1].accessibilityLabel, "Large ones. Moves you to 32 GB.");
    // With nothing pending, Next is disabled while Skip is enabled. Back is disabled because
    // canGoBack is false.
    EXPECT_EQ(m.back, (PlanScreen::Button{"Back", false}));
    EXPECT_EQ(m.skip, (PlanScreen::Button{"Skip", true}));
    EXPECT_EQ(m.next, (PlanScreen::Button{"Next", false}));
    EXPECT_FALSE(m.finish.has_value());

    // A pending "big" selects only the matching card and enables Next. canGoBack enables Back, and
    // hasLadder false hides the ladder.
    in.pending = "big";
    in.canGoBack = true;
    in.hasLadder = false;
    in.copy = {{"progress_plan", "Question {n} of {m}"}, {"next", "Continue"}};
    m = PlanScreen::build(in);
    EXPECT_EQ(m.progress, "Question 1 of 4");
    EXPECT_FALSE(m.cards[0].selected);
    EXPECT_TRUE(m.cards[1].selected);
    EXPECT_EQ(m.next, (PlanScreen::Button{"Continue", true}));
    EXPECT_TRUE(m.back.enabled);
    EXPECT_FALSE(m.showLadder);
}

// Ready with no current question gives the summary, with "See my size" as finish and no next or
// skip. With no rows, summaryEmpty holds empty text; once rows exist it is absent.
TEST(PlanScreen, SummaryStep) {
    PlanScreen::Inputs in;
    in.phase = PlanScreen::Phase::Ready;
    in.headline = "32\u00A0GB is your size";
    in.why = "";
    auto m = PlanScreen::build(in);
    EXPECT_EQ(m.screen, PlanScreen::Screen::Summary);
    EXPECT_EQ(m.summaryTitle, "Your answers");
    EXPECT_EQ(m.summaryEmpty, "");
    EXPECT_TRUE(m.rows.empty());
    EXPECT_FALSE(m.skippedLine.has_value());
    EXPECT_EQ(m.finish, (PlanScreen::Button{"See my size", true}));
    EXPECT_FALSE(m.next || m.skip);

    // Each topic gets its first letter upper-cased, a precomposed accented letter included, and
    // each row gains the "Change" action. Labels and the skipped flag are kept as given.
    in.summaryRows = {{"ai", "local AI", "Large ones", false}, {"vm", "\u00e9tudes", "Skipped", true}};
    in.skippedLine = "One question was left out.";
    m = PlanScreen::build(in);
    EXPECT_FALSE(m.summaryEmpty.has_value());
    ASSERT_EQ(m.rows.size(), 2u);
    EXPECT_EQ(m.rows[0], (PlanScreen::Row{"ai", "Local AI", "Large ones", false, "Change"}));
    EXPECT_EQ(m.rows[1].topic, "\u00c9tudes");
    EXPECT_TRUE(m.rows[1].skipped);
    EXPECT_EQ(m.skippedLine, "One question was left out.");
}

// upperFirst changes only the first character. Empty text stays empty and an upper-case start is
// left alone. A base letter followed by a combining accent has only the base letter raised, with
// the accent kept after it.
TEST(PlanScreen, UpperFirst) {
    EXPECT_EQ(PlanScreen::upperFirst(""), "");
    EXPECT_EQ(PlanScreen::upperFirst("growth over years"), "Growth over years");
    EXPECT_EQ(PlanScreen::upperFirst("e\u0301cole"), "E\u0301cole");
    EXPECT_EQ(PlanScreen::upperFirst("VMs"), "VMs");
}
