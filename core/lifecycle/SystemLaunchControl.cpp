/*
 * Starts a launchctl-compatible program with posix_spawn, collects its merged output through one
 * pipe, and maps the four job operations onto print, bootout and bootstrap in the gui/<uid>
 * domain. run is the single path to a child process; the other methods only build argument vectors
 * and read its status or output. The program path is fixed at construction and never changes
 * afterwards.
 */
#include "core/lifecycle/SystemLaunchControl.hpp"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

#include "core/base/Utf8.hpp"

extern char** environ;

namespace hvl {

namespace fs = std::filesystem;

namespace {

std::string decimal(long long v) {
    // Twenty characters hold the longest long long ("-9223372036854775808"), so 24 always suffices
    // and to_chars cannot fail.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Unicode white space (line breaks included), as trimmed around launchctl's message.
bool isWhite(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// The text without leading and trailing white space and newlines (the text is valid UTF-8).
std::string trimmed(const std::string& text) {
    // Trimming works on code points so that multi-byte spaces such as U+3000 are removed whole;
    // for example "  no such job\n" becomes "no such job".
    std::u32string s = utf8::toScalars(text);
    std::size_t b = 0, e = s.size();
    while (b < e && isWhite(s[b])) ++b;
    while (e > b && isWhite(s[e - 1])) --e;
    return utf8::fromScalars(std::u32string_view(s).substr(b, e - b));
}

bool isExecutableFile(const fs::path& p) {
    struct stat st {};
    // Both checks are needed: access with X_OK alone also accepts searchable directories; stat
    // follows links, so a link to an executable file passes.
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

}  // namespace

SystemLaunchControl::SystemLaunchControl() : program_(defaultProgram()) {}

SystemLaunchControl::SystemLaunchControl(fs::path program) : program_(std::move(program)) {}

fs::path SystemLaunchControl::defaultProgram() {
    // An empty HVL_LAUNCHCTL counts as unset, so it can never select an empty path.
    if (const char* env = std::getenv("HVL_LAUNCHCTL"); env && *env) return fs::path(env);
    const fs::path system = "/bin/launchctl";
    if (isExecutableFile(system)) return system;
    std::error_code ec;
    // When /proc/self/exe cannot be read, ec is set and the fallback beside the executable is
    // skipped.
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && !self.empty()) {
        fs::path ours = self.parent_path() / "hvl-launchctl";
        if (isExecutableFile(ours)) return ours;
    }
    return system;
}

std::string SystemLaunchControl::domain() { return "gui/" + decimal(static_cast<long long>(::getuid())); }

SystemLaunchControl::RunResult SystemLaunchControl::run(const std::vector<std::string>& arguments) const {
    int fds[2];
    // O_CLOEXEC on both ends keeps them out of the child after exec (only the dup2 copies survive)
    // and out of any other child spawned meanwhile.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        int err = errno;
        return {127, "cannot create a pipe: " + std::generic_category().message(err)};
    }

    std::vector<std::string> argvText;
    argvText.reserve(arguments.size() + 1);
    // argv[0] is the program path; argv points into argvText, so argvText must outlive the
    // posix_spawn call.
    argvText.push_back(program_.string());
    argvText.insert(argvText.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both streams go into the write end; the pipe's own descriptors close at exec (O_CLOEXEC).
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);

    pid_t pid = -1;
    // posix_spawn returns its error code instead of setting errno, which is why rc, not errno,
    // feeds the message below.
    int rc = ::posix_spawn(&pid, program_.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return {127, "cannot start " + program_.string() + ": " + std::generic_category().message(rc)};
    }

    std::string bytes;
    char buf[16384];
    for (;;) {
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        // EINTR is retried; any other read error ends collection with what was read so far, and
        // the child is still waited for.
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);

    int wstatus = 0;
    pid_t w;
    do {
        // waitpid is retried on EINTR so the child is reaped; if it fails otherwise, status stays
        // 127.
        w = ::waitpid(pid, &wstatus, 0);
    } while (w < 0 && errno == EINTR);

    int status = 127;
    if (w == pid) {
        if (WIFEXITED(wstatus)) status = WEXITSTATUS(wstatus);
        else if (WIFSIGNALED(wstatus)) status = 128 + WTERMSIG(wstatus);
    }
    return {status, utf8::sanitize(bytes)};
}

bool SystemLaunchControl::isLoaded(const std::string& label) {
    // Any non-zero status counts as not loaded, including 127 when the program could not be
    // started.
    return run({"print", domain() + "/" + label}).status == 0;
}

std::optional<std::string> SystemLaunchControl::printed(const std::string& label) {
    RunResult r = run({"print", domain() + "/" + label});
    if (r.status != 0) return std::nullopt;
    return std::move(r.output);
}

void SystemLaunchControl::unload(const fs::path&, const std::string& label) {
    (void)run({"bootout", domain() + "/" + label});
}

void SystemLaunchControl::load(const fs::path& plist, const std::string& label) {
    (void)run({"bootout", domain() + "/" + label});
    RunResult r = run({"bootstrap", domain(), plist.string()});
    if (r.status != 0)
        throw LifecycleError("launchctl could not load the background job (exit " + decimal(r.status) +
                             "): " + trimmed(r.output));
}

}  // namespace hvl
