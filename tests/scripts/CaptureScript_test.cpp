// The capture script, run as the measuring job runs it: /bin/bash with exactly six variables, in
// a working folder of its own. It writes one reading that the parser accepts, stops after the run,
// keeps to the daily cap and writes nothing outside the data folder.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <time.h>

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/readings/Parse.hpp"
#include "support/TestSupport.hpp"

namespace fs = std::filesystem;
using hvltest::TempDir;
using hvltest::readFile;
using hvltest::writeFile;

namespace {

// A fixed search path of system folders; the child process sees only this PATH, not the one the
// test process inherited.
const std::string kPath = "/usr/local/bin:/usr/bin:/bin:/usr/sbin";

fs::path script() { return hvltest::sourceDir() / "macos/scripts/memory-snapshot.sh"; }

// A home folder with its data folder and a working folder inside one temporary folder, and the
// script's output kept apart in another.
struct Job {
    // Holds the home folder and the working folder, so tree(root) sees every place the script
    // could write through HOME or a relative path.
    TempDir root;
    // The captured output lives in a second temporary folder, so the log file never shows up as an
    // addition in tree(root).
    TempDir logs;
    // These paths are built from root and logs, which are declared above them and so are
    // initialised first.
    fs::path home = root / "home";
    fs::path data = home / "MacBook-Quorrel";
    fs::path cwd = root / "cwd";
    fs::path log = logs / "out.log";
    // Kept as a string because it only travels as an environment value; tests change it between
    // runs of the same Job.
    std::string cap = "200";
    std::string path = kPath;

    // create_directories on data also creates home; cwd starts empty.
    Job() {
        fs::create_directories(data);
        fs::create_directories(cwd);
    }

    // Runs the script once; its standard output and error.
    std::string run() const {
        // These six entries are the child's whole environment, so no variable of the test process
        // reaches the script.
        const std::vector<std::string> env = {"HOME=" + home.string(), "PATH=" + path, "DAILY_CAP=" + cap,
                                              "SNAPSHOT_DIR=" + data.string(), "HVL_LABEL=com.harrowvellin.capture",
                                              "HVL_PLIST="};
        std::vector<char*> envp;
        // The pointers borrow from env, which outlives the spawn; the array must end in nullptr.
        for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        const std::string bash = "/bin/bash", s = script().string();
        char* argv[] = {const_cast<char*>(bash.c_str()), const_cast<char*>(s.c_str()), nullptr};

        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // Opens the log as the child's standard output, truncating it so each run's output
        // replaces the one before.
        posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Comes after the open, so standard error points at the same log and both streams read
        // back as one text.
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        // The _np action is a platform extension; it starts the child in cwd, so relative writes
        // land inside the watched root.
        posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, bash.c_str(), &fa, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&fa);
        // This text has no newline, so oneLine rejects it and the failing check prints it.
        if (rc != 0) return "spawn failed";
        int status = 0;
        // Waits so the log is complete before it is read; the tests judge only output and files,
        // not the exit status.
        waitpid(pid, &status, 0);
        return readFile(log);
    }
};

// Every entry below root, files by content, folders by kind.
std::map<std::string, std::string> tree(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
        out[fs::relative(it->path(), root).string()] = it->is_directory() ? "folder" : readFile(it->path());
    return out;
}

// What `after` holds beyond `before`; fails the test when an entry of `before` changed or went.
std::map<std::string, std::string> added(const std::map<std::string, std::string>& before,
                                         const std::map<std::string, std::string>& after) {
    // Starts from every entry of after and strikes each entry also found in before, so only new
    // entries remain: before {a}, after {a, a/b} gives {a/b}.
    std::map<std::string, std::string> out = after;
    for (const auto& [path, content] : before) {
        auto it = out.find(path);
        if (it == out.end()) {
            // Reports the loss and goes on, so every missing entry is listed in one run.
            ADD_FAILURE() << path << " was removed";
            continue;
        }
        EXPECT_EQ(it->second, content) << path << " was changed";
        out.erase(it);
    }
    return out;
}

std::int64_t epochNow() { return std::int64_t(::time(nullptr)); }

struct LocalMinute {
    std::int64_t year, month, day, hour, minute;
};

// localtime_r fills tm in the local zone; years count from 1900 and months from 0, hence the
// offsets.
LocalMinute localNow() {
    const time_t t = ::time(nullptr);
    struct tm tm {};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min};
}

std::string dec(std::int64_t v) {
    // 24 bytes hold any int64 in decimal, which needs at most 20 characters with the sign.
    char buf[24];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    (void)ec;
    return std::string(buf, p);
}

// Pads to two digits: 5 gives 05, 12 stays 12.
std::string two(std::int64_t v) { return (v < 10 ? "0" : "") + dec(v); }

// The local date secondsAhead from now, written like 2024-03-05.
std::string dayFolder(std::int64_t secondsAhead) {
    const time_t t = ::time(nullptr) + time_t(secondsAhead);
    struct tm tm {};
    localtime_r(&t, &tm);
    return dec(tm.tm_year + 1900) + "-" + two(tm.tm_mon + 1) + "-" + two(tm.tm_mday);
}

bool oneLine(const std::string& out) {
    // True only when the text holds exactly one newline and it is the last character: "a\n"
    // passes, "a\nb\n" and an empty text fail.
    return !out.empty() && out.back() == '\n' && out.find('\n') == out.size() - 1;
}

// The unused figure of the PhysMem line, in GB, through the parser's own number reader.
double unusedGB(const std::string& text) {
    // Searching from the newline matches only a line that starts with PhysMem; end is the M of the
    // unused figure and begin is one past the space before it, so ", 105M unused." yields 105.
    const std::size_t phys = text.find("\nPhysMem: ");
    const std::size_t end = text.find("M unused", phys);
    const std::size_t begin = text.rfind(' ', end) + 1;
    return hvl::Parse::toGB(text.substr(begin, end - begin), "M");
}

}  // namespace

TEST(CaptureScript, OneRunWritesOneReadingThatParsesWithEveryFigure) {
    Job job;
    // A start one day back keeps the run inside its window; the marker files let added() check the
    // script leaves them untouched.
    writeFile(job.data / ".started", dec(epochNow() - 86400) + "\n");
    writeFile(job.data / ".hvl-owned", "");
    writeFile(job.data / "share.json", "{\"id\":\"x\"}");
    const auto before = tree(job.root.path());
    // The minutes just before and after the run bracket it, so the reading's name may carry either
    // if the clock crosses a minute.
    const LocalMinute start = localNow();
    const std::string out = job.run();
    const LocalMinute end = localNow();

    EXPECT_TRUE(oneLine(out)) << out;
    EXPECT_NE(out.find("wrote "), std::string::npos) << out;
    const std::map<std::string, std::string> fresh = added(before, tree(job.root.path()));
    // fresh is ordered by path and a folder sorts before any path inside it, so the first entry is
    // the day folder and the second the reading.
    ASSERT_EQ(fresh.size(), 2u);  // the day folder and the reading, nothing else anywhere
    const std::string folder = fresh.begin()->first;
    ASSERT_EQ(fresh.begin()->second, "folder");
    const std::string reading = std::next(fresh.begin())->first;
    ASSERT_EQ(reading.substr(0, folder.size() + 1), folder + "/");
    // Only the length of this sample name matters: a date folder, an hour-minute stamp and the
    // fixed suffix.
    ASSERT_EQ(reading.size(), std::string("home/MacBook-Quorrel/2024-03-05/14-30-report.txt").size()) << reading;
    const std::string text = std::next(fresh.begin())->second;

    // The parser reads the whole data folder; filesSeen of 1 shows it counted the new reading and
    // none of the marker files.
    const hvl::ParseResult r = hvl::Parse::parseMacOS(job.data.string());
    EXPECT_EQ(r.filesSeen, 1);
    EXPECT_TRUE(r.dropped.empty());
    ASSERT_EQ(r.captures.size(), 1u) << text;
    const hvl::Capture& c = r.captures[0];

    // Named in local time, at the minute of the run.
    const hvl::CaptureTime at{start.year, start.month, start.day, start.hour, start.minute};
    const hvl::CaptureTime until{end.year, end.month, end.day, end.hour, end.minute};
    ASSERT_TRUE(c.ts);
    EXPECT_TRUE(*c.ts == at || *c.ts == until) << reading;

    ASSERT_TRUE(c.pressureLevel) << text;
    EXPECT_TRUE(*c.pressureLevel == 1 || *c.pressureLevel == 2 || *c.pressureLevel == 4) << text;
    ASSERT_TRUE(c.swapUsedGB && c.cpuBusyPct && c.usedGB && c.wiredGB && c.compressedGB) << text;
    EXPECT_GE(*c.swapUsedGB, 0.0);
    EXPECT_GE(*c.cpuBusyPct, 0.0);
    EXPECT_LE(*c.cpuBusyPct, 100.0);
    ASSERT_TRUE(c.pageBytes) << text;
    EXPECT_GT(*c.pageBytes, 0);
    ASSERT_TRUE(c.anonGB && c.purgeableGB && c.fileGB && c.compLogicalGB && c.compPhysGB) << text;
    ASSERT_TRUE(c.swapins && c.swapouts && c.pageins) << text;
    EXPECT_GE(*c.pageins, 0);
    ASSERT_TRUE(c.freePct) << text;
    EXPECT_GT(*c.anonGB, 0.0);
    EXPECT_GT(*c.usedGB, *c.wiredGB);

    ASSERT_TRUE(r.machine);
    ASSERT_TRUE(r.machine->ramGB);
    EXPECT_EQ(r.machine->ramSource, "reported");
    EXPECT_TRUE(r.machine->modelID && r.machine->chip);
    // The used and unused figures of the PhysMem line together may exceed the reported RAM by at
    // most 0.05 GB of rounding.
    EXPECT_LE(*c.usedGB + unusedGB(text), *r.machine->ramGB + 0.05) << text;
    EXPECT_LE(*c.anonGB + *c.fileGB, *r.machine->ramGB + 0.05) << text;
}

TEST(CaptureScript, AfterTheRunNothingIsWritten) {
    struct Case {
        const char* name;
        bool done;
        std::int64_t startedDaysAgo;
    };
    // Each case is a state the script must treat as after the run: a DONE file, a start fifteen
    // days back, and one exactly fourteen days back.
    for (const Case& k : {Case{"DONE present", true, 1}, Case{"fourteen days over", false, 15},
                          Case{"exactly fourteen days", false, 14}}) {
        SCOPED_TRACE(k.name);
        Job job;
        // Days become seconds here: fourteen days is 1209600 seconds before now.
        writeFile(job.data / ".started", dec(epochNow() - k.startedDaysAgo * 86400) + "\n");
        writeFile(job.data / ".hvl-owned", "");
        writeFile(job.data / "share.json", "{}");
        if (k.done) writeFile(job.data / "DONE", "");
        const auto before = tree(job.root.path());
        const std::string out = job.run();
        EXPECT_TRUE(oneLine(out)) << out;
        std::map<std::string, std::string> fresh = added(before, tree(job.root.path()));
            // With DONE already present nothing is added; otherwise the script writes DONE in the
            // data folder and nothing more.
            if (k.done) {
            EXPECT_TRUE(fresh.empty());
        } else {
            ASSERT_EQ(fresh.size(), 1u);
            EXPECT_EQ(fresh.begin()->first, "home/MacBook-Quorrel/DONE");
        }
        // And on the next start, still nothing.
        const auto again = tree(job.root.path());
        // In every case the second run now finds DONE and must add nothing.
        job.run();
        fresh = added(again, tree(job.root.path()));
            EXPECT_TRUE(fresh.empty());
    }
}

TEST(CaptureScript, DailyCapCountsTheReadingsOfTheDayFolder) {
    Job job;
    job.cap = "2";
    // Two readings already in today's folder (and tomorrow's, should the run cross midnight).
    for (const std::string& day : {dayFolder(0), dayFolder(120)})
        for (const char* name : {"99-01-report.txt", "99-02-report.txt"}) writeFile(job.data / day / name, "x");
    auto before = tree(job.root.path());
    std::string out = job.run();
    // At cap 2 with two readings present, the script writes nothing and mentions the cap in its
    // output.
    EXPECT_NE(out.find("cap"), std::string::npos) << out;
    auto fresh = added(before, tree(job.root.path()));
    EXPECT_TRUE(fresh.empty());

    // Cap 3 leaves room for one more reading in the existing day folder, so exactly one new entry
    // and no new folder.
    job.cap = "3";
    before = tree(job.root.path());
    out = job.run();
    fresh = added(before, tree(job.root.path()));
    EXPECT_EQ(fresh.size(), 1u) << out;
}

TEST(CaptureScript, WithoutItsDataFolderItCreatesNothing) {
    Job job;
    // data is empty, so remove deletes it and leaves home in place.
    fs::remove(job.data);
    const auto before = tree(job.root.path());
    const std::string out = job.run();
    EXPECT_TRUE(oneLine(out)) << out;
    auto fresh = added(before, tree(job.root.path()));
    EXPECT_TRUE(fresh.empty());
    EXPECT_FALSE(fs::exists(job.data));
}

// The macOS branch, with the system tools replaced by scripts that print what a Mac prints.
TEST(CaptureScript, OnAMacItReadsTheSystemTools) {
    Job job;
    const fs::path stubs = job.root / "stubs";
    auto tool = [&](const std::string& name, const std::string& body) {
        writeFile(stubs / name, "#!/bin/bash\n" + body);
        // Owner execute permission lets bash run the stubs it finds through PATH.
        fs::permissions(stubs / name, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    };
    // uname -m prints arm64 and plain uname prints Darwin, so the script takes its macOS branch.
    tool("uname", "if [ \"${1:-}\" = -m ]; then echo arm64; else echo Darwin; fi\n");
    // A leading -n is dropped, each known key prints a fixed value, and any other key exits 1.
    tool("sysctl",
         "[ \"$1\" = -n ] && shift\n"
         "case \"$1\" in\n"
         "  hw.memsize) echo 19327352832 ;;\n"
         "  hw.model) echo Mac15,6 ;;\n"
         "  machdep.cpu.brand_string) echo 'Apple M3 Pro' ;;\n"
         "  kern.memorystatus_vm_pressure_level) echo 2 ;;\n"
         "  kern.memorystatus_level) echo 37 ;;\n"
         "  vm.swapusage) echo 'total = 2048.00M  used = 1280.25M  free = 767.75M  (encrypted)' ;;\n"
         "  iogpu.wired_limit_mb) echo 0 ;;\n"
         "  *) exit 1 ;;\n"
         "esac\n");
    // The %s slot takes the CPU line; two copies that differ only there show which sample the
    // script reads.
    const std::string sample =
        "Processes: 609 total, 3 running, 606 sleeping, 3137 threads \n"
        "2024/03/05 14:30:01\n"
        "Load Avg: 2.32, 2.56, 2.61 \n"
        "CPU usage: %s \n"
        "SharedLibs: 585M resident, 103M data, 63M linkedit.\n"
        "MemRegions: 389366 total, 5720M resident, 268M private, 2436M shared.\n"
        "PhysMem: 15G used (2255M wired, 3421M compressor), 105M unused.\n"
        "VM: 264T vsize, 4901M framework vsize, 0(0) swapins, 0(0) swapouts.\n";
    auto withCpu = [&](const std::string& cpu) {
        std::string s = sample;
        s.replace(s.find("%s"), 2, cpu);
        return s;
    };
    // The first sample is 50% idle and the second 84.7% idle; the expected busy figure, 15.3,
    // comes from the second.
    tool("top", "cat <<'EOF'\n" + withCpu("30.00% user, 20.00% sys, 50.00% idle") + "\n" +
                    withCpu("8.42% user, 7.5% sys, 84.7% idle") + "EOF\n");
    tool("vm_stat",
         "cat <<'EOF'\n"
         "Mach Virtual Memory Statistics: (page size of 16384 bytes)\n"
         "Pages free:                                3604.\n"
         "Pages active:                            247738.\n"
         "Pages wired down:                        141384.\n"
         "Pages purgeable:                           4529.\n"
         "\"Translation faults\":                 896855555.\n"
         "File-backed pages:                       148779.\n"
         "Anonymous pages:                         346198.\n"
         "Pages stored in compressor:              683227.\n"
         "Pages occupied by compressor:            219012.\n"
         "Decompressions:                        40802539.\n"
         "Compressions:                          51741010.\n"
         "Pageins:                               20429148.\n"
         "Pageouts:                                337154.\n"
         "Swapins:                                4296898.\n"
         "Swapouts:                               4853436.\n"
         "EOF\n");
    tool("ioreg",
         "cat <<'EOF'\n"
         "+-o AGXAcceleratorG15X  <class AGXAcceleratorG15X, id 0x1000003a3, registered, matched, active>\n"
         "    {\n"
         "      \"gpu-core-count\" = 18\n"
         "      \"PerformanceStatistics\" = {\"In use system memory (driver)\"=0,\"Alloc system memory\"=2839543808,"
         "\"Tiler Utilization %\"=3,\"Renderer Utilization %\"=4,\"Device Utilization %\"=5,"
         "\"In use system memory\"=1456799744}\n"
         "    }\n"
         "EOF\n");
    // The stubs folder comes first on PATH, so its tools win over any system tools of the same
    // name.
    job.path = stubs.string() + ":" + kPath;
    const std::string out = job.run();
    EXPECT_TRUE(oneLine(out)) << out;

    const hvl::ParseResult r = hvl::Parse::parseMacOS(job.data.string());
    ASSERT_EQ(r.captures.size(), 1u) << out;
    const hvl::Capture& c = r.captures[0];
    // One 16384-byte page in GB: 16384 / 2^30 = 1/65536.
    const double page = 16384.0 / 1073741824.0;
    EXPECT_EQ(c.pressureLevel, 2);
    // The 15G figure reads as 15 GB; megabyte figures are divided by 1024, so 2255M wired is about
    // 2.2 GB.
    EXPECT_EQ(c.usedGB, 15.0);
    EXPECT_EQ(c.wiredGB, 2255.0 / 1024);
    EXPECT_EQ(c.compressedGB, 3421.0 / 1024);
    // Taken from the used = 1280.25M field of vm.swapusage, not the total or free fields.
    EXPECT_EQ(c.swapUsedGB, 1280.25 / 1024);
    ASSERT_TRUE(c.cpuBusyPct);
    EXPECT_DOUBLE_EQ(*c.cpuBusyPct, 100 - 84.7);  // the second sample
    EXPECT_EQ(c.pageBytes, 16384);
    // Page counts times page size: 346198 anonymous pages / 65536 is about 5.28 GB.
    EXPECT_EQ(c.anonGB, 346198 * page);
    EXPECT_EQ(c.purgeableGB, 4529 * page);
    EXPECT_EQ(c.fileGB, 148779 * page);
    EXPECT_EQ(c.compLogicalGB, 683227 * page);
    EXPECT_EQ(c.compPhysGB, 219012 * page);
    EXPECT_EQ(c.swapins, 4296898);
    EXPECT_EQ(c.swapouts, 4853436);
    EXPECT_EQ(c.pageins, 20429148);
    EXPECT_EQ(c.decompressions, 40802539);
    // Equals the kern.memorystatus_level value, 37.
    EXPECT_EQ(c.freePct, 37.0);
    EXPECT_EQ(c.gpuLimitGB, 0.0);
    // 1456799744 bytes of In use system memory is 1389.3 MB; the expectation keeps whole
    // megabytes, 1389, over 1024.
    EXPECT_EQ(c.gpuInUseGB, 1389.0 / 1024);
    // The Device Utilization figure, 5, not the tiler 3 or the renderer 4.
    EXPECT_EQ(c.gpuPct, 5.0);
    ASSERT_TRUE(r.machine);
    // hw.memsize 19327352832 bytes over 2^30 is exactly 18 GB.
    EXPECT_EQ(r.machine->ramGB, 18.0);
    EXPECT_EQ(r.machine->ramSource, "reported");
    EXPECT_EQ(r.machine->modelID, "Mac15,6");
    EXPECT_EQ(r.machine->chip, "Apple M3 Pro");
    // Taken from the gpu-core-count line of the ioreg output.
    EXPECT_EQ(r.machine->gpuCores, 18);
}
