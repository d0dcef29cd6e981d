/*
 * Tests the agent layer in two parts. SystemdAgentService registers the app's bundled agent as
 * systemd user units, and a launchctl-style front end then reports those units. AgentLaunchControl
 * prefers such an agent service and, when registration is refused, writes a LaunchAgents job file
 * and loads it through SystemLaunchControl instead. makeBundle lays out a minimal bundle whose
 * agent description is copied from the source tree. ScriptedAgent stands in for the real service
 * with scripted statuses and call counts, so the load table can check each decision. PlatformEnv
 * gives each test its own root, home, unit folder and a user manager that can be switched off.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "core/lifecycle/JobGuard.hpp"
#include "core/lifecycle/Lifecycle.hpp"
#include "platform/AgentLaunchControl.hpp"
#include "platform/AgentService.hpp"
#include "platform/Launchctl.hpp"
#include "platform/PlatformEnv.hpp"
#include "platform/UnitFixtures.hpp"
#include "support/FakeLaunchctl.hpp"

using namespace hvl;
using namespace hvl::platform;
using hvltest::PlatformEnv;
using hvltest::readFile;
using hvltest::writeFile;

namespace {

// A bundle with the program and the agent's description, under `parent`.
std::filesystem::path makeBundle(const std::filesystem::path& parent) {
    // The bundle goes under the given parent, so callers can test awkward folder names or two
    // bundles at once.
    const auto bundle = parent / "Harrowvellin.app";
    writeFile(bundle / "Contents/MacOS/Harrowvellin", "#!/bin/sh\nexit 0\n");
    // Only the owner gets read, write and execute on the program.
    std::filesystem::permissions(bundle / "Contents/MacOS/Harrowvellin", std::filesystem::perms::owner_all);
    writeFile(bundle / "Contents/Resources/memory-snapshot.sh", "#!/bin/bash\n");
    std::filesystem::create_directories(bundle / "Contents/Resources/LaunchAgents");
    // The description is copied to wherever descriptionPath puts it for this bundle. Deleting that
    // same path later is what makes the agent report notFound.
    std::filesystem::copy_file(hvltest::sourceDir() / "platform/resources/com.harrowvellin.capture.plist",
                               SystemdAgentService::descriptionPath(bundle));
    return bundle;
}

// The launchctl domain of the current user, such as "gui/501" for uid 501. Print targets append
// "/" and the label.
std::string domain() { return "gui/" + std::to_string(::getuid()); }

// An agent whose statuses and registration failures are scripted; it counts the calls.
class ScriptedAgent : public AgentService {
public:
    // status reports now. Each registerAgent sets now to afterRegister before it may throw, so a
    // refused registration can still leave a status such as requiresApproval behind.
    AgentStatus now = AgentStatus::notRegistered;
    AgentStatus afterRegister = AgentStatus::enabled;
    std::optional<std::string> registerError;
    int registers = 0, unregisters = 0;

    AgentStatus status() const override { return now; }
    // The counter and the status change come before the throw, so a refusal is still counted and
    // its status still sticks.
    void registerAgent() override {
        ++registers;
        now = afterRegister;
        if (registerError) throw AgentError(*registerError);
    }
    // Unregistering always counts and resets to notRegistered, whatever the status was.
    void unregisterAgent() override {
        ++unregisters;
        now = AgentStatus::notRegistered;
    }
};

// A print description for the app's label whose program and arguments are not the app's. It stands
// for a job that another program has loaded under the same label.
const std::string kForeignDescription =
    "gui/501/com.harrowvellin.capture = {\n\tprogram = /usr/local/bin/quorrel\n\targuments = {\n\t\t/usr/local/bin/quorrel\n"
    "\t\tsnapshot\n\t}\n}\n";

}  // namespace

TEST(SystemdAgentService, RegisterStatusUnregister) {
    PlatformEnv env;
    // The folder name holds a space, "$" and "%", so the unit text and paths must survive
    // characters that shells and systemd treat specially.
    const auto bundle = makeBundle(env.root() / "Apps $x 100%");
    SystemdAgentService agent(bundle);
    // The job text built for the bundle must equal the fixture's agent unit for the same bundle
    // path.
    EXPECT_EQ(SystemdAgentService::agentJob(bundle), hvltest::agentUnit(bundle.string()));
    EXPECT_EQ(agent.status(), AgentStatus::notRegistered);
    agent.registerAgent();
    EXPECT_EQ(agent.status(), AgentStatus::enabled);
    const std::string label = AppPaths::realLabel;
    // readOwn returns the units the app itself wrote under the label, and they must match the same
    // fixture.
    EXPECT_EQ(SystemdUnits::readOwn(label), hvltest::agentUnit(bundle.string()));

    // The launchctl program describes it as the app's own agent.
    auto printed = launchctl({"print", domain() + "/" + label}, Systemctl{});
    ASSERT_EQ(printed.status, 0);
    // Printed output from the agent is classified as bundledAgent, not as the job-file form
    // (appLegacy).
    EXPECT_EQ(JobGuard::owner(printed.out), JobOwner::bundledAgent);
    EXPECT_NE(printed.out.find("\tparent bundle identifier = com.harrowvellin.app\n"), std::string::npos);

    // Switched off by the user: waits for approval, and registering does not switch it on again.
    std::filesystem::remove(env.fakeState() / "enabled" / (label + ".timer"));
    // Deleting the timer's enabled marker in the fake systemd state is how a user switching the
    // agent off appears; status then reads requiresApproval.
    EXPECT_EQ(agent.status(), AgentStatus::requiresApproval);
    agent.registerAgent();
    EXPECT_EQ(agent.status(), AgentStatus::requiresApproval);

    agent.unregisterAgent();
    EXPECT_EQ(agent.status(), AgentStatus::notRegistered);
    // Unregistering deletes the service unit file as well as changing the status.
    EXPECT_FALSE(std::filesystem::exists(env.unitFolder() / (label + ".service")));

    // Units of the same agent in a bundle that has since moved are not this bundle's agent.
    const auto moved = makeBundle(env.root() / "elsewhere");
    // A bundle elsewhere registers the same label. Its units point at the other bundle, so this
    // agent reads notRegistered until its own registerAgent takes the label back.
    SystemdAgentService(moved).registerAgent();
    EXPECT_EQ(agent.status(), AgentStatus::notRegistered);
    agent.registerAgent();
    EXPECT_EQ(agent.status(), AgentStatus::enabled);

    // With the description file gone, status is notFound and registering throws AgentError rather
    // than writing units.
    std::filesystem::remove(SystemdAgentService::descriptionPath(bundle));
    EXPECT_EQ(agent.status(), AgentStatus::notFound);
    EXPECT_THROW(agent.registerAgent(), AgentError);
}

TEST(SystemdAgentService, FailedRegistrationLeavesNothingAndForeignUnitsStay) {
    PlatformEnv env;
    const auto bundle = makeBundle(env.root());
    SystemdAgentService agent(bundle);
    const std::string label = AppPaths::realLabel;
    // With no user manager, registration must fail with the exact sentence and leave neither unit
    // file behind.
    env.noManager(true);
    try {
        agent.registerAgent();
        ADD_FAILURE() << "registered without a user manager";
    } catch (const AgentError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "No systemd user manager is running for this user (Failed to connect to bus: No medium found).");
    }
    EXPECT_FALSE(std::filesystem::exists(env.unitFolder() / (label + ".service")));
    EXPECT_FALSE(std::filesystem::exists(env.unitFolder() / (label + ".timer")));
    env.noManager(false);

    // A timer unit at the app's label that the app did not write. Registration must refuse it, and
    // unregistering must keep it byte for byte.
    const std::string foreign = "[Service]\nExecStart=/usr/bin/quorrel\n";
    writeFile(env.unitFolder() / (label + ".timer"), foreign);
    EXPECT_THROW(agent.registerAgent(), AgentError);
    agent.unregisterAgent();
    EXPECT_EQ(readFile(env.unitFolder() / (label + ".timer")), foreign);
    EXPECT_FALSE(std::filesystem::exists(env.unitFolder() / (label + ".service")));
}

// Each row scripts the agent and the files on disk, then checks load's error message, the number
// of registrations, and whether it fell back to a job file loaded through launchctl.
TEST(AgentLaunchControl, LoadTable) {
    struct Case {
        const char* name;
        AgentStatus before, afterRegister;
        std::optional<std::string> registerError;
        bool script;
        enum { none, own, foreign } file;
        bool foreignJobLoaded;
        // thrown holds the expected exception text; an empty value means load must succeed.
        std::optional<std::string> thrown;  // the message, or nothing for success
        int registers;
        bool fellBack;
    };
    // The texts load is expected to throw when approval is needed or when a foreign job holds the
    // label.
    const std::string approval = AgentLaunchControl::approvalText;
    const std::string foreignText(JobGuard::foreignJobText);
    // Among the rows: requiresApproval wins even over a register error, so approval is thrown and
    // there is no fallback. A refusal with no script path rethrows with a "macOS refused" prefix.
    // A refusal with a foreign plist keeps that file and throws the foreign text. A foreign job
    // that is already loaded stops load before any registration.
    const Case cases[] = {
        {"enabled with a stale own job file", AgentStatus::enabled, AgentStatus::enabled, {}, true, Case::own, false, {}, 0, false},
        {"registers", AgentStatus::notRegistered, AgentStatus::enabled, {}, true, Case::none, false, {}, 1, false},
        {"approval after registering", AgentStatus::notRegistered, AgentStatus::requiresApproval, {}, true, Case::none, false, approval, 1, false},
        {"approval after a refusal", AgentStatus::notRegistered, AgentStatus::requiresApproval, "refused", true, Case::none, false, approval, 1, false},
        {"refused without the script", AgentStatus::notRegistered, AgentStatus::notRegistered, "no manager", false, Case::none, false,
         "macOS refused the background job: no manager", 1, false},
        {"refused, falls back", AgentStatus::notRegistered, AgentStatus::notRegistered, "no manager", true, Case::none, false, {}, 1, true},
        {"refused, own file, falls back", AgentStatus::notFound, AgentStatus::notFound, "gone", true, Case::own, false, {}, 1, true},
        {"refused, foreign file", AgentStatus::notRegistered, AgentStatus::notRegistered, "no manager", true, Case::foreign, false, foreignText, 1, false},
        {"foreign job loaded", AgentStatus::notRegistered, AgentStatus::enabled, {}, true, Case::none, true, foreignText, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a fresh environment and fake, so files and loaded jobs cannot carry over
        // between rows.
        PlatformEnv env;
        hvltest::FakeLaunchctl fake;
        AppPaths paths(env.home(), AppPaths::realLabel, 14);
        const auto bundle = makeBundle(env.root());
        const auto script = bundle / "Contents/Resources/memory-snapshot.sh";
        std::filesystem::create_directories(paths.launchAgents());
        const std::string foreignPlist =
            "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Label</key><string>com.harrowvellin.capture</string>"
            "<key>ProgramArguments</key><array><string>/usr/local/bin/quorrel</string></array></dict></plist>\n";
        // The own job file points at a script in another bundle, so it is stale for this one and
        // must be removed or replaced.
        if (c.file == Case::own) Lifecycle::writeJobFile(paths, "/old/Harrowvellin.app/Contents/Resources/memory-snapshot.sh");
        if (c.file == Case::foreign) writeFile(paths.plist(), foreignPlist);
        if (c.foreignJobLoaded) fake.setLoaded(paths.label, kForeignDescription);

        auto agent = std::make_shared<ScriptedAgent>();
        agent->now = c.before;
        agent->afterRegister = c.afterRegister;
        agent->registerError = c.registerError;
        // Without a script path the control has nothing to fall back to, so a refusal must surface
        // as an error.
        AgentLaunchControl control(paths, c.script ? std::optional(script) : std::nullopt, agent,
                                   SystemLaunchControl(fake.program()));
        // With an agent service in place, the control never reports that it writes the plist,
        // whatever the row.
        EXPECT_FALSE(control.writesPlist());

        // stderr is captured so the fallback's one-line warning can be compared exactly, and so
        // its absence can be checked in every other row.
        testing::internal::CaptureStderr();
        std::optional<std::string> thrown;
        try {
            control.load(paths.plist(), paths.label);
        } catch (const std::exception& e) {
            thrown = e.what();
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(thrown, c.thrown);
        EXPECT_EQ(agent->registers, c.registers);
        if (c.fellBack) {
            EXPECT_EQ(err, "hvl: SMAppService.agent register failed (" + *c.registerError +
                               "); using the LaunchAgents plist\n");
            EXPECT_EQ(readFile(paths.plist()), Lifecycle::plistXML(paths, script));
            // The fallback prints the label first, boots out what is there, then bootstraps the
            // freshly written plist, in that order.
            EXPECT_EQ(fake.verbs(), (std::vector<std::string>{"print", "bootout", "bootstrap"}));
            EXPECT_TRUE(control.isLoaded(paths.label));  // through launchctl
        } else {
            EXPECT_EQ(err, "");
            // Outside the fallback nothing may be loaded through launchctl, except the foreign job
            // a row loaded itself.
            EXPECT_FALSE(fake.isLoaded(paths.label) && !c.foreignJobLoaded);
            if (c.file == Case::foreign) {
                EXPECT_EQ(readFile(paths.plist()), foreignPlist);
            } else {
                EXPECT_FALSE(std::filesystem::exists(paths.plist()));  // a stale own file is gone
            }
        }
        // A foreign loaded job must keep its exact description whatever load did.
        if (c.foreignJobLoaded) {
            EXPECT_EQ(fake.description(paths.label), kForeignDescription);
        }
    }
}

TEST(AgentLaunchControl, UnloadLeavesAForeignJobAndRemovesOurOwn) {
    PlatformEnv env;
    hvltest::FakeLaunchctl fake;
    AppPaths paths(env.home(), AppPaths::realLabel, 14);
    const auto bundle = makeBundle(env.root());
    const auto script = bundle / "Contents/Resources/memory-snapshot.sh";
    auto agent = std::make_shared<ScriptedAgent>();
    agent->now = AgentStatus::enabled;
    // The agent starts enabled, so isLoaded is true through the agent without anything loaded in
    // the fake launchctl.
    AgentLaunchControl control(paths, script, agent, SystemLaunchControl(fake.program()));
    EXPECT_TRUE(control.isLoaded(paths.label));

    // A foreign job now holds the label in launchctl. unload must still unregister the agent, but
    // it may only print that job and leave it loaded.
    fake.setLoaded(paths.label, kForeignDescription);
    control.unload(paths.plist(), paths.label);
    EXPECT_EQ(agent->unregisters, 1);
    EXPECT_TRUE(fake.isLoaded(paths.label));
    EXPECT_EQ(fake.verbs(), std::vector<std::string>{"print"});

    // Our own job file's job: booted out, and the file removed.
    std::filesystem::remove(fake.dir() / "loaded" / paths.label);
    std::filesystem::create_directories(paths.launchAgents());
    Lifecycle::writeJobFile(paths, script);
    // Loaded directly through SystemLaunchControl, so the label is held by the job file rather
    // than by the agent.
    SystemLaunchControl(fake.program()).load(paths.plist(), paths.label);
    control.unload(paths.plist(), paths.label);
    EXPECT_FALSE(fake.isLoaded(paths.label));
    EXPECT_FALSE(std::filesystem::exists(paths.plist()));
    EXPECT_EQ(agent->unregisters, 2);

    // Unloading the old label unregisters the app's agent too.
    agent->now = AgentStatus::enabled;
    // Unloading the old label and old plist also unregisters the agent, which was enabled again
    // just before.
    control.unload(paths.oldPlist(), AppPaths::oldLabel);
    EXPECT_EQ(agent->unregisters, 3);
    EXPECT_EQ(agent->now, AgentStatus::notRegistered);
}

TEST(AgentLaunchControl, PlistNameUsesTheRealLabel) {
    EXPECT_EQ(AgentLaunchControl::plistName(), "com.harrowvellin.capture.plist");
}

// Runs the built hvl-launchctl program over the fake systemd. A second load of a job that is
// already the app's changes nothing. With no manager, the fallback's bootstrap fails and its
// stderr becomes part of the LifecycleError. Once the manager is back, the next load removes the
// job file and registers the agent instead.
TEST(AgentLaunchControl, OverSystemdWithAndWithoutAUserManager) {
    PlatformEnv env;
    AppPaths paths(env.home(), AppPaths::realLabel, 14);
    const auto bundle = makeBundle(env.root() / "My Apps");
    const auto script = bundle / "Contents/Resources/memory-snapshot.sh";
    SystemLaunchControl raw(std::filesystem::path(HVL_BUILD_DIR) / "Harrowvellin.app/Contents/MacOS/hvl-launchctl");
    AgentLaunchControl control(paths, script, std::make_shared<SystemdAgentService>(bundle), raw);

    control.load(paths.plist(), paths.label);
    EXPECT_TRUE(control.isLoaded(paths.label));
    // printed returns the print output as an optional, which is dereferenced here because the job
    // was just loaded.
    EXPECT_EQ(JobGuard::owner(*raw.printed(paths.label)), JobOwner::bundledAgent);
    control.load(paths.plist(), paths.label);  // already ours: nothing changes
    EXPECT_TRUE(control.isLoaded(paths.label));
    control.unload(paths.plist(), paths.label);
    EXPECT_FALSE(control.isLoaded(paths.label));
    EXPECT_FALSE(std::filesystem::exists(env.unitFolder() / "com.harrowvellin.capture.service"));

    // Without a user manager the agent is refused, the fallback writes the job file, and its
    // load fails with a sentence that says why; nothing waits.
    env.noManager(true);
    testing::internal::CaptureStderr();
    try {
        control.load(paths.plist(), paths.label);
        ADD_FAILURE() << "loaded without a user manager";
    } catch (const LifecycleError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "launchctl could not load the background job (exit 1): Bootstrap failed: No systemd user manager is "
                  "running for this user (Failed to connect to bus: No medium found).");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "hvl: SMAppService.agent register failed (No systemd user manager is running for this user (Failed to "
              "connect to bus: No medium found).); using the LaunchAgents plist\n");
    // The fallback job file stays on disk even though loading it failed, and isOwnJobFile still
    // recognises it as the app's own.
    EXPECT_TRUE(Lifecycle::isOwnJobFile(paths.plist()));
    EXPECT_FALSE(control.isLoaded(paths.label));

    // Once the manager runs, the next load replaces the fallback with the agent.
    env.noManager(false);
    control.load(paths.plist(), paths.label);
    EXPECT_FALSE(std::filesystem::exists(paths.plist()));
    // The label's own units are now of the agent kind rather than the job-file kind.
    EXPECT_EQ(SystemdUnits::readOwn(paths.label)->kind, JobUnit::Kind::agent);
}
