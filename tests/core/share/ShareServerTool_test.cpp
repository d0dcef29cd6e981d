// The hvl-share-server command that tests of other programs start: it prints its origin, serves
// the scenarios, and ends when its standard input closes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "core/share/ShareClient.hpp"

// Starts the hvl-share-server binary from the build tree with its standard input and output on
// pipes and its error output discarded. It reads the origin the server prints as its first line,
// makes one share request, then closes the server's input and expects a clean exit. environ passes
// this process's environment to the child.
extern char** environ;

namespace {

TEST(ShareServerTool, ServesUntilItsInputCloses) {
    const std::string exe = std::string(HVL_BUILD_DIR) + "/tests/hvl-share-server";
    int in[2], out[2];
    // Both pipes are close-on-exec, so the child keeps only the dup2 copies; if the child also
    // held the write end of its own input, it would never see end of file.
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);

    std::string line;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    EXPECT_TRUE(line.starts_with("http://127.0.0.1:")) << line;

    hvl::SharePayload p;
    p.text = "{}";
    p.bytes = {'{', '}'};
    EXPECT_EQ(hvl::ShareClient(line + "/s/disabled503", {}, 5).share(p), hvl::ShareOutcome::notEnabled());

    ::close(in[1]);  // ends the server
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
