#pragma once
// Picks current laptop configurations that meet a verdict, with prices and a sentence on why each
// fits, and names the user's own Mac. Pure functions over values; nothing here throws.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "core/readings/Machine.hpp"
#include "core/report/Catalog.hpp"
#include "core/report/MatchResult.hpp"
#include "core/report/Recommendation.hpp"
#include "core/spec/SpecData.hpp"
#include "core/spec/Verdict.hpp"

namespace hvl::Matcher {

// The chip tiers: "base" -> 0, "pro" -> 1, "max" -> 2.
const std::map<std::string, std::int64_t>& chipRank();

// At most three configurations for the verdict, best first, with the notes shown under them and
// the catalogue's "checked" text. Reads the verdict's outcome, installed and recommended sizes,
// ramChange, demand, need, horizon, compute, stats.redShare and ladder; the machine's chip and GPU
// cores. The price note is added only when the verdict has a horizon and the catalogue carries
// spec data.
MatchResult match(const Verdict& verdict, const Machine& machine, const Catalog& catalog);

// The text that names the user's Mac: "<family> <size>-inch, <ram> GB" for a model identifier the
// catalogue knows (no inch part when its size is missing or under 1), else "Mac laptop, <ram> GB".
// ramGB is written like C "%g". Pass the verdict's ramInstalledGB. Ordinary spaces.
std::string machineLabel(const Machine& machine, const Catalog& catalog, double ramGB);

// The note on where the prices and step costs come from (ladder.v1.json's dates and store count).
std::string priceNote(const SpecData& spec);

// The chip tier of a chip name: "max" (contains "max" or "ultra", any case), "pro", "base" (an
// "m" at a word start followed by a digit, as in "Apple M2"), or nothing (absent, empty, unknown).
std::optional<std::string> chipClass(const std::optional<std::string>& chip);
// The pattern that names a base chip ("m" and a digit at the start of a word of the lower-cased name).
inline constexpr const char* baseChipPattern = "\\bm\\d";

}  // namespace hvl::Matcher
