// Parsing a 14-day readings folder (672 files) against reading the same files raw.
// Prints both times and their ratio; the parser should cost at most 1.5 times the raw read.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <iostream>

#include "bench/BenchSupport.hpp"
#include "core/readings/Parse.hpp"

namespace fs = std::filesystem;

namespace {

const hvlbench::ReadingsFolder& folder() {
    static const hvlbench::ReadingsFolder f([] {
        hvl::fixtures::Options o;  // 14 days × 48 readings
        o.gpu = true;
        return o;
    }());
    return f;
}

void BM_Parse(benchmark::State& state) {
    const auto& f = folder();
    std::size_t captures = 0;
    for (auto _ : state) {
        hvl::ParseResult r = hvl::Parse::parseMacOS(f.dir.string());
        captures = r.captures.size();
        benchmark::DoNotOptimize(r);
    }
    state.counters["files"] = static_cast<double>(f.files.size());
    state.counters["captures"] = static_cast<double>(captures);
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

// The raw read: every reading file, the paths known in advance.
void BM_RawRead(benchmark::State& state) {
    const auto& f = folder();
    for (auto _ : state) benchmark::DoNotOptimize(hvlbench::readAll(f.files));
    state.counters["files"] = static_cast<double>(f.files.size());
}
BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond);

// The raw read including finding the files: listing the folder and its day folders.
void BM_RawListAndRead(benchmark::State& state) {
    const auto& f = folder();
    std::string buf;
    for (auto _ : state) {
        std::size_t bytes = 0;
        std::error_code ec;
        for (const auto& day : fs::directory_iterator(f.dir, ec))
            if (day.is_directory(ec))
                for (const auto& file : fs::directory_iterator(day.path(), ec))
                    bytes += hvlbench::readRaw(file.path().string(), buf);
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_RawListAndRead)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const auto& f = folder();
    const auto a = hvlbench::alternate(
        60, [&] { benchmark::DoNotOptimize(hvlbench::readAll(f.files)); },
        [&] { benchmark::DoNotOptimize(hvl::Parse::parseMacOS(f.dir.string())); });
    std::cout << "\n14-day folder, " << f.files.size() << " files; 60 alternating passes of each\n";
    hvlbench::printComparison("parse", a.workMs, a.rawMs, 1.5);
    return 0;
}
