// The share, statistics and plan-ahead windows bound to a real app model on fakes: what each
// window shows per phase as the model's actions move it, and what its controls call.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include "Harrowvellin/QtTestApp.hpp"
#include "Harrowvellin/WindowRegistry.hpp"
#include "Harrowvellin/views/ModelWindows.hpp"
#include "core/app/PlanSession.hpp"
#include "core/share/PublicStats.hpp"
#include "tests/core/app/ModelHarness.hpp"

using namespace hvl;
using hvltest::ModelHarness;

namespace {

constexpr std::int64_t T0 = 1'709'510'400;

// A model whose readings give a verdict, with a share base of its own; start-up work done.
struct Bound {
    // qtApp must run before any widget exists. autoStarted is stored before make, so the model is
    // built already marked auto-started. With readings false the folder gets no readings, which
    // the tests use to reach the failed phases. runAll drains the work queued by make, so every
    // test starts with an empty executor.
    explicit Bound(bool readings = true) {
        hvl::test::qtApp();
        h.settings().setBool(AppModel::Keys::autoStarted, true);
        if (readings) ModelHarness::writeReadings(AppPaths(h.home, AppPaths::realLabel, 14), 2, 6, T0);
        // The share base is what the ready screens show, with api/report or api/stats appended.
        m = &h.make({"--share-base", "https://example.test/"});
        h.executor->runAll();
    }
    // A window made over the model once `begin` has started its preparation (not yet run).
    template <class View>
    std::unique_ptr<View> open(void (AppModel::*begin)(), View* (*make)(AppModel&)) {
        (m->*begin)();
        return std::unique_ptr<View>(make(*m));
    }
    ModelHarness h;
    // Owned by h, not by Bound.
    AppModel* m = nullptr;
};

// Key presses reach the view only once it is the active window. Returns false if activation never
// comes, so callers assert on the result.
bool activate(QWidget& w) {
    w.show();
    w.activateWindow();
    QApplication::setActiveWindow(&w);
    return QTest::qWaitForWindowActive(&w);
}

// The expected delete link is the url field plus "#k=" plus the third field.
ShareRecord record() {
    return {"abcdefghijklmnopqrstuv", "https://example.test/r/abcdefghijklmnopqrstuv", "secret", "2026-12-31",
            "https://example.test"};
}

}  // namespace

TEST(BoundShare, FollowsThePhasesAndPreparesOnlyOnAnotherChoice) {
    Bound b;
    AppModel& m = *b.m;
    // Before the executor runs, the view shows the preparing phase.
    const auto view = b.open(&AppModel::beginShare, ModelWindows::makeShare);
    EXPECT_EQ(view->screen().screen, ShareScreen::Screen::Preparing);
    EXPECT_EQ(view->screen().title, "Share your report");
    EXPECT_EQ(view->screen().subtitle, "Going through your readings\u2026");

    b.h.executor->runAll();
    const auto& ready = view->screen();
    ASSERT_EQ(ready.screen, ShareScreen::Screen::Ready);
    EXPECT_EQ(ready.title, "This is what would be sent");
    // rfind at position 0 returning 0 is a prefix test: the subtitle must begin with this
    // sentence.
    EXPECT_EQ(ready.subtitle.rfind("To https://example.test/api/report, and nothing else.", 0), 0u) << ready.subtitle;
    ASSERT_TRUE(m.sharePayload().has_value());
    EXPECT_EQ(ready.payloadText, m.sharePayload()->text);
    // The rows come from ShareSummary::rows over the same payload text that the view displays.
    EXPECT_EQ(ready.rows, ShareSummary::rows(m.sharePayload()->text));
    EXPECT_FALSE(ready.rows.empty());
    ASSERT_TRUE(m.statsMessage().has_value());
    EXPECT_TRUE(ready.statsBox);
    EXPECT_EQ(ready.statsText, m.statsMessage()->text);
    EXPECT_EQ(ready.statsCheckbox, PublicStats::checkbox());
    EXPECT_EQ(ready.share, (ShareScreen::Button{"Share", true}));
    // The summary's values get the room beside their labels.
    view->show();
    // Flushing layout requests makes the widths below reflect the finished layout.
    view->adjustSize();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(view->width(), 560);
    // Each visible label that shows a row value must be wider than 150, so the values are not
    // squeezed.
    for (const auto& row : ready.rows)
        for (auto* l : view->findChildren<ui::PlainLabel*>())
            if (l->plain() == row.value && l->isVisibleTo(view.get())) {
                EXPECT_GT(l->width(), 150) << row.value;
            }

    // The model's retention changes: the picker follows, nothing is prepared.
    QComboBox* picker = view->retentionPicker();
    // A change made by the model moves the picker but queues no preparation.
    m.setShareRetention(30);
    EXPECT_EQ(picker->currentText(), "30 days");
    EXPECT_EQ(b.h.executor->pending(), 0u);
    // Re-choosing it prepares nothing; another value prepares once, for that value.
    emit picker->activated(picker->findText("30 days"));
    EXPECT_EQ(b.h.executor->pending(), 0u);
    // A different value updates the retention, queues exactly one preparation, and sends the view
    // back to Preparing.
    emit picker->activated(picker->findText("365 days"));
    EXPECT_EQ(m.shareRetention(), 365);
    EXPECT_EQ(b.h.executor->pending(), 1u);
    EXPECT_EQ(view->screen().screen, ShareScreen::Screen::Preparing);
    b.h.executor->runAll();
    EXPECT_EQ(m.sharePayload()->retentionDays, 365);

    // The tick box and "Share": sending, then the links.
    view->statsTick()->click();
    EXPECT_TRUE(m.statsTicked());
    b.h.share->shareOutcome = ShareOutcome::shared(record());
    view->shareButton()->click();
    // While sending, the Share button shows progress, and both it and the picker are disabled so
    // nothing changes mid-send.
    EXPECT_EQ(m.sharePhase().kind, AppModel::SharePhase::Kind::sending);
    EXPECT_EQ(view->shareButton()->text(), "Sharing\u2026");
    EXPECT_FALSE(view->shareButton()->isEnabled());
    EXPECT_FALSE(picker->isEnabled());
    b.h.executor->runAll();
    const auto& done = view->screen();
    ASSERT_EQ(done.screen, ShareScreen::Screen::Done);
    EXPECT_EQ(done.subtitle,
              "Anyone with this link can open your report. It is deleted after 365 days, or sooner if you delete it.");
    EXPECT_EQ(done.links, (std::vector<ShareScreen::LinkRow>{
                              {"Link", record().url},
                              {"Delete link (keep it private)", record().url + "#k=secret"}}));
    EXPECT_EQ(done.statsResult, "Statistics: " + StatsOutcome::counted().sentence());
    EXPECT_EQ(b.h.share->calls, (std::vector<std::string>{"share", "contribute"}));

    // "Done" sets the phase back to idle.
    view->closeButton()->click();
    EXPECT_EQ(m.sharePhase().kind, AppModel::SharePhase::Kind::idle);
    EXPECT_EQ(view->screen().screen, ShareScreen::Screen::Preparing);
}

TEST(BoundShare, FailedAndNotEnabled) {
    {
        // Without readings there is no verdict, so preparation fails and the view repeats the
        // model's message.
        Bound b(false);
        const auto view = b.open(&AppModel::beginShare, ModelWindows::makeShare);
        b.h.executor->runAll();
        ASSERT_EQ(view->screen().screen, ShareScreen::Screen::Failed);
        EXPECT_EQ(view->screen().title, "Not shared");
        EXPECT_EQ(view->screen().subtitle, b.m->sharePhase().message);
        EXPECT_EQ(view->screen().subtitle.rfind("Nothing to share: no verdict yet (", 0), 0u);
    }
    Bound b;
    const auto view = b.open(&AppModel::beginShare, ModelWindows::makeShare);
    b.h.executor->runAll();
    // Statistics answer tooMany, and the fake's own share outcome then leads to the NotEnabled
    // screen, whose close button reads OK.
    b.h.share->statsOutcome = StatsOutcome::tooMany();
    view->statsTick()->click();
    view->shareButton()->click();
    b.h.executor->runAll();
    ASSERT_EQ(view->screen().screen, ShareScreen::Screen::NotEnabled);
    EXPECT_EQ(view->screen().title, "Sharing is not switched on yet");
    EXPECT_EQ(view->screen().statsResult, "Statistics: " + StatsOutcome::tooMany().sentence());
    EXPECT_EQ(view->closeButton()->text(), "OK");
}

TEST(BoundContribute, PhasesAndReturnCancels) {
    Bound b;
    AppModel& m = *b.m;
    const auto view = b.open(&AppModel::beginContribute, ModelWindows::makeContribute);
    EXPECT_EQ(view->screen().title, "Contribute to statistics");
    // While preparing, the view shows a spinner and no Cancel button.
    EXPECT_TRUE(view->screen().spinner);
    EXPECT_FALSE(view->screen().cancel.has_value());
    b.h.executor->runAll();
    ASSERT_EQ(view->screen().screen, ContributeScreen::Screen::Ready);
    EXPECT_EQ(view->screen().title, "This is exactly what would be counted");
    EXPECT_EQ(view->screen().subtitle,
              "It is sent to https://example.test/api/stats, and nothing else. No name, no date, no exact model, no "
              "identifier of your computer.");
    ASSERT_TRUE(m.statsMessage().has_value());
    EXPECT_EQ(view->messageBox()->plain(), m.statsMessage()->text);
    EXPECT_EQ(view->screen().consent, PublicStats::checkbox());
    EXPECT_EQ(view->screen().fieldHelp.size(), PublicStats::fieldHelp().size());

    // Return presses Cancel: the phase goes back to idle and nothing is sent.
    ASSERT_TRUE(activate(*view));
    // Return triggers Cancel, not Send.
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(m.contributePhase().kind, AppModel::ContributePhase::Kind::idle);
    EXPECT_TRUE(b.h.share->calls.empty());

    // Sent: "Counting…", then "Counted" or "Not counted".
    struct Row {
        StatsOutcome outcome;
        const char* title;
    };
    // Each round starts a new contribution, because Done leaves the phase ready to begin again.
    // The outcome is set after preparation and before the click, so only the send uses it.
    for (const Row& r : {Row{StatsOutcome::counted(), "Counted"}, Row{StatsOutcome::tooMany(), "Not counted"}}) {
        m.beginContribute();
        b.h.executor->runAll();
        b.h.share->statsOutcome = r.outcome;
        view->sendButton()->click();
        // While counting, both Send and Cancel are disabled.
        EXPECT_EQ(view->sendButton()->text(), "Counting\u2026");
        EXPECT_FALSE(view->sendButton()->isEnabled());
        EXPECT_FALSE(view->cancelButton()->isEnabled());
        b.h.executor->runAll();
        ASSERT_EQ(view->screen().screen, ContributeScreen::Screen::Done);
        EXPECT_EQ(view->screen().title, r.title);
        EXPECT_EQ(view->screen().subtitle, r.outcome.sentence());
        EXPECT_EQ(view->closeButton()->text(), "Done");
    }
    view->closeButton()->click();
    EXPECT_EQ(m.contributePhase().kind, AppModel::ContributePhase::Kind::idle);

    // A separate model without readings shows the Failed screen.
    Bound none(false);
    const auto failed = none.open(&AppModel::beginContribute, ModelWindows::makeContribute);
    none.h.executor->runAll();
    ASSERT_EQ(failed->screen().screen, ContributeScreen::Screen::Failed);
    EXPECT_EQ(failed->screen().title, "Nothing to contribute");
    EXPECT_EQ(failed->screen().subtitle.rfind("Nothing to contribute: no verdict yet (", 0), 0u)
        << failed->screen().subtitle;
    EXPECT_EQ(failed->closeButton()->text(), "OK");
}

TEST(BoundPlan, QuestionsThenSummaryThroughTheSession) {
    Bound b;
    AppModel& m = *b.m;
    const auto view = b.open(&AppModel::beginPlan, ModelWindows::makePlan);
    EXPECT_EQ(view->screen().screen, PlanScreen::Screen::Waiting);
    EXPECT_EQ(view->screen().title, "Reading your readings");
    b.h.executor->runAll();
    ASSERT_EQ(m.planPhase().kind, AppModel::PlanPhase::Kind::ready) << m.planPhase().message;
    const auto session = m.planPhase().session;
    Configurator& c = session->configurator();
    ASSERT_EQ(view->screen().screen, PlanScreen::Screen::Question);
    const auto progress = c.progressNumbers();
    // The progress text must contain "n of m", using the configurator's own numbers.
    EXPECT_NE(view->screen().progress.find(std::to_string(progress.first) + " of " + std::to_string(progress.second)),
              std::string::npos)
        << view->screen().progress;
    EXPECT_EQ(view->screen().title, c.current()->title);
    ASSERT_EQ(view->cards().size(), c.current()->options.size());
    ASSERT_GE(view->cards().size(), 2u);
    EXPECT_FALSE(view->nextButton()->isEnabled());
    EXPECT_FALSE(view->backButton()->isEnabled());
    // The ladder is shown exactly when the session has one.
    EXPECT_EQ(view->ladder()->isVisibleTo(view.get()), session->ladder().has_value());

    // A card picks its option through the session; the window redraws from the session's publish.
    const std::int64_t revision = session->revision();
    view->cards()[1]->click();
    EXPECT_EQ(c.pending(), c.current()->options[1].id);
    EXPECT_GT(session->revision(), revision);
    EXPECT_TRUE(view->cards()[1]->card().selected);
    EXPECT_FALSE(view->cards()[0]->card().selected);
    EXPECT_TRUE(view->nextButton()->isEnabled());
    const std::string firstQuestion = c.current()->id;
    view->nextButton()->click();
    EXPECT_EQ(c.answers().count(firstQuestion), 1u);
    EXPECT_TRUE(view->backButton()->isEnabled());

    // Skip the rest: the summary lists the answered question and the skipped ones.
    for (int guard = 0; c.current() && guard < 20; ++guard) view->skipButton()->click();
    ASSERT_EQ(view->screen().screen, PlanScreen::Screen::Summary);
    EXPECT_EQ(view->screen().headline, session->headline());
    EXPECT_FALSE(view->screen().headline.empty());
    const auto rows = view->screen().rows;
    ASSERT_EQ(rows.size(), c.summaryRows().size());
    std::size_t answered = rows.size();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Only the question answered earlier is unskipped; its row index is kept for the Change
        // button.
        EXPECT_EQ(rows[i].skipped, rows[i].id != firstQuestion) << rows[i].id;
        if (rows[i].id == firstQuestion) answered = i;
    }
    ASSERT_LT(answered, rows.size());
    EXPECT_EQ(view->screen().finish, (PlanScreen::Button{"See my size", true}));

    // "Change" reopens the answered question with its answer pending.
    ASSERT_EQ(view->changeButtons().size(), rows.size());
    const std::string picked = c.answers().at(firstQuestion);
    view->changeButtons()[answered]->click();
    ASSERT_EQ(view->screen().screen, PlanScreen::Screen::Question);
    EXPECT_EQ(c.current()->id, firstQuestion);
    // The earlier answer comes back as pending, so Next is enabled at once.
    EXPECT_EQ(c.pending(), picked);
    EXPECT_TRUE(view->nextButton()->isEnabled());
    // Back from the reopened question returns to the summary.
    view->backButton()->click();
    ASSERT_EQ(view->screen().screen, PlanScreen::Screen::Summary);

    // "See my size" saves the answers through the model, which closes the window by its title.
    view->finishButton()->click();
    EXPECT_EQ(m.planPhase().kind, AppModel::PlanPhase::Kind::idle);
    // The fake shell records the close request by window title.
    EXPECT_TRUE(b.h.shell->has("close Plan ahead"));
    EXPECT_EQ(view->screen().screen, PlanScreen::Screen::Waiting);

    // A failed preparation: its message and "Close", which closes through the model.
    Bound none(false);
    const auto failed = none.open(&AppModel::beginPlan, ModelWindows::makePlan);
    none.h.executor->runAll();
    ASSERT_EQ(failed->screen().screen, PlanScreen::Screen::Failed);
    EXPECT_EQ(failed->screen().message, none.m->planPhase().message);
    failed->closeButton()->click();
    EXPECT_TRUE(none.h.shell->has("close Plan ahead"));
}

TEST(BoundShare, ClosingByTheTitleBarLeavesTheModelAndReopeningStartsCollapsed) {
    Bound b;
    AppModel& m = *b.m;
    WindowRegistry windows;
    // install registers the model windows' factories with this registry, so open("share") builds a
    // ShareView over the model.
    ModelWindows::install(windows);
    m.beginShare();
    b.h.executor->runAll();
    QWidget* window = windows.open("share");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Share your report");
    auto* view = window->findChild<ShareView*>();
    ASSERT_NE(view, nullptr);
    // Expanding the JSON disclosure is view-only state, kept in flags.
    view->jsonDisclosure()->button()->click();
    EXPECT_TRUE(view->flags().showJSON);

    window->close();
    // Closing schedules deletion; flushing deferred deletes removes the window, and the registry
    // then reports none.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(windows.window("share"), nullptr);
    // Closing by the title bar leaves the model's phase untouched.
    EXPECT_EQ(m.sharePhase().kind, AppModel::SharePhase::Kind::ready);
    m.setStatsTicked(true);  // the model publishes with no window observing

    window = windows.open("share");
    ASSERT_NE(window, nullptr);
    view = window->findChild<ShareView*>();
    ASSERT_NE(view, nullptr);
    // The new window starts with the disclosure collapsed but shows the model's current state,
    // including the tick set while no window existed.
    EXPECT_FALSE(view->flags().showJSON);
    EXPECT_EQ(view->screen().screen, ShareScreen::Screen::Ready);
    EXPECT_TRUE(view->screen().statsTicked);
    // Without a model no window is made.
    WindowRegistry none;
    ModelWindows::install(none);
    // With the model reset, the registry's factory makes no window.
    b.h.model.reset();
    EXPECT_EQ(none.open("stats"), nullptr);
}
