/*
 * Tests the launchctl-compatible front end, launchctl(args, Systemctl{}). It turns print,
 * bootstrap and bootout in the user's gui domain into systemd user units and systemctl --user
 * calls, which PlatformEnv's fake systemd records. JobFile writes the app's own job file under a
 * home in the test root, so bootstrap reads a real plist. The tests cover golden unit text, a full
 * round trip, a foreign unit that must never be touched, and the exit statuses for bad domains,
 * verbs and files. A final test checks that SystemLaunchControl, driving the built program, turns
 * failures into LifecycleError.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "core/lifecycle/JobGuard.hpp"
#include "core/lifecycle/Lifecycle.hpp"
#include "core/lifecycle/Plist.hpp"
#include "core/lifecycle/SystemLaunchControl.hpp"
#include "platform/Launchctl.hpp"
#include "platform/PlatformEnv.hpp"
#include "platform/UnitFixtures.hpp"
#include "platform/UnitSyntax.hpp"

using namespace hvl;
using namespace hvl::platform;
using hvltest::PlatformEnv;
using hvltest::readFile;
using hvltest::writeFile;

namespace {

std::string domain() { return "gui/" + std::to_string(::getuid()); }
std::string target(const std::string& label) { return domain() + "/" + label; }

// Runs the front end with the default Systemctl, which talks to the fake systemd.
LaunchctlResult lc(const std::vector<std::string>& args) { return launchctl(args, Systemctl{}); }

// A job file as the app writes it, for a home under the test's root.
struct JobFile {
    AppPaths paths;
    std::filesystem::path script;
    JobFile(const std::filesystem::path& home, const std::string& label = AppPaths::realLabel)
        : paths(home, label, 14), script(home / "Applications/Harrowvellin.app/Contents/Resources/memory-snapshot.sh") {
        std::filesystem::create_directories(paths.launchAgents());
        // The snapshot folder is created because the service appends its output to a log file
        // inside it.
        std::filesystem::create_directories(paths.snapshotDir());
        Lifecycle::writeJobFile(paths, script);
    }
};

}  // namespace

TEST(Launchctl, UnitsOfTheAppsJobFileMatchTheGoldenFiles) {
    // A fixed home, so the converted job and the rendered unit text can be compared with fixed
    // fixtures and golden files.
    AppPaths paths("/home/ann", AppPaths::realLabel, 14);
    const std::string script = "/home/ann/Applications/Harrowvellin.app/Contents/Resources/memory-snapshot.sh";
    auto doc = Plist::parse(Lifecycle::plistXML(paths, script));
    ASSERT_TRUE(doc);
    // jobFileUnit turns the parsed plist into a JobUnit, which must equal the fixture before its
    // service and timer text are rendered.
    const JobUnit job = jobFileUnit(paths.plist(), *doc);
    EXPECT_EQ(job, hvltest::jobFileUnit("/home/ann", "/home/ann/Applications/Harrowvellin.app"));
    EXPECT_EQ(SystemdUnits::serviceText(job), readFile(hvltest::fixturesDir() / "platform/job-file.service"));
    EXPECT_EQ(SystemdUnits::timerText(job), readFile(hvltest::fixturesDir() / "platform/job-file.timer"));
}

TEST(Launchctl, BootstrapPrintBootoutRoundTrip) {
    PlatformEnv env;
    // The home holds spaces, "$", "%", "&" and angle brackets, so quoting in the plist XML and in
    // the unit text is exercised.
    JobFile jf(env.root() / "a home with spaces $HOME 100% & <tags>");
    const std::string label = AppPaths::realLabel;

    auto r = lc({"print", target(label)});
    // Before bootstrap, print returns 113, the same status it gives after bootout.
    EXPECT_EQ(r.status, 113);
    r = lc({"bootstrap", domain(), jf.paths.plist().string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // Bootstrap reloads the units, then enables and starts the timer. The fake records each call
    // with its words joined by tabs.
    EXPECT_EQ(env.calls(), (std::vector<std::string>{"--user\tdaemon-reload", "--user\tenable\t--now\t" + label + ".timer"}));

    // The service runs exactly what the job file says, with exactly its environment.
    const std::string service = readFile(env.unitFolder() / (label + ".service"));
    // ExecStart must be env -i, then each captured variable, with HVL_PLIST set to the plist's
    // path, then the plist's ProgramArguments.
    auto exec = hvltest::execWords(*hvltest::unitValue(service, "ExecStart"));
    ASSERT_TRUE(exec);
    std::vector<std::string> want{"/usr/bin/env", "-i"};
    for (const auto& [n, v] : Lifecycle::captureEnvironment(jf.paths.home, label))
        want.push_back(n + "=" + (n == "HVL_PLIST" ? jf.paths.plist().string() : v));
    auto args = Plist::programArguments(*Plist::readFile(jf.paths.plist()));
    want.insert(want.end(), args->begin(), args->end());
    EXPECT_EQ(*exec, want);
    EXPECT_EQ(hvltest::pathFromValue(*hvltest::unitValue(service, "StandardOutput")),
              "append:" + (jf.paths.snapshotDir() / "snapshot-launchd.log").string());

    r = lc({"print", target(label)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(JobGuard::owner(r.out), JobOwner::appLegacy);
    // rfind with position 0 only matches at the start, so this checks that the output begins with
    // the target's header.
    EXPECT_EQ(r.out.rfind(target(label) + " = {\n", 0), 0u);
    EXPECT_NE(r.out.find("\targuments = {\n\t\t/bin/bash\n\t\t-c\n"), std::string::npos);
    EXPECT_NE(r.out.find("\t\t" + jf.script.string() + "\n"), std::string::npos);

    r = lc({"bootstrap", domain(), jf.paths.plist().string()});
    EXPECT_EQ(r.status, 5);  // already loaded

    env.clearCalls();
    r = lc({"bootout", target(label)});
    EXPECT_EQ(r.status, 0) << r.err;
    // Bootout disables and stops the timer, stops the service and then reloads, after which both
    // unit files are gone.
    EXPECT_EQ(env.calls(), (std::vector<std::string>{"--user\tdisable\t--now\t" + label + ".timer",
                                                     "--user\tstop\t" + label + ".service", "--user\tdaemon-reload"}));
    EXPECT_FALSE(std::filesystem::exists(env.unitFolder() / (label + ".service")));
    EXPECT_FALSE(std::filesystem::exists(env.unitFolder() / (label + ".timer")));
    EXPECT_EQ(lc({"print", target(label)}).status, 113);
    // Booting out a label that is not loaded returns 3.
    EXPECT_EQ(lc({"bootout", target(label)}).status, 3);
    EXPECT_TRUE(std::filesystem::exists(jf.paths.plist()));  // the job file is the app's business
}

TEST(Launchctl, ForeignUnitIsNeverTouched) {
    PlatformEnv env;
    JobFile jf(env.home());
    const std::string label = AppPaths::realLabel;
    const std::string foreign = "[Unit]\nDescription=quorrel\n[Service]\nExecStart=/usr/bin/quorrel measure\n";
    writeFile(env.unitFolder() / (label + ".service"), foreign);
    // A unit file alone is not running, so print returns 113 until the fake state marks the
    // service active.
    EXPECT_EQ(lc({"print", target(label)}).status, 113);  // not running
    writeFile(env.fakeState() / "active" / (label + ".service"), "");
    auto r = lc({"print", target(label)});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(JobGuard::owner(r.out), JobOwner::other);
    r = lc({"bootstrap", domain(), jf.paths.plist().string()});
    // Bootstrap refuses with 17 and names another program, bootout fails with 1, the foreign file
    // stays as it was, and no timer is written or enabled.
    EXPECT_EQ(r.status, 17);
    EXPECT_NE(r.err.find("another program"), std::string::npos);
    r = lc({"bootout", target(label)});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(readFile(env.unitFolder() / (label + ".service")), foreign);
    EXPECT_FALSE(std::filesystem::exists(env.unitFolder() / (label + ".timer")));
    for (const auto& call : env.calls()) EXPECT_EQ(call.find("\tenable"), std::string::npos) << call;
}

TEST(Launchctl, RefusalsAndFailures) {
    PlatformEnv env;
    JobFile jf(env.home());
    const std::string label = AppPaths::realLabel;
    // The next uid's domain is refused with 5 for every verb, as is a "user/" domain. An unknown
    // verb and no arguments give 64. None of these reach systemctl.
    const std::string other = "gui/" + std::to_string(::getuid() + 1);
    EXPECT_EQ(lc({"print", other + "/" + label}).status, 5);
    EXPECT_EQ(lc({"bootstrap", other, jf.paths.plist().string()}).status, 5);
    EXPECT_EQ(lc({"bootout", other + "/" + label}).status, 5);
    EXPECT_EQ(lc({"bootstrap", "user/" + std::to_string(::getuid()), jf.paths.plist().string()}).status, 5);
    EXPECT_EQ(lc({"list"}).status, 64);
    EXPECT_EQ(lc({}).status, 64);
    EXPECT_TRUE(env.calls().empty());

    // Unreadable or unusable job files.
    writeFile(env.root() / "broken.plist", "<plist><dict><key>Label</key>");
    EXPECT_EQ(lc({"bootstrap", domain(), (env.root() / "broken.plist").string()}).status, 5);
    EXPECT_EQ(lc({"bootstrap", domain(), (env.root() / "missing.plist").string()}).status, 5);
    writeFile(env.root() / "bad-label.plist",
              "<plist version=\"1.0\"><dict><key>Label</key><string>a/../b</string><key>ProgramArguments</key>"
              "<array><string>/bin/true</string></array><key>RunAtLoad</key><true/></dict></plist>");
    // A label containing "/.." is refused with 22 before any systemctl call.
    EXPECT_EQ(lc({"bootstrap", domain(), (env.root() / "bad-label.plist").string()}).status, 22);
    EXPECT_TRUE(env.calls().empty());

    // No user manager: the bootstrap fails with a sentence saying so, and leaves no unit behind.
    env.noManager(true);
    auto r = lc({"bootstrap", domain(), jf.paths.plist().string()});
    // Without a manager, bootstrap fails with 1 and leaves no service unit, so print afterwards
    // still reports nothing loaded.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Bootstrap failed: No systemd user manager is running for this user (Failed to connect to bus: "
                     "No medium found).\n");
    EXPECT_FALSE(std::filesystem::exists(env.unitFolder() / (label + ".service")));
    EXPECT_EQ(lc({"print", target(label)}).status, 113);
}

TEST(Launchctl, TheProgramDrivesSystemLaunchControl) {
    PlatformEnv env;
    JobFile jf(env.root() / "h o m e");
    const std::string label = AppPaths::realLabel;
    SystemLaunchControl raw(std::filesystem::path(HVL_BUILD_DIR) / "Harrowvellin.app/Contents/MacOS/hvl-launchctl");
    EXPECT_FALSE(raw.isLoaded(label));
    raw.load(jf.paths.plist(), label);
    EXPECT_TRUE(raw.isLoaded(label));
    auto printed = raw.printed(label);
    ASSERT_TRUE(printed);
    EXPECT_EQ(JobGuard::owner(*printed), JobOwner::appLegacy);
    raw.load(jf.paths.plist(), label);  // boots out, then bootstraps again
    EXPECT_TRUE(raw.isLoaded(label));
    raw.unload(jf.paths.plist(), label);
    EXPECT_FALSE(raw.isLoaded(label));

    env.noManager(true);
    try {
        raw.load(jf.paths.plist(), label);
        ADD_FAILURE() << "load without a user manager succeeded";
    } catch (const LifecycleError& e) {
        // The LifecycleError quotes the exit status and the program's stderr without its trailing
        // newline.
        EXPECT_EQ(std::string(e.what()),
                  "launchctl could not load the background job (exit 1): Bootstrap failed: No systemd user manager is "
                  "running for this user (Failed to connect to bus: No medium found).");
    }
}
