// The fixture generator: same options give the same bytes; each knob changes what it should; the
// folders it writes read back through the parser with the drops it promises.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/readings/Parse.hpp"
#include "core/spec/SHA256Hex.hpp"
#include "support/TestSupport.hpp"
#include "tools/fixtures/FixtureGen.hpp"

namespace fs = std::filesystem;
using hvl::fixtures::Options;
using hvl::fixtures::Patterns;
using hvl::fixtures::Profile;
using hvltest::TempDir;

namespace {

// Every entry below root: files by content, folders and links by kind, keyed by relative path.
std::map<std::string, std::string> tree(const fs::path& root) {
    // Keys are relative paths, so two roots with the same layout compare equal.
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = fs::relative(it->path(), root).string();
        // Links are tested first because is_directory follows them; a link to a folder would
        // otherwise be recorded as "folder".
        if (it->is_symlink()) {
            out[rel] = "link -> " + fs::read_symlink(it->path()).string();
        } else if (it->is_directory()) {
            out[rel] = "folder";
        } else {
            // The whole contents are the value, so map equality compares bytes.
            out[rel] = hvltest::readFile(it->path());
        }
    }
    return out;
}

// Each call writes into its own fresh folder, which is removed on return, so only the map
// survives.
std::map<std::string, std::string> generate(const Options& o) {
    TempDir dir;
    hvl::fixtures::write(dir.path(), o);
    return tree(dir.path());
}

// The lines starting with `label` across all reading files, in path order.
std::vector<std::string> lines(const std::map<std::string, std::string>& t, const std::string& label) {
    std::vector<std::string> out;
    for (const auto& [path, text] : t) {
        // Only names ending in "-report.txt" are reading files; the length test keeps compare from
        // starting before the name.
        if (path.size() < 11 || path.compare(path.size() - 11, 11, "-report.txt") != 0) continue;
        for (std::size_t at = 0; (at = text.find(label, at)) != std::string::npos; ++at) {
            // Only hits at the start of a line count, so a label quoted inside another line is
            // skipped.
            if (at != 0 && text[at - 1] != '\n') continue;
            // For a last line without a newline, find gives npos and substr takes the rest of the
            // text.
            out.push_back(text.substr(at, text.find('\n', at) - at));
        }
    }
    return out;
}

std::int64_t count(const std::vector<std::string>& v, const std::string& line) {
    return std::count(v.begin(), v.end(), line);
}

std::int64_t readingFiles(const std::map<std::string, std::string>& t) {
    std::int64_t n = 0;
    for (const auto& [path, text] : t) n += path.size() > 11 && path.compare(path.size() - 11, 11, "-report.txt") == 0;
    return n;
}

std::string dec(std::int64_t v) {
    // Twenty characters hold any int64 with its sign, so the conversion cannot run out of room.
    char buf[24];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    (void)ec;
    return std::string(buf, p);
}

std::int64_t leadingInt(const std::string& text, std::size_t from) {
    // Stays -1 when no digit stands at from, since from_chars leaves v alone on failure; reading
    // stops at the first non-digit, so "2048M" gives 2048.
    std::int64_t v = -1;
    std::from_chars(text.data() + from, text.data() + text.size(), v);
    return v;
}

}  // namespace

TEST(FixtureGen, SameOptionsGiveSameBytesAndTheSeedChangesThem) {
    Options o;
    o.days = 3;
    o.profile = Profile::busy;
    o.gpu = true;
    o.malformed = {2, 2, 2, 2};
    const auto a = generate(o);
    // Two runs with equal options must give equal trees, byte for byte.
    EXPECT_EQ(a, generate(o));
    o.seed = 2;
    const auto b = generate(o);
    // A new seed changes the contents but keeps the number of reading files.
    EXPECT_EQ(readingFiles(a), readingFiles(b));
    EXPECT_NE(a, b);
}

TEST(FixtureGen, DefaultIsFourteenDaysEveryHalfHourWithTheStartMarker) {
    TempDir dir;
    const auto sum = hvl::fixtures::write(dir.path(), Options{});
    // Fourteen days of 48 half-hour slots give 672 files, each holding one reading, none dropped.
    EXPECT_EQ(sum.files, 672);
    EXPECT_EQ(sum.readings, 672);
    EXPECT_EQ(sum.dropped, 0);
    const auto t = tree(dir.path());
    EXPECT_EQ(readingFiles(t), 672);
    EXPECT_EQ(t.at(".started"), "1709510400\n");  // 2024-03-04 00:00 UTC
    EXPECT_EQ(t.at(".hvl-owned"), "");
    EXPECT_EQ(t.count("DONE"), 0u);
    // The first slot is midnight of the first day and the last is 23:30 of the fourteenth; no
    // folder exists for a fifteenth day.
    EXPECT_EQ(t.count("2024-03-04/00-00-report.txt"), 1u);
    EXPECT_EQ(t.count("2024-03-17/23-30-report.txt"), 1u);
    EXPECT_EQ(t.count("2024-03-18"), 0u);

    const std::string& r = t.at("2024-03-05/14-30-report.txt");
    for (const char* line : {"\nMemory (installed): 16 GB\n", "\nModel Identifier: Mac15,6\n", "\nChip: Apple M3 Pro\n",
                             "\nGPU Cores: 18\n", "\nPage size: 16384\n"})
        EXPECT_NE(r.find(line), std::string::npos) << line;
    EXPECT_EQ(r.find("GPU wired limit"), std::string::npos);
}

TEST(FixtureGen, KnobsChangeOnlyWhatTheyShould) {
    Options base;
    base.days = 4;
    const auto plain = generate(base);
    const auto physMem = lines(plain, "PhysMem:");
    // Four days of 48 slots, with one PhysMem line per file, give 192 lines.
    ASSERT_EQ(physMem.size(), 4u * 48u);

    Options o = base;
    o.detailed = false;
    auto t = generate(o);
    EXPECT_TRUE(lines(t, "Page size:").empty());
    EXPECT_TRUE(lines(t, "Swapins:").empty());
    EXPECT_TRUE(lines(t, "Free memory level:").empty());
    // The PhysMem lines match the plain run, so dropping the detailed lines leaves the base
    // figures as they were.
    EXPECT_EQ(lines(t, "PhysMem:"), physMem);

    o = base;
    o.gpu = true;
    o.gpuLimitMB = 12288;
    t = generate(o);
    // Every one of the 192 files carries the limit, with exactly the requested value.
    EXPECT_EQ(count(lines(t, "GPU wired limit:"), "GPU wired limit: 12288 MB"), 4 * 48);
    EXPECT_EQ(lines(t, "GPU memory in use:").size(), 4u * 48u);
    EXPECT_EQ(lines(t, "Device Utilization:").size(), 4u * 48u);
    EXPECT_EQ(lines(t, "PhysMem:"), physMem);

    o = base;
    o.installedLine = false;
    o.modelID = "";
    o.chip = "";
    o.gpuCores = 0;
    t = generate(o);
    // Each field that is emptied or zeroed removes its line from every file.
    for (const char* label : {"Memory (installed):", "Model Identifier:", "Chip:", "GPU Cores:"})
        EXPECT_TRUE(lines(t, label).empty()) << label;

    o = base;
    o.perDay = 24;
    o.started = false;
    o.done = true;
    t = generate(o);
    // 24 per day means hourly slots: 96 files, with 13-00 present and 13-30 absent.
    EXPECT_EQ(readingFiles(t), 4 * 24);
    EXPECT_EQ(t.count("2024-03-04/13-00-report.txt"), 1u);
    EXPECT_EQ(t.count("2024-03-04/13-30-report.txt"), 0u);
    EXPECT_EQ(t.count(".started"), 0u);
    EXPECT_EQ(t.at("DONE"), "");

    o = base;
    o.start = "2024-02-28";
    o.startedEpoch = 42;
    t = generate(o);
    // The start falls in a leap-year February, so the four days include the leap day and cross
    // into the next month.
    EXPECT_EQ(t.count("2024-02-29/12-00-report.txt"), 1u);
    EXPECT_EQ(t.count("2024-03-02/12-00-report.txt"), 1u);
    EXPECT_EQ(t.at(".started"), "42\n");
}

TEST(FixtureGen, ProfilesSetPressureSharesSwapAndSize) {
    struct Case {
        Profile profile;
        int ramGB;
        std::int64_t reds, yellows;  // of 672 readings
        bool swap;
    };
    // The expected counts are the shares of 672 rounded to the nearest whole: 8 % is 53.76, so 54;
    // 60 % is 403.2, so 403; 35 % is 235.2, so 235; 1 % is 6.72, so 7.
    const Case cases[] = {
        {Profile::calm, 16, 0, 7, true},       // 1 % yellow
        {Profile::busy, 16, 54, 168, true},    // 8 % red, 25 % yellow
        {Profile::pinned, 8, 403, 235, true},  // 60 % red, 35 % yellow
        {Profile::oversized, 64, 0, 0, false},
    };
    for (const Case& c : cases) {
        Options o;
        o.profile = c.profile;
        o.ramGB = c.ramGB;
        const auto t = generate(o);
        const auto levels = lines(t, "Pressure level:");
        SCOPED_TRACE(std::string(hvl::fixtures::profileName(c.profile)));
        EXPECT_EQ(count(levels, "Pressure level: 4"), c.reds);
        EXPECT_EQ(count(levels, "Pressure level: 2"), c.yellows);
        // Every reading that is neither red nor yellow is level 1, so no other level appears.
        EXPECT_EQ(count(levels, "Pressure level: 1"), 672 - c.reds - c.yellows);
        // Only the profile without swap writes "0.00M" in all 672 readings.
        EXPECT_EQ(count(lines(t, "Swap used:"), "Swap used: 0.00M") == 672, !c.swap);
        EXPECT_EQ(count(lines(t, "Memory (installed):"), "Memory (installed): " + dec(c.ramGB) + " GB"), 672);
        // used + unused never exceeds the installed memory (1 MB of rounding each).
        for (const std::string& l : lines(t, "PhysMem:")) {
            // Offset 9 is just past "PhysMem: ", and the unused figure starts three characters
            // past "), ". The bound is in MB: 16 GB allows 16 × 1024 + 2 = 16386.
            const std::int64_t used = leadingInt(l, 9);
            const std::int64_t unused = leadingInt(l, l.find("), ") + 3);
            ASSERT_GE(used, 0) << l;
            ASSERT_GE(unused, 0) << l;
            ASSERT_LE(used + unused, std::int64_t(c.ramGB) * 1024 + 2) << l;
        }
    }

    Options o;
    o.profile = Profile::calm;
    // Explicit shares override the profile: 0.25 × 672 gives 168 reds, and no yellows.
    o.redShare = 0.25;
    o.yellowShare = 0.0;
    o.swapGB = 2.0;
    const auto t = generate(o);
    EXPECT_EQ(count(lines(t, "Pressure level:"), "Pressure level: 4"), 168);
    EXPECT_EQ(count(lines(t, "Pressure level:"), "Pressure level: 2"), 0);
    std::int64_t maxSwapMB = 0;
    // Offset 11 is just past "Swap used: "; 2 GB of swap peaks near 2048 MB, hence the 1900 to
    // 2200 window.
    for (const std::string& l : lines(t, "Swap used:")) maxSwapMB = std::max(maxSwapMB, leadingInt(l, 11));
    EXPECT_GE(maxSwapMB, 1900);
    EXPECT_LE(maxSwapMB, 2200);
}

TEST(FixtureGen, ParsesBackWithEveryFigureAndOneDropPerMalformedFile) {
    TempDir dir;
    Options o;
    o.days = 3;
    o.profile = Profile::busy;
    o.gpu = true;
    o.malformed = {4, 3, 5, 6};
    const auto sum = hvl::fixtures::write(dir.path(), o);
    // Bad-name files come on top of the slots, 144 + 4; the other three kinds take the place of a
    // reading, so readings are 144 − (3 + 5 + 6) = 130, while all 18 are dropped.
    EXPECT_EQ(sum.files, 3 * 48 + 4);
    EXPECT_EQ(sum.dropped, 4 + 3 + 5 + 6);
    EXPECT_EQ(sum.readings, 3 * 48 - 3 - 5 - 6);

    const hvl::ParseResult r = hvl::Parse::parseMacOS(dir.path().string());
    EXPECT_EQ(r.filesSeen, sum.files);
    EXPECT_EQ(std::int64_t(r.captures.size()), sum.readings);
    const std::map<std::string, std::int64_t> expected = {
        {hvl::Parse::kBadName, 4}, {hvl::Parse::kUnreadable, 3}, {hvl::Parse::kNoPhysMem, 5}, {hvl::Parse::kBadSize, 6}};
    // The four malformed counts map, in order, to these drop reasons.
    EXPECT_EQ(r.dropped, expected);

    for (const hvl::Capture& c : r.captures) {
        // With detailed lines and the GPU on, every optional figure must be present in every
        // capture.
        ASSERT_TRUE(c.pressureLevel && c.swapUsedGB && c.cpuBusyPct && c.wiredGB && c.anonGB && c.purgeableGB &&
                    c.fileGB && c.compLogicalGB && c.compPhysGB && c.pageBytes && c.swapins && c.swapouts &&
                    c.pageins && c.decompressions && c.freePct && c.gpuLimitGB && c.gpuInUseGB && c.gpuPct);
        EXPECT_GT(*c.cpuBusyPct, 0.0);
        EXPECT_LT(*c.cpuBusyPct, 100.0);
        EXPECT_LE(*c.usedGB, 16.0);
    }
    // The cumulative counters only grow.
    for (std::size_t i = 1; i < r.captures.size(); ++i) {
        EXPECT_GE(*r.captures[i].swapouts, *r.captures[i - 1].swapouts);
        EXPECT_GE(*r.captures[i].pageins, *r.captures[i - 1].pageins);
    }
    ASSERT_TRUE(r.machine);
    EXPECT_EQ(r.machine->ramGB, 16.0);
    // "reported" because each file carries a Memory (installed) line.
    EXPECT_EQ(r.machine->ramSource, "reported");
    EXPECT_EQ(r.machine->modelID, "Mac15,6");
    EXPECT_EQ(r.machine->chip, "Apple M3 Pro");
    EXPECT_EQ(r.machine->gpuCores, 18);
}

TEST(FixtureGen, RefusesImpossibleOptions) {
    TempDir dir;
    // Each case starts from a valid one-day set and breaks one field.
    auto refused = [&](auto change) {
        Options o;
        o.days = 1;
        change(o);
        EXPECT_THROW(hvl::fixtures::write(dir.path() / "x", o), std::invalid_argument);
    };
    refused([](Options& o) { o.perDay = 0; });
    refused([](Options& o) { o.ramGB = 0; });
    // A date that does not exist and a year of two digits are both refused.
    refused([](Options& o) { o.start = "2024-02-30"; });
    refused([](Options& o) { o.start = "24-03-04"; });
    // 49 files without PhysMem cannot fit in one day of 48 slots.
    refused([](Options& o) { o.malformed.noPhysMem = 49; });
    // No case leaves the target folder behind, so each refusal comes before any write.
    EXPECT_FALSE(fs::exists(dir.path() / "x"));
}

namespace {

// One digest of a whole tree: each path and its content, in path order.
std::string treeDigest(const std::map<std::string, std::string>& t) {
    std::string all;
    // The zero bytes separate path from content, so shifting bytes across a boundary changes the
    // digest.
    for (const auto& [path, content] : t) all += path + '\0' + content + '\0';
    return hvl::SHA256Hex::hex(hvl::SHA256Hex::digest(all));
}

// The lines with `label` in the reading files of one day folder.
std::vector<std::string> dayLines(const std::map<std::string, std::string>& t, const std::string& day,
                                  const std::string& label) {
    std::map<std::string, std::string> one;
    for (const auto& [path, text] : t)
        if (path.rfind(day + "/", 0) == 0) one[path] = text;
    return lines(one, label);
}

}  // namespace

TEST(FixtureGen, OutputsWithoutPatternsStayByteForByte) {
    // Digests of folders written before the usage patterns existed.
    Options busy;
    busy.profile = Profile::busy;
    busy.gpu = true;
    busy.ramGB = 32;
    Options pinned;
    pinned.profile = Profile::pinned;
    pinned.malformed = {3, 3, 3, 3};
    pinned.seed = 7;
    // Any byte change in these outputs breaks a digest, so outputs with empty patterns must not
    // change at all.
    EXPECT_EQ(treeDigest(generate(Options{})), "52ef10bdad4b697647d208e289a14d8fc7527b5f886da52e6ffab7ec6583645d");
    EXPECT_EQ(treeDigest(generate(busy)), "c2b0e58e46e00584fe7388eb19ac82c71760c170b4b4ceefadabd856f4695204");
    EXPECT_EQ(treeDigest(generate(pinned)), "42dae9c5a9a1dd0e56761fa32881089501b018258868e4f4b5e04e9ebcdc56d4");
}

TEST(FixtureGen, UsagePatternsChangeOnlyTheirDays) {
    Options base;
    base.days = 4;
    base.ramGB = 32;
    base.gpu = true;
    const auto plain = generate(base);

    Options o = base;
    // Day indices count from 0, so {1} is the second day; the burst covers two slots.
    o.patterns.burstDays = {1};
    o.patterns.burstLength = 2;
    auto t = generate(o);
    std::vector<std::string> levels = dayLines(t, "2024-03-05", "Pressure level:");
    ASSERT_EQ(levels.size(), 48u);
    // At 30 minutes a slot, slot 17 is 08:30; the burst fills slots 20 and 21, which are 10:00 and
    // 10:30.
    const std::vector<std::string> around(levels.begin() + 17, levels.begin() + 25);  // 08:30 to 12:00
    EXPECT_EQ(around, (std::vector<std::string>{"Pressure level: 1", "Pressure level: 1", "Pressure level: 1",
                                                "Pressure level: 4", "Pressure level: 4", "Pressure level: 1",
                                                "Pressure level: 1", "Pressure level: 1"}));
    // The first day's levels and all PhysMem lines match the plain run, so a burst moves only the
    // pressure level.
    EXPECT_EQ(dayLines(t, "2024-03-04", "Pressure level:"), dayLines(plain, "2024-03-04", "Pressure level:"));
    EXPECT_EQ(lines(t, "PhysMem:"), lines(plain, "PhysMem:"));

    o = base;
    o.patterns.vmBlockGB = 8;
    o.patterns.vmDays = {2};
    t = generate(o);
    for (const char* day : {"2024-03-04", "2024-03-05", "2024-03-07"})
        EXPECT_EQ(dayLines(t, day, "Anonymous pages:"), dayLines(plain, day, "Anonymous pages:")) << day;
    const auto anonVm = dayLines(t, "2024-03-06", "Anonymous pages:"), anonPlain = dayLines(plain, "2024-03-06", "Anonymous pages:");
    ASSERT_EQ(anonVm.size(), anonPlain.size());
    for (std::size_t i = 0; i < anonVm.size(); ++i) {
        std::int64_t a = 0, b = 0;
        // Offset 17 is just past "Anonymous pages: "; on the third day each slot must rise by
        // exactly the block's size in pages, 524288.
        std::from_chars(anonVm[i].data() + 17, anonVm[i].data() + anonVm[i].size(), a);
        std::from_chars(anonPlain[i].data() + 17, anonPlain[i].data() + anonPlain[i].size(), b);
        EXPECT_EQ(a - b, 8 * 65536) << i;  // 8 GB of 16 KiB pages
    }

    o = base;
    o.patterns.llmGB = 10;
    o.patterns.llmDays = {0, 3};
    t = generate(o);
    // 10 GB shows as 10240 MB; on the fourth day the load holds for 12 half-hour slots.
    const auto gpu = dayLines(t, "2024-03-07", "GPU memory in use:");
    ASSERT_EQ(gpu.size(), 48u);
    EXPECT_EQ(count(gpu, "GPU memory in use: 10240 MB"), 12);  // 10:00 to 15:30
    // The load starts exactly at slot 20, and slot 19 still shows the plain figure.
    EXPECT_EQ(gpu[20], "GPU memory in use: 10240 MB");
    EXPECT_NE(gpu[19], "GPU memory in use: 10240 MB");
    EXPECT_EQ(dayLines(t, "2024-03-05", "GPU memory in use:"), dayLines(plain, "2024-03-05", "GPU memory in use:"));

    // Each case breaks one rule: a day index past the last of four (4 or 9) or below zero, a burst
    // length of zero, or a negative block size.
    for (auto bad : {Patterns{{4}, 1, 0, {}, 0, {}}, Patterns{{}, 1, 8, {-1}, 0, {}}, Patterns{{0}, 0, 0, {}, 0, {}},
                     Patterns{{}, 1, -2, {1}, 0, {}}, Patterns{{}, 1, 0, {}, 4, {9}}}) {
        TempDir dir;
        o = base;
        o.patterns = bad;
        EXPECT_THROW(hvl::fixtures::write(dir.path(), o), std::invalid_argument);
    }
}
