/*
 * Checks JobGuard, which reads a printed job description to name the job's owner. It then uses
 * that owner to decide what to do before a load and on an unload. RecordingLaunchControl answers
 * with the descriptions it is given and logs each request, so its log shows which calls were made.
 */
#include <gtest/gtest.h>

#include "core/lifecycle/JobGuard.hpp"
#include "core/lifecycle/Lifecycle.hpp"
#include "support/FakeLaunchctl.hpp"

using hvl::JobOwner;
namespace JobGuard = hvl::JobGuard;

namespace {

// A std::string copy so the description below can be built with +.
const std::string kSnippet(hvl::Lifecycle::shellSnippet);

// A printed description of a job that runs the app's bundled script through bash -c and the
// snippet, laid out as the job file's arguments.
std::string legacyDescription() {
    return "gui/501/com.harrowvellin.capture = {\n"
           "\tactive count = 0\n"
           "\tpath = /Users/ada/Library/LaunchAgents/com.harrowvellin.capture.plist\n"
           "\tprogram = /bin/bash\n"
           "\targuments = {\n"
           "\t\t/bin/bash\n"
           "\t\t-c\n"
           "\t\t" + kSnippet + "\n"
           "\t\tharrowvellin\n"
           "\t\t/Applications/Harrowvellin.app/Contents/Resources/memory-snapshot.sh\n"
           "\t\t/Users/ada/Library/LaunchAgents/com.harrowvellin.capture.plist\n"
           "\t\tcom.harrowvellin.capture\n"
           "\t}\n"
           "\tenvironment = {\n"
           "\t\tHOME => /Users/ada\n"
           "\t}\n"
           "}\n";
}

}  // namespace

// Only lines indented by exactly one tab are read, trailing whitespace is trimmed, and the last
// program line wins. A parent bundle identifier of com.harrowvellin.app, or a program that is the
// app's executable in any folder, marks a bundled agent. The app's script marks a legacy job only
// inside the arguments block. Anything else, including an empty description, is other.
TEST(JobGuard, OwnerFromPrintedDescriptions) {
    struct Case {
        const char* what;
        std::string printed;
        JobOwner want;
    };
    const Case cases[] = {
        {"job file running the app's script", legacyDescription(), JobOwner::appLegacy},
        {"parent bundle identifier wins over the arguments",
         legacyDescription() + "\tparent bundle identifier = com.harrowvellin.app\n", JobOwner::bundledAgent},
        {"the app's executable as program",
         "x = {\n\tprogram = /opt/Harrowvellin.app/Contents/MacOS/Harrowvellin\n\targuments = {\n\t\t--capture\n\t}\n}\n",
         JobOwner::bundledAgent},
        {"program line indented by two tabs is skipped",
         "x = {\n\t\tprogram = /opt/Harrowvellin.app/Contents/MacOS/Harrowvellin\n}\n", JobOwner::other},
        {"parent line indented by spaces is skipped",
         "x = {\n    parent bundle identifier = com.harrowvellin.app\n}\n", JobOwner::other},
        {"another bundle identifier", "x = {\n\tparent bundle identifier = com.example.other\n}\n", JobOwner::other},
        {"command-line edition",
         "x = {\n\tprogram = /bin/bash\n\targuments = {\n\t\t/bin/bash\n\t\t/usr/local/share/quorrel/memory-snapshot.sh\n\t}\n}\n",
         JobOwner::other},
        {"script suffix outside the arguments block",
         "x = {\n\tpath = /x/Harrowvellin.app/Contents/Resources/memory-snapshot.sh\n}\n", JobOwner::other},
        {"a later program line overwrites an earlier one",
         "x = {\n\tprogram = /a/Harrowvellin.app/Contents/MacOS/Harrowvellin\n\tprogram = /bin/sh\n}\n", JobOwner::other},
        {"trailing spaces are trimmed",
         "x = {\n\tparent bundle identifier = com.harrowvellin.app \t\n}\n", JobOwner::bundledAgent},
        {"empty description", "", JobOwner::other},
    };
    for (const Case& c : cases) EXPECT_EQ(JobGuard::owner(c.printed), c.want) << c.what;
}

// In every case prepareLoad prints the label first. It leaves an absent or bundled-agent job alone
// and unloads a legacy one. It refuses a foreign one by throwing before any unload.
TEST(JobGuard, PrepareLoadAndUnloadOwned) {
    const std::string label = "com.harrowvellin.capture";
    const std::filesystem::path plist = "/home/u/Library/LaunchAgents/com.harrowvellin.capture.plist";

    hvltest::RecordingLaunchControl nothing;
    JobGuard::prepareLoad(label, plist, nothing);
    EXPECT_EQ(nothing.log, std::vector<std::string>{"printed " + label});

    hvltest::RecordingLaunchControl agent;
    agent.descriptions[label] = "x = {\n\tparent bundle identifier = com.harrowvellin.app\n}\n";
    JobGuard::prepareLoad(label, plist, agent);
    EXPECT_EQ(agent.log, std::vector<std::string>{"printed " + label});

    hvltest::RecordingLaunchControl legacy;
    legacy.descriptions[label] = legacyDescription();
    JobGuard::prepareLoad(label, plist, legacy);
    EXPECT_EQ(legacy.log, (std::vector<std::string>{"printed " + label, "unload " + label}));

    hvltest::RecordingLaunchControl foreign;
    foreign.descriptions[label] = "x = {\n\tprogram = /usr/local/bin/quorrel\n}\n";
    try {
        JobGuard::prepareLoad(label, plist, foreign);
        FAIL() << "a foreign job must stop the load";
    } catch (const hvl::LifecycleError& e) {
        EXPECT_EQ(e.message(), std::string(JobGuard::foreignJobText));
    }
    EXPECT_EQ(foreign.log, std::vector<std::string>{"printed " + label});

    // The recorders are reused, so only the last log entry shows what unloadOwned did. It unloads
    // the bundled agent that prepareLoad left in place, and leaves an absent or foreign job.
    JobGuard::unloadOwned(label, plist, foreign);
    JobGuard::unloadOwned(label, plist, nothing);
    JobGuard::unloadOwned(label, plist, agent);
    EXPECT_EQ(foreign.log.back(), "printed " + label);
    EXPECT_EQ(nothing.log.back(), "printed " + label);
    EXPECT_EQ(agent.log.back(), "unload " + label);
}
