/*
 * Drives Lifecycle against a temporary home and a fake launchctl, then reads back the files it
 * leaves and the launchctl calls it made. start writes the run markers and job file and then loads
 * the job; stop unloads it. readInputs gathers the files and load state that StateMachine::derive
 * turns into a MeasureState. healIfMoved and migrateLegacyJob repair or hand over a job file
 * written for another copy.
 */
#include <gtest/gtest.h>

#include "core/lifecycle/Lifecycle.hpp"
#include "core/lifecycle/SystemLaunchControl.hpp"
#include "tools/fixtures/FixtureGen.hpp"
#include "support/FakeLaunchctl.hpp"
#include "support/TestSupport.hpp"

namespace fs = std::filesystem;
using hvl::AppPaths;
using hvl::MeasureState;
using hvl::SystemLaunchControl;
namespace Lifecycle = hvl::Lifecycle;
using MR = hvl::Lifecycle::MigrationResult;
using Calls = std::vector<std::vector<std::string>>;

namespace {

// Epoch seconds used as a run's start; later times add whole days of 86400 seconds.
constexpr std::int64_t T = 1'700'000'000;

// The extra 700 ms checks that Lifecycle truncates to whole seconds. start stores 1700000000
// rather than a rounded value, and readInputs reports now in whole seconds.
Lifecycle::Clock::time_point at(std::int64_t seconds) {
    return Lifecycle::Clock::time_point(std::chrono::seconds(seconds)) + std::chrono::milliseconds(700);
}

// A temporary home, a bundle-shaped script and the fake launchctl.
class LifecycleTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so tmp exists before paths and script use it, and
    // fake exists before lc takes its program. The script is written so start's existence check
    // passes.
    LifecycleTest()
        : paths(tmp / "home", AppPaths::realLabel, 14),
          script(tmp / "Applications" / "Harrowvellin.app" / "Contents" / "Resources" / "memory-snapshot.sh"),
          lc(fake.program()) {
        hvltest::writeFile(script, "exit 0\n");
    }

    // Derives the state as the app would at a given second, through the real control.
    MeasureState state(std::int64_t now) { return hvl::StateMachine::derive(Lifecycle::readInputs(paths, lc, at(now))); }
    std::string target(const std::string& label) const { return SystemLaunchControl::domain() + "/" + label; }

    hvltest::TempDir tmp;
    hvltest::FakeLaunchctl fake;
    AppPaths paths;
    fs::path script;
    SystemLaunchControl lc;
};

}  // namespace

TEST_F(LifecycleTest, NewRunWritesMarkersAndJobFileThenLoads) {
    Lifecycle::start(paths, script, lc, at(T), false);
    EXPECT_EQ(hvltest::readFile(paths.startedFile()), "1700000000\n");
    EXPECT_TRUE(fs::exists(paths.marker()));
    EXPECT_EQ(fs::file_size(paths.marker()), 0u);
    EXPECT_EQ(hvltest::readFile(paths.plist()), Lifecycle::plistXML(paths, script));
    // A bootout precedes the bootstrap even when nothing was loaded, so any job already loaded
    // under the label is cleared first.
    EXPECT_EQ(fake.calls(), (Calls{{"bootout", target(paths.label)},
                                   {"bootstrap", SystemLaunchControl::domain(), paths.plist().string()}}));
    EXPECT_TRUE(fake.isLoaded(paths.label));

    const auto in = Lifecycle::readInputs(paths, lc, at(T + 90000));
    EXPECT_EQ(in, (hvl::StateInputs{T, false, true, 0, T + 90000, 14}));
    // 90000 s is one day and one hour after the start, so derive reports day 2 of the 14 given to
    // AppPaths.
    EXPECT_EQ(hvl::StateMachine::derive(in), MeasureState::measuring(2, 14));

    // Stopping keeps the markers: the same run shows as stopped.
    Lifecycle::stop(paths, lc);
    EXPECT_FALSE(fake.isLoaded(paths.label));
    EXPECT_EQ(state(T + 90000), MeasureState::stopped(2, 14));

    // A new run during a run starts the day count again; DONE goes.
    hvltest::writeFile(paths.doneFile(), "");
    // T plus five days is 1700432000. The new run restarts at day 1 and the DONE file is removed.
    Lifecycle::start(paths, script, lc, at(T + 5 * 86400), false);
    EXPECT_EQ(hvltest::readFile(paths.startedFile()), "1700432000\n");
    EXPECT_FALSE(fs::exists(paths.doneFile()));
    EXPECT_EQ(state(T + 5 * 86400 + 10), MeasureState::measuring(1, 14));
}

TEST_F(LifecycleTest, ResumeKeepsTheRun) {
    // With both markers present they stay; the job is loaded again; a finished run stays finished.
    hvltest::writeFile(paths.startedFile(), "1700000000\n");
    hvltest::writeFile(paths.doneFile(), "");
    // With the final argument true and both markers present, the start time and DONE survive. The
    // state therefore stays reportReady even though the job loads again.
    Lifecycle::start(paths, script, lc, at(T + 3 * 86400), true);
    EXPECT_EQ(hvltest::readFile(paths.startedFile()), "1700000000\n");
    EXPECT_TRUE(fs::exists(paths.doneFile()));
    EXPECT_TRUE(fs::exists(paths.marker()));
    EXPECT_TRUE(fake.isLoaded(paths.label));
    EXPECT_EQ(state(T + 3 * 86400), MeasureState::reportReady());

    // Without a start marker, resume is a new run.
    fs::remove(paths.startedFile());
    // Without the start marker this behaves as a new run: T plus four days is 1700345600, and DONE
    // is cleared.
    Lifecycle::start(paths, script, lc, at(T + 4 * 86400), true);
    EXPECT_EQ(hvltest::readFile(paths.startedFile()), "1700345600\n");
    EXPECT_FALSE(fs::exists(paths.doneFile()));

    // A start marker without digits reads as no run, and so does one that is not UTF-8 text.
    hvltest::writeFile(paths.startedFile(), "garbage\n");
    // An unreadable start marker counts as no run rather than raising an error.
    EXPECT_EQ(state(T), MeasureState::notStarted());
    hvltest::writeFile(paths.startedFile(), "1700000000\xFF\n");
    EXPECT_EQ(state(T), MeasureState::notStarted());
}

TEST_F(LifecycleTest, StartRemovesTheOldJobFirst) {
    hvltest::writeFile(paths.oldPlist(), "<plist><dict/></plist>");
    fake.setLoaded(AppPaths::oldLabel, "old = {\n}\n");
    Lifecycle::start(paths, script, lc, at(T), false);
    // The old label is booted out and its file deleted before the current job is reloaded.
    // Afterwards removeOldAgent finds nothing and returns false.
    EXPECT_EQ(fake.calls(), (Calls{{"bootout", target(AppPaths::oldLabel)},
                                   {"bootout", target(paths.label)},
                                   {"bootstrap", SystemLaunchControl::domain(), paths.plist().string()}}));
    EXPECT_FALSE(fs::exists(paths.oldPlist()));
    EXPECT_FALSE(fake.isLoaded(AppPaths::oldLabel));
    EXPECT_FALSE(Lifecycle::removeOldAgent(paths, lc));
}

TEST_F(LifecycleTest, MissingScriptChangesNothing) {
    const fs::path gone = tmp / "gone" / "memory-snapshot.sh";
    try {
        // The script is checked before anything is written: the home folder is not created and
        // launchctl is not called.
        Lifecycle::start(paths, gone, lc, at(T), false);
        FAIL() << "start must throw";
    } catch (const hvl::LifecycleError& e) {
        EXPECT_EQ(e.message(), "The measuring script is missing from the app (" + gone.string() + "). Reinstall Harrowvellin.");
    }
    EXPECT_FALSE(fs::exists(paths.home));
    EXPECT_TRUE(fake.calls().empty());
}

TEST_F(LifecycleTest, ControlThatWritesNoJobFileAndFailingLoads) {
    // A control built with false writes no job file. start therefore only creates LaunchAgents and
    // asks the control to load.
    hvltest::RecordingLaunchControl agent(false);
    Lifecycle::start(paths, script, agent, at(T), false);
    EXPECT_TRUE(fs::is_directory(paths.launchAgents()));
    EXPECT_FALSE(fs::exists(paths.plist()));
    EXPECT_EQ(agent.log, std::vector<std::string>{"load " + paths.label});

    // The control's load error reaches the caller after the files are written.
    fake.failBootstrap(5, "Bootstrap failed: 5: Input/output error\n");
    fs::remove(paths.startedFile());
    // The markers and job file are written before the load, so they remain when bootstrap fails.
    EXPECT_THROW(Lifecycle::start(paths, script, lc, at(T), false), hvl::LifecycleError);
    EXPECT_TRUE(fs::exists(paths.startedFile()));
    EXPECT_TRUE(fs::exists(paths.plist()));
}

TEST_F(LifecycleTest, ReadInputsCountsReadings) {
    // Two days of three readings each give the six counted readings. jobLoaded is false because
    // nothing was loaded in the fake.
    hvl::fixtures::Options o;
    o.days = 2;
    o.perDay = 3;
    o.startedEpoch = T;
    o.done = true;
    auto written = hvl::fixtures::write(paths.snapshotDir(), o);
    const auto in = Lifecycle::readInputs(paths, lc, at(T + 10));
    EXPECT_EQ(in.captureCount, written.readings);
    EXPECT_EQ(in.captureCount, 6);
    EXPECT_EQ(in.startedEpoch, T);
    EXPECT_TRUE(in.doneMarker);
    EXPECT_FALSE(in.jobLoaded);
    EXPECT_EQ(in.now, T + 10);
}

// healIfMoved rewrites the job file only when the file is ours and names a different script. It
// prints the label to learn whether the job is loaded, and only then boots it out and loads it
// again. Any other file, or no file, gets no launchctl call and stays untouched. A control that
// writes no job file is not asked at all.
TEST_F(LifecycleTest, HealAfterAMove) {
    const fs::path oldScript = "/media/dmg/Harrowvellin.app/Contents/Resources/memory-snapshot.sh";
    fs::create_directories(paths.launchAgents());
    struct Case {
        const char* what;
        std::string fileBefore;  // "" = no job file
        bool loaded;
        bool writes;
        bool healed;
        Calls calls;
    };
    const std::string moved = Lifecycle::plistXML(paths, oldScript);
    const std::string current = Lifecycle::plistXML(paths, script);
    std::string foreign = moved;
    foreign.replace(foreign.find(oldScript.string()), oldScript.string().size(), "/opt/quorrel/memory-snapshot.sh");
    const Calls reload = {{"print", target(paths.label)},
                          {"bootout", target(paths.label)},
                          {"bootstrap", SystemLaunchControl::domain(), paths.plist().string()}};
    const Case cases[] = {
        {"moved and loaded: rewritten and reloaded", moved, true, true, true, reload},
        {"moved, not loaded: rewritten only", moved, false, true, true, {{"print", target(paths.label)}}},
        {"same script", current, true, true, false, {}},
        {"another program's file", foreign, true, true, false, {}},
        {"not a property list", "junk", true, true, false, {}},
        {"no job file", "", true, true, false, {}},
        {"control that writes no job file", moved, true, false, false, {}},
    };
    for (const Case& c : cases) {
        // Each row starts from a fresh job file, load state and call log, because the fake keeps
        // state across rows.
        fs::remove(paths.plist());
        if (!c.fileBefore.empty()) hvltest::writeFile(paths.plist(), c.fileBefore);
        // The fake's load state is a file named after the label in its loaded folder, so removing
        // that file unloads the job.
        if (c.loaded) fake.setLoaded(paths.label, "x = {\n}\n");
        else fs::remove(fake.dir() / "loaded" / paths.label);
        fake.clearCalls();
        bool healed = false;
        if (c.writes) {
            healed = Lifecycle::healIfMoved(paths, script, lc);
        } else {
            hvltest::RecordingLaunchControl agent(false);
            healed = Lifecycle::healIfMoved(paths, script, agent);
            EXPECT_TRUE(agent.log.empty()) << c.what;
        }
        EXPECT_EQ(healed, c.healed) << c.what;
        EXPECT_EQ(fake.calls(), c.calls) << c.what;
        if (c.fileBefore.empty()) EXPECT_FALSE(fs::exists(paths.plist())) << c.what;
        else EXPECT_EQ(hvltest::readFile(paths.plist()), c.healed ? current : c.fileBefore) << c.what;
    }
}

// migrateLegacyJob hands an app-written job file over to the new control. A missing file gives
// nothingFound. A foreign, short or unparsable file gives notOursFound and keeps both the file and
// the loaded job. Our own file is removed and the old job unloaded. The new control is asked to
// load only when the old job was loaded and the run is not finished, and its load error becomes
// failedLoad.
TEST_F(LifecycleTest, MigrationOfAnOlderJobFile) {
    fs::create_directories(paths.launchAgents());
    const std::string ours = Lifecycle::plistXML(paths, "/Applications/Harrowvellin.app/Contents/Resources/memory-snapshot.sh");
    std::string foreign = ours;
    // Replacing the 30 characters of the bundle path yields a file that points at another
    // program's script.
    foreign.replace(foreign.find("/Applications/Harrowvellin.app"), 30, "/opt/quorrel");
    const std::string shortArgs =
        "<plist><dict><key>ProgramArguments</key><array><string>/bin/bash</string>"
        "<string>/a/Harrowvellin.app/Contents/Resources/memory-snapshot.sh</string></array></dict></plist>";
    struct Case {
        const char* what;
        std::string file;  // "" = none
        bool loaded;
        bool finished;
        bool loadFails;
        MR want;
        bool fileStays;
        std::vector<std::string> toLog;
    };
    const Case cases[] = {
        {"no job file", "", false, false, false, MR::nothingFound(), false, {}},
        {"another program's file", foreign, true, false, false, MR::notOursFound(), true, {}},
        {"too few arguments", shortArgs, true, false, false, MR::notOursFound(), true, {}},
        {"not a property list", "junk", true, false, false, MR::notOursFound(), true, {}},
        {"ours, not loaded", ours, false, false, false, MR::movedJob(false), false, {}},
        {"ours, loaded, run finished", ours, true, true, false, MR::movedJob(false), false, {}},
        {"ours, loaded", ours, true, false, false, MR::movedJob(true), false, {"load " + paths.label}},
        {"ours, loaded, new control fails", ours, true, false, true,
         MR::failedLoad("macOS has measuring switched off for Harrowvellin."), false, {"load " + paths.label}},
    };
    for (const Case& c : cases) {
        fs::remove(paths.plist());
        if (!c.file.empty()) hvltest::writeFile(paths.plist(), c.file);
        if (c.loaded) fake.setLoaded(paths.label, "x = {\n}\n");
        else fs::remove(fake.dir() / "loaded" / paths.label);
        hvltest::RecordingLaunchControl to(false);
        if (c.loadFails) to.loadError = "macOS has measuring switched off for Harrowvellin.";
        EXPECT_EQ(Lifecycle::migrateLegacyJob(paths, lc, to, c.finished), c.want) << c.what;
        EXPECT_EQ(fs::exists(paths.plist()), c.fileStays) << c.what;
        if (c.fileStays) {
            EXPECT_EQ(hvltest::readFile(paths.plist()), c.file) << c.what;
            EXPECT_TRUE(fake.isLoaded(paths.label)) << c.what;
        }
        if (c.want.kind == MR::Kind::moved || c.want.kind == MR::Kind::failed) {
            EXPECT_FALSE(fake.isLoaded(paths.label)) << c.what;
        }
        EXPECT_EQ(to.log, c.toLog) << c.what;
    }
}

TEST_F(LifecycleTest, OwnershipMarkerNeverFollowsALink) {
    fs::create_directories(paths.snapshotDir());
    fs::create_symlink(tmp / "elsewhere", paths.marker());
    // start leaves the link as it is rather than writing through it, so nothing appears at the
    // link's target.
    Lifecycle::start(paths, script, lc, at(T), false);
    EXPECT_FALSE(fs::exists(tmp / "elsewhere"));
    EXPECT_TRUE(fs::is_symlink(paths.marker()));
}
