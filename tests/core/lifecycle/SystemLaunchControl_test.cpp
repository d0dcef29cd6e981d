/*
 * Tests SystemLaunchControl, which runs a launchctl program as a child process and returns its
 * combined output and exit status. It runs against a scripted fake that records each call. The
 * tests check the command lines for load and unload, the error text when bootstrap fails, and the
 * status when the program cannot start. They also check that large output is read in full with no
 * descriptor or child left behind, and how the program path is chosen.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/wait.h>

#include "core/lifecycle/JobGuard.hpp"
#include "core/lifecycle/Lifecycle.hpp"
#include "core/lifecycle/SystemLaunchControl.hpp"
#include "support/FakeLaunchctl.hpp"
#include "support/TestSupport.hpp"

namespace fs = std::filesystem;
using hvl::SystemLaunchControl;

namespace {

// Counts this process's open descriptors through the Linux /proc listing; the iterator's own
// descriptor is counted every time, so two counts can be compared.
std::size_t openDescriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// True when the process has no child at all, so every child started was reaped; waitpid fails with
// ECHILD only when none exists.
bool noChildLeft() {
    int st = 0;
    return ::waitpid(-1, &st, WNOHANG) == -1 && errno == ECHILD;
}

}  // namespace

TEST(SystemLaunchControl, LoadsPrintsAndUnloadsThroughTheFake) {
    hvltest::TempDir tmp;
    hvltest::FakeLaunchctl fake;
    const hvl::AppPaths paths(tmp / "home", hvl::AppPaths::realLabel, 14);
    fs::create_directories(paths.launchAgents());
    hvl::Lifecycle::writeJobFile(paths, "/opt/Harrowvellin.app/Contents/Resources/memory-snapshot.sh");

    SystemLaunchControl lc(fake.program());
    const std::string target = SystemLaunchControl::domain() + "/" + paths.label;
    EXPECT_EQ(SystemLaunchControl::domain(), "gui/" + std::to_string(::getuid()));
    EXPECT_FALSE(lc.isLoaded(paths.label));
    EXPECT_FALSE(lc.printed(paths.label));

    fake.clearCalls();
    lc.load(paths.plist(), paths.label);
    // Load boots out the target first and then bootstraps the plist into the user's GUI domain, so
    // loading a job that is already loaded replaces it.
    EXPECT_EQ(fake.calls(), (std::vector<std::vector<std::string>>{
                                {"bootout", target}, {"bootstrap", SystemLaunchControl::domain(), paths.plist().string()}}));
    EXPECT_TRUE(lc.isLoaded(paths.label));
    auto printed = lc.printed(paths.label);
    ASSERT_TRUE(printed);
    EXPECT_EQ(hvl::JobGuard::owner(*printed), hvl::JobOwner::appLegacy);

    // Loading again replaces the loaded job (bootout first).
    lc.load(paths.plist(), paths.label);
    EXPECT_TRUE(lc.isLoaded(paths.label));

    fake.clearCalls();
    lc.unload(paths.plist(), paths.label);
    EXPECT_EQ(fake.calls(), (std::vector<std::vector<std::string>>{{"bootout", target}}));
    EXPECT_FALSE(lc.isLoaded(paths.label));
    // Unloading a job that is not loaded must not throw.
    lc.unload(paths.plist(), paths.label);  // not loaded: swallowed
}

TEST(SystemLaunchControl, BootstrapFailureCarriesStatusAndTrimmedMessage) {
    hvltest::TempDir tmp;
    hvltest::FakeLaunchctl fake;
    fake.failBootstrap(5, "  Bootstrap failed: 5: Input/output error\n\n");
    SystemLaunchControl lc(fake.program());
    try {
        lc.load(tmp / "job.plist", "com.harrowvellin.capture");
        FAIL() << "load must throw";
    } catch (const hvl::LifecycleError& e) {
        // The exit status and the launchctl message, with surrounding spaces and blank lines
        // trimmed, are joined into one sentence.
        EXPECT_EQ(e.message(), "launchctl could not load the background job (exit 5): Bootstrap failed: 5: Input/output error");
    }
}

TEST(SystemLaunchControl, MissingProgramIsStatus127) {
    hvltest::TempDir tmp;
    SystemLaunchControl lc(tmp / "no-launchctl");
    // A program that cannot be started reports status 127 with output naming the path, and every
    // query treats that as not loaded; of these calls, only load throws.
    auto r = lc.run({"print", "gui/0/x"});
    EXPECT_EQ(r.status, 127);
    EXPECT_NE(r.output.find("no-launchctl"), std::string::npos);
    EXPECT_FALSE(lc.isLoaded("x"));
    EXPECT_FALSE(lc.printed("x"));
    lc.unload("/x.plist", "x");
    try {
        lc.load("/x.plist", "x");
        FAIL() << "load must throw";
    } catch (const hvl::LifecycleError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("launchctl could not load the background job (exit 127): cannot start ", 0), 0u)
            << e.what();
    }
    EXPECT_TRUE(noChildLeft());
}

TEST(SystemLaunchControl, ReadsMoreThanAPipeHoldsFromBothStreams) {
    hvltest::FakeLaunchctl fake;
    std::string description = "gui/0/big = {\n";
    for (int i = 0; i < 20000; ++i) description += "\tline " + std::to_string(i) + " of a long description\n";
    description += "}\n";
    // More than four times a 64 KiB pipe buffer, so the child would block if one stream were left
    // undrained while the other is read.
    ASSERT_GT(description.size(), 4u * 65536u);
    fake.setLoaded("big", description);
    fake.printStderr("warning from launchctl\n");

    const std::size_t before = openDescriptors();
    SystemLaunchControl lc(fake.program());
    for (int i = 0; i < 3; ++i) {
        auto printed = lc.printed("big");
        ASSERT_TRUE(printed);
        // Standard error and standard output come back as one string, here with the error text
        // first; three rounds show the result is the same each time.
        EXPECT_EQ(*printed, "warning from launchctl\n" + description);
    }
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_TRUE(noChildLeft());
}

TEST(SystemLaunchControl, StatusOfASignalAndInvalidBytes) {
    SystemLaunchControl bash("/bin/bash");
    // A child killed by a signal reports 128 plus the signal number, 15 for SIGTERM.
    EXPECT_EQ(bash.run({"-c", "kill -TERM $$"}).status, 128 + 15);
    auto r = bash.run({"-c", "printf 'a\\377b'; exit 3"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.output, "a\xEF\xBF\xBD" "b");
}

TEST(SystemLaunchControl, DefaultProgramIsASetting) {
    ::setenv("HVL_LAUNCHCTL", "/somewhere/launchctl", 1);
    // HVL_LAUNCHCTL overrides the program path; without it, the default is checked against the
    // override only where /bin/launchctl is absent.
    EXPECT_EQ(SystemLaunchControl::defaultProgram(), "/somewhere/launchctl");
    EXPECT_EQ(SystemLaunchControl().program(), "/somewhere/launchctl");
    ::unsetenv("HVL_LAUNCHCTL");
    if (!fs::exists("/bin/launchctl")) {
        EXPECT_NE(SystemLaunchControl::defaultProgram(), "/somewhere/launchctl");
    }
}
