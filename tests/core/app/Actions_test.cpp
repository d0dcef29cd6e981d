// Measuring and report actions: start and resume, the report with its notice, the login item
// switched off once a run has finished, the welcome window.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/app/ErrorText.hpp"
#include "tests/core/app/ModelHarness.hpp"

namespace fs = std::filesystem;
using hvl::AppModel;
using hvl::MeasureState;
using hvltest::ModelHarness;
using Keys = hvl::AppModel::Keys;

namespace {
// T0 is the epoch second the harness FakeClock starts at, so a run started at T0 has just begun in
// the model's eyes.
constexpr std::int64_t T0 = 1'709'510'400;
// Seconds in a day, kept as a double so it can be added to the clock's time and multiplied by
// counts such as 15 or 20.
constexpr double day = 86400;
}  // namespace

// reportNotice depends only on the ReportOutcome, so each row builds one by hand. The rows show
// the rules: a verdict with nothing dropped gives no notice. A log line starting with "reco:" that
// reports drops is shown with every "reco: " removed, even one inside the text. With no verdict,
// the notice is "No verdict yet:" plus the reason (or a default) followed by any drop line. A line
// indented before "reco:" is ignored.
TEST(ReportNotice, Table) {
    struct Row {
        const char* name;
        bool verdict;
        std::optional<std::string> reason;
        std::vector<std::string> log;
        std::optional<std::string> notice;
    };
    // This drop line is shared by a verdict row and a no-verdict row, so both expect the same text
    // once "reco: " is stripped. In the verdict row it is chosen over the later "reco: 3 readings"
    // line.
    const std::string dropped = "reco: 10 readings parsed from 12 files; dropped 2 (2 x no PhysMem line)";
    const Row rows[] = {
        {"verdict, clean log", true, std::nullopt, {"reco: 10 readings parsed from 10 files; dropped 0 (none)"}, std::nullopt},
        {"verdict, dropped files", true, std::nullopt, {"reco: start", dropped, "reco: 3 readings parsed; dropped 1"},
         "10 readings parsed from 12 files; dropped 2 (2 x no PhysMem line)"},
        {"no verdict, no reason", false, std::nullopt, {}, "No verdict yet: not enough readings."},
        {"no verdict with reason and drops", false, "no readable readings", {dropped},
         "No verdict yet: no readable readings. 10 readings parsed from 12 files; dropped 2 (2 x no PhysMem line)"},
        {"every reco: removed", true, std::nullopt, {"reco: 1 readings parsed; dropped 1 (1 x reco: odd)"},
         "1 readings parsed; dropped 1 (1 x odd)"},
        {"must begin with reco:", true, std::nullopt, {"  reco: 1 readings parsed; dropped 1"}, std::nullopt},
    };
    // Only the three fields under test are set; the rest of ReportOutcome keeps its defaults, and
    // the row name identifies the failing row.
    for (const Row& r : rows) {
        hvl::ReportOutcome outcome;
        outcome.verdictWritten = r.verdict;
        outcome.noVerdictReason = r.reason;
        outcome.log = r.log;
        EXPECT_EQ(AppModel::reportNotice(outcome), r.notice) << r.name;
    }
}

// Presetting autoStarted keeps make() from starting a run on its own. With dropped = 1, one of the
// three reading files lacks its PhysMem line, which gives the "2 readings parsed from 3 files;
// dropped 1" notice checked below.
TEST(Report, MadeInTheBackgroundThenOpened) {
    ModelHarness h;
    h.settings().setBool(Keys::autoStarted, true);
    const hvl::AppPaths paths(h.home, hvl::AppPaths::realLabel, 14);
    ModelHarness::writeReadings(paths, 1, 3, T0, 1);
    AppModel& m = h.make();
    // Drains the work queued while the model was built, so the single pending job checked after
    // openReport is the report itself.
    h.executor->runAll();
    m.openReport();
    // openReport only queues the report job; busy stays true until the executor delivers that
    // job's result.
    EXPECT_TRUE(m.busy());
    ASSERT_EQ(h.executor->pending(), 1u);
    h.executor->runAll();
    EXPECT_FALSE(m.busy());
    ASSERT_TRUE(m.notice().has_value());
    EXPECT_EQ(m.notice(), "2 readings parsed from 3 files; dropped 1 (1 x no PhysMem line)");  // with a verdict
    // FakeShell records commands, so "open <report path>" shows the finished report was handed to
    // the shell.
    EXPECT_TRUE(h.shell->has("open " + (paths.reportDir() / "report.html").string()));
    EXPECT_TRUE(fs::exists(paths.reportDir() / "report.html"));

    // --no-open: made, not opened.
    ModelHarness q;
    q.settings().setBool(Keys::autoStarted, true);
    // With --no-open the report file is still written, but no open command is issued.
    AppModel& qm = q.make({"--no-open"});
    qm.openReport();
    q.executor->runAll();
    EXPECT_FALSE(q.shell->has("open " + (qm.paths().reportDir() / "report.html").string()));
    EXPECT_TRUE(fs::exists(qm.paths().reportDir() / "report.html"));
}

// Shows two failure paths. With resources removed, openReport fails at once and never starts a
// job. With resources pointing at a folder that does not exist, the job runs and fails with a
// "Could not make the report:" sentence.
TEST(Report, MissingOrBrokenResources) {
    ModelHarness h;
    h.bundle.resources.reset();
    AppModel& m = h.make();
    EXPECT_EQ(m.notice(), "The app is missing its measuring script. Reinstall Harrowvellin.");  // the auto start
    // The failed automatic start leaves no autoStarted mark in settings.
    EXPECT_FALSE(h.settings().has(Keys::autoStarted));
    // Records the executor's start count so the test can prove openReport queued nothing.
    const auto started = h.executor->started;
    m.openReport();
    EXPECT_EQ(m.notice(), "The app is missing its report files. Reinstall Harrowvellin.");
    EXPECT_FALSE(m.busy());
    EXPECT_EQ(h.executor->started, started);

    ModelHarness b;
    b.settings().setBool(Keys::autoStarted, true);
    b.bundle.resources = hvl::AppResources::in(b.dir.path() / "nowhere");
    AppModel& bm = b.make();
    bm.openReport();
    b.executor->runAll();
    ASSERT_TRUE(bm.notice().has_value());
    // rfind with position 0 checks for the prefix. The rest of the text comes from the file error
    // and can vary, so only the prefix and the final period are asserted.
    EXPECT_EQ(bm.notice()->rfind("Could not make the report: ", 0), 0u);
    EXPECT_EQ(bm.notice()->back(), '.');
    EXPECT_FALSE(bm.busy());
    EXPECT_TRUE(b.shell->calls.empty() || !b.shell->has("open " + (bm.paths().reportDir() / "report.html").string()));
}

// Readings start at T0 with the login item enabled. Moving the clock 15 days past the 14-day run
// makes the state reportReady. The first report then switches the login item off, stores
// openAtLogin as false and sets loginOffAfterReport.
TEST(Report, LoginItemSwitchedOffOncePerFinishedRun) {
    ModelHarness h;
    const hvl::AppPaths paths(h.home, hvl::AppPaths::realLabel, 14);
    ModelHarness::writeReadings(paths, 1, 3, T0);
    h.settings().setBool(Keys::autoStarted, true);
    h.loginItem->current = hvl::ports::LoginItemStatus::enabled;
    AppModel& m = h.make({"--no-open"});
    h.clock->t += 15 * day;
    m.refresh();
    ASSERT_EQ(m.state(), MeasureState::reportReady());
    m.openReport();
    h.executor->runAll();
    EXPECT_FALSE(m.openAtLogin());
    EXPECT_EQ(h.settings().getBool(Keys::openAtLogin), false);
    EXPECT_EQ(h.loginItem->current, hvl::ports::LoginItemStatus::notRegistered);
    EXPECT_EQ(m.notice(), "Measuring is finished, so Harrowvellin no longer opens at login. Switch Open at Login back "
                          "on here if you want it.");
    EXPECT_EQ(h.settings().getBool(Keys::loginOffAfterReport), true);

    // Switched back on by the user: a second report leaves it alone.
    m.setOpenAtLogin(true);
    m.openReport();
    h.executor->runAll();
    EXPECT_TRUE(m.openAtLogin());
    // The login item was set true, then false when it was switched off, then true when the user
    // turned it back on. The second report adds no entry because loginOffAfterReport is already
    // set.
    EXPECT_EQ(h.loginItem->reconciles, (std::vector<bool>{true, false, true}));

    // Resume keeps the flag; a fresh run clears it.
    m.startMeasuring(true);
    EXPECT_EQ(h.settings().getBool(Keys::loginOffAfterReport), true);
    m.startMeasuring(false);
    EXPECT_EQ(h.settings().getBool(Keys::loginOffAfterReport), false);
    EXPECT_EQ(m.state(), MeasureState::measuring(1, 14));
}

// The readings started 20 days before the clock, so the run is already finished when the model is
// built. The failure string is set only after make(), so it hits the switch-off done by
// openReport.
TEST(Report, SwitchOffFailureLeavesItsOwnNotice) {
    ModelHarness h;
    const hvl::AppPaths paths(h.home, hvl::AppPaths::realLabel, 14);
    ModelHarness::writeReadings(paths, 1, 3, T0 - 20 * static_cast<std::int64_t>(day));
    h.settings().setBool(Keys::autoStarted, true);
    h.loginItem->current = hvl::ports::LoginItemStatus::enabled;
    AppModel& m = h.make({"--no-open"});
    h.loginItem->failure = "Operation not permitted";
    m.openReport();
    h.executor->runAll();
    EXPECT_EQ(m.loginNotice(), "Could not change Open at login: Operation not permitted");
    // The failed switch-off reports through loginNotice, and the finished-measuring message is not
    // shown in notice.
    EXPECT_NE(m.notice(), "Measuring is finished, so Harrowvellin no longer opens at login. Switch Open at Login back "
                          "on here if you want it.");
}

// The installer reports that the app is on a disk image, and the scripted alert answer declines
// the move. As a result no agent job is loaded, and the notice explains why measuring has not
// begun.
TEST(Measuring, StartFromACopyThatNeedsAMoveAsksForTheMove) {
    ModelHarness h;
    h.installer->place = hvl::ports::AppPlace::diskImage;
    h.alerts->answers = {1001};  // "Not now"
    AppModel& m = h.make();
    m.startMeasuring(false);
    ASSERT_EQ(h.alerts->shown.size(), 1u);
    EXPECT_EQ(h.alerts->shown[0].message, "Move Harrowvellin to Applications?");
    EXPECT_EQ(m.notice(), "Harrowvellin is running from the disk image. It starts measuring once it is in Applications.");
    EXPECT_TRUE(h.agent->loaded.empty());
}

// showWelcomeOnce keeps retrying while openWindowAction is unset. Advancing 20 s of virtual time
// covers all 40 retries spaced 0.25 s apart; after them it gives up without setting welcomeShown.
TEST(Welcome, OnceOnFirstRunWithRetriesUntilTheWindowsExist) {
    ModelHarness h;
    AppModel& m = h.make({"--welcome-page", "2"});
    ASSERT_TRUE(m.state().isMeasuring());
    m.showWelcomeOnce(0);
    // No window action yet: retried every 0.25 s, 40 times, then given up silently.
    h.scheduler->advance(20);
    EXPECT_EQ(h.scheduler->afterDelays.size(), 40u);
    EXPECT_FALSE(h.settings().has(Keys::welcomeShown));

    std::vector<std::string> opened;
    // In this second attempt the action is still missing after 0.5 s. It is then installed, and
    // the next retry 0.25 s later finds it and opens the welcome window.
    m.showWelcomeOnce(0);
    h.scheduler->advance(0.5);
    m.openWindowAction = [&](const std::string& id) { opened.push_back(id); };
    h.scheduler->advance(0.25);
    EXPECT_EQ(opened, std::vector<std::string>{"welcome"});
    EXPECT_EQ(m.welcomePage(), 2);
    // welcomeShown is stored only after a window has actually opened, so the abandoned first
    // attempt left it unset.
    EXPECT_EQ(h.settings().getBool(Keys::welcomeShown), true);
    EXPECT_TRUE(h.shell->has("activate"));

    // Shown once: the rule now says no.
    m.showWelcomeOnce(0);
    h.scheduler->advance(1);
    EXPECT_EQ(opened.size(), 1u);
    // A later attempt skips the rule.
    m.showWelcomeOnce(1);
    EXPECT_EQ(opened.size(), 2u);
}

// describe returns the message of a std::exception. For a filesystem_error it gives the error
// code's text with the first path in parentheses. For a system_error it gives only the code's
// text. A non-exception value or a null pointer gives "unknown error". sentence adds a period
// unless the text already ends with one.
TEST(ErrorText, DescribesEveryKindOfError) {
    // Wraps any value in an exception_ptr, including a plain int that is not an exception.
    auto of = [](auto e) { return std::make_exception_ptr(e); };
    using hvl::ErrorText::describe;
    using hvl::ErrorText::sentence;
    EXPECT_EQ(describe(of(std::runtime_error("no verdict yet (no readable readings)"))),
              "no verdict yet (no readable readings)");
    EXPECT_EQ(describe(of(fs::filesystem_error("x", "/a/intent.json", std::make_error_code(std::errc::permission_denied)))),
              "Permission denied (/a/intent.json)");
    EXPECT_EQ(describe(of(std::system_error(std::make_error_code(std::errc::no_space_on_device)))),
              "No space left on device");
    EXPECT_EQ(describe(of(42)), "unknown error");
    EXPECT_EQ(describe(nullptr), "unknown error");
    EXPECT_EQ(sentence(of(std::runtime_error("Permission denied"))), "Permission denied.");
    EXPECT_EQ(sentence(of(std::runtime_error("The job could not start."))), "The job could not start.");
}
