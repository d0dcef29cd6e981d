#pragma once
// The anonymous statistics message: a handful of coarse bands made from a finished evaluation,
// with the consent text and the per-field help the windows show. Pure functions over values.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/readings/Machine.hpp"
#include "core/report/Catalog.hpp"
#include "core/share/StatsMessage.hpp"
#include "core/spec/Verdict.hpp"

namespace hvl::PublicStats {

// The message format version.
inline constexpr std::int64_t version = 1;
// The version of the consent wording the user agrees to (sent as "x-hvl-consent").
inline constexpr const char* consentVersion = "2026-10-a";

// The consent text beside the tick box.
const std::string& checkbox();

// One help row: the fields as one text, and what they hold.
struct FieldHelp {
    std::string fields;
    std::string explanation;
};
// The seven help rows, in the message's key order.
const std::vector<FieldHelp>& fieldHelp();

// Evaluates the readings folder and builds the message. Throws PayloadError
// "no verdict yet (<reason>)".
StatsMessage prepare(const std::filesystem::path& snapshotDir, const Catalog& catalog);

// The message for a verdict: one line of JSON without spaces and a line feed.
StatsMessage build(const Verdict& verdict, const Machine& machine, const Catalog& catalog);

// "none", "lt5", "5_10", "10_25" or "gte25" for the share of readings at red pressure.
std::string pressureBand(double redShare);
// "na" (absent), "lt1", "1_4", "4_8" or "gte8" for busy-hour swap in GB.
std::string swapBand(std::optional<double> swapGB);
// "na" (absent), "lt5", "5_20", "20_50" or "gte50" for a share of saturated readings.
std::string shareBand(std::optional<double> share);
// "8", "16", "24", "32" or "48+" for the installed memory in GB.
std::string ramTier(double ramGB);
// "mbp-max", "mbp-m-pro", "mba-m-base", "mbp-m-base" or "mac-other".
std::string machineClass(const Machine& machine, const Catalog& catalog);

}  // namespace hvl::PublicStats
