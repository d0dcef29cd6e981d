// The whole report run on a 14-day readings folder (672 files): loading the catalogue, spec files
// and stylesheet, parsing, the verdict, matching, and writing report.html, verdict.txt and
// verdict-card.svg; against reading the same files raw (the reading files and the resources the
// run loads). Prints both times and their ratio; the report should cost at most three times the
// raw read. Also prints what the three atomic writes alone cost (each is flushed to disk).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/BenchSupport.hpp"
#include "core/base/AtomicFile.hpp"
#include "core/readings/Parse.hpp"
#include "core/report/AppResources.hpp"
#include "core/report/ReportService.hpp"
#include "tools/fixtures/FixtureGen.hpp"

namespace fs = std::filesystem;

namespace {

struct Folder {
    fs::path dir;
    fs::path out;
    std::vector<std::string> files;  // every reading file, as the parser will find it
    std::vector<std::string> read;   // those and every resource file the run loads
    hvl::AppResources resources = hvl::AppResources::repo(HVL_SOURCE_DIR);

    Folder() {
        std::string tmpl = (fs::temp_directory_path() / "hvl-report-bench-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        dir = fs::path(tmpl) / "data";
        out = dir / "report";
        hvl::fixtures::Options o;  // 14 days x 48 readings, detailed counters, a busy machine
        o.profile = hvl::fixtures::Profile::busy;
        o.gpu = true;
        hvl::fixtures::write(dir, o);
        for (const auto& ref : hvl::Parse::captureFiles(dir.string()))
            files.push_back((dir / ref.dir / ref.file).string());
        read = files;
        read.push_back(resources.catalog.string());
        read.push_back(resources.css.string());
        for (const auto& name : hvl::SpecData::files()) read.push_back((resources.specDir / name).string());
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(dir.parent_path(), ec);
    }
};

const Folder& folder() {
    static const Folder f;
    return f;
}


hvl::ReportOutcome runReport(const Folder& f) {
    return hvl::ReportService::generate(f.dir.string(), f.out.string(), f.resources, "",
                                        hvl::ReportHTML::ShareHint::app, false, std::nullopt, std::nullopt);
}

void BM_Report(benchmark::State& state) {
    const Folder& f = folder();
    bool written = false;
    for (auto _ : state) {
        hvl::ReportOutcome r = runReport(f);
        written = r.verdictWritten;
        benchmark::DoNotOptimize(r);
    }
    if (!written) state.SkipWithError("the report run gave no verdict");
    state.counters["files"] = static_cast<double>(f.files.size());
}
BENCHMARK(BM_Report)->Unit(benchmark::kMillisecond);

// The raw read: the reading files and the resource files, their paths known in advance.
void BM_RawRead(benchmark::State& state) {
    const Folder& f = folder();
    std::string buf;
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (const auto& p : f.read) bytes += hvlbench::readRaw(p, buf);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["files"] = static_cast<double>(f.files.size());
}
BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond);



// Times one pass of each, alternating, so that both see the same load on the machine.
struct Paired {
    std::vector<double> reportMs, rawMs, writeMs;
};

Paired paired(int rounds) {
    using Clock = std::chrono::steady_clock;
    const Folder& f = folder();
    Paired p;
    std::string buf;
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = Clock::now();
        std::size_t bytes = 0;
        for (const auto& path : f.read) bytes += hvlbench::readRaw(path, buf);
        const auto t1 = Clock::now();
        hvl::ReportOutcome r = runReport(f);
        const auto t2 = Clock::now();
        // The same three files written again, atomically, with nothing computed.
        for (const char* name : {"report.html", "verdict.txt", "verdict-card.svg"}) {
            hvlbench::readRaw((f.out / name).string(), buf);
            const auto w0 = Clock::now();
            hvl::files::writeAtomic(f.out / (std::string(name) + ".copy"), buf);
            p.writeMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - w0).count());
        }
        benchmark::DoNotOptimize(bytes);
        benchmark::DoNotOptimize(r);
        p.rawMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        p.reportMs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const Paired p = paired(40);
    std::cout << "\n14-day folder, " << folder().files.size() << " reading files and "
              << folder().read.size() - folder().files.size() << " resource files; 40 alternating passes of each\n";
    hvlbench::printComparison("report", p.reportMs, p.rawMs, 3.0);
    std::cout << "of the report, writing its three files atomically: about "
              << hvl::Fmt::f(3 * hvlbench::median(p.writeMs), 3) << " ms\n";
    return 0;
}
