// The parser reads lines in the capture script's plain shape without running their patterns; every
// other line goes to the patterns. Both roads must give the same result: the same files read once
// as plain ASCII text, and once with a first line that is not ASCII (which sends every line to the
// patterns), parse to the same captures, drops and machine.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/readings/Parse.hpp"
#include "core/spec/Fmt.hpp"
#include "support/TestSupport.hpp"

namespace {

std::string od(const std::optional<double>& x) { return x ? hvl::Fmt::shortest(*x) : "-"; }
std::string oi(const std::optional<std::int64_t>& x) { return x ? std::to_string(*x) : "-"; }

std::string dump(const hvl::ParseResult& r) {
    std::string s = std::to_string(r.filesSeen) + " seen\n";
    for (const hvl::Capture& c : r.captures)
        s += oi(c.pressureLevel) + " " + od(c.compressedGB) + " " + od(c.swapUsedGB) + " " + od(c.usedGB) + " " +
             od(c.gpuPct) + " " + od(c.cpuBusyPct) + " " + od(c.wiredGB) + " " + od(c.anonGB) + " " +
             od(c.purgeableGB) + " " + od(c.fileGB) + " " + od(c.compLogicalGB) + " " + od(c.compPhysGB) + " " +
             oi(c.pageBytes) + " " + oi(c.swapins) + " " + oi(c.swapouts) + " " + oi(c.pageins) + " " +
             oi(c.decompressions) + " " + od(c.freePct) + " " + od(c.gpuLimitGB) + " " + od(c.gpuInUseGB) + "\n";
    for (const auto& d : r.droppedFiles) s += d.name + ": " + d.reason + "\n";
    if (r.machine)
        s += od(r.machine->ramGB) + " " + r.machine->ramSource + " " + r.machine->modelID.value_or("-") + " " +
             r.machine->chip.value_or("-") + " " + oi(r.machine->gpuCores) + "\n";
    return s;
}

const std::string kReading =
    "Harrowvellin reading 2024-03-05 10-00 (Linux)\n"
    "Memory (installed): 16 GB\n"
    "Model Identifier: Mac15,6\n"
    "Chip: Apple M3 Pro\n"
    "GPU Cores: 18\n"
    "Pressure level: 2\n"
    "CPU usage: 5.12% user, 3.45% sys, 91.42% idle\n"
    "PhysMem: 15G used (2481M wired, 1024M compressor), 123M unused.\n"
    "Swap used: 1024.00M\n"
    "Page size: 16384\n"
    "Anonymous pages: 65536\n"
    "Purgeable pages: 12\n"
    "File-backed pages: 4096\n"
    "Compressor stored pages: 100\n"
    "Compressor occupied pages: 50\n"
    "Swapins: 7\n"
    "Swapouts: 8\n"
    "Pageins: 9000\n"
    "Decompressions: 11\n"
    "Free memory level: 80\n"
    "GPU wired limit: 12288 MB\n"
    "GPU memory in use: 512 MB\n"
    "Device Utilization: 45%\n";

// Edits near the plain shapes: spaces, tabs, line ends, digits, separators, units, labels.
const std::vector<std::string> kEdits = {
    " ", "  ", "\t", "\n", "\n\n", "\r", "\r\n", "\v", "\f", "0", "9", ".", ",", "%", ":", "G", "M", "K", "B", "MB",
    "GB", "x", "_", "-", "(", ")", "PhysMem:", "Swap used:", "Chip:", "Chip: ", "Pressure level:", "Swapins: 3\n",
    "Model Identifier:", "GPU Cores:", "Memory (installed):", "Device Utilization:", "CPU usage:", "\x01",
};

}  // namespace

TEST(ParsePlainLines, PlainShapesAndPatternsAgree) {
    std::mt19937 rng(7);
    hvltest::TempDir plain, patterns;
    int n = 0;
    for (int day = 1; day <= 9; ++day)
        for (int h = 0; h < 24; ++h)
            for (int m : {0, 30}) {
                std::string b = kReading;
                const int edits = n++ % 3 == 0 ? 0 : 1 + static_cast<int>(rng() % 4);
                for (int e = 0; e < edits; ++e) {
                    const std::size_t at = rng() % (b.size() + 1);
                    const std::string& t = kEdits[rng() % kEdits.size()];
                    switch (rng() % 3) {
                        case 0: b.insert(at, t); break;
                        case 1: if (at < b.size()) b.erase(at, 1 + rng() % 3); break;
                        default: if (at < b.size()) b.replace(at, 1, t); break;
                    }
                }
                const std::string day_ = "2024-03-0" + std::to_string(day);
                const std::string file = (h < 10 ? "0" : "") + std::to_string(h) + "-" + (m ? "30" : "00") +
                                         "-report.txt";
                hvltest::writeFile(plain / day_ / file, b);
                hvltest::writeFile(patterns / day_ / file, "\xC3\xA9\n" + b);
            }
    const std::string a = dump(hvl::Parse::parseMacOS(plain.path().string()));
    const std::string b = dump(hvl::Parse::parseMacOS(patterns.path().string()));
    EXPECT_EQ(a, b);
    // Most readings are still accepted: the edits leave many lines plain.
    const hvl::ParseResult r = hvl::Parse::parseMacOS(plain.path().string());
    EXPECT_GT(r.captures.size(), 250u);
    EXPECT_TRUE(r.machine);
}
