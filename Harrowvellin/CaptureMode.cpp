/*
 * Turns the process into the capture script. It takes HOME and a label from the environment, with
 * fallbacks, builds the capture environment from them and checks that the bundled script exists.
 * It then sends standard output and error into the capture log and execs /bin/bash with only that
 * environment. Nothing runs after a successful execve, and every failure path exits.
 */
#include "Harrowvellin/CaptureMode.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/lifecycle/Lifecycle.hpp"
#include "core/report/AppResources.hpp"

namespace hvl {

namespace {

// Writes straight to descriptor 2, looping over partial writes and retrying on EINTR; any other
// error drops the rest silently.
void writeErr(const std::string& text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(2, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

std::string incoming(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// The current user's home folder from the password database ("/" when it has none).
std::string userHome() {
    // The buffer is a fixed 16384 bytes; if getpwuid_r needs more it fails, and the result falls
    // back to "/".
    std::vector<char> buf(16384);
    struct passwd pw {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
        *found->pw_dir)
        return found->pw_dir;
    return "/";
}

}  // namespace

void CaptureMode::run() {
    std::string home = incoming("HOME");
    if (home.empty()) home = userHome();
    std::string label = incoming("HVL_LABEL");
    if (label.empty()) label = AppPaths::realLabel;
    const auto environment = Lifecycle::captureEnvironment(home, label);

    const auto resources = AppResources::bundled();
    struct stat st {};
    // A missing script or resource set exits with status 0, not an error status.
    if (!resources || ::stat(resources->captureScript.c_str(), &st) != 0) {
        writeErr("hvl: capture script missing from the app\n");
        std::exit(0);
    }

    const std::filesystem::path dataDir = environment.at("SNAPSHOT_DIR");
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);

    const std::filesystem::path log = dataDir / Lifecycle::captureLogName;
    // The log is opened for append, so each run adds to it; if it cannot be opened, output stays
    // on the inherited streams.
    int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd >= 0) {
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        // Only a descriptor of its own: when a standard stream was closed at start, open gave
        // that number and it must stay.
        if (fd > 2) ::close(fd);
    }

    std::string script = resources->captureScript.string();
    std::string shell = "/bin/bash";
    // argv and envp point into shell, script and entries, which must stay alive until execve.
    std::vector<char*> argv = {shell.data(), script.data(), nullptr};
    std::vector<std::string> entries;
    entries.reserve(environment.size());
    for (const auto& [name, value] : environment) entries.push_back(name + "=" + value);  // sorted by name
    std::vector<char*> envp;
    for (std::string& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);

    ::execve("/bin/bash", argv.data(), envp.data());
    // errno is saved at once, because building the message could change it.
    const int err = errno;
    writeErr("hvl: could not start /bin/bash: " + std::string(std::strerror(err)) + "\n");
    std::exit(1);
}

}  // namespace hvl
