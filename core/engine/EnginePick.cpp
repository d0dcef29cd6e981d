// Price-aware size pick: the smallest size whose share of covered days reaches the critical ratio
// between the cost of running short and the price of the next size up.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/engine/Engine.hpp"
#include "core/engine/EngineDetailed.hpp"
#include "core/spec/T.hpp"

namespace hvl::Engine {

namespace {

// Half-width of the ramp around a size's usable memory, as a share of it.
constexpr double kRampHalfWidth = 0.05;
constexpr double kCostSlack = 0.000000000001;
constexpr double kSizeSlack = 0.000000001;

double usable(std::int64_t size) { return (1.0 - T::headroomFraction) * static_cast<double>(size); }

// Mean over the demands of how far each is covered by `size`: 1 at or below 0.95 of the usable
// memory, 0 at or above 1.05 of it, linear between. A demand that is not a finite number, or a
// size without usable memory, counts as not covered.
double coveredShare(const std::vector<double>& demands, std::int64_t size) {
    if (demands.empty()) return 0.0;
    const double u = usable(size);
    double sum = 0.0;
    for (double d : demands) {
        double f = (u - d) / (2 * kRampHalfWidth * u) + 0.5;
        if (std::isnan(f)) f = 0.0;
        sum += std::clamp(f, 0.0, 1.0);
    }
    return sum / static_cast<double>(demands.size());
}

}  // namespace

CostPick costPick(const std::vector<double>& demands, const std::vector<std::int64_t>& sizes,
                  const PriceMap& prices) {
    CostPick out;
    if (sizes.empty()) return out;
    double gap = 1.0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const std::int64_t s = sizes[i];
        const double c = coveredShare(demands, s);
        if (i + 1 == sizes.size()) {
            out.size = s;
            out.pShort = 1.0 - c;
            out.gap = gap;
            return out;
        }
        const auto here = prices.find(s);
        const auto next = prices.find(sizes[i + 1]);
        // A candidate without the two prices its ratio needs cannot be weighed and is passed over.
        if (here == prices.end() || next == prices.end()) continue;
        const double p = here->second;
        const double under = T::underCostShare * p;
        const double r = under / ((next->second - p) + under);
        if (std::isnan(r)) continue;
        if (c >= r - kCostSlack) {
            out.size = s;
            out.pShort = 1.0 - c;
            out.gap = std::min(gap, c - r);
            return out;
        }
        gap = std::min(gap, r - c);
    }
    return out;  // not reached: the last candidate always returns
}

std::int64_t tierFor(const std::vector<double>& demands, double p, const std::vector<std::int64_t>& sizes) {
    if (sizes.empty()) return 0;
    const double q = percentile(demands, p);
    for (std::int64_t s : sizes)
        if (usable(s) >= q) return s;
    return sizes.back();
}

Pick pick(const std::vector<double>& demands, const std::vector<std::int64_t>& sizes, const PriceMap& prices,
          double gpuNeed, double gpuFraction) {
    Pick out;
    for (std::int64_t s : sizes)
        if (gpuNeed <= 0 || static_cast<double>(s) * gpuFraction >= gpuNeed - kSizeSlack) out.cands.push_back(s);
    if (out.cands.empty() && !sizes.empty()) {
        out.cands.push_back(sizes.back());
        out.unfit = true;
    }
    if (out.cands.empty()) return out;
    const CostPick cp = costPick(demands, out.cands, prices);
    out.size = cp.size;
    out.pShort = cp.pShort;
    out.gap = cp.gap;
    const std::int64_t lo = tierFor(demands, static_cast<double>(T::rangeLowPercentile), out.cands);
    const std::int64_t hi = tierFor(demands, static_cast<double>(T::rangeHighPercentile), out.cands);
    out.spread = {std::min(lo, out.size), std::max(out.size, hi)};
    return out;
}

}  // namespace hvl::Engine
