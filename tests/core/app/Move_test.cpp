// Moving into Applications and the login item: the decision table with its texts, the install,
// the stale copies, the relaunch with the original arguments.
#include <gtest/gtest.h>

#include "tests/core/app/ModelHarness.hpp"

namespace fs = std::filesystem;
using hvl::AppModel;
using hvl::ports::AppPlace;
using hvltest::ModelHarness;
using Keys = hvl::AppModel::Keys;

namespace {
// The alert title that every shown move prompt is expected to carry, shared by the decision table
// below.
const std::string alertMessage = "Move Harrowvellin to Applications?";
}

// Each row sets where the app runs, whether the move is forced, whether an earlier attempt is
// already stored and the launch arguments, then checks the alerts shown, the installs made and the
// notice left. Answer 1000 picks the first button, "Move to Applications", and 1001 picks "Not
// now": the "Downloads, declined" row queues 1001 and installs nothing.
TEST(Move, PromptDecisionTable) {
    struct Row {
        const char* name;
        AppPlace place;
        bool force;
        bool attempted;               // "moveAttempted" stored before
        std::vector<std::string> args;  // besides the sandbox home when sandbox is true
        bool sandbox;
        int answer;                    // the alert's answer
        int alerts;                    // alerts shown
        int installs;
        // Expected notice, compared only for rows that install nothing.
        std::optional<std::string> notice;
    };
    // Shared by three rows: the declined Downloads prompt, a sandbox answer that is not exactly
    // "move", and an answer argument given outside the sandbox.
    const std::string declinedDownloads =
        "Harrowvellin is running from Downloads. It starts measuring once it is in Applications.";
    // Worked cases: "in Applications" and "elsewhere" show no alert even when forced. An earlier
    // attempt blocks an unforced offer and explains itself instead, while forcing asks again. In
    // the sandbox, "--move-answer move" installs with no alert although 1001 is queued. "Move"
    // with a capital letter counts as a decline, so the queued 1000 is never used.
    const Row rows[] = {
        {"in Applications", AppPlace::applications, true, false, {}, false, 1000, 0, 0, std::nullopt},
        {"elsewhere", AppPlace::elsewhere, true, false, {}, false, 1000, 0, 0, std::nullopt},
        {"Downloads, declined", AppPlace::downloads, false, false, {}, false, 1001, 1, 0, declinedDownloads},
        {"disk image, accepted", AppPlace::diskImage, false, false, {}, false, 1000, 1, 1, std::nullopt},
        {"translocated, declined", AppPlace::translocated, true, false, {}, false, 1001, 1, 0,
         "Harrowvellin is running from a temporary place. It starts measuring once it is in Applications."},
        {"tried before, offered by itself", AppPlace::diskImage, false, true, {}, false, 1000, 0, 0,
         "Harrowvellin already tried to move itself and is still running from the disk image. Drag it to "
         "Applications yourself, or choose Move to Applications."},
        {"tried before, asked for", AppPlace::diskImage, true, true, {}, false, 1000, 1, 1, std::nullopt},
        {"sandbox answer move", AppPlace::downloads, false, false, {"--move-answer", "move"}, true, 1001, 0, 1,
         std::nullopt},
        {"sandbox answer other", AppPlace::downloads, false, false, {"--move-answer", "Move"}, true, 1000, 0, 0,
         declinedDownloads},
        {"answer ignored outside sandbox", AppPlace::downloads, false, false, {"--move-answer", "move"}, false, 1001,
         1, 0, declinedDownloads},
    };
    // A fresh harness per row, so stored settings and fake state from one row never reach the
    // next.
    for (const Row& r : rows) {
        ModelHarness h;
        h.installer->place = r.place;
        h.alerts->answers = {r.answer};
        h.shell->launchSucceeds = false;  // keeps the process "running" so the notice stays visible
        // Sandbox rows store the attempt flag under the sandbox label's settings, where the
        // sandboxed model reads it. Other rows use the harness's default settings.
        const std::string suite = r.sandbox ? ModelHarness::sandboxLabel() : "";
        if (r.attempted) h.settings(suite).setBool(Keys::moveAttempted, true);
        // sandboxArgs adds the sandbox home to the row's own arguments.
        AppModel& m = h.make(r.sandbox ? h.sandboxArgs(r.args) : r.args);
        m.promptMoveIfNeeded(r.force);
        EXPECT_EQ(static_cast<int>(h.alerts->shown.size()), r.alerts) << r.name;
        // The text and buttons are checked only when an alert was shown, and the shell must also
        // have recorded an "activate" call for that prompt.
        if (!h.alerts->shown.empty()) {
            EXPECT_EQ(h.alerts->shown[0],
                      (hvl::ports::Alert{alertMessage,
                                         "Harrowvellin measures in the background for 14 days and opens again after a "
                                         "restart. That only works from your Applications folder. It will move itself "
                                         "there and reopen.",
                                         {"Move to Applications", "Not now"}}))
                << r.name;
            EXPECT_TRUE(h.shell->has("activate")) << r.name;
        }
        EXPECT_EQ(static_cast<int>(h.installer->installs.size()), r.installs) << r.name;
        // Launches fail in this table, so an install would leave the relaunch notice instead; that
        // case is checked in FailedRelaunchKeepsRunningWithANotice.
        if (r.installs == 0) {
            EXPECT_EQ(m.notice(), r.notice) << r.name;
        }
    }
}

// Both queued answers decline, so nothing installs. The second unforced call is skipped because
// movePrompted is already set for this process. The forced call asks again regardless.
TEST(Move, AskedAtMostOncePerProcessUnlessForced) {
    ModelHarness h;
    h.installer->place = AppPlace::diskImage;
    h.alerts->answers = {1001, 1001};
    AppModel& m = h.make();
    m.promptMoveIfNeeded(false);
    m.promptMoveIfNeeded(false);
    EXPECT_EQ(h.alerts->shown.size(), 1u);
    EXPECT_TRUE(m.movePrompted());
    m.promptMoveIfNeeded(true);
    EXPECT_EQ(h.alerts->shown.size(), 2u);
}

// A forced move from Downloads whose install fails. moveAttempted is stored even so, the notice
// names /Applications and the failure text, and the process neither relaunches nor terminates.
TEST(Move, InstallFailureNamesTheFolderAndStillCountsAsAttempt) {
    ModelHarness h;
    h.installer->place = AppPlace::downloads;
    h.installer->failure = "Permission denied";
    AppModel& m = h.make();
    m.promptMoveIfNeeded(true);
    EXPECT_EQ(h.settings().getBool(Keys::moveAttempted), true);
    EXPECT_EQ(m.notice(), "Could not move Harrowvellin to /Applications: Permission denied. Drag it there yourself.");
    EXPECT_TRUE(h.shell->launches.empty());
    EXPECT_EQ(h.shell->terminations, 0);
}

// --install-dir in sandbox mode redirects the destination to <test dir>/Apps/Harrowvellin.app.
TEST(Move, RelaunchFromTheNewPlaceWithTheOriginalArguments) {
    ModelHarness h;
    h.installer->place = AppPlace::downloads;
    const fs::path installDir = h.dir.path() / "Apps";
    const fs::path dest = installDir / "Harrowvellin.app";
    const std::string exe = (dest / "Contents" / "MacOS" / "Harrowvellin").string();
    // The fake shell reports one running process, pid 4242, started from the destination's
    // executable: the stale copy that must be told to quit.
    h.shell->copies[exe] = {4242};
    // These exact arguments must reach the relaunch, so the new copy starts in the same mode.
    std::vector<std::string> args = h.sandboxArgs({"--install-dir", installDir.string(), "--move-answer", "move"});
    AppModel& m = h.make(args);
    m.promptMoveIfNeeded(false);
    ASSERT_EQ(h.installer->installs.size(), 1u);
    EXPECT_EQ(h.installer->installs[0].from, h.bundle.bundlePath);
    EXPECT_EQ(h.installer->installs[0].to, dest);
    EXPECT_TRUE(h.installer->installs[0].move);  // from Downloads: moved
    ASSERT_EQ(h.shell->launches.size(), 1u);
    EXPECT_EQ(h.shell->launches[0].first, dest);
    EXPECT_EQ(h.shell->launches[0].second, args);  // every argument but the program path
    // The stale copy is asked to quit before the relaunch; this copy quits after it.
    EXPECT_EQ(h.shell->calls, (std::vector<std::string>{"copies " + exe, "kill 4242", "launch " + dest.string(),
                                                        "terminate"}));

    // Launched without arguments: none passed on; from a disk image the app is copied.
    ModelHarness p;
    // Second case: a disk image with no arguments, forced, so the default destination under
    // /Applications is used.
    p.installer->place = AppPlace::diskImage;
    AppModel& pm = p.make();
    pm.promptMoveIfNeeded(true);
    ASSERT_EQ(p.shell->launches.size(), 1u);
    EXPECT_EQ(p.shell->launches[0].first, fs::path("/Applications/Harrowvellin.app"));
    EXPECT_TRUE(p.shell->launches[0].second.empty());
    EXPECT_FALSE(p.installer->installs[0].move);
    // A disk image source is copied and never trashed.
    EXPECT_FALSE(p.shell->has("trash " + p.bundle.bundlePath.string()));
}

// A translocated app installs, but the launch fails. The notice names the destination, and the
// process does not terminate, so the notice stays visible.
TEST(Move, FailedRelaunchKeepsRunningWithANotice) {
    ModelHarness h;
    h.installer->place = AppPlace::translocated;
    h.shell->launchSucceeds = false;
    AppModel& m = h.make();
    m.promptMoveIfNeeded(true);
    EXPECT_EQ(m.notice(),
              "Moved to /Applications/Harrowvellin.app, but it could not reopen by itself. Open it from there.");
    EXPECT_EQ(h.shell->terminations, 0);
}

// copyInstead makes the fake installer copy even where a move was requested, so the model itself
// trashes the source left in Downloads.
TEST(Move, CopyFromDownloadsTrashesTheSourceOnlyWhenItIsAnotherPlace) {
    ModelHarness h;
    h.installer->place = AppPlace::downloads;
    h.installer->copyInstead = true;
    AppModel& m = h.make();
    m.promptMoveIfNeeded(true);
    EXPECT_TRUE(h.shell->has("trash " + h.bundle.bundlePath.string()));

    // Installing into the folder the app already runs from: the only copy stays.
    ModelHarness same;
    same.installer->place = AppPlace::downloads;
    same.installer->copyInstead = true;
    // The install folder is the bundle's own folder, so the destination equals the source path.
    // Trashing it would delete the only copy.
    const fs::path downloads = same.bundle.bundlePath.parent_path();
    AppModel& sm = same.make(same.sandboxArgs({"--install-dir", downloads.string(), "--move-answer", "move"}));
    sm.promptMoveIfNeeded(true);
    ASSERT_EQ(same.installer->installs.size(), 1u);
    EXPECT_EQ(same.installer->installs[0].to, same.bundle.bundlePath);
    EXPECT_FALSE(same.shell->has("trash " + same.bundle.bundlePath.string()));
}

// With autoStarted stored, making the model already touches the login item, so the registration
// failure is in the notice right after make.
TEST(LoginItem, OutcomesBecomeTheLoginNotice) {
    ModelHarness h;
    h.settings().setBool(Keys::autoStarted, true);
    h.loginItem->failure = "The operation couldn't be completed.";
    AppModel& m = h.make();
    EXPECT_EQ(m.loginNotice(), "Could not change Open at login: The operation couldn't be completed.");

    h.loginItem->failure.reset();
    // Registration succeeds but needs the user's approval, and the notice says where to give it.
    h.loginItem->approvalAfterRegister = true;
    m.setOpenAtLogin(true);
    EXPECT_EQ(m.loginNotice(), "Allow Harrowvellin in System Settings, General, Login Items, so it opens after a restart.");

    // Off while approval is required: unregistered, and the notice clears.
    h.published.clear();
    // Cleared so that only the writes and publications of the next call are compared.
    h.settings().writes.clear();
    m.setOpenAtLogin(false);
    EXPECT_FALSE(m.loginNotice().has_value());
    EXPECT_FALSE(m.openAtLogin());
    // Turning it off writes one setting and publishes openAtLogin before loginNotice. The last
    // reconcile asks for unregistration.
    EXPECT_EQ(h.settings().writes, std::vector<std::string>{"openAtLogin"});
    EXPECT_EQ(h.published, (std::vector<AppModel::Field>{AppModel::Field::openAtLogin, AppModel::Field::loginNotice}));
    EXPECT_EQ(h.loginItem->reconciles.back(), false);

    // A copy that needs a move is never registered.
    ModelHarness d;
    // Running from Downloads, the app is never registered, and no notice is raised about it.
    d.installer->place = AppPlace::downloads;
    AppModel& dm = d.make();
    dm.setOpenAtLogin(true);
    EXPECT_FALSE(dm.loginNotice().has_value());
    EXPECT_EQ(d.loginItem->current, hvl::ports::LoginItemStatus::notRegistered);
}
