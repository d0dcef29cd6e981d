#pragma once
// The detailed-counter half of the verdict engine: per-reading demand points, busy-day peaks,
// the price-aware size pick, the detailed decision and the what-if scenarios.
// All functions are pure and keep no state.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/engine/Engine.hpp"
#include "core/engine/Intent.hpp"
#include "core/readings/Capture.hpp"
#include "core/spec/Verdict.hpp"

namespace hvl {
class SpecData;
}

namespace hvl::Engine {

// ---------------------------------------------------------------------------------------------
// Demand points and busy-day peaks

// Counter deltas summed over the window (up to 4 hours) before one reading.
// The swap counts are summed as doubles so that damaged counters cannot overflow.
struct Win {
    std::int64_t nd = 0;     // usable intervals summed (0 = no usable window)
    double swapins = 0;      // pages swapped in over the window
    double swapouts = 0;     // pages swapped out over the window
    double pageinGB = 0;     // file pages read from disk, GB
    double decompGB = 0;     // pages decompressed, GB
};

// The demand decomposition of one detailed reading (GB unless noted).
struct Pt {
    std::int64_t day = 0;               // CaptureTime::dayKey
    bool weekday = false;               // Monday to Friday
    double stack = 0;                   // must stay resident: wired minus graphics + non-purgeable anon
    double rest = 0;                    // gpu + cs + cache
    double ceiling = 0;                 // stack + gpu + whole compressor + all swap + cache
    double total = 0;                   // stack + rest: the reading's demand
    std::optional<double> gpuUse;       // gpuInUseGB as read
    double hotSwap = 0;                 // the part of swap being read back
    std::optional<double> freePct;      // freePct as read
    std::int64_t deltas = 0;            // nd of the window used (0 = counters not usable)
    double gpu = 0;                     // graphics memory inside wired memory
    double cs = 0;                      // compressed memory counted as demand (incl. hotSwap)
    double cache = 0;                   // file cache counted as demand
};

// One day condensed to the mean of its busiest points.
struct Day {
    std::int64_t key = 0;       // day key
    std::int64_t n = 0;         // all the day's points
    bool weekday = false;       // from the day's first point
    double stack = 0;
    double rest = 0;
    double ceiling = 0;
    double gpu = 0;
    double cs = 0;
    double cache = 0;
};

// Whether the detailed path applies: at least one detailed reading and at least half of all.
bool richUse(const std::vector<Capture>& captures);

// Input-list position of every time-stamped capture -> its counter window (with borrowing).
std::map<std::size_t, Win> windows(const std::vector<Capture>& captures);

// One point per detailed reading, in input order.
std::vector<Pt> points(const std::vector<Capture>& captures);

// One Day per day key present, ascending key order.
std::vector<Day> dayPeaks(const std::vector<Pt>& pts);

// Day key -> busy-day demand (stack + rest of the day's peak).
DayDemand dayDemand(const std::vector<Capture>& captures);
// The same from the days dayPeaks gave.
DayDemand demandOfDays(const std::vector<Day>& days);

// ---------------------------------------------------------------------------------------------
// Price-aware size pick

// Size (GB) -> price.
using PriceMap = std::map<std::int64_t, double>;
// (low, high) sizes in GB.
using SizeRange = std::pair<std::int64_t, std::int64_t>;

struct CostPick {
    std::int64_t size = 0;
    double pShort = 0;
    double gap = 1;
};

struct Pick {
    std::int64_t size = 0;
    double pShort = 0;       // chance (0 to 1) the chosen size runs short on a day
    double gap = 1;          // closeness of the choice (1 with a single candidate)
    bool unfit = false;      // no size met the graphics-memory requirement
    std::vector<std::int64_t> cands;  // candidates weighed after the graphics filter
    SizeRange spread{0, 0};  // sizes the median and 90th-percentile day pick, widened to size
};

// Expected-cost choice over `sizes` (ascending). An empty size list gives size 0 (callers never
// pass one). Non-finite demands count as not covered.
CostPick costPick(const std::vector<double>& demands, const std::vector<std::int64_t>& sizes,
                  const PriceMap& prices);

// The first size whose usable memory (0.8 × size) covers the p-th percentile demand; the last
// size when none does; 0 for an empty size list.
std::int64_t tierFor(const std::vector<double>& demands, double p, const std::vector<std::int64_t>& sizes);

// Graphics filter, cost pick and spread.
Pick pick(const std::vector<double>& demands, const std::vector<std::int64_t>& sizes, const PriceMap& prices,
          double gpuNeed, double gpuFraction);

// ---------------------------------------------------------------------------------------------
// Detailed-counter decision

struct Rich {
    Outcome outcome = Outcome::rightSized;
    std::optional<std::int64_t> rec;
    bool ramChange = false;
    std::optional<SizeRange> range;
    std::vector<LadderStep> ladder;
    bool demandLB = false;
    double demand = 0;        // busy demand: p70 of the per-day base demands
    double usedP95 = 0;       // p95 of the points' total
    double need = 0;          // p70 of the per-day adjusted needs
    Confidence conf = Confidence::low;
    std::vector<std::string> reasons;
    std::vector<Assumption> assumptions;
    std::int64_t years = 0;
    std::optional<Peak> peak;
    SizeRange spread{0, 0};
    double floor = 0;         // graphics-memory need, GB
    double gpuShare = 0;      // SpecData::gpuFraction
    std::vector<Scenario> scenarios;
    Contributions contributions;
    Stats stats;
    DayDemand dayDemand;      // of all the days, as dayDemand(captures) gives it
};

// GB a named load adds on top of the measurement.
double extra(const Peak& p, double gpuP95, double standing);

// The detailed decision. Called when richUse(captures) is true.
// Throws InsufficientData when no reading gives a usable point ("no reading carries the detailed
// memory counters") or when neither `ladder` nor the spec gives a priced size ("no memory sizes
// with a price in the spec data"); never throws otherwise.
Rich richDecision(const std::vector<Capture>& captures, double installed, const Intent& intent,
                  const std::optional<IntDoublePairs>& ladder, bool pinned,
                  double redShare, double nongreenShare, const Compute& compute, bool swapKnown,
                  const SpecData& spec);

// ---------------------------------------------------------------------------------------------
// What-if scenarios

// "grows" first, then one per workload scenario of the spec. A workload scenario the user did
// not answer and that lists no model size or no context length is left out.
std::vector<Scenario> scenarios(const std::vector<Day>& days, double scale, double peakAdd, double countedGrowth,
                                const std::vector<std::int64_t>& candidates, const PriceMap& prices,
                                const Intent& intent, double gpuFraction, const Pick& own, double need,
                                double gpuP95, const SpecData& spec);

}  // namespace hvl::Engine
