/*
 * Supplies the engine tests with hand-built inputs and a way to compare outputs. specWith and
 * standardSpec turn size lists into spec data, and run makes a synthetic series of readings with
 * chosen pressure levels. machine and eval wrap Engine::evaluate, so a test needs only readings
 * and a RAM figure. dump flattens every field of a verdict into one string so two verdicts compare
 * by text, and plain undoes no-break spaces so prose can be matched against ordinary literals.
 */
#pragma once
// Hand-made readings and spec data for the engine tests.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Json.hpp"
#include "core/engine/Engine.hpp"
#include "core/readings/Capture.hpp"
#include "core/readings/Machine.hpp"
#include "core/spec/Fmt.hpp"
#include "core/spec/SpecData.hpp"
#include "core/spec/Verdict.hpp"

namespace enginetest {

// Spec data whose sizes on sale are `onSale` (one family) and whose installed sizes are `installed`.
inline hvl::SpecData specWith(const std::vector<std::int64_t>& onSale,
                              const std::vector<std::int64_t>& installed = {8, 16, 18, 24, 32, 36, 48, 64, 96,
                                                                            128}) {
    hvl::SpecData::Documents docs;
    // The installed sizes become the array value of the document's single constant entry,
    // RAM_INSTALLED_ENUM.
    hvl::json::Value enumValue = hvl::json::Value::array();
    for (auto s : installed) enumValue.push_back(s);
    docs.constants = {{"version", 1},
                      {"constants",
                       hvl::json::Value::array({hvl::json::Value{
                           {"name", "RAM_INSTALLED_ENUM"}, {"value", enumValue}, {"status", "engine"}}})}};
    hvl::json::Value sizes = hvl::json::Value::array();
    // Each on-sale size becomes an object with a gb key, all under one family named Laptop. An
    // empty onSale gives that family no sizes, and the engine refuses that input with "no memory
    // sizes on sale".
    for (auto s : onSale) sizes.push_back(hvl::json::Value{{"gb", s}});
    docs.ladder = {{"families", {{"Laptop", {{"sizes", sizes}}}}}};
    return hvl::SpecData::fromDocuments(docs);
}

inline const hvl::SpecData& standardSpec() {
    // A function-local static, built once on first use and shared by every caller. Its on-sale
    // list leaves out 18 and 36, which the default installed list holds, so an 18 GB machine
    // reports a size that is not on sale.
    static const hvl::SpecData spec = specWith({8, 16, 24, 32, 48, 64, 96, 128});
    return spec;
}

// A run of n readings spread evenly over `days` consecutive days (March 2024), each with memory in
// use `used` and swap `swap`. The first `red` readings are red (level 4), the next `yellow` yellow
// (level 2), the rest green (level 1).
inline std::vector<hvl::Capture> run(int n, int days, double used, std::optional<double> swap, int red = 0,
                                     int yellow = 0) {
    std::vector<hvl::Capture> out;
    for (int i = 0; i < n; ++i) {
        hvl::Capture c;
        // Integer division spreads the readings over days 1..days in equal blocks: n = 10, days =
        // 2 puts i 0–4 on day 1 and i 5–9 on day 2. Because i < n, the day never passes days.
        const int day = 1 + (i * days) / n;
        // Hour and minute vary with i so that readings on one day differ in time: i = 5 gives
        // 11:30, and i = 6 gives 18:00.
        c.ts = hvl::CaptureTime{2024, 3, day, (i * 7) % 24, (i % 2) * 30};
        // Levels follow the index: red = 10, yellow = 20 makes readings 0–9 level 4, readings
        // 10–29 level 2 and the rest level 1. Counts larger than n simply cover the whole run.
        c.pressureLevel = i < red ? 4 : (i < red + yellow ? 2 : 1);
        c.usedGB = used;
        // Every reading gets the same swap value, so nullopt leaves the whole run without a swap
        // figure.
        c.swapUsedGB = swap;
        out.push_back(c);
    }
    return out;
}

inline hvl::Machine machine(double ramGB) {
    // Only the RAM figure is set; every other Machine field keeps its default.
    hvl::Machine m;
    m.ramGB = ramGB;
    return m;
}

inline hvl::Verdict eval(const std::vector<hvl::Capture>& caps, double ramGB,
                         const hvl::Intent& intent = hvl::Intent{}, const hvl::SpecData& spec = standardSpec()) {
    // The fourth argument is passed as nullopt, so every evaluation made through this helper runs
    // with it absent.
    return hvl::Engine::evaluate(caps, machine(ramGB), intent, std::nullopt, spec);
}

// Every field of a verdict as text, numbers in shortest round-trip form: equal texts, equal verdicts.
inline std::string dump(const hvl::Verdict& v) {
    using hvl::Fmt::shortest;
    // Absent optionals print as "-" and booleans as T or F, so an absent value never prints the
    // same as zero.
    auto od = [](const std::optional<double>& x) { return x ? shortest(*x) : std::string("-"); };
    auto oi = [](const std::optional<std::int64_t>& x) { return x ? std::to_string(*x) : std::string("-"); };
    auto b = [](bool x) { return std::string(x ? "T" : "F"); };
    std::string s;
    // The first line holds the headline fields joined by |, with the outcome enum written as its
    // integer. Every later line starts with a one-letter tag.
    s += std::to_string(static_cast<int>(v.outcome)) + "|" + v.headline + "|" + v.summary + "|" +
         shortest(v.ramInstalledGB) + "|" + v.ramSource + "|" + oi(v.ramRecommendedGB) + "|" + b(v.ramChange) +
         "|" + shortest(v.demandGB) + "|" + b(v.demandIsLowerBound) + "\n";
    // One line per evidence item, in verdict order, so a change in order alters the text just as a
    // change in value does.
    for (const auto& e : v.evidence)
        s += "E " + e.key + "|" + e.label + "|" + shortest(e.value) + "|" + e.unit + "|" + od(e.threshold) + "|" +
             e.thresholdName.value_or("-") + "|" + oi(e.n) + "\n";
    const auto& c = v.compute;
    // The compute flags and figures run together with no separator; the comparison only needs
    // equal verdicts to give equal text.
    s += "C " + b(c.gpuSaturated) + b(c.cpuSaturated) + b(c.gpuMeasured) + od(c.gpuShare) + od(c.cpuShare) +
         od(c.gpuP95) + od(c.cpuP95) + "\n";
    s += "K " + std::to_string(static_cast<int>(v.confidence)) + "\n";
    for (const auto& r : v.confidenceReasons) s += "R " + r + "\n";
    for (const auto& l : v.ladder)
        s += "L " + std::to_string(l.ramGB) + "|" + shortest(l.gainGB) + "|" + shortest(l.headroomOverLowerBoundGB) +
             "|" + b(l.coversLowerBound) + "|" + l.buys + "\n";
    const auto& t = v.stats;
    // Stats go on one space-separated line, though swapMeasured, the proxy count and the two flags
    // after it are joined without spaces.
    s += "S " + std::to_string(t.nCaptures) + " " + std::to_string(t.nClassified) + " " +
         std::to_string(t.nUnclassified) + " " + std::to_string(t.days) + " " + shortest(t.redShare) + " " +
         shortest(t.nongreenShare) + " " + shortest(t.usedP95GB) + " " + shortest(t.swapP95GB) + " " +
         shortest(t.swapP50GB) + " " + b(t.swapMeasured) + std::to_string(t.nProxyClassified) + b(t.memoryClean) +
         b(t.detailed) + " " + std::to_string(t.nRich) + " " + std::to_string(t.effDays) + " " +
         std::to_string(t.weekdays) + " " + std::to_string(t.years) + " " + std::to_string(t.spreadLo) + " " +
         std::to_string(t.spreadHi) + " " + shortest(t.busyDemandGB) + " " + shortest(t.needGB) + " " +
         shortest(t.ceilingGB) + " " + shortest(t.pShort) + " " + shortest(t.hotSwapP95GB) + " " +
         shortest(t.gpuFloorGB) + " " + shortest(t.growthGB) + " " + od(t.freeP10Pct) + " " + b(t.fitsToday) +
         b(t.gpuFloorBinding) + b(t.growthInBase) + " " + shortest(t.standingGB) + " " + shortest(t.peakAddGB) +
         "\n";
    // The range prints as lo-hi, or "-" when absent.
    s += "G " + (v.ramRangeGB ? std::to_string(v.ramRangeGB->first) + "-" + std::to_string(v.ramRangeGB->second)
                              : std::string("-")) +
         " " + od(v.needGB) + " " + oi(v.horizonYears) + "\n";
    for (const auto& a : v.assumptions) s += "A " + a.heading + "|" + a.text + "\n";
    for (const auto& p : v.peaks)
        s += "P " + p.key + "|" + p.label + "|" + shortest(p.gb) + "|" + od(p.gpuGB) + "|" + p.kind + "|" + p.note +
             "|" + p.cls + "|" + p.size + "|" + od(p.floorGB) + "\n";
    for (const auto& sc : v.scenarios)
        s += "X " + sc.id + "|" + sc.label + "|" + std::to_string(sc.gb) + "|" + std::to_string(sc.lo) + "|" +
             std::to_string(sc.hi) + "|" + shortest(sc.deltaGB) + "|" + od(sc.gpuFloorGB) + "|" + b(sc.chosen) + "\n";
    // Data and plan contributions print as D and Q lines in their stored order.
    for (const auto& d : v.contributions.data) s += "D " + d.name + "|" + shortest(d.GB) + "\n";
    for (const auto& p : v.contributions.plans) s += "Q " + p.name + "|" + shortest(p.GB) + "|" + p.basis + "\n";
    return s;
}

// The text with every no-break space turned back into an ordinary space.
inline std::string plain(std::string s) {
    const std::string nbsp = "\xC2\xA0";
    // Each pass searches again from the start. The replacement is a plain space that holds no
    // no-break bytes, so the loop ends once none remain. i is assigned in the condition before any
    // use.
    for (std::size_t i; (i = s.find(nbsp)) != std::string::npos;) s.replace(i, nbsp.size(), " ");
    return s;
}

}  // namespace enginetest
