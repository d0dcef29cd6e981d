// Uninstall: the notice with and without purge, the login item, the share still online after the
// limit, the final alert that always quits, and `ask` with test answers and pictures.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/core/app/ModelHarness.hpp"

namespace fs = std::filesystem;
using hvl::AppModel;
using hvltest::ModelHarness;
using Keys = hvl::AppModel::Keys;
using Status = hvl::ports::LoginItemStatus;

namespace {

// Base time handed to writeReadings for the readings that measuring() seeds before the model is
// built.
constexpr std::int64_t T0 = 1'709'510'400;
// The final alert's text is the notice followed by this tail, so the tests build the expected
// alert body by appending it.
const std::string tail = " Harrowvellin quits now. You can also move the app itself to the Trash.";

// A share service whose deletion never answers until it is told to stop.
class SilentShare : public hvltest::FakeShareService {
public:
    // Records the call, then blocks by polling the stop token every 5 ms, so it returns only when
    // the caller requests a stop. The notice checked in ShareStillOnlineAfterTheLimit speaks of a
    // timeout, so the model reports its own reason rather than this returned text.
    std::optional<std::string> unshare(const fs::path&, std::stop_token stop) override {
        calls.push_back("unshare");
        while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return "Not deleted: could not reach the server (cancelled).";
    }
};

// Sets autoStarted in both the standard and sandbox suites so make() does not start a run by
// itself, and the state comes only from the seeded readings.
AppModel& measuring(ModelHarness& h, std::vector<std::string> args = {}) {
    h.settings().setBool(Keys::autoStarted, true);
    h.settings(ModelHarness::sandboxLabel()).setBool(Keys::autoStarted, true);
    // Any argument list means sandbox mode: the readings go under the sandbox home and label, and
    // the args are wrapped by sandboxArgs. An empty list uses the real home and label, so
    // normal-mode options cannot pass through this helper.
    const bool sandbox = !args.empty();
    hvl::AppPaths paths = sandbox ? hvl::AppPaths(h.sandboxHome(), ModelHarness::sandboxLabel(), 14)
                                  : hvl::AppPaths(h.home, hvl::AppPaths::realLabel, 14);
    // The readings are written before make() so that the first refresh sees them and snapshotDir
    // exists for the purge checks.
    ModelHarness::writeReadings(paths, 1, 3, T0);
    AppModel& m = h.make(sandbox ? h.sandboxArgs(args) : args);
    // Draining the executor finishes the start-up update check, so afterwards pending() and alerts
    // count only what uninstall queues.
    h.executor->runAll();
    return m;
}

}  // namespace

// uninstall(false) only queues work: busy() stays true until the executor runs it. Because the
// login item was enabled, it is unregistered, openAtLogin is stored as false and the notice gains
// the switched-off sentence, while the readings stay. The fake alert answers with the first
// button, Quit, so terminate is the last shell call and no trash call is made.
TEST(Uninstall, KeepDataWithTheLoginItemOn) {
    ModelHarness h;
    h.loginItem->current = Status::enabled;
    AppModel& m = measuring(h);
    m.uninstall(false);
    EXPECT_TRUE(m.busy());
    h.executor->runAll();
    EXPECT_FALSE(m.busy());
    EXPECT_EQ(m.notice(), "Measuring stopped and removed. Your readings are kept. Open at login is switched off.");
    ASSERT_EQ(h.alerts->shown.size(), 1u);
    EXPECT_EQ(h.alerts->shown[0],
              (hvl::ports::Alert{"Harrowvellin is uninstalled",
                                 "Measuring stopped and removed. Your readings are kept. Open at login is switched off." +
                                     tail,
                                 {"Quit", "Move to Trash and Quit"}}));
    EXPECT_EQ(h.loginItem->current, Status::notRegistered);
    EXPECT_EQ(h.settings().getBool(Keys::openAtLogin), false);
    EXPECT_TRUE(fs::exists(m.paths().snapshotDir()));
    EXPECT_EQ(m.state(), hvl::MeasureState::stopped(1, 14));  // refreshed: the job is gone
    EXPECT_EQ(h.shell->calls.back(), "terminate");
    EXPECT_FALSE(h.shell->has("trash " + h.bundle.bundlePath.string()));
}

// Each row sets the login item's status and an optional failure just before uninstall. Only
// requiresApproval adds the switched-off sentence. notRegistered and notFound were already off,
// and an enabled item whose change fails leaves the sentence out and reports through loginNotice
// instead. reconciles is cleared so that only the uninstall's request counts.
TEST(Uninstall, PurgeWithTheLoginItemOffOrFailing) {
    struct Row {
        Status status;
        std::optional<std::string> failure;
        bool sentence;
    };
    for (const Row& r : {Row{Status::notRegistered, std::nullopt, false}, Row{Status::notFound, std::nullopt, false},
                        Row{Status::requiresApproval, std::nullopt, true},
                        Row{Status::enabled, "Operation not permitted", false}}) {
        ModelHarness h;
        AppModel& m = measuring(h);
        h.loginItem->current = r.status;
        h.loginItem->failure = r.failure;
        h.loginItem->reconciles.clear();
        m.uninstall(true);
        h.executor->runAll();
        EXPECT_FALSE(fs::exists(m.paths().snapshotDir()));
        const std::string expected =
            std::string("Removed. All readings and reports are deleted.") +
            (r.sentence ? " Open at login is switched off." : "");
        // Streaming the status number names the failing row in the output.
        EXPECT_EQ(m.notice(), expected) << static_cast<int>(r.status);
        EXPECT_EQ(h.loginItem->reconciles, std::vector<bool>{false});  // always asked to switch off
        if (r.failure) {
            EXPECT_EQ(m.loginNotice(), "Could not change Open at login: Operation not permitted");
        }
        // Every row, whatever the login item did, ends in exactly one quit.
        EXPECT_EQ(h.shell->terminations, 1);
    }
}

// SilentShare never answers, so with a 0.2 s limit uninstall gives up on the share. The notice
// opens with the warning that the report is still online and gives the limit in whole seconds, so
// 0.2 shows as 0. The share file is kept.
TEST(Uninstall, ShareStillOnlineAfterTheLimit) {
    ModelHarness h;
    h.share = std::make_shared<SilentShare>();
    h.unshareTimeout = 0.2;
    AppModel& m = measuring(h);
    // Saving a share record gives uninstall a share to delete before it purges.
    hvl::ShareClient::save({"abcdefghijklmnopqrstuv", "https://example.test/r/x", "tok", std::nullopt,
                            "https://example.test"},
                           m.paths().shareFile());
    m.uninstall(true);
    h.executor->runAll();
    ASSERT_TRUE(m.notice().has_value());
    // rfind with position 0 returns 0 only when the notice starts with this text, so more text may
    // follow it.
    EXPECT_EQ(m.notice()->rfind("Your readings are deleted, but your shared report is STILL ONLINE. Not deleted: the "
                                "server did not answer within 0 seconds (timed out).",
                                0),
              0u)
        << *m.notice();
    EXPECT_TRUE(fs::exists(m.paths().shareFile()));
}

// The second call, made while the first is still queued, adds no job. The keep-data choice of the
// first call wins: the readings survive although the second call asked for a purge, and only one
// alert appears.
TEST(Uninstall, RunsOncePerProcess) {
    ModelHarness h;
    AppModel& m = measuring(h);
    m.uninstall(false);
    m.uninstall(true);
    EXPECT_EQ(h.executor->pending(), 1u);
    h.executor->runAll();
    EXPECT_TRUE(fs::exists(m.paths().snapshotDir()));
    EXPECT_EQ(h.alerts->shown.size(), 1u);
}

// The answer 1001 picks the second button, Move to Trash and Quit, because answers count from 1000
// as in the Ask test. Whether the trash succeeds or not, terminate comes right after the trash
// call.
TEST(Uninstall, FinalAlertAlwaysQuits) {
    for (bool trashed : {true, false}) {
        ModelHarness h;
        h.alerts->answers = {1001};
        h.shell->trashSucceeds = trashed;
        AppModel& m = measuring(h);
        m.uninstall(false);
        h.executor->runAll();
        EXPECT_EQ(h.shell->calls[h.shell->calls.size() - 2], "trash " + h.bundle.bundlePath.string());
        EXPECT_EQ(h.shell->calls.back(), "terminate");
    }
}

// In sandbox mode --finish-answer answers the final alert without showing it. "trash" chooses Move
// to Trash and Quit and logs a diagnostics line naming the alert and the button. --snapshot-alerts
// writes alert-uninstalled.png into the given folder.
TEST(Uninstall, TestAnswersOnlyInSandboxModeWithPictures) {
    ModelHarness h;
    const fs::path pictures = h.dir.path() / "shots" / "alerts";
    AppModel& m = measuring(h, {"--finish-answer", "trash", "--snapshot-alerts", pictures.string()});
    m.uninstall(false);
    h.executor->runAll();
    EXPECT_TRUE(h.alerts->shown.empty());
    EXPECT_EQ(h.diagnostics->lines.back(), "alert 'Harrowvellin is uninstalled' answered: Move to Trash and Quit");
    EXPECT_TRUE(fs::exists(pictures / "alert-uninstalled.png"));
    EXPECT_EQ(h.shell->calls[h.shell->calls.size() - 2], "trash " + h.bundle.bundlePath.string());
    EXPECT_EQ(h.shell->calls.back(), "terminate");

    // Any other answer quits.
    ModelHarness q;
    AppModel& qm = measuring(q, {"--finish-answer", "later"});
    qm.uninstall(false);
    q.executor->runAll();
    EXPECT_EQ(q.diagnostics->lines.back(), "alert 'Harrowvellin is uninstalled' answered: Quit");
    EXPECT_EQ(q.shell->calls.back(), "terminate");
    EXPECT_FALSE(q.shell->has("trash " + q.bundle.bundlePath.string()));

    // Outside sandbox mode the option is ignored and the alert is shown.
    ModelHarness n;
    AppModel& nm = measuring(n);
    // The second make() builds a model with the option in normal mode, so uninstall is called
    // through n.model, which holds the latest model.
    n.make({"--finish-answer", "trash"});
    (void)nm;
    n.model->uninstall(false);
    n.executor->runAll();
    EXPECT_EQ(n.alerts->shown.size(), 1u);
}

// With a test answer, ask returns 1000 plus the answer index and logs the button title, or "?"
// when the index has no button (7 with three buttons). It writes alert-<name>.png when pictures
// are on and shows nothing. Without a test answer it shows the alert and returns the fake's
// answer.
TEST(Ask, TestAnswerLogAndPicture) {
    ModelHarness h;
    const fs::path pictures = h.dir.path() / "alerts";
    AppModel& m = measuring(h, {"--snapshot-alerts", pictures.string()});
    const hvl::ports::Alert alert{"Uninstall Harrowvellin?", "text", {"Uninstall and Delete Data", "Uninstall, Keep Data",
                                                                      "Cancel"}};
    EXPECT_EQ(m.ask(alert, 1, "uninstall"), 1001);
    EXPECT_EQ(h.diagnostics->lines.back(), "alert 'Uninstall Harrowvellin?' answered: Uninstall, Keep Data");
    EXPECT_TRUE(fs::exists(pictures / "alert-uninstall.png"));
    EXPECT_EQ(m.ask(alert, 7, "uninstall"), 1007);
    EXPECT_EQ(h.diagnostics->lines.back(), "alert 'Uninstall Harrowvellin?' answered: ?");
    EXPECT_TRUE(h.alerts->shown.empty());
    // A picture that cannot be written is ignored.
    h.alerts->picturesSucceed = false;
    // A picture that fails to write does not change the returned answer.
    EXPECT_EQ(m.ask(alert, 2, "uninstall"), 1002);
    // Without a test answer the alert is shown.
    h.alerts->answers = {1002};
    EXPECT_EQ(m.ask(alert, std::nullopt, "uninstall"), 1002);
    EXPECT_EQ(h.alerts->shown.size(), 1u);

    ModelHarness n;
    AppModel& nm = measuring(n);
    // In normal mode the test answer 1 is ignored: the alert is shown and no log line is written.
    EXPECT_EQ(nm.ask(alert, 1, "uninstall"), 1000);  // shown; the fake answers with the first button
    EXPECT_EQ(n.alerts->shown.size(), 1u);
    EXPECT_TRUE(n.diagnostics->lines.empty());
}
