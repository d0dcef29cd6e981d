#pragma once
// The share payload: the one small JSON document that sharing sends (and the report page shows),
// the per-day figures behind it, the method fingerprint and the fixed tables the share window
// shows. Pure functions over values; the tables are built once, on first use.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/engine/Engine.hpp"
#include "core/readings/Capture.hpp"
#include "core/readings/Machine.hpp"
#include "core/report/DayRow.hpp"
#include "core/report/PayloadError.hpp"
#include "core/report/Recommendation.hpp"
#include "core/report/SharePayload.hpp"
#include "core/spec/T.hpp"
#include "core/spec/Verdict.hpp"

namespace hvl {
class SpecData;
}  // namespace hvl

namespace hvl::Payload {

// Version of the document's format (written as "schema_v").
inline constexpr std::int64_t schemaV = 1;
// At most this many measured days (the most recent ones) go into one payload.
inline constexpr std::int64_t maxDays = 60;
// The lifetime the report page shows the document with.
inline constexpr std::int64_t defaultRetention = 90;

// The lifetimes of the shared page a share accepts: 30, 90, 365, in this order.
const std::vector<std::int64_t>& retentionChoices();

// The evidence keys that may be named as tiles.
const std::vector<std::string>& tileKeys();

// One row of the share window's help: the keys as one text, and what they hold.
struct FieldHelp {
    std::string keys;
    std::string explanation;
};
// The 18 help rows, in the document's key order.
const std::vector<FieldHelp>& fieldHelp();

// Builds the document for a verdict. Throws PayloadError, checked in this order:
//   "installed memory of <%g> GB is not a size the shared page accepts (<sizes, joined ", ">)"
//   "retention must be one of (30, 90, 365)"
//   "no measured days"
SharePayload build(const Verdict& verdict, const Machine& machine, const std::vector<Capture>& captures,
                   const std::vector<Recommendation>& recs, const SpecData& spec, std::int64_t retentionDays);

// The day rows and the number of older days left out (dailyRows).
using DailyRows = std::pair<std::vector<DayRow>, std::int64_t>;

// build, with the day rows that dailyRows gave for the same verdict and readings.
SharePayload build(const Verdict& verdict, const Machine& machine, const DailyRows& days,
                   const std::vector<Recommendation>& recs, const SpecData& spec, std::int64_t retentionDays);

// One row per measured day, oldest first, at most maxDays (the most recent, renumbered from 1),
// and the number of older days left out. `ramGB` is the installed size (for the compressed-memory
// pressure estimate); with `detailed` a day's busy-hour figure is its busy-day demand when it has one.
DailyRows dailyRows(const std::vector<Capture>& captures, double ramGB, bool detailed);
// The same with the busy-day demand per day already worked out (Engine::evaluate hands it out; empty
// for a verdict of the simple path).
DailyRows dailyRows(const std::vector<Capture>& captures, double ramGB, const Engine::DayDemand& demand);

// The method fingerprint: "m" and the first eight lower-case hex digits of the SHA-256 of the
// constants registry, sorted by name then value text (byte order).
std::string methodV();
// The same fingerprint over any registry (the order of its entries does not matter).
std::string methodV(const std::vector<T::RegistryEntry>& registry);

// The wording key of a verdict: "RIGHT_SIZED", "UPGRADE_MEMORY", "CHIP_GPU_MEM_FINE",
// "CHIP_CPU_MEM_FINE", "CHIP_GPU", "CHIP_CPU", "OVERSIZED", "AT_LIMIT_TOP", "AT_LIMIT_LADDER".
std::string answerKind(const Verdict& verdict);

// The top of the recommended band: the range's upper end; otherwise, on the detailed path, the
// spread's top when the recommendation lies below it; otherwise nothing.
std::optional<std::int64_t> recHi(const Verdict& verdict);

}  // namespace hvl::Payload
