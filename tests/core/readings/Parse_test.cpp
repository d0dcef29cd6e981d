/*
 * Exercises the reader that turns a folder of day folders holding report files into captures, drop
 * reasons and one machine description, along with the number, unit, installed-memory and
 * regular-expression helpers it rests on. parseMacOS takes each file's time from its day folder
 * and file name, skips files before an optional lower bound, requires a PhysMem line, and reads
 * the other figures line by line. Every file it counts ends up either as a capture or as a drop.
 * The machine description is built from accepted files only. The helpers below build bodies and
 * folders so that each case isolates one rule.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sys/stat.h>
#include <thread>

#include "core/engine/Engine.hpp"
#include "core/readings/Parse.hpp"
#include "core/readings/Rx.hpp"
#include "support/TestSupport.hpp"

using hvl::CaptureTime;
using hvl::ParseResult;
namespace Parse = hvl::Parse;
namespace fs = std::filesystem;

namespace {

// Drop reasons exactly as the parser words them. droppedNames joins each one to its file name, so
// any change to the parser's wording fails these comparisons.
const std::string kBadName = "file name is not a YYYY-MM-DD/HH-MM timestamp";
const std::string kUnreadable = "unreadable file";
const std::string kNoPhysMem = "no PhysMem line";
const std::string kBadSize = "a size figure is not a number we can read";

// The smallest body the parser accepts: used 15G, wired 2481M, compressor 1024M, unused 123M. Many
// cases append further lines to it after a "\n".
const std::string kPhys = "PhysMem: 15G used (2481M wired, 1024M compressor), 123M unused.";
// Arabic-Indic digits one and five (U+0661, U+0665).
const std::string kArabic15 = "\xD9\xA1\xD9\xA5";

// A complete reading: every line the parser reads.
std::string fullBody(const std::string& nl = "\n") {
    // Figures are chosen so every conversion is exact. With 16384-byte pages, 65536 anonymous
    // pages make 1 GB, 131072 purgeable make 2, 32768 file-backed make 0.5, 98304 stored make 1.5
    // and 16384 occupied make 0.25. The Chip value carries trailing spaces so the test can check
    // trimming.
    const char* lines[] = {
        "PhysMem: 15G used (2481M wired, 1024M compressor), 123M unused.",
        "Pressure level: 2",
        "Swap used: 512M",
        "Device Utilization: 37%",
        "CPU usage: 5.12% user, 3.45% sys, 91.42% idle",
        "Page size: 16384",
        "Anonymous pages: 65536",
        "Purgeable pages: 131072",
        "File-backed pages: 32768",
        "Compressor stored pages: 98304",
        "Compressor occupied pages: 16384",
        "Swapins: 10",
        "Swapouts: 20",
        "Pageins: 30",
        "Decompressions: 40",
        "Free memory level: 55",
        "GPU wired limit: 12288 MB",
        "GPU memory in use: 512 MB",
        "Memory (installed): 16 GB",
        "Model Identifier: Mac15,6",
        "Chip: Apple M3 Pro  ",
        "GPU Cores: 18",
    };
    std::string s;
    // The chosen line end also follows the last line, so the line-end test varies every separator
    // in the body.
    for (const char* l : lines) s += std::string(l) + nl;
    return s;
}

// Spec data holding only the RAM_INSTALLED_ENUM constant. sizesJSON is spliced in as raw text, so
// it must itself be valid JSON such as "[8, 16, 24]".
hvl::SpecData specWithSizes(const std::string& sizesJSON) {
    hvl::SpecData::Documents docs;
    docs.constants = nlohmann::json::parse(R"({"constants":[{"name":"RAM_INSTALLED_ENUM","value":)" + sizesJSON +
                                           R"(,"status":"engine"}]})");
    return hvl::SpecData::fromDocuments(docs);
}

// Parses a folder holding one reading file with the given body.
ParseResult parseOne(const std::string& body) {
    hvltest::TempDir dir;
    // The fixed path means an accepted capture is always timed 2024-03-05 14:30, and a dropped
    // entry is always named "14-30-report.txt".
    hvltest::writeFile(dir / "2024-03-05/14-30-report.txt", body);
    return Parse::parseMacOS(dir.path().string());
}

std::vector<std::string> droppedNames(const ParseResult& r) {
    // Renders each drop as "name | reason" in the parser's order, so one vector comparison checks
    // names, reasons and order together.
    std::vector<std::string> v;
    for (const auto& d : r.droppedFiles) v.push_back(d.name + " | " + d.reason);
    return v;
}

}  // namespace

// ---- Names and times ------------------------------------------------------------------------

TEST(ParseNames, TimeFromDayFolderAndFileName) {
    struct Case {
        std::string day, file;
        std::optional<CaptureTime> want;
    };
    // Leap days follow the Gregorian rule: 2024 and 2000 have February 29, while 2023 and 2100 do
    // not. One-digit fields are read, and the day folder accepts a space-padded day. A leading
    // space before the file's hour, an extra or empty field, a three-digit hour, hour 24, minute
    // 60 or a suffix on the folder rejects the name.
    const Case cases[] = {
        {"2024-03-05", "14-30-report.txt", CaptureTime{2024, 3, 5, 14, 30}},
        {"2024-3-5", "7-5-report.txt", CaptureTime{2024, 3, 5, 7, 5}},
        {"2024-03- 5", "07-05-report.txt", CaptureTime{2024, 3, 5, 7, 5}},
        {"2024-02-29", "10-00-report.txt", CaptureTime{2024, 2, 29, 10, 0}},
        {"2000-02-29", "00-00-report.txt", CaptureTime{2000, 2, 29, 0, 0}},
        {"2024-12-31", "23-59-report.txt", CaptureTime{2024, 12, 31, 23, 59}},
        {"2024-02-30", "10-00-report.txt", std::nullopt},
        {"2023-02-29", "10-00-report.txt", std::nullopt},
        {"2100-02-29", "10-00-report.txt", std::nullopt},
        {"2024-04-31", "10-00-report.txt", std::nullopt},
        {"2024-13-01", "10-00-report.txt", std::nullopt},
        {"2024-00-01", "10-00-report.txt", std::nullopt},
        {"2024-03-05", "24-00-report.txt", std::nullopt},
        {"2024-03-05", "10-60-report.txt", std::nullopt},
        {"2024-03-05", "10-00-00-report.txt", std::nullopt},
        {"2024-03-05", "-report.txt", std::nullopt},
        {"2024-03-05", "10--report.txt", std::nullopt},
        {"2024-03-05", "100-00-report.txt", std::nullopt},
        {"2024-03-05", " 7-05-report.txt", std::nullopt},
        {"2024-03-05-1", "10-00-report.txt", std::nullopt},
        {"2024-03-05x", "10-00-report.txt", std::nullopt},
        // Digits of another script match the pattern's digit class but are not read as numbers.
        {"2024-03-05", kArabic15 + "-30-report.txt", std::nullopt},
        {"2024-03-05", "1\xFF-30-report.txt", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.day + "/" + c.file);
        const auto got = Parse::fileTime(c.day, c.file, "-report.txt");
        // ASSERT ends the whole test at the first case whose presence differs, so both optionals
        // are dereferenced only when both hold a time.
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (got) {
            EXPECT_EQ(*got, *c.want);
        }
    }
}

TEST(ParseNames, LowerBoundText) {
    // The bound text is YYYY-MM-DD_HH-MM with an underscore between date and time, and one-digit
    // fields are allowed.
    EXPECT_EQ(Parse::minTime("2024-03-05_14-30"), (CaptureTime{2024, 3, 5, 14, 30}));
    EXPECT_EQ(Parse::minTime("2024-3-5_7-5"), (CaptureTime{2024, 3, 5, 7, 5}));
    // Another separator, an extra field, seconds, an impossible date, an empty text or a lone
    // underscore all give no bound.
    for (const char* none : {"", "2024-03-05 14:30", "2024-03-05 14-30", "garbage", "2024-03-05_14-30_1",
                             "2024-03-05_14-30-00", "2024-02-30_10-00", "_"}) {
        SCOPED_TRACE(none);
        EXPECT_FALSE(Parse::minTime(none).has_value());
    }
}

TEST(ParseFolder, CountsDropsAndIgnoresByName) {
    hvltest::TempDir dir;
    const std::string body = fullBody();
    // Ten paths count as seen: five are read and five have a date-like folder and report suffix
    // but an invalid time. The rest never count: a non-date or underscore folder, hidden entries,
    // a missing suffix, nested or root-level files, a two-digit year and a date missing a dash.
    for (const char* p : {
             // read
             "2024-03-05/14-30-report.txt", "2024-03-05/9-05-report.txt", "2024-03-05/10-05-report.txt",
             "2024-3-6/7-5-report.txt", "2024-02-29/10-00-report.txt",
             // dropped by name, counted
             "2024-02-30/10-00-report.txt", "2024-03-05/24-00-report.txt", "2024-03-05/10-00-00-report.txt",
             "2024-03-05/-report.txt", "2024-03-05-1/10-00-report.txt",
             // ignored, not counted
             "notes/10-00-report.txt", "2024_03_05/10-00-report.txt", ".2024-03-05/10-00-report.txt",
             "2024-03-05/14-30.txt", "2024-03-05/.14-30-report.txt", "2024-03-05/sub/10-00-report.txt",
             "10-00-report.txt", "19-03-05/10-00-report.txt", "2024-0305/10-00-report.txt"}) {
        hvltest::writeFile(dir / p, body);
    }
    const ParseResult r = Parse::parseMacOS(dir.path().string());

    // Only the ten candidate names count, and this total is the denominator of droppedShare.
    EXPECT_EQ(r.filesSeen, 10);
    ASSERT_EQ(r.captures.size(), 5u);
    // Byte order of day/file: "10-05" before "14-30" before "9-05".
    const CaptureTime want[] = {{2024, 2, 29, 10, 0}, {2024, 3, 5, 10, 5}, {2024, 3, 5, 14, 30},
                                {2024, 3, 5, 9, 5}, {2024, 3, 6, 7, 5}};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(*r.captures[i].ts, want[i]) << i;

    // Dropped files by name alone, in file order ("2024-03-05-1/" sorts before "2024-03-05/").
    const std::vector<std::string> wantDropped = {
        "10-00-report.txt | " + kBadName,     // 2024-02-30
        "10-00-report.txt | " + kBadName,     // 2024-03-05-1
        "-report.txt | " + kBadName,          // 2024-03-05
        "10-00-00-report.txt | " + kBadName,  // 2024-03-05
        "24-00-report.txt | " + kBadName,     // 2024-03-05
    };
    EXPECT_EQ(droppedNames(r), wantDropped);
    // Drops are also tallied per reason, here five bad names and nothing else.
    EXPECT_EQ(r.dropped, (std::map<std::string, std::int64_t>{{kBadName, 5}}));
    // 5 dropped out of 10 seen gives 0.5.
    EXPECT_DOUBLE_EQ(r.droppedShare(), 0.5);
}

TEST(ParseFolder, LowerBound) {
    hvltest::TempDir dir;
    for (const char* p : {"2024-03-04/23-59-report.txt", "2024-03-05/14-29-report.txt",
                          "2024-03-05/14-30-report.txt", "2024-03-05/14-31-report.txt"})
        hvltest::writeFile(dir / p, fullBody());
    hvltest::writeFile(dir / "2024-03-05/14-00-report.txt", "no figures");  // before the bound: not dropped
    struct Case {
        std::string bound;
        std::int64_t seen;
        std::size_t accepted;
    };
    // The bound is inclusive. At 14-30 the 14-30 and 14-31 files are seen; at 14-32 none are. An
    // unreadable bound text means no bound, so all five files are seen and the "no figures" file
    // becomes the fifth, dropped, one.
    const Case cases[] = {
        {"2024-03-05_14-30", 2, 2},
        {"2024-03-05_14-31", 1, 1},
        {"2024-03-05_14-32", 0, 0},
        {"2024-03-05 14:30", 5, 4},
        {"garbage", 5, 4},
        {"", 5, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bound);
        const ParseResult r = Parse::parseMacOS(dir.path().string(), c.bound);
        EXPECT_EQ(r.filesSeen, c.seen);
        EXPECT_EQ(r.captures.size(), c.accepted);
        // Every seen file is either accepted or dropped, so the dropped total equals seen minus
        // accepted.
        EXPECT_EQ(r.droppedTotal(), c.seen - static_cast<std::int64_t>(c.accepted));
        // The machine description exists exactly when at least one file was accepted.
        EXPECT_EQ(r.machine.has_value(), c.accepted > 0);
    }
}

TEST(ParseFolder, MissingOrEmptyFolder) {
    hvltest::TempDir dir;
    // A folder that does not exist behaves like an empty one: no throw, nothing seen, and a share
    // of 0 instead of a division by zero.
    for (const std::string& p : {(dir / "absent").string(), dir.path().string()}) {
        const ParseResult r = Parse::parseMacOS(p);
        EXPECT_EQ(r.filesSeen, 0);
        EXPECT_TRUE(r.captures.empty());
        EXPECT_FALSE(r.machine.has_value());
        EXPECT_TRUE(r.dropped.empty());
        EXPECT_EQ(r.droppedShare(), 0.0);
    }
}

// A folder, a FIFO, a dangling link and a huge file named like reading files are unreadable, not
// "no PhysMem line", and the FIFO must not block.
TEST(ParseFolder, EntriesThatAreNotRegularFilesAreUnreadable) {
    hvltest::TempDir dir;
    const fs::path day = dir / "2024-03-05";
    hvltest::writeFile(day / "10-00-report.txt", fullBody());
    // A directory named like a report counts as seen but cannot be read as a file.
    fs::create_directories(day / "10-30-report.txt");
    // Opening a FIFO for reading would wait for a writer, so the parser must reject it without
    // opening it in blocking mode, or this test would hang.
    ASSERT_EQ(::mkfifo((day / "11-00-report.txt").c_str(), 0600), 0);
    fs::create_symlink(day / "nowhere", day / "11-30-report.txt");
    // A link to a regular file is followed, which gives the second accepted capture next to 10-00.
    fs::create_symlink(day / "10-00-report.txt", day / "12-00-report.txt");  // a link to a file is read
    // A huge (sparse) file is not loaded into memory.
    hvltest::writeFile(day / "12-30-report.txt", fullBody());
    // Grown sparsely to 2^40 bytes, so the parser has to refuse it by size rather than read it.
    fs::resize_file(day / "12-30-report.txt", std::uintmax_t(1) << 40);

    const ParseResult r = Parse::parseMacOS(dir.path().string());
    // Six report names are seen: two accepted and four dropped as unreadable, listed in name
    // order.
    EXPECT_EQ(r.filesSeen, 6);
    EXPECT_EQ(r.captures.size(), 2u);
    const std::vector<std::string> want = {"10-30-report.txt | " + kUnreadable, "11-00-report.txt | " + kUnreadable,
                                           "11-30-report.txt | " + kUnreadable, "12-30-report.txt | " + kUnreadable};
    EXPECT_EQ(droppedNames(r), want);
}

TEST(ParseFolder, NamesThatAreNotUtf8) {
    hvltest::TempDir dir;
    // Names that are not valid UTF-8 still count as seen and are dropped as bad names, never
    // skipped silently.
    hvltest::writeFile(dir / "2024-03-05/1\xFF-30-report.txt", fullBody());
    hvltest::writeFile(dir / "2024-03-0\xC3/10-00-report.txt", fullBody());
    hvltest::writeFile(dir / "2024-03-05/10-00-report.txt", fullBody());
    const ParseResult r = Parse::parseMacOS(dir.path().string());
    EXPECT_EQ(r.filesSeen, 3);
    EXPECT_EQ(r.captures.size(), 1u);
    // Reported with U+FFFD in place of the bad bytes; "2024-03-0\xC3" sorts after "2024-03-05".
    const std::vector<std::string> want = {"1\xEF\xBF\xBD-30-report.txt | " + kBadName,
                                           "10-00-report.txt | " + kBadName};
    EXPECT_EQ(droppedNames(r), want);
}

// Parsing may run on several threads at once: the compiled patterns are shared, nothing else is.
TEST(ParseFolder, ConcurrentCallsAgree) {
    hvltest::TempDir dir;
    for (int h = 0; h < 24; ++h) {
        std::string body = fullBody();
        // Each file gets its own used figure, h+1 GB. The zero-padded hour makes byte order equal
        // hour order, so the last capture is the 23-00 file with 24 GB.
        body.replace(body.find("15G used"), 3, std::to_string(h + 1) + "G");
        hvltest::writeFile(dir / ("2024-03-05/" + std::string(h < 10 ? "0" : "") + std::to_string(h) + "-00-report.txt"),
                           body);
    }
    auto used = [&] {
        std::vector<double> v;
        for (const auto& c : Parse::parseMacOS(dir.path().string()).captures) v.push_back(*c.usedGB);
        return v;
    };
    // A single-threaded parse serves as the reference the concurrent parses must reproduce.
    const std::vector<double> want = used();
    ASSERT_EQ(want.size(), 24u);
    EXPECT_EQ(want.back(), 24.0);
    std::vector<std::vector<double>> got(4);
    std::vector<std::thread> threads;
    for (auto& g : got)
        threads.emplace_back([&g, &used, &want] {
            // Up to five parses per thread, stopping at the first mismatch. A slot left empty
            // means every parse agreed.
            for (int i = 0; i < 5 && g == std::vector<double>(); ++i)
                if (const auto v = used(); v != want) g = v;  // keep the first disagreement
        });
    for (auto& t : threads) t.join();
    for (const auto& g : got) EXPECT_TRUE(g.empty()) << "a concurrent parse disagreed";
}

// ---- Figures of one file ---------------------------------------------------------------------

TEST(ParseFile, FiguresOfACompleteReading) {
    // The same body with each of five line-end forms must give identical figures, so every form
    // has to split lines the way "\n" does.
    for (const std::string nl : {"\n", "\r\n", "\r", "\xE2\x80\xA8", "\xC2\x85"}) {
        SCOPED_TRACE(::testing::PrintToString(nl));
        const ParseResult r = parseOne(fullBody(nl));
        ASSERT_EQ(r.captures.size(), 1u);
        const hvl::Capture& c = r.captures[0];
        EXPECT_EQ(*c.ts, (CaptureTime{2024, 3, 5, 14, 30}));
        EXPECT_EQ(c.usedGB, 15.0);
        // Megabytes are divided by 1024, so 2481M of wired memory is 2481/1024 GB.
        EXPECT_EQ(c.wiredGB, 2481.0 / 1024.0);
        EXPECT_EQ(c.compressedGB, 1.0);
        EXPECT_EQ(c.pressureLevel, 2);
        EXPECT_EQ(c.swapUsedGB, 0.5);
        EXPECT_EQ(c.gpuPct, 37.0);
        // Busy CPU is 100 minus the idle percentage; the user and sys figures are not used for it.
        EXPECT_EQ(c.cpuBusyPct, 100.0 - 91.42);
        EXPECT_EQ(c.pageBytes, 16384);
        EXPECT_EQ(c.anonGB, 1.0);
        EXPECT_EQ(c.purgeableGB, 2.0);
        EXPECT_EQ(c.fileGB, 0.5);
        EXPECT_EQ(c.compLogicalGB, 1.5);
        EXPECT_EQ(c.compPhysGB, 0.25);
        EXPECT_EQ(c.swapins, 10);
        EXPECT_EQ(c.swapouts, 20);
        EXPECT_EQ(c.pageins, 30);
        EXPECT_EQ(c.decompressions, 40);
        EXPECT_EQ(c.freePct, 55.0);
        // 12288 MB / 1024 = 12 GB.
        EXPECT_EQ(c.gpuLimitGB, 12.0);
        EXPECT_EQ(c.gpuInUseGB, 0.5);
        ASSERT_TRUE(r.machine.has_value());
        // With no sizes in the spec, the installed figure is kept as reported.
        EXPECT_EQ(r.machine->ramGB, 16.0);
        EXPECT_EQ(r.machine->ramSource, "reported");
        EXPECT_EQ(r.machine->modelID, "Mac15,6");
        EXPECT_EQ(r.machine->chip, "Apple M3 Pro");
        EXPECT_EQ(r.machine->gpuCores, 18);
    }
}

TEST(ParseFile, DropReasonsAndAbsentFigures) {
    using Check = std::function<void(const hvl::Capture&)>;
    struct Case {
        std::string name, body;
        std::string drop;  // "" = accepted
        Check check;
    };
    // An empty drop means the file is accepted. The table separates figures that drop the file
    // from those that are merely left empty. A missing or misplaced PhysMem line, or an unknown
    // unit, is reported as no PhysMem line. An unreadable used, unused, swap or idle figure drops
    // the file as an unreadable size, while an unreadable wired figure only leaves wiredGB empty.
    const Case cases[] = {
        {"minimal line only", kPhys, "",
         [](const hvl::Capture& c) {
             EXPECT_EQ(c.usedGB, 15.0);
             // Every optional figure stays empty when its line is absent.
             EXPECT_FALSE(c.swapUsedGB || c.pressureLevel || c.gpuPct || c.cpuBusyPct || c.pageBytes || c.freePct ||
                          c.swapins || c.gpuLimitGB);
         }},
        {"no PhysMem line", "Pressure level: 1\nSwap used: 1G\nPage size: 16384\nModel Identifier: X\n", kNoPhysMem, {}},
        {"unit X", "PhysMem: 15X used (2481M wired, 1024M compressor), 123M unused.", kNoPhysMem, {}},
        {"PhysMem not at line start", " " + kPhys, kNoPhysMem, {}},
        {"used figure unreadable", "PhysMem: 1.2.3G used (2481M wired, 1024M compressor), 123M unused.", kBadSize, {}},
        {"unused figure unreadable", "PhysMem: 15G used (2481M wired, 1024M compressor), 1,23.4M unused.", kBadSize, {}},
        {"swap unreadable", kPhys + "\nSwap used: 1.2.3M\n", kBadSize, {}},
        {"idle unreadable", kPhys + "\nCPU usage: 5% user, 3% sys, 9.1.2% idle\n", kBadSize, {}},
        {"used in other-script digits", "PhysMem: " + kArabic15 + "G used (2481M wired, 1024M compressor), 123M unused.",
         kBadSize, {}},
        {"wired unreadable", "PhysMem: 15G used (1.2.3M wired, 1024M compressor), 123M unused.", "",
         [](const hvl::Capture& c) {
             // Wired is optional: failing to read it loses only that figure, and the compressor
             // figure on the same line is still read.
             EXPECT_FALSE(c.wiredGB);
             EXPECT_EQ(c.compressedGB, 1.0);
         }},
        {"wired in other-script digits",
         "PhysMem: 15G used (" + kArabic15 + "M wired, 1024M compressor), 123M unused.", "",
         [](const hvl::Capture& c) { EXPECT_FALSE(c.wiredGB); }},
        {"decimal commas and grouping",
         "PhysMem: 15,5G used (2,481M wired, 1.024M compressor), 0,5G unused.\nSwap used: 1,25 GB\n"
         "CPU usage: 5,12% user, 3,45% sys, 91,5% idle\n",
         "",
         [](const hvl::Capture& c) {
             // "15,5" uses a decimal comma, while "2,481" and "1.024" are thousands groups, giving
             // 2481M and 1024M, which is 1 GB.
             EXPECT_EQ(c.usedGB, 15.5);
             EXPECT_EQ(c.wiredGB, 2481.0 / 1024.0);
             EXPECT_EQ(c.compressedGB, 1.0);
             EXPECT_EQ(c.swapUsedGB, 1.25);
             // "91,5" idle leaves 8.5 busy. The next cases show idle figures are read more loosely
             // than sizes: ",5" is 0.5 and "91." is 91, though num rejects both, and "1,234" is
             // 1.234 rather than a thousands group.
             EXPECT_EQ(c.cpuBusyPct, 100.0 - 91.5);
         }},
        {"plain decimal idle figures", kPhys + "\nCPU usage: 5% user, 3% sys, ,5% idle\n", "",
         [](const hvl::Capture& c) { EXPECT_EQ(c.cpuBusyPct, 99.5); }},
        {"idle figure with a trailing point", kPhys + "\nCPU usage: 5% user, 3% sys, 91.% idle\n", "",
         [](const hvl::Capture& c) { EXPECT_EQ(c.cpuBusyPct, 9.0); }},
        {"idle figure 1,234 is not grouped", kPhys + "\nCPU usage: 5% user, 3% sys, 1,234% idle\n", "",
         [](const hvl::Capture& c) { EXPECT_EQ(c.cpuBusyPct, 100.0 - 1.234); }},
        {"first line of a label wins", kPhys + "\nPressure level: 4\nPressure level: 1\nSwap used: 2G\nSwap used: 3G\n",
         "",
         [](const hvl::Capture& c) {
             // Only the first line carrying a label is used; later repeats are ignored.
             EXPECT_EQ(c.pressureLevel, 4);
             EXPECT_EQ(c.swapUsedGB, 2.0);
         }},
        {"page size 0", kPhys + "\nPage size: 0\nAnonymous pages: 1000\nFile-backed pages: 10\n", "",
         [](const hvl::Capture& c) { EXPECT_FALSE(c.pageBytes || c.anonGB || c.fileGB); }},
        {"page counts without page size", kPhys + "\nAnonymous pages: 1000\n", "",
         [](const hvl::Capture& c) { EXPECT_FALSE(c.anonGB); }},
        {"page product beyond 64 bits", kPhys + "\nPage size: 16384\nAnonymous pages: 9223372036854775807\nPurgeable pages: 65536\n",
         "",
         [](const hvl::Capture& c) {
             // 16384 times INT64_MAX overflows 64 bits, so only that product is left empty.
             // Purgeable, 65536 × 16384 bytes, is still exactly 1 GB.
             EXPECT_EQ(c.pageBytes, 16384);
             EXPECT_FALSE(c.anonGB);
             EXPECT_EQ(c.purgeableGB, 1.0);
         }},
        {"counter beyond 64 bits", kPhys + "\nSwapins: 99999999999999999999\nSwapouts: 9223372036854775807\n", "",
         [](const hvl::Capture& c) {
             // A counter must fit in a signed 64-bit integer: twenty digits is left empty, while
             // INT64_MAX itself is kept.
             EXPECT_FALSE(c.swapins);
             EXPECT_EQ(c.swapouts, INT64_MAX);
         }},
        {"counter with trailing text", kPhys + "\nPageins: 30 pages\nDecompressions: 40.\n", "",
         [](const hvl::Capture& c) { EXPECT_FALSE(c.pageins || c.decompressions); }},
        {"free level 101", kPhys + "\nFree memory level: 101\n", "",
         [](const hvl::Capture& c) { EXPECT_FALSE(c.freePct); }},
        {"free level 100", kPhys + "\nFree memory level: 100\n", "",
         [](const hvl::Capture& c) { EXPECT_EQ(c.freePct, 100.0); }},
        {"other-script digits in whole-number lines",
         kPhys + "\nPressure level: " + kArabic15 + "\nDevice Utilization: " + kArabic15 + "%\nSwapins: " + kArabic15 + "\n",
         "",
         [](const hvl::Capture& c) { EXPECT_FALSE(c.pressureLevel || c.gpuPct || c.swapins); }},
        {"label inside an earlier line", kPhys + "\nnote: Pressure level: 3\nPressure level: 4\nxChip: A\n", "",
         [](const hvl::Capture& c) { EXPECT_EQ(c.pressureLevel, 4); }},
        {"pressure level other value kept", kPhys + "\nPressure level: 7\n", "",
         [](const hvl::Capture& c) { EXPECT_EQ(c.pressureLevel, 7); }},
        {"invalid UTF-8 around the lines", "\xFF\xFE" "garbage\n" + kPhys + "\n\xC3\n" + "Swap used: 2G\x80\n", "",
         [](const hvl::Capture& c) {
             EXPECT_EQ(c.usedGB, 15.0);
             EXPECT_EQ(c.swapUsedGB, 2.0);  // U+FFFD after the unit is not a word character
         }},
        {"swap unit followed by a letter", kPhys + "\nSwap used: 2Gx\n", "",
         [](const hvl::Capture& c) { EXPECT_FALSE(c.swapUsedGB); }},
        {"empty file", "", kNoPhysMem, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ParseResult r = parseOne(c.body);
        // The file name is always valid, so the file is always seen, whether it is accepted or
        // dropped.
        EXPECT_EQ(r.filesSeen, 1);
        if (c.drop.empty()) {
            ASSERT_EQ(r.captures.size(), 1u);
            EXPECT_TRUE(r.dropped.empty());
            if (c.check) c.check(r.captures[0]);
        } else {
            EXPECT_TRUE(r.captures.empty());
            // A file that is dropped contributes nothing to the machine description.
            EXPECT_FALSE(r.machine.has_value());
            EXPECT_EQ(droppedNames(r), std::vector<std::string>{"14-30-report.txt | " + c.drop});
        }
    }
}

// ---- Numbers ----------------------------------------------------------------------------------

TEST(ParseNumbers, SizeFigureSeparators) {
    struct Case {
        std::string text;
        double value;  // NaN = not a number
    };
    // NaN marks a text that must throw NotANumber.
    const double no = NAN;
    // A lone separator before exactly three digits groups thousands when one to three digits
    // precede it ("1,234" is 1234, "000,123" is 123), except after a bare 0 ("0,123" is 0.123).
    // After four digits ("1234,567") it is a decimal point. Repeated separators of one kind must
    // each head three digits, and with both kinds the last one is the decimal point. Signs,
    // exponents, spaces, words, bare separators and other scripts' digits throw, and so does
    // overflow. Underflow rounds to 0 or to a subnormal.
    const Case cases[] = {
        {"15", 15},          {"1.5", 1.5},         {"1,5", 1.5},           {"1,234", 1234},
        {"1.234", 1234},     {"0.500", 0.5},       {"1234.567", 1234.567}, {"1,2345", 1.2345},
        {"1,234,567", 1234567}, {"1.234.567,89", 1234567.89}, {"1,234.56", 1234.56},
        {"1.500", 1500},     {"000,123", 123},     {"0,123", 0.123},       {"007", 7},
        {"123.4567", 123.4567}, {"12,34", 12.34},  {"1234,567", 1234.567},
        {"1,23.4", no},      {"1.2.3", no},        {"12,34,567", no},      {".5", no},
        {"5.", no},          {"", no},             {",", no},              {"1,,234", no},
        {"1.234,5.6", no},   {"1,234.5,6", no},    {"1234,567.8", no},     {"1 234", no},
        {"-1", no},          {"+1", no},           {"1e3", no},            {"inf", no},
        {kArabic15, no},     {"1" + kArabic15, no}, {std::string(400, '9'), no},
        // Below the smallest double the correctly rounded value is 0; above the largest, unreadable.
        {"0." + std::string(400, '0') + "1", 0}, {"0," + std::string(400, '0') + "1", 0},
        {"00." + std::string(330, '0') + "5", 0}, {"1." + std::string(400, '0') + "1", 1},
        {"0." + std::string(320, '0') + "5", 5e-321}, {std::string(400, '0') + "1", 1},
        {"1" + std::string(400, '0') + ".5", no},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (std::isnan(c.value)) {
            EXPECT_THROW(Parse::num(c.text), Parse::NotANumber);
        } else {
            // Exact equality: the result must be the correctly rounded double of the decimal text,
            // with no accumulated error.
            EXPECT_EQ(Parse::num(c.text), c.value);
        }
    }
}

TEST(ParseNumbers, UnitsToGB) {
    EXPECT_EQ(Parse::toGB("15", "G"), 15.0);
    // Factors of 1024: M divides once and K twice. The unit letter is case-insensitive, as "m"
    // shows.
    EXPECT_EQ(Parse::toGB("512", "M"), 0.5);
    EXPECT_EQ(Parse::toGB("1048576", "K"), 1.0);
    EXPECT_EQ(Parse::toGB("512", "m"), 0.5);
    // An unknown or empty unit throws the same exception as an unreadable number, so callers
    // handle a single error type.
    EXPECT_THROW(Parse::toGB("15", "T"), Parse::NotANumber);
    EXPECT_THROW(Parse::toGB("15", ""), Parse::NotANumber);
    EXPECT_THROW(Parse::toGB("1.2.3", "G"), Parse::NotANumber);
}

// ---- Machine ----------------------------------------------------------------------------------

TEST(ParseMachine, TextsComeFromTheLastAcceptedFile) {
    hvltest::TempDir dir;
    hvltest::writeFile(dir / "2024-03-05/10-00-report.txt",
                       kPhys + "\nModel Identifier: A1\nChip: Apple M1\nGPU Cores: 8\nMemory (installed): 8 GB\n");
    // Accepted later, this file sets the model. It has no Chip line, so chip keeps the earlier
    // value, and "GPU Cores: x" fails the digits pattern, so 8 stays: each text comes from the
    // latest accepted file that has it.
    hvltest::writeFile(dir / "2024-03-05/11-00-report.txt", kPhys + "\nModel Identifier: B2\nGPU Cores: x\n");
    // Dropped later files contribute nothing.
    hvltest::writeFile(dir / "2024-03-05/12-00-report.txt", "Model Identifier: C3\nChip: Other\n");
    hvltest::writeFile(dir / "2024-03-05/13-00-report.txt",
                       "PhysMem: 1.2.3G used (1G wired, 1G compressor), 1G unused.\nModel Identifier: D4\n");
    const ParseResult r = Parse::parseMacOS(dir.path().string(), "", specWithSizes("[8, 16, 24]"));
    ASSERT_TRUE(r.machine.has_value());
    EXPECT_EQ(r.machine->modelID, "B2");
    EXPECT_EQ(r.machine->chip, "Apple M1");
    EXPECT_EQ(r.machine->gpuCores, 8);  // "GPU Cores: x" does not match the line
    // The reported 8 GB from the first file, which sits in the spec's size list.
    EXPECT_EQ(r.machine->ramGB, 8.0);
    EXPECT_EQ(r.machine->ramSource, "reported");
    EXPECT_EQ(r.filesSeen, 4);
    EXPECT_EQ(r.droppedTotal(), 2);
}

TEST(ParseMachine, InstalledMemoryReportedOrEstimated) {
    // Used plus unused: 14.2 + 1.1 = 15.3 and 10 + 5 = 15. The estimate takes the largest used and
    // the smallest unused, 14.2 + 1.1 = 15.3, and zeroUnused gives 14.2 + 0.
    const std::string lowUnused = "PhysMem: 14.2G used (1G wired, 1G compressor), 1.1G unused.\n";
    const std::string highUsed = "PhysMem: 10G used (1G wired, 1G compressor), 5G unused.\n";
    const std::string zeroUnused = "PhysMem: 14.2G used (1G wired, 1G compressor), 0G unused.\n";
    struct Case {
        std::string name;
        std::vector<std::string> bodies;
        std::string sizes;  // "" = no spec data
        double ramGB;
        std::string source;
    };
    // Unlike num, the installed line reads a comma only as a decimal mark, so "1,024 GB" is 1.0.
    // An unreadable installed line falls back to the estimate. Reported and estimated figures are
    // then snapped alike.
    const Case cases[] = {
        {"reported, snapped", {kPhys + "\nMemory (installed): 15.5 GB\n"}, "[8, 16, 24]", 16, "reported"},
        {"reported, none near", {kPhys + "\nMemory (installed): 14.7 GB\n"}, "[8, 16, 24]", 14.7, "reported"},
        {"reported, no sizes", {kPhys + "\nMemory (installed): 15.96 GB\n"}, "", 16.0, "reported"},
        {"reported with decimal comma", {kPhys + "\nMemory (installed): 16,0 GB\n"}, "", 16.0, "reported"},
        {"reported comma is never grouping", {kPhys + "\nMemory (installed): 1,024 GB\n"}, "", 1.0, "reported"},
        {"first size in list order", {kPhys + "\nMemory (installed): 17 GB\n"}, "[16, 18]", 16, "reported"},
        {"negative and zero sizes never match", {kPhys + "\nMemory (installed): 16 GB\n"}, "[-8, 0, 24]", 16.0, "reported"},
        {"unreadable report falls back", {lowUnused + "Memory (installed): 1.2.3 GB\n"}, "", 15.3, "estimated"},
        {"estimate: max used + min unused", {lowUnused, highUsed}, "[8, 16, 24]", 16, "estimated"},
        {"estimate without sizes", {lowUnused, highUsed}, "", 15.3, "estimated"},
        {"estimate with zero unused", {zeroUnused, highUsed}, "", 14.2, "estimated"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hvltest::TempDir dir;
        for (std::size_t i = 0; i < c.bodies.size(); ++i)
            hvltest::writeFile(dir / ("2024-03-05/1" + std::to_string(i) + "-00-report.txt"), c.bodies[i]);
        const ParseResult r = c.sizes.empty() ? Parse::parseMacOS(dir.path().string())
                                              : Parse::parseMacOS(dir.path().string(), "", specWithSizes(c.sizes));
        ASSERT_TRUE(r.machine.has_value());
        EXPECT_EQ(r.machine->ramGB, c.ramGB);
        EXPECT_EQ(r.machine->ramSource, c.source);
    }
}

TEST(SnapInstalled, FirstSizeWithinEightPercentElseOneDecimal) {
    struct Case {
        double x;
        std::vector<std::int64_t> sizes;
        double want;
    };
    // A size s > 0 matches when |x − s| is at most 8% of s. For 16 that limit is 1.28, so 17.2
    // snaps and 17.3 and 14.7 do not. The first match in list order wins, so 17 takes 16 over 18.
    const Case cases[] = {
        {15.5, {8, 16, 24}, 16},  {14.7, {8, 16, 24}, 14.7}, {15.96, {}, 16.0},   {17, {16, 18}, 16},
        {17.2, {16}, 16},        {17.3, {16}, 17.3},        {8.0, {-8, 0, 8}, 8}, {5.0, {-100}, 5.0},
        {0.05, {0}, 0.1},         {0.04, {}, 0.0},           {0.25, {}, 0.2},      {-0.04, {}, -0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(hvl::Engine::snapInstalled(c.x, c.sizes), c.want);
    }
    // Infinity matches no size and passes through rounding unchanged.
    EXPECT_TRUE(std::isinf(hvl::Engine::snapInstalled(INFINITY, {16})));
}

// ---- Regular expressions ----------------------------------------------------------------------

TEST(Rx, GroupsOfTheFirstMatch) {
    using Groups = std::optional<std::vector<std::string>>;
    // Patterns built with true anchor ^ and $ at every line, as the cases below rely on.
    const hvl::Rx::Pattern chip(R"(^Chip:\s*(.+?)\s*$)", true);
    const hvl::Rx::Pattern level(R"(^Pressure level:\s*(\d+)\s*$)", true);
    const hvl::Rx::Pattern model(R"(\bm\d)");
    const hvl::Rx::Pattern alt(R"((a)|(b))");

    // The first match wins. The lazy group with a trailing \s* drops the spaces and the CR before
    // the line feed.
    EXPECT_EQ(hvl::Rx::groups(chip, "x\nChip: M2 Pro  \r\nChip: other"), Groups({"M2 Pro"}));
    // \s* after the colon runs across the line end, so an empty Chip value captures the whole next
    // line.
    EXPECT_EQ(hvl::Rx::groups(chip, "Chip:\nGPU Cores: 10"), Groups({"GPU Cores: 10"}));
    // Every Unicode line end starts a line: CR alone, VT, NEL, LS.
    for (const std::string nl : {"\r", "\v", "\xC2\x85", "\xE2\x80\xA8"})
        EXPECT_EQ(hvl::Rx::groups(level, "x" + nl + "Pressure level: 4" + nl + "y"), Groups({"4"}));
    // \d accepts other scripts' digits, which is why callers convert with checks that reject them.
    EXPECT_EQ(hvl::Rx::groups(level, "Pressure level: " + kArabic15), Groups({kArabic15}));
    EXPECT_EQ(hvl::Rx::groups(level, "xPressure level: 4"), std::nullopt);
    // A match without capture groups yields an empty vector, distinct from nullopt for no match.
    // \b blocks "xm3".
    EXPECT_EQ(hvl::Rx::groups(model, "apple m3 max"), Groups(std::vector<std::string>{}));
    EXPECT_EQ(hvl::Rx::groups(model, "apple xm3"), std::nullopt);
    // A group that takes no part in the match yields "".
    EXPECT_EQ(hvl::Rx::groups(alt, "b"), Groups({"", "b"}));
    EXPECT_EQ(hvl::Rx::groups(alt, "x\xFF b"), std::nullopt);  // not UTF-8: no match, no failure
    EXPECT_EQ(hvl::Rx::groups(alt, ""), std::nullopt);
    // A malformed pattern throws when it is built, not when it is used.
    EXPECT_THROW(hvl::Rx::Pattern("(unclosed"), std::invalid_argument);
}
