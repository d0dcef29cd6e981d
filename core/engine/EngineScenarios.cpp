// What-if sizes of a detailed verdict: usage that grows over the years kept, and each local-model
// workload scenario of the spec files.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/engine/Engine.hpp"
#include "core/engine/EngineDetailed.hpp"
#include "core/spec/SpecData.hpp"
#include "core/spec/T.hpp"

namespace hvl::Engine {

std::vector<Scenario> scenarios(const std::vector<Day>& days, double scale, double peakAdd, double countedGrowth,
                                const std::vector<std::int64_t>& candidates, const PriceMap& prices,
                                const Intent& intent, double gpuFraction, const Pick& own, double need,
                                double gpuP95, const SpecData& spec) {
    std::vector<Scenario> out;
    // Nothing can be sized without a day or a size to choose from.
    if (days.empty() || candidates.empty()) return out;
    const double dayPct = static_cast<double>(T::dayDemandPercentile);
    const bool promoted = intent.years >= spec.promotedYears();

    // "grows": the growth not yet in the answer added to every day.
    double growth = promoted ? 0.0 : spec.growth(std::max<std::int64_t>(intent.years, 0)).gb;
    if (!std::isfinite(growth)) growth = 0.0;  // a spec figure too large to hold counts as absent
    std::vector<double> needs;
    needs.reserve(days.size());
    for (const Day& d : days) needs.push_back((d.stack + d.rest) * scale + peakAdd + countedGrowth + growth);
    const std::int64_t size = costPick(needs, candidates, prices).size;
    const std::int64_t t50 = tierFor(needs, static_cast<double>(T::rangeLowPercentile), candidates);
    const std::int64_t t90 = tierFor(needs, static_cast<double>(T::rangeHighPercentile), candidates);
    Scenario grows;
    grows.id = "grows";
    grows.label = spec.scenarioLabel("grows");
    grows.gb = size;
    grows.lo = std::min(t50, size);
    grows.hi = std::max(t90, size);
    grows.deltaGB = percentile(needs, dayPct) - need;
    grows.chosen = promoted;
    out.push_back(grows);

    for (const SpecData::WorkloadScenario& ws : spec.workloadScenarios()) {
        // Answered by a local model the user named.
        bool answered = false;
        double answeredGB = 0.0;
        for (const Peak& p : intent.peaks) {
            if (std::find(ws.sizes.begin(), ws.sizes.end(), p.size) == ws.sizes.end()) continue;
            answeredGB = answered ? std::max(answeredGB, p.gb) : p.gb;
            answered = true;
        }
        if (answered) {
            Scenario s;
            s.id = ws.id;
            s.label = ws.label;
            s.gb = own.size;
            s.lo = own.spread.first;
            s.hi = own.spread.second;
            s.deltaGB = 0.0;
            s.gpuFloorGB = answeredGB;
            s.chosen = true;
            out.push_back(s);
            continue;
        }

        // The smallest and largest model load of the scenario. A scenario that lists no model size
        // or no context length has no load to size and is left out.
        std::vector<std::pair<double, std::string>> loads;
        for (const std::string& m : ws.sizes) {
            for (std::int64_t t : ws.tokens) {
                const double load = spec.llmGB(m, t);
                if (std::isfinite(load)) loads.emplace_back(load, m);
            }
        }
        if (loads.empty()) continue;
        std::stable_sort(loads.begin(), loads.end(), [](const auto& a, const auto& b) {
            return a.first < b.first || (a.first == b.first && a.second < b.second);
        });

        struct Sized {
            double load;
            std::vector<double> needs;
            Pick pick;
        };
        auto sizeFor = [&](double g) {
            const double add = gpuP95 > 0 ? std::max(peakAdd, std::max(g - gpuP95, 0.0)) : std::max(peakAdd, g);
            Sized z{g, {}, {}};
            for (const Day& d : days) z.needs.push_back((d.stack + d.rest) * scale + add + countedGrowth);
            z.pick = pick(z.needs, candidates, prices, g, gpuFraction);
            return z;
        };
        const Sized low = sizeFor(loads.front().first);
        const Sized high = sizeFor(loads.back().first);

        Scenario s;
        s.id = ws.id;
        s.label = ws.label;
        s.gb = high.pick.size;
        s.lo = std::min(low.pick.spread.first, high.pick.size);
        s.hi = std::max(high.pick.spread.second, high.pick.size);
        s.deltaGB = percentile(high.needs, dayPct) - need;
        s.gpuFloorGB = high.load;
        s.chosen = false;
        out.push_back(s);
    }
    return out;
}

}  // namespace hvl::Engine
