/*
 * Tests runProgram: stdout and stderr merged into one output, the exit status, a program that
 * cannot start, and time limits that also stop what the program started. It also tests the
 * Systemctl wrapper against the fake systemctl set up by PlatformEnv.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <unistd.h>

#include "platform/PlatformEnv.hpp"
#include "platform/Process.hpp"
#include "platform/Systemctl.hpp"

using namespace hvl::platform;
using namespace std::chrono_literals;
using hvltest::PlatformEnv;

namespace {

// Counts the open descriptors from 0 to 1023. F_GETFD fails on a closed descriptor, so comparing
// the count before and after shows whether runProgram left any descriptor open.
int openDescriptors() {
    int n = 0;
    for (int fd = 0; fd < 1024; ++fd)
        if (::fcntl(fd, F_GETFD) != -1) ++n;
    return n;
}

}  // namespace

TEST(Process, OutputStatusAndStartFailure) {
    const int before = openDescriptors();
    auto r = runProgram("/bin/bash", {"-c", "echo out; echo err >&2; exit 3"}, 10s);
    EXPECT_TRUE(r.started);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.output, "out\nerr\n");

    // More than a pipe holds is read to the end before the wait.
    r = runProgram("/bin/bash", {"-c", "head -c 300000 /dev/zero | tr '\\0' x"}, 10s);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output.size(), 300000u);

    // A program that cannot be executed gives started false, status 127 and a non-empty message in
    // output.
    r = runProgram("/nonexistent/program", {}, 10s);
    EXPECT_FALSE(r.started);
    EXPECT_EQ(r.status, 127);
    EXPECT_FALSE(r.output.empty());

    // Standard input is /dev/null, so a program that reads it does not wait.
    r = runProgram("/bin/cat", {}, 10s);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(openDescriptors(), before);
}

TEST(Process, TimeLimitKillsTheProgramAndWhatItStarted) {
    auto start = std::chrono::steady_clock::now();
    // The sleep sent to the background keeps a copy of the output pipe. Returning well within 10 s
    // shows it was killed together with bash, and status 124 marks the timeout.
    auto r = runProgram("/bin/bash", {"-c", "sleep 30 & sleep 30; echo never"}, 300ms);
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(r.status, 124);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    // A program that closes its output but goes on running is stopped at the limit too.
    r = runProgram("/bin/bash", {"-c", "exec >&- 2>&-; sleep 30"}, 300ms);
    EXPECT_TRUE(r.timedOut);
}

TEST(Systemctl, RunsWithUserAndDescribesFailures) {
    PlatformEnv env;
    Systemctl sc;
    EXPECT_EQ(sc.program, PlatformEnv::fakeSystemctl().string());
    auto r = sc.run({"daemon-reload"});
    EXPECT_EQ(r.status, 0);
    // The fake records each call as one line of arguments joined by tabs, and Systemctl puts
    // --user first.
    EXPECT_EQ(env.calls(), std::vector<std::string>{"--user\tdaemon-reload"});

    env.noManager(true);
    r = sc.run({"daemon-reload"});
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(sc.failure(r),
              "No systemd user manager is running for this user (Failed to connect to bus: No medium found).");
    env.noManager(false);

    // While the empty hang file exists, the fake does not answer, so the 300 ms limit is reached.
    hvltest::writeFile(env.fakeState() / "hang", "");
    sc.limit = 300ms;
    r = sc.run({"daemon-reload"});
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(sc.failure(r), "systemctl did not answer within 1 second.");
    sc.limit = 1000ms;
    std::filesystem::remove(env.fakeState() / "hang");

    Systemctl missing{"/nonexistent/systemctl"};
    r = missing.run({"daemon-reload"});
    EXPECT_EQ(missing.failure(r).rfind("systemctl could not be started (/nonexistent/systemctl: ", 0), 0u);

    // A relative HVL_SYSTEMCTL is not used as given: the default program must still be an absolute
    // path.
    env.set("HVL_SYSTEMCTL", "relative/systemctl");
    EXPECT_EQ(Systemctl::defaultProgram().front(), '/');
}
