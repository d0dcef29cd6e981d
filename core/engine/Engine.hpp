#pragma once
// The verdict engine: a namespace of pure functions over readings, the user's intent and the spec data.
// It keeps no state; any number of evaluations may run at once on different threads.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/engine/Intent.hpp"
#include "core/readings/Capture.hpp"
#include "core/readings/Machine.hpp"
#include "core/spec/Verdict.hpp"

namespace hvl {
class SpecData;
}  // namespace hvl

namespace hvl::Engine {

// Snaps a memory amount (GB) to the first size in `sizes` within 8 % of it; otherwise the amount
// to one decimal. A size of 0 or below never qualifies.
double snapInstalled(double x, const std::vector<std::int64_t>& sizes);

// The one percentile of the system, by nearest rank: the k-th smallest value with
// k = ceil(count × (p ÷ 100)), at least 1. Callers pass a non-empty list and p ≤ 100; an empty list
// gives NaN. Non-finite values sort last (NaN after +inf).
double percentile(const std::vector<double>& values, double p);

// A price list or a per-day figure list: (size or day key, value) pairs.
using IntDoublePairs = std::vector<std::pair<std::int64_t, double>>;

// The whole evaluation: captures (any order), the machine, the user's plan-ahead answers, an optional
// price list handed to the detailed decision (absent or empty: the spec's own prices), and the spec data.
// Throws InsufficientData ("no readings", "installed RAM unknown", "no reading carries a
// memory-pressure signal", "no reading carries a memory-in-use figure", in that order; then on the
// simple path "no memory sizes on sale" when the spec data list no size on sale, and on the detailed
// path "no reading carries the detailed memory counters" or "no memory sizes with a price in the
// spec data"). A non-finite installed figure counts as unknown; any other non-finite figure of a
// reading counts as absent.
Verdict evaluate(const std::vector<Capture>& captures, const Machine& machine, const Intent& intent,
                 const std::optional<IntDoublePairs>& ladder, const SpecData& spec);

// Day key -> busy-day demand (GB): the stack plus the rest of the day's peak, one entry per day
// the detailed path condensed.
using DayDemand = std::map<std::int64_t, double>;

// evaluate, also handing out the busy-day demand per day that the detailed path works from (left
// empty on the simple path), for callers that show the days and so need not work it out again.
Verdict evaluate(const std::vector<Capture>& captures, const Machine& machine, const Intent& intent,
                 const std::optional<IntDoublePairs>& ladder, const SpecData& spec, DayDemand& dayDemand);

// The record-day test over (day key, demand) entries in any order: a confidence reason when the
// busiest day is recent or far busier than every other day; absent with fewer than five days.
std::optional<std::string> recordReason(const IntDoublePairs& days);

// Up to three sizes on sale above the installed size (sizes ascending), each with what it adds and
// whether it holds `demand` (the measured lower bound, GB) with the headroom kept free.
std::vector<LadderStep> makeLadder(double installed, double demand, const std::vector<std::int64_t>& sizes);

// Pressure class of one reading: 0 green, 1 yellow, 2 red, absent = unclassified. `proxy` is set
// when the class was estimated from compressed memory instead of read from the system's level.
struct PressureClass {
    std::optional<int> cls;
    bool proxy = false;
};
PressureClass pressureClass(const Capture& c, double installed);

}  // namespace hvl::Engine
