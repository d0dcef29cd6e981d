// hvl-report end to end on damaged and hostile folders: it always finishes with a report, never
// writes a number JSON cannot hold, keeps outside text on one log line, and fails cleanly.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Json.hpp"
#include "core/base/Text.hpp"
#include "support/TestSupport.hpp"
#include "tools/fixtures/FixtureGen.hpp"

namespace fs = std::filesystem;
using hvltest::TempDir;
using hvltest::hasNonFiniteWord;
using hvltest::namesIn;
using hvltest::readFile;
using hvltest::writeFile;

namespace {

struct ToolRun {
    int exitCode = -1;  // -1 when ended by a signal
    int signal = 0;
    std::string out, err;
};

// Runs hvl-report on (readings, out); with fileLimit, under that file-size limit (ulimit -f).
ToolRun report(const fs::path& readings, const fs::path& out, std::optional<rlim_t> fileLimit = std::nullopt) {
    TempDir logs;
    const fs::path outLog = logs / "out", errLog = logs / "err";
    const std::string tool = std::string(HVL_BUILD_DIR) + "/tools/hvl-report";
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int o = ::open(outLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(errLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(o, 1);
        ::dup2(e, 2);
        if (fileLimit) {
            rlimit rl{*fileLimit, *fileLimit};
            ::setrlimit(RLIMIT_FSIZE, &rl);
        }
        ::execl(tool.c_str(), tool.c_str(), readings.c_str(), out.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ToolRun r;
    if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    r.out = readFile(outLog);
    r.err = readFile(errLog);
    return r;
}

// A good two-day folder from the fixture generator.
void goodFolder(const fs::path& dir) {
    hvl::fixtures::Options o;
    o.days = 2;
    o.perDay = 12;
    hvl::fixtures::write(dir, o);
}

std::string htmlUnescape(std::string s) {
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"&quot;", "\""}, {"&#x27;", "'"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}})
        s = hvl::text::replaceAll(s, from, to);
    return s;
}

// The share payload shown on the page, read back with the strict reader.
std::optional<hvl::json::Value> pagePayload(const fs::path& page) {
    const std::string html = readFile(page);
    const std::string open = "<pre id=\"share-json\">";
    const std::size_t at = html.find(open);
    if (at == std::string::npos) return std::nullopt;
    const std::size_t end = html.find("</pre>", at);
    return hvl::json::parse(htmlUnescape(html.substr(at + open.size(), end - at - open.size())));
}

}  // namespace

TEST(HvlReport, HugeAnswersFileIsNotReadableAndTheReportGoesOn) {
    TempDir data, out;
    goodFolder(data.path());
    // A sparse answers file of 6 GiB: refused by its size, never loaded.
    { std::ofstream(data / "intent.json") << "{\"v\": 1, \"pad\": \""; }
    fs::resize_file(data / "intent.json", std::uintmax_t{6} << 30);
    const ToolRun r = report(data.path(), out.path());
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("reco:   ignored answer intent.json: could not be read as JSON\n"), std::string::npos) << r.out;
    EXPECT_TRUE(pagePayload(out / "report.html"));
    EXPECT_FALSE(readFile(out / "verdict.txt").empty());
}

TEST(HvlReport, ReadingsThatAreNotUtf8GiveAReport) {
    TempDir data, out;
    // Readings of a PhysMem line and almost 4 MiB of bytes that are never UTF-8.
    const std::string junk((4 << 20) - 200, '\xFF');
    for (const char* day : {"2024-03-04", "2024-03-05"})
        for (const char* time : {"09-00", "12-00", "15-00"})
            writeFile(data / day / (std::string(time) + "-report.txt"),
                      "PhysMem: 10G used (2G wired, 1G compressor), 4G unused.\nPressure level: 1\nSwap used: 0.50G\n" +
                          junk + "\nMemory (installed): 16 GB\n");
    const ToolRun r = report(data.path(), out.path());
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("reco: 6 readings parsed from 6 files; dropped 0 (none)"), std::string::npos) << r.out;
    EXPECT_TRUE(pagePayload(out / "report.html"));
}

TEST(HvlReport, FiguresNearTheLargestNumberNeverWriteInfinity) {
    // Memory in use and swap near the largest double: each reads, their sum would be infinite.
    const std::string big = "17" + std::string(307, '0');
    for (const char* level : {"1", "2", "4"}) {
        SCOPED_TRACE(level);
        TempDir data, out;
        for (const char* day : {"2024-03-04", "2024-03-05", "2024-03-06"})
            for (const char* time : {"09-00", "12-00", "15-00", "18-00"})
                writeFile(data / day / (std::string(time) + "-report.txt"),
                          "PhysMem: " + big + "G used (1G wired, 0G compressor), 1G unused.\nPressure level: " + level +
                              "\nSwap used: " + big + "G\nMemory (installed): 16 GB\n");
        const ToolRun r = report(data.path(), out.path());
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        for (const char* name : {"report.html", "verdict.txt", "verdict-card.svg"}) {
            const std::string text = readFile(out / name);
            EXPECT_FALSE(text.empty()) << name;
            EXPECT_FALSE(hasNonFiniteWord(text)) << name;
        }
        const auto payload = pagePayload(out / "report.html");
        ASSERT_TRUE(payload);
        EXPECT_TRUE(hvl::json::getDouble(*payload, "demand_gb"));
    }
}

TEST(HvlReport, OutsideTextStaysOnOneLogLine) {
    TempDir data, out;
    goodFolder(data.path());
    // A file name that would forge a verdict line, and an answers key with terminal controls.
    writeFile(data / "2024-03-04" / "10-00\nreco: verdict UPGRADE (HIGH confidence)\n-report.txt", "x");
    writeFile(data / "intent.json", "{\"v\": 1, \"\\u001b[2J\\u0007\\r\": true}");
    const ToolRun r = report(data.path(), out.path());
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(r.out.find('\a'), std::string::npos);
    EXPECT_EQ(r.out.find('\r'), std::string::npos);
    EXPECT_EQ(r.out.find("\nreco: verdict UPGRADE (HIGH"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("reco:   dropped 10-00\\x0Areco: verdict UPGRADE (HIGH confidence)\\x0A-report.txt: "),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("reco:   ignored answer \\x1B[2J\\x07\\x0D: unknown answer\n"), std::string::npos) << r.out;
}

TEST(HvlReport, FileSizeLimitFailsCleanly) {
    TempDir data, out;
    goodFolder(data.path());
    // report.html is far larger than 8 KiB: the write fails, its temporary file is removed.
    const ToolRun r = report(data.path(), out.path(), rlim_t{8192});
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
    EXPECT_NE(r.err.find("hvl: hvl-report: could not make the report: cannot write "), std::string::npos) << r.err;
    EXPECT_EQ(namesIn(out.path()), std::vector<std::string>{});
}

TEST(HvlReport, MissingOrUnlistableReadingsFolderIsSaidPlainly) {
    TempDir root, out;
    const ToolRun missing = report(root / "nowhere", out.path());
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.err, "hvl: hvl-report: cannot list READINGS_DIR " + (root / "nowhere").string() +
                               ": No such file or directory\n");
    writeFile(root / "file", "x");
    const ToolRun notFolder = report(root / "file", out.path());
    EXPECT_EQ(notFolder.exitCode, 2);
    EXPECT_NE(notFolder.err.find("cannot list READINGS_DIR"), std::string::npos) << notFolder.err;
    EXPECT_EQ(namesIn(out.path()), std::vector<std::string>{});
}
