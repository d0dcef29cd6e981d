// Start-up: sandbox mode, a copy that needs a move, the first launch starting by itself (and
// failing to), the one-time migration, the login item, the heartbeat timer.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/lifecycle/Lifecycle.hpp"
#include "tests/core/app/ModelHarness.hpp"

namespace fs = std::filesystem;
using hvl::AppModel;
using hvl::MeasureState;
using hvltest::ModelHarness;
using Keys = hvl::AppModel::Keys;

TEST(StartUp, FirstLaunchFromApplicationsStartsMeasuringAndRegistersTheLoginItem) {
    ModelHarness h;
    AppModel& m = h.make();
    EXPECT_EQ(AppModel::shared(), &m);
    EXPECT_EQ(m.paths().label, hvl::AppPaths::realLabel);
    EXPECT_EQ(m.paths().home, h.home);
    EXPECT_EQ(&m.launch(), h.agent.get());
    EXPECT_EQ(h.agentScript, h.bundle.resources->captureScript);
    EXPECT_EQ(h.loginItemSandbox, false);
    EXPECT_EQ(h.openedSuites, (std::vector<std::string>{""}));

    // The migration was attempted once (nothing to move), the run started by itself.
    auto& s = h.settings();
    EXPECT_EQ(s.getBool(Keys::agentMigrated), true);
    EXPECT_EQ(s.getBool(Keys::autoStarted), true);
    EXPECT_EQ(s.getBool(Keys::loginOffAfterReport), false);
    EXPECT_TRUE(h.agent->loaded.count(m.paths().label));
    EXPECT_EQ(m.state(), MeasureState::measuring(1, 14));
    EXPECT_TRUE(m.startedAutomatically());
    EXPECT_FALSE(m.notice().has_value());
    EXPECT_TRUE(fs::exists(m.paths().startedFile()));

    // Login item: the wish defaults to on and is registered.
    EXPECT_TRUE(m.openAtLogin());
    EXPECT_EQ(h.loginItem->reconciles, std::vector<bool>{true});
    EXPECT_EQ(h.loginItem->current, hvl::ports::LoginItemStatus::enabled);
    EXPECT_FALSE(m.loginNotice().has_value());

    // The heartbeat every 60 s; the update check was started once.
    EXPECT_EQ(h.scheduler->everyIntervals, std::vector<double>{60.0});
    EXPECT_EQ(h.executor->pending(), 1u);
    EXPECT_EQ(h.status->labels.back(), (std::pair<std::string, std::string>{"Harrowvellin, Measuring, day 1 of 14",
                                                                           "Measuring, day 1 of 14"}));

    h.model.reset();
    EXPECT_EQ(AppModel::shared(), nullptr);
}

TEST(StartUp, FirstLaunchAutoStartFailing) {
    ModelHarness h;
    h.agent->loadError = "Harrowvellin could not register its background job.";
    AppModel& m = h.make();
    EXPECT_EQ(m.notice(), "Harrowvellin could not register its background job.");
    EXPECT_FALSE(m.startedAutomatically());
    EXPECT_FALSE(h.settings().has(Keys::autoStarted));
    EXPECT_EQ(m.state(), MeasureState::stopped(1, 14));  // the start marker was written before the load failed
}

TEST(StartUp, SecondLaunchDoesNotStartAgain) {
    ModelHarness h;
    h.settings().setBool(Keys::autoStarted, true);
    h.settings().setBool(Keys::openAtLogin, false);
    AppModel& m = h.make();
    EXPECT_EQ(m.state(), MeasureState::notStarted());
    EXPECT_TRUE(h.agent->loaded.empty());
    EXPECT_FALSE(m.startedAutomatically());
    EXPECT_FALSE(m.openAtLogin());
    EXPECT_EQ(h.loginItem->reconciles, std::vector<bool>{false});
}

TEST(StartUp, CopyThatNeedsAMoveOnlyRefreshes) {
    for (auto place : {hvl::ports::AppPlace::downloads, hvl::ports::AppPlace::diskImage,
                       hvl::ports::AppPlace::translocated}) {
        ModelHarness h;
        h.installer->place = place;
        // A job file of an older place of the app that a heal would rewrite.
        const hvl::AppPaths paths(h.home, hvl::AppPaths::realLabel, 14);
        AppModel& m = h.make();
        EXPECT_EQ(m.location(), place);
        EXPECT_FALSE(h.settings().has(Keys::agentMigrated));
        EXPECT_FALSE(h.settings().has(Keys::autoStarted));
        EXPECT_TRUE(h.loginItem->reconciles.empty());
        EXPECT_EQ(h.systemControlsMade, 1);  // only the agent's fallback: no migration
        EXPECT_TRUE(h.agent->loaded.empty());
        EXPECT_EQ(m.state(), MeasureState::notStarted());
        EXPECT_FALSE(h.status->labels.empty());  // refreshed all the same
        EXPECT_FALSE(fs::exists(paths.snapshotDir()));
    }
}

TEST(StartUp, MigrationRunsOnceAndShowsItsFailure) {
    ModelHarness h;
    const hvl::AppPaths paths(h.home, hvl::AppPaths::realLabel, 14);
    // A job this app ran from its own job file through launchctl, still loaded.
    const fs::path bundledScript = "/Applications/Harrowvellin.app/Contents/Resources/memory-snapshot.sh";
    fs::create_directories(paths.launchAgents());
    hvltest::writeFile(paths.plist(), hvl::Lifecycle::plistXML(paths, bundledScript));
    hvltest::writeFile(paths.startedFile(), std::to_string(static_cast<long long>(h.clock->t) - 3600) + "\n");
    h.system->loaded.insert(paths.label);
    h.agent->loadError = "The agent could not be registered.";

    AppModel& m = h.make();
    EXPECT_EQ(m.notice(), "The agent could not be registered.");
    EXPECT_EQ(h.settings().getBool(Keys::agentMigrated), true);
    EXPECT_FALSE(h.system->loaded.count(paths.label));  // the old job was taken down
    EXPECT_FALSE(fs::exists(paths.plist()));

    // The next launch does not try again, even with a job file back in place.
    hvltest::writeFile(paths.plist(), hvl::Lifecycle::plistXML(paths, bundledScript));
    h.agent->loadError.reset();
    h.system->log.clear();
    AppModel& again = h.make();
    EXPECT_TRUE(fs::exists(paths.plist()));
    EXPECT_NE(again.notice(), "The agent could not be registered.");
}

TEST(StartUp, SandboxModeUsesItsOwnLabelSuiteControlAndLoginItem) {
    ModelHarness h;
    h.settings().setBool(Keys::autoStarted, true);  // the real run's flags stay out of sight
    AppModel& m = h.make(h.sandboxArgs({"--start-on-launch"}));
    EXPECT_EQ(m.paths().label, ModelHarness::sandboxLabel());
    EXPECT_EQ(m.paths().home, h.sandboxHome());
    EXPECT_EQ(&m.launch(), h.system.get());
    EXPECT_EQ(h.loginItemSandbox, true);
    EXPECT_EQ(h.openedSuites, (std::vector<std::string>{ModelHarness::sandboxLabel()}));
    auto& sandbox = h.settings(ModelHarness::sandboxLabel());
    EXPECT_EQ(sandbox.getBool(Keys::autoStarted), true);
    EXPECT_FALSE(sandbox.has(Keys::agentMigrated));  // no migration in sandbox mode
    EXPECT_TRUE(h.system->loaded.count(ModelHarness::sandboxLabel()));
    EXPECT_TRUE(fs::exists(h.system->loadedFrom[ModelHarness::sandboxLabel()]));  // the job file is written
    EXPECT_EQ(m.state(), MeasureState::measuring(1, 14));
    // Started by the option before the first refresh, so not "automatically".
    EXPECT_FALSE(m.startedAutomatically());
    EXPECT_EQ(h.settings().writes, (std::vector<std::string>{"autoStarted"}));  // the standard suite untouched
}

TEST(StartUp, SandboxWithoutStartOptionStillStartsOnFirstLaunch) {
    ModelHarness h;
    AppModel& m = h.make(h.sandboxArgs());
    EXPECT_TRUE(m.startedAutomatically());
    EXPECT_TRUE(h.system->loaded.count(ModelHarness::sandboxLabel()));
    EXPECT_EQ(h.settings(ModelHarness::sandboxLabel()).getBool(Keys::autoStarted), true);
}

TEST(StartUp, RefusedSandboxSuiteFallsBackToTheStandardOne) {
    ModelHarness h;
    h.refuseSuites = true;
    h.make(h.sandboxArgs());
    EXPECT_EQ(h.openedSuites, (std::vector<std::string>{ModelHarness::sandboxLabel(), ""}));
    EXPECT_EQ(h.settings().getBool(Keys::autoStarted), true);
}

TEST(StartUp, SandboxOptionsAreIgnoredInNormalMode) {
    ModelHarness h;
    h.settings().setBool(Keys::autoStarted, true);
    AppModel& m = h.make({"--start-on-launch", "--report-on-launch"});
    EXPECT_TRUE(h.agent->loaded.empty());
    EXPECT_FALSE(m.busy());
    EXPECT_EQ(h.executor->pending(), 1u);  // only the update check
}

TEST(StartUp, ShareBaseHonouredInEveryMode) {
    ModelHarness h;
    h.make({"--share-base", "https://example.test/"});
    EXPECT_EQ(h.shareBase, "https://example.test/");
    h.make();
    EXPECT_EQ(h.shareBase, hvl::ShareClient::defaultBase());
}

TEST(StartUp, MoveAttemptIsForgottenOnceInApplications) {
    ModelHarness h;
    h.settings().setBool(Keys::moveAttempted, true);
    h.installer->place = hvl::ports::AppPlace::downloads;
    h.make();
    EXPECT_EQ(h.settings().getBool(Keys::moveAttempted), true);
    h.installer->place = hvl::ports::AppPlace::applications;
    h.make();
    EXPECT_EQ(h.settings().getBool(Keys::moveAttempted), false);
}

TEST(StartUp, HeartbeatRefreshesEveryMinute) {
    ModelHarness h;
    h.settings().setBool(Keys::autoStarted, true);
    AppModel& m = h.make();
    const auto labels = h.status->labels.size();
    h.scheduler->advance(59);
    EXPECT_EQ(h.status->labels.size(), labels);
    h.scheduler->advance(1);
    EXPECT_EQ(h.status->labels.size(), labels + 1);
    h.scheduler->advance(120);
    EXPECT_EQ(h.status->labels.size(), labels + 3);
    (void)m;
    // A heartbeat after the model is gone does nothing.
    h.model.reset();
    h.scheduler->advance(60);
    EXPECT_EQ(h.status->labels.size(), labels + 3);
}
