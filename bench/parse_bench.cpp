// Parsing a 14-day readings folder (672 files) against reading the same files raw.
// Prints both times and their ratio; the parser should cost at most twice the raw read.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/BenchSupport.hpp"
#include "core/readings/Parse.hpp"
#include "tools/fixtures/FixtureGen.hpp"

namespace fs = std::filesystem;

namespace {

struct Folder {
    fs::path dir;
    std::vector<std::string> files;  // every reading file, as the parser will find it

    Folder() {
        std::string tmpl = (fs::temp_directory_path() / "hvl-parse-bench-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        dir = tmpl;
        hvl::fixtures::Options o;  // 14 days × 48 readings
        o.gpu = true;
        hvl::fixtures::write(dir, o);
        for (const auto& ref : hvl::Parse::captureFiles(dir.string()))
            files.push_back((dir / ref.dir / ref.file).string());
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

const Folder& folder() {
    static const Folder f;
    return f;
}


void BM_Parse(benchmark::State& state) {
    const Folder& f = folder();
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

// The raw read: the files only, their paths known in advance.
void BM_RawRead(benchmark::State& state) {
    const Folder& f = folder();
    std::string buf;
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (const auto& p : f.files) bytes += hvlbench::readRaw(p, buf);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["files"] = static_cast<double>(f.files.size());
}
BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond);

// The raw read including finding the files: listing the folder and its day folders.
void BM_RawListAndRead(benchmark::State& state) {
    const Folder& f = folder();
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



// Times one pass of each, alternating, so that both see the same load on the machine.
struct Paired {
    std::vector<double> parseMs, rawMs;
};

Paired paired(int rounds) {
    using Clock = std::chrono::steady_clock;
    const Folder& f = folder();
    Paired p;
    std::string buf;
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = Clock::now();
        std::size_t bytes = 0;
        for (const auto& path : f.files) bytes += hvlbench::readRaw(path, buf);
        const auto t1 = Clock::now();
        hvl::ParseResult r = hvl::Parse::parseMacOS(f.dir.string());
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(bytes);
        benchmark::DoNotOptimize(r);
        p.rawMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        p.parseMs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const Paired p = paired(60);
    std::cout << "\n14-day folder, " << folder().files.size() << " files; 60 alternating passes of each\n";
    hvlbench::printComparison("parse", p.parseMs, p.rawMs, 2.0);
    return 0;
}
