// The whole report run on a 14-day readings folder (672 files): loading the catalogue, spec files
// and stylesheet, parsing, the verdict, matching, and writing report.html, verdict.txt and
// verdict-card.svg; against reading the same files raw (the reading files and the resources the
// run loads). Prints both times and their ratio; the report should cost at most 2.5 times the
// raw read. Also prints what the three atomic writes alone cost (each is flushed to disk).
#include <benchmark/benchmark.h>

#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "bench/BenchSupport.hpp"
#include "core/base/AtomicFile.hpp"
#include "core/report/AppResources.hpp"
#include "core/report/ReportService.hpp"

namespace fs = std::filesystem;

namespace {

struct Folder {
    hvlbench::ReadingsFolder readings;
    fs::path out;
    std::vector<std::string> read;  // the reading files and every resource file the run loads
    hvl::AppResources resources = hvl::AppResources::repo(HVL_SOURCE_DIR);

    Folder() : readings(options()), out(readings.dir / "report") {
        read = readings.files;
        read.push_back(resources.catalog.string());
        read.push_back(resources.css.string());
        for (const auto& name : hvl::SpecData::files()) read.push_back((resources.specDir / name).string());
    }
    static hvl::fixtures::Options options() {
        hvl::fixtures::Options o;  // 14 days x 48 readings, detailed counters, a busy machine
        o.profile = hvl::fixtures::Profile::busy;
        o.gpu = true;
        return o;
    }
};

const Folder& folder() {
    static const Folder f;
    return f;
}

hvl::ReportOutcome runReport(const Folder& f) {
    return hvl::ReportService::generate(f.readings.dir.string(), f.out.string(), f.resources, "",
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
    state.counters["files"] = static_cast<double>(f.readings.files.size());
}
BENCHMARK(BM_Report)->Unit(benchmark::kMillisecond);

// The raw read: the reading files and the resource files, their paths known in advance.
void BM_RawRead(benchmark::State& state) {
    const Folder& f = folder();
    for (auto _ : state) benchmark::DoNotOptimize(hvlbench::readAll(f.read));
    state.counters["files"] = static_cast<double>(f.readings.files.size());
}
BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond);

// What writing the three report files atomically costs on its own (each is flushed to disk), per
// report: the files of the last run written again, with nothing computed.
double writeMs(const Folder& f, int rounds) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> ms;
    std::vector<std::string> bufs(3);
    std::vector<std::pair<fs::path, std::string_view>> files;
    int k = 0;
    for (const char* name : {"report.html", "verdict.txt", "verdict-card.svg"}) {
        hvlbench::readRaw((f.out / name).string(), bufs[k]);
        files.emplace_back(f.out / (std::string(name) + ".copy"), bufs[k]);
        ++k;
    }
    for (int i = 0; i < rounds; ++i) {
        const auto w0 = Clock::now();
        hvl::files::writeAtomicAll(files);  // as the report writes them: the folder flushed once
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - w0).count());
    }
    return hvlbench::median(ms);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const Folder& f = folder();
    const auto a = hvlbench::alternate(
        40, [&] { benchmark::DoNotOptimize(hvlbench::readAll(f.read)); },
        [&] { benchmark::DoNotOptimize(runReport(f)); });
    std::cout << "\n14-day folder, " << f.readings.files.size() << " reading files and "
              << f.read.size() - f.readings.files.size() << " resource files; 40 alternating passes of each\n";
    hvlbench::printComparison("report", a.workMs, a.rawMs, 2.5);
    std::cout << "of the report, writing its three files atomically: about " << hvl::Fmt::f(writeMs(f, 40), 3)
              << " ms\n";
    return 0;
}
