// Preparing a plan-ahead session on a 14-day readings folder (672 files), as the app does when
// the plan window opens: loading the catalogue and spec files, parsing and evaluating the folder,
// the user's intent, the pattern detectors, the first plan (one evaluation per option of every
// candidate question) and the first refresh (the live verdict and its ladder); against one full
// report run on the same folder. Prints both times and their ratio (target: preparing costs at
// most three reports), then the verdict cache's hit rate while preparing and over a scripted
// session of moves, and what one re-plan after a move costs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.hpp"
#include "core/engine/IntentFile.hpp"
#include "core/plan/Configurator.hpp"
#include "core/plan/Detectors.hpp"
#include "core/report/AppResources.hpp"
#include "core/report/LadderData.hpp"
#include "core/report/ReportService.hpp"

namespace fs = std::filesystem;

namespace {

struct Folder {
    hvlbench::ReadingsFolder readings;
    fs::path out;
    hvl::AppResources resources = hvl::AppResources::repo(HVL_SOURCE_DIR);
    explicit Folder(const hvl::fixtures::Options& o) : readings(o), out(readings.dir / "report") {}
};

// The report benchmark's folder: a busy machine with detailed counters and graphics figures.
hvl::fixtures::Options busy() {
    hvl::fixtures::Options o;
    o.profile = hvl::fixtures::Profile::busy;
    o.gpu = true;
    return o;
}

// A folder the detectors claim patterns on: an 8 GB fixed block on five days, a local model on
// three, short heavy moments on three.
hvl::fixtures::Options patterns() {
    hvl::fixtures::Options o;
    o.ramGB = 32;
    o.gpu = true;
    o.patterns.vmBlockGB = 8;
    o.patterns.vmDays = {2, 3, 5, 9, 10};
    o.patterns.llmGB = 10;
    o.patterns.llmDays = {1, 4, 8};
    o.patterns.burstDays = {2, 6, 11};
    o.patterns.burstLength = 2;
    return o;
}

hvl::ReportOutcome runReport(const Folder& f) {
    return hvl::ReportService::generate(f.readings.dir.string(), f.out.string(), f.resources, "",
                                        hvl::ReportHTML::ShareHint::app, false, std::nullopt, std::nullopt);
}

struct Prepared {
    std::shared_ptr<hvl::QContext> ctx;
    std::unique_ptr<hvl::Configurator> conf;
    std::size_t claimed = 0;
};

// The app's preparation of a plan window, then its first refresh.
Prepared prepare(const Folder& f) {
    const std::string dir = f.readings.dir.string();
    const hvl::Catalog catalog = f.resources.loadCatalog();
    const hvl::SpecData& spec = *catalog.spec;
    const hvl::ReportService::Evaluation ev = hvl::ReportService::evaluate(dir, "", catalog);
    const auto* v = ev.verdict();
    if (!v || !v->parse.machine) std::abort();
    const hvl::Intent intent = hvl::IntentFile::loadBase(dir, spec);
    std::vector<hvl::Detection> detections = hvl::Detectors::detect(v->parse.captures, v->verdict.ramInstalledGB, spec);
    Prepared p;
    for (const auto& d : detections) p.claimed += d.claimed ? 1 : 0;
    p.ctx = std::make_shared<hvl::QContext>(v->parse.captures, *v->parse.machine, intent, std::move(detections), "app");
    p.conf = std::make_unique<hvl::Configurator>(p.ctx, spec, hvl::IntentFile::readAnswers(dir, spec));
    benchmark::DoNotOptimize(hvl::LadderData::of(p.conf->liveVerdict(), spec));
    if (p.conf->isSummary()) benchmark::DoNotOptimize(p.conf->summaryHeadline());
    return p;
}

const Folder& busyFolder() {
    static const Folder f(busy());
    return f;
}
const Folder& patternFolder() {
    static const Folder f(patterns());
    return f;
}

void BM_Report(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(runReport(busyFolder()));
}
BENCHMARK(BM_Report)->Unit(benchmark::kMillisecond);

void BM_PreparePlan(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(prepare(busyFolder()));
}
BENCHMARK(BM_PreparePlan)->Unit(benchmark::kMillisecond);

std::string rate(const hvl::QContext::CacheStats& before, const hvl::QContext::CacheStats& after) {
    const auto hits = after.hits - before.hits, runs = after.evaluations - before.evaluations;
    const double share = hits + runs > 0 ? 100.0 * double(hits) / double(hits + runs) : 0.0;
    return hvl::Fmt::i(hits) + " from the cache, " + hvl::Fmt::i(runs) + " engine runs (hit rate " +
           hvl::Fmt::f(share, 1) + " %)";
}

// Answers every question with its first option that changes the size, passes every third, goes
// back over all of it, then reopens each summary row and confirms it again.
void session(const Folder& f, const std::string& name) {
    using Clock = std::chrono::steady_clock;
    Prepared p = prepare(f);
    const auto afterPrepare = p.ctx->cacheStats;
    std::cout << name << ": " << p.claimed << " detections claimed; " << p.conf->plan().queue.size()
              << " questions queued; preparing asked for " << rate({}, afterPrepare) << "\n";
    hvl::Configurator& c = *p.conf;
    std::vector<double> moveMs;
    int turn = 0;
    auto timed = [&](auto move) {
        const auto t0 = Clock::now();
        move();
        benchmark::DoNotOptimize(hvl::LadderData::of(c.liveVerdict(), c.spec()));
        moveMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    };
    while (!c.isSummary()) {
        if (++turn % 3 == 0) {
            timed([&] { c.skip(); });
            continue;
        }
        const auto v = *c.current();
        std::string pick = v.options.front().id;
        for (const auto& o : v.options)
            if (o.changes) {
                pick = o.id;
                break;
            }
        c.select(pick);
        timed([&] { c.next(); });
    }
    const auto answers = c.answers();
    while (c.canGoBack()) timed([&] { c.back(); });
    while (!c.isSummary()) {
        const auto v = *c.current();
        const auto it = answers.find(v.id);
        c.select(it != answers.end() ? it->second : v.options.front().id);
        timed([&] { c.next(); });
    }
    for (const auto& row : c.summaryRows()) {
        timed([&] { c.edit(row.id); });
        if (!c.pending()) c.select(c.current()->options.front().id);
        timed([&] { c.next(); });
    }
    std::cout << name << ": " << moveMs.size() << " moves, each with the live verdict and ladder: median "
              << hvl::Fmt::f(hvlbench::median(moveMs), 3) << " ms; the moves asked for "
              << rate(afterPrepare, p.ctx->cacheStats) << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    for (const auto* f : {&busyFolder(), &patternFolder()}) {
        const std::string name = f == &busyFolder() ? "busy folder" : "folder with usage patterns";
        const auto a = hvlbench::alternate(
            20, [&] { benchmark::DoNotOptimize(runReport(*f)); }, [&] { benchmark::DoNotOptimize(prepare(*f)); });
        std::cout << "\n" << name << ", " << f->readings.files.size()
                  << " reading files; 20 alternating passes of the report and of preparing a plan session\n";
        const double prep = hvlbench::median(a.workMs), report = hvlbench::median(a.rawMs);
        std::cout << "prepare plan session: median " << hvl::Fmt::f(prep, 3) << " ms\n"
                  << "full report:          median " << hvl::Fmt::f(report, 3) << " ms\n"
                  << "ratio prepare / report: " << hvl::Fmt::f(prep / report, 2) << " - target <= 3.00\n";
        session(*f, name);
    }
    return 0;
}
