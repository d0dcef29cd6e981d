// The capture role run as a child process of the built executable, copied into a bundle-shaped
// temporary folder with stand-in resources and a capture script that reports what it received.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/spec/SpecData.hpp"
#include "support/TestSupport.hpp"

namespace fs = std::filesystem;

namespace {

// status stays −1 when the pipe or the spawn fails, or when the child did not exit normally.
struct Ran {
    int status = -1;
    std::string output;  // standard output and standard error of the child
};

// Runs the program with exactly these arguments and environment. `closedStreams` starts it with
// standard output and standard error closed (the output is then empty).
Ran spawn(const fs::path& program, std::vector<std::string> args, std::vector<std::string> env,
          bool closedStreams = false) {
    // O_CLOEXEC keeps both pipe ends out of the child; dup2 onto 1 and 2 gives it copies without
    // that flag.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    std::vector<char*> argv, envp;
    // The program path becomes argv[0]; nothing from the test's own environment is passed on, only
    // env.
    args.insert(args.begin(), program.string());
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (closedStreams) {
        // Closing 1 and 2 starts the child with no standard streams at all, so nothing reaches the
        // pipe.
        posix_spawn_file_actions_addclose(&fa, 1);
        posix_spawn_file_actions_addclose(&fa, 2);
    } else {
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
    }
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    Ran r;
    if (rc != 0) {
        ::close(fds[0]);
        return r;
    }
    char buf[4096];
    ssize_t n;
    // Reads until end of file, retrying reads interrupted by a signal; any other error ends the
    // loop.
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) r.output.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int st = 0;
    ::waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Splits NUL-separated entries as /proc/<pid>/environ stores them; a trailing NUL adds no empty
// entry, and an empty input gives an empty vector.
std::vector<std::string> splitNul(const std::string& s) {
    std::vector<std::string> out;
    std::size_t b = 0;
    while (b < s.size()) {
        std::size_t e = s.find('\0', b);
        if (e == std::string::npos) e = s.size();
        out.push_back(s.substr(b, e - b));
        b = e + 1;
    }
    return out;
}

class CaptureModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::umask(022);
        const fs::path built = fs::path(HVL_BUILD_DIR) / "Harrowvellin.app" / "Contents" / "MacOS" / "Harrowvellin";
        ASSERT_TRUE(fs::exists(built)) << built;
        fs::create_directories(exe.parent_path());
        // The expected script path in the tests lies inside this copy's bundle, under
        // Contents/Resources.
        fs::copy_file(built, exe);
        const fs::path res = bundle / "Contents" / "Resources";
        hvltest::writeFile(res / "catalog.json", "{}");
        hvltest::writeFile(res / "report.css", "");
        // One minimal file per name that SpecData lists.
        for (const std::string& name : hvl::SpecData::files()) hvltest::writeFile(res / "spec" / name, "{}");
        // The script: what it was started with, and the exact environment it received.
        hvltest::writeFile(res / "memory-snapshot.sh",
                           "echo \"script ran: $0 with $# arguments\"\n"
                           "echo \"to stderr\" >&2\n"
                           "cp /proc/$$/environ \"$SNAPSHOT_DIR/environ\"\n");
    }

    // The environment exactly as the script received it, in the order the file records it.
    std::vector<std::string> receivedEnvironment() const {
        return splitNul(hvltest::readFile(home / "MacBook-Quorrel" / "environ"));
    }

    hvltest::TempDir tmp;
    // Declared after tmp, so these paths are initialised from it in member order.
    fs::path bundle = tmp / "Applications" / "Harrowvellin.app";
    fs::path exe = bundle / "Contents" / "MacOS" / "Harrowvellin";
    fs::path home = tmp / "home";
};

}  // namespace

TEST_F(CaptureModeTest, ScriptGetsExactlyTheSixVariablesAndTheLogGrows) {
    const fs::path log = home / "MacBook-Quorrel" / "snapshot-launchd.log";
    const std::vector<std::string> env = {"HOME=" + home.string(), "http_proxy=http://proxy:3128", "PATH=/usr/bin:/bin",
                                          "HVL_PLIST=/somewhere.plist", "LANG=de_DE.UTF-8"};
    // The extra argument is not passed on: the script reports 0 arguments.
    Ran first = spawn(exe, {"--capture", "--ignored"}, env);
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.output, "");  // everything went to the log
    // The proxy and LANG are dropped, PATH is replaced, HVL_PLIST is blanked, and three variables
    // are added.
    const std::vector<std::string> want = {
        "DAILY_CAP=200",
        "HOME=" + home.string(),
        "HVL_LABEL=com.harrowvellin.capture",
        "HVL_PLIST=",
        "PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin",
        "SNAPSHOT_DIR=" + (home / "MacBook-Quorrel").string(),
    };
    EXPECT_EQ(receivedEnvironment(), want);
    const std::string ran = "script ran: " + (bundle / "Contents" / "Resources" / "memory-snapshot.sh").string() +
                            " with 0 arguments\nto stderr\n";
    EXPECT_EQ(hvltest::readFile(log), ran);
    // Mode rw-r--r--.
    EXPECT_EQ(fs::status(log).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);

    // The log is appended to, never truncated; the label comes from HVL_LABEL.
    Ran second = spawn(exe, {"--capture"}, {"HOME=" + home.string() + "/", "HVL_LABEL=com.harrowvellin.capture.sandbox"});
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(hvltest::readFile(log), ran + ran);
    // Index 2 is where HVL_LABEL falls in the received list.
    EXPECT_EQ(receivedEnvironment()[2], "HVL_LABEL=com.harrowvellin.capture.sandbox");
    EXPECT_EQ(receivedEnvironment()[1], "HOME=" + home.string());
}

TEST_F(CaptureModeTest, ClosedStandardStreamsStillReachTheLog) {
    Ran r = spawn(exe, {"--capture"}, {"HOME=" + home.string()}, true);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(hvltest::readFile(home / "MacBook-Quorrel" / "snapshot-launchd.log"),
              "script ran: " + (bundle / "Contents" / "Resources" / "memory-snapshot.sh").string() +
                  " with 0 arguments\nto stderr\n");
}

TEST_F(CaptureModeTest, MissingResourcesEndQuietly) {
    // Removing report.css alone is enough for the run to stop with a message and exit 0, before
    // home is ever created.
    fs::remove(bundle / "Contents" / "Resources" / "report.css");
    Ran r = spawn(exe, {"--capture"}, {"HOME=" + home.string()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "hvl: capture script missing from the app\n");
    EXPECT_FALSE(fs::exists(home));
}

// Any other start is the app role: here, without a display, it cannot start and must never capture.
TEST_F(CaptureModeTest, OnlyTheFirstArgumentSelectsTheCaptureRole) {
    // --capture in second place does not select the capture role; the start fails and no snapshot
    // folder appears.
    Ran r = spawn(exe, {"--no-open", "--capture"}, {"HOME=" + home.string()});
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.output.find("script ran"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(home));
}
