#pragma once
// The four pattern detectors of the plan-ahead questionnaire and the frame that runs them.
//
// Settings are the detectors file (SpecData::detectorSpec) or a stand-in object of the same
// shape. Reading rules shared by every function here:
// - A list is taken only as a whole: "detectors" or "confidence_by_days_seen" holding one element
//   that is not an object counts as empty.
// - A number is any JSON number (booleans and texts are not). An integer key takes the number's
//   integer part, cut toward zero (2.7 reads as 2), clamped to +-1e9. A missing key reads 0
//   unless a detector says otherwise.
// Nothing here throws or keeps state.
#include <cstdint>
#include <optional>
#include <vector>

#include "core/base/Json.hpp"
#include "core/plan/Detection.hpp"
#include "core/readings/Capture.hpp"

namespace hvl {
class SpecData;
}

namespace hvl::Detectors {

// Runs the entries of settings["detectors"] (settings: the spec's detectors file when absent) in
// file order, dispatching on the exact id "window", "bursts", "vm_block" or "gpu_heavy"; entries
// with another id or none are skipped, an id listed twice runs twice. `ramGB` is not used.
std::vector<Detection> detect(const std::vector<Capture>& captures, double ramGB, const SpecData& spec,
                              const std::optional<json::Value>& settings = std::nullopt);

// The readings that carry a time and all seven of usedGB, wiredGB, anonGB, purgeableGB, fileGB,
// compLogicalGB and compPhysGB, stably sorted by time.
std::vector<Capture> sortedRich(const std::vector<Capture>& captures);

// Timed readings grouped by day key, groups in order of first occurrence, input order within.
// Readings without a time are left out.
std::vector<std::vector<Capture>> byDay(const std::vector<Capture>& captures);

// The confidence for `days` seen from a "confidence_by_days_seen" table: starting from 0, every
// row whose integer "days_gte" is at most `days` sets the result to its "confidence" (0 when
// missing); the last applicable row wins. Rows without a numeric "days_gte" never apply.
double confidence(std::int64_t days, const json::Value& table);

// Claimed: detected, the entry's "claimed_capable" is true, its "calibrated_from" is a non-empty
// array, and confidence >= the settings' "claim_min_confidence" (0 when missing).
bool claim(const json::Value& entry, const json::Value& settings, bool detected, double confidence);

// The four algorithms. `rich` is the output of sortedRich; bursts takes the readings unfiltered.
Detection window(const std::vector<Capture>& rich, const json::Value& entry, const json::Value& settings);
Detection bursts(const std::vector<Capture>& captures, const json::Value& entry, const json::Value& settings);
Detection vmBlock(const std::vector<Capture>& rich, const json::Value& entry, const json::Value& settings);
// A "min_consecutive_captures" below 1 counts as 1; missing, no run counts.
Detection gpuHeavy(const std::vector<Capture>& rich, const json::Value& entry, const json::Value& settings,
                   const SpecData& spec);

}  // namespace hvl::Detectors
