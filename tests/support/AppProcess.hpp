#pragma once
// Runs the built app (or any program) as a child process for a test, and gives each run a private
// set of folders, so nothing reaches the real user's home, settings, job manager or trash.
//
//   hvltest::AppFolders f;                             // home, sandbox, XDG folders, fake job managers
//   auto r = hvltest::runProcess(hvltest::AppFolders::appExecutable(),
//                                {"--sandbox-home", f.sandbox.string(), "--quit-after", "4"},
//                                f.environment(), std::chrono::seconds(120));
//   EXPECT_EQ(r.status, 0) << r.output;
//
// runProcess merges standard output and standard error into `output`, in the order written, and
// kills the child (SIGKILL) when it outlives the limit. The environment holds only what the app
// needs: HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME and XDG_RUNTIME_DIR in the run's own
// folder, HVL_LAUNCHCTL and HVL_SYSTEMCTL naming the test stand-ins (with their state folders),
// the offscreen platform, the C.UTF-8 locale, a plain PATH and the sanitizer options of the test.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/TestSupport.hpp"

namespace hvltest {

struct ProcessResult {
    int status = -1;         // the exit status; 128 + signal when a signal ended it; -1 when not run
    bool timedOut = false;   // killed after the time limit
    std::string output;      // standard output and standard error, merged
    std::chrono::milliseconds took{0};
};

inline ProcessResult runProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                                const std::vector<std::string>& environment, std::chrono::seconds limit) {
    ProcessResult r;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return r;
    std::vector<std::string> all{program.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<std::string> env = environment;
    std::vector<char*> argv, envp;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
    const auto started = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        r.output = "cannot start " + program.string();
        return r;
    }
    std::thread reader([&r, fd = fds[0]] {
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0) r.output.append(buf, static_cast<std::size_t>(n));
    });
    const auto deadline = started + limit;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            r.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    reader.join();
    ::close(fds[0]);
    r.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    r.status = r.timedOut ? -1 : (WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return r;
}

// The lines of `text` that begin with `prefix`, in order, without their line feeds.
inline std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        if (text.compare(start, prefix.size(), prefix) == 0 && nl - start >= prefix.size())
            out.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return out;
}

// The private folders of one app run, removed with the value.
class AppFolders {
public:
    AppFolders()
        : root(tmp_.path()),
          home(root / "home"),
          sandbox(root / "sandbox"),
          config(root / "config"),
          data(root / "data"),
          cache(root / "cache"),
          runtime(root / "runtime"),
          launchctlState(root / "launchctl"),
          systemctlState(root / "systemctl") {
        for (const auto* p : {&home, &sandbox, &config, &data, &cache, &runtime, &launchctlState, &systemctlState})
            std::filesystem::create_directories(*p);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    }
    AppFolders(const AppFolders&) = delete;
    AppFolders& operator=(const AppFolders&) = delete;

    // The bundle's executable as the build made it.
    static std::filesystem::path appExecutable() {
        return std::filesystem::path(HVL_BUILD_DIR) / "Harrowvellin.app" / "Contents" / "MacOS" / "Harrowvellin";
    }
    static std::filesystem::path fakeLaunchctl() { return sourceDir() / "tests" / "fakes" / "fake-launchctl"; }
    static std::filesystem::path fakeSystemctl() { return sourceDir() / "tests" / "platform" / "fake-systemctl"; }

    // The data folder the app uses in sandbox mode.
    std::filesystem::path dataFolder() const { return sandbox / "MacBook-Quorrel"; }

    // The environment of a child run (see the top of this file).
    std::vector<std::string> environment() const {
        std::vector<std::string> e = {"HOME=" + home.string(),
                                      "XDG_CONFIG_HOME=" + config.string(),
                                      "XDG_DATA_HOME=" + data.string(),
                                      "XDG_CACHE_HOME=" + cache.string(),
                                      "XDG_RUNTIME_DIR=" + runtime.string(),
                                      "HVL_LAUNCHCTL=" + fakeLaunchctl().string(),
                                      "FAKE_LAUNCHCTL_DIR=" + launchctlState.string(),
                                      "HVL_SYSTEMCTL=" + fakeSystemctl().string(),
                                      "FAKE_SYSTEMCTL_DIR=" + systemctlState.string(),
                                      "QT_QPA_PLATFORM=offscreen",
                                      "LC_ALL=C.UTF-8",
                                      "PATH=/usr/bin:/bin"};
        for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
            if (const char* v = std::getenv(keep)) e.push_back(std::string(keep) + "=" + v);
        return e;
    }
    // Points this process at the same stand-ins and folders (for an app run inside the test).
    void exportEnvironment() const {
        for (const std::string& kv : environment()) {
            const auto eq = kv.find('=');
            const std::string name = kv.substr(0, eq);
            if (name == "PATH" || name == "LC_ALL" || name.find("SAN_OPTIONS") != std::string::npos) continue;
            ::setenv(name.c_str(), kv.substr(eq + 1).c_str(), 1);
        }
    }

private:
    TempDir tmp_;

public:
    const std::filesystem::path root, home, sandbox, config, data, cache, runtime, launchctlState, systemctlState;
};

}  // namespace hvltest
