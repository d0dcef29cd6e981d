// The capture script, run as the measuring job runs it, into a temporary data folder: the CPU time
// one reading costs (the script and every program it starts) and how many processes it starts.
// Prints both with their targets: at most 50 ms of CPU and at most five processes per reading,
// each reading making its day folder (the dearest case); beside it, the CPU of a reading that finds
// its day folder there, as all but a day's first do.
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "bench/BenchSupport.hpp"
#include "core/spec/Fmt.hpp"

namespace fs = std::filesystem;

namespace {

constexpr int kTimedRuns = 8;
constexpr int kCountedRuns = 3;
constexpr double kTargetCpuMs = 50;
constexpr int kTargetProcesses = 5;

struct DataFolder {
    fs::path root, home, data;
    DataFolder() {
        std::string tmpl = (fs::temp_directory_path() / "hvl-capture-bench-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        root = tmpl;
        home = root / "home";
        data = home / "data";
        fs::create_directories(data);
    }
    ~DataFolder() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // Removes the readings, so that the next run in the same minute writes one again.
    void clearReadings() const {
        for (const auto& e : fs::directory_iterator(data))
            if (e.is_directory()) fs::remove_all(e.path());
    }
    // Removes the reading files but keeps their day folders, as on every reading but a day's first.
    void clearReadingFiles() const {
        for (const auto& day : fs::directory_iterator(data))
            if (day.is_directory())
                for (const auto& f : fs::directory_iterator(day.path())) fs::remove(f.path());
    }
    std::size_t readings() const {
        std::size_t n = 0;
        for (const auto& day : fs::directory_iterator(data))
            if (day.is_directory())
                for (const auto& f : fs::directory_iterator(day.path())) n += f.path().filename().string()[0] != '.';
        return n;
    }
};

// The script's command line and the job's exact environment.
struct Command {
    std::string bash = "/bin/bash";
    std::string script = std::string(HVL_SOURCE_DIR) + "/macos/scripts/memory-snapshot.sh";
    std::vector<std::string> env;
    explicit Command(const DataFolder& f) {
        env = {"HOME=" + f.home.string(), "PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin", "DAILY_CAP=200",
               "SNAPSHOT_DIR=" + f.data.string(), "HVL_LABEL=com.harrowvellin.capture", "HVL_PLIST="};
    }
    [[noreturn]] void exec() const {
        std::vector<char*> envp;
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>(bash.c_str()), const_cast<char*>(script.c_str()), nullptr};
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execve(bash.c_str(), argv, envp.data());
        ::_exit(127);
    }
};

double cpuMs(const rusage& r) {
    return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000.0 + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1000.0;
}

// One reading, untraced: the CPU time of the script and everything it started.
double timedRun(const Command& c) {
    rusage before{}, after{};
    ::getrusage(RUSAGE_CHILDREN, &before);
    const pid_t pid = ::fork();
    if (pid == 0) c.exec();
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::getrusage(RUSAGE_CHILDREN, &after);
    return cpuMs(after) - cpuMs(before);
}

// One reading, traced: the processes the script started (forks, vforks and clones of any
// process of the run). Nothing when tracing is not allowed here.
std::optional<int> countedRun(const Command& c) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(126);
        ::raise(SIGSTOP);
        c.exec();
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFSTOPPED(status)) return std::nullopt;
    ::ptrace(PTRACE_SETOPTIONS, pid, nullptr,
             PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK | PTRACE_O_TRACECLONE | PTRACE_O_EXITKILL);
    ::ptrace(PTRACE_CONT, pid, nullptr, nullptr);
    int started = 0;
    for (;;) {
        const pid_t w = ::waitpid(-1, &status, __WALL);
        if (w < 0) break;
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            if (w == pid) break;
            continue;
        }
        if (!WIFSTOPPED(status)) continue;
        const int event = status >> 16;
        int deliver = 0;
        if (event == PTRACE_EVENT_FORK || event == PTRACE_EVENT_VFORK || event == PTRACE_EVENT_CLONE)
            ++started;
        else if (event == 0 && WSTOPSIG(status) != SIGTRAP && WSTOPSIG(status) != SIGSTOP)
            deliver = WSTOPSIG(status);
        ::ptrace(PTRACE_CONT, w, nullptr, deliver);
    }
    // Reap whatever is left of the run.
    while (::waitpid(-1, &status, __WALL | WNOHANG) > 0) {
    }
    return started;
}

}  // namespace

int main() {
    using hvl::Fmt::f;
    DataFolder folder;
    const Command command(folder);

    // Alternating: a reading that makes its day folder, and one that finds it there.
    std::vector<double> cpu, sameDay;
    for (int i = 0; i < kTimedRuns; ++i) {
        folder.clearReadings();
        cpu.push_back(timedRun(command));
        const bool wrote = folder.readings() == 1;
        folder.clearReadingFiles();
        sameDay.push_back(timedRun(command));
        if (!wrote || folder.readings() != 1) {
            std::cerr << "hvl: capture_bench: the capture script wrote no reading\n";
            return 1;
        }
    }
    std::vector<int> counts;
    for (int i = 0; i < kCountedRuns; ++i) {
        folder.clearReadings();  // the first reading of a day also makes its day folder
        if (const auto n = countedRun(command)) counts.push_back(*n);
    }

    const double best = *std::min_element(cpu.begin(), cpu.end());
    std::cout << "capture script, " << kTimedRuns << " readings (each makes its day folder, with one second of "
              << "processor sampling)\n"
              << "CPU per reading: median " << f(hvlbench::median(cpu), 1) << " ms, best " << f(best, 1)
              << " ms - target <= " << f(kTargetCpuMs, 0) << " ms\n"
              << "(with the day folder already there, as on all but a day's first reading: median "
              << f(hvlbench::median(sameDay), 1) << " ms, best "
              << f(*std::min_element(sameDay.begin(), sameDay.end()), 1) << " ms)\n";
    if (counts.empty()) {
        std::cout << "processes started per reading: not counted (tracing is not allowed here) - target <= "
                  << kTargetProcesses << "\n";
    } else {
        std::cout << "processes started per reading: " << *std::max_element(counts.begin(), counts.end())
                  << " - target <= " << kTargetProcesses << "\n";
    }
    return 0;
}
