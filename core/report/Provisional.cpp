/*
 * Turns parsed captures and an optional verdict into a ProvisionalResult, then turns that result
 * into the menu's sentences. make scans the captures for the highest memory in use and takes the
 * installed and recommended sizes from the verdict when there is one; without a verdict it takes
 * only the installed figure passed in. Each line method returns nothing when its field is absent,
 * and lines() puts them in a fixed order. needsRecompute decides when a stored result must be
 * built again for the current reading count.
 */
#include "core/report/Provisional.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "core/spec/Fmt.hpp"

namespace hvl {

namespace {

// Whole GB, halves away from zero; nothing for a figure that is not finite or out of range.
std::optional<std::int64_t> wholeGB(double x) {
    // NaN and infinities give nothing instead of reaching llround.
    if (!std::isfinite(x)) return std::nullopt;
    // The bound keeps llround inside the int64 range, so a figure such as 1e19 gives nothing
    // instead of an unspecified result.
    if (x >= 9.2e18 || x <= -9.2e18) return std::nullopt;
    // llround rounds halves away from zero: 15.5 gives 16 and -2.5 gives -3.
    return static_cast<std::int64_t>(std::llround(x));
}


}  // namespace

std::optional<ProvisionalSize> ProvisionalSize::of(const Verdict& verdict) {
    if (!verdict.ramRecommendedGB) return std::nullopt;
    ProvisionalSize s;
    s.recommendedGB = *verdict.ramRecommendedGB;
    // An installed figure that cannot be rounded becomes 0 here, while make leaves the result's
    // installedGB absent in the same case.
    s.installedGB = wholeGB(verdict.ramInstalledGB).value_or(0);
    s.change = verdict.ramChange;
    s.confidence = verdict.confidence;
    return s;
}

ProvisionalResult ProvisionalResult::couldNotCheck(std::int64_t readings) {
    ProvisionalResult r;
    r.readings = readings;
    r.checkFailed = true;
    return r;
}

ProvisionalResult ProvisionalResult::withDropped(std::int64_t n) const {
    // Works on a copy, so the receiver keeps its own dropped count.
    ProvisionalResult r = *this;
    r.dropped = n;
    return r;
}

std::string ProvisionalResult::readingsLine() const { return Provisional::readingsLine(readings, dropped); }

std::optional<std::string> ProvisionalResult::peakLine() const {
    if (!peakGB) return std::nullopt;
    std::string line = "Peak so far: " + Fmt::busyGb(*peakGB) + " GB";
    // The " of N GB" tail appears only when the installed size is known.
    if (installedGB) line += " of " + Fmt::i(*installedGB) + " GB";
    return line;
}

std::optional<std::string> ProvisionalResult::sizeLine() const {
    if (!size) return std::nullopt;
    std::string line = "Provisional size: " + Fmt::i(size->recommendedGB) + " GB";
    // The verdict's change flag picks the ending: with a change, 24 against 16 gives "Provisional
    // size: 24 GB (you have 16 GB)"; without one, "(what you have)".
    if (size->change) return line + " (you have " + Fmt::i(size->installedGB) + " GB)";
    return line + " (what you have)";
}

std::optional<std::string> ProvisionalResult::confidenceLine() const {
    if (!size) return std::nullopt;
    // Only high confidence drops the "firms up daily" tail; every other level is named through
    // confidence::title.
    if (size->confidence == Confidence::high) return std::string("High confidence");
    return confidence::title(size->confidence) + " confidence, firms up daily";
}

std::vector<std::string> ProvisionalResult::lines() const {
    std::vector<std::string> out;
    // The failed-check line always comes first; a couldNotCheck result has no peak or size, so at
    // most the dropped count follows it.
    if (checkFailed) out.emplace_back(Provisional::couldNotCheckLine);
    if (auto p = peakLine()) out.push_back(*p);
    // The confidence line also needs a size, so it is nested here to stay directly after the size
    // line.
    if (auto s = sizeLine()) {
        out.push_back(*s);
        if (auto c = confidenceLine()) out.push_back(*c);
    }
    if (dropped > 0) out.push_back(Fmt::i(dropped) + " could not be read");
    return out;
}

namespace Provisional {

ProvisionalResult make(const std::vector<Capture>& captures, std::optional<double> installedGB,
                       const std::optional<Verdict>& verdict) {
    ProvisionalResult r;
    // readings counts every capture, including those with no memory figure.
    r.readings = static_cast<std::int64_t>(captures.size());
    for (const Capture& c : captures) {
        if (!c.usedGB) continue;
        // Captures without usedGB are skipped; the first one that has it seeds the peak, which
        // stays absent if none has it.
        if (!r.peakGB || *c.usedGB > *r.peakGB) r.peakGB = *c.usedGB;
    }
    // With a verdict, its installed figure is used and the installedGB argument is ignored.
    if (verdict) {
        r.installedGB = wholeGB(verdict->ramInstalledGB);
        r.size = ProvisionalSize::of(*verdict);
    } else if (installedGB) {
        r.installedGB = wholeGB(*installedGB);
    }
    return r;
}

std::string readingsLine(std::int64_t readings, std::int64_t dropped) {
    std::string base;
    if (readings == 0) base = "No readings yet";
    else if (readings == 1) base = "1 reading so far";
    else base = Fmt::i(readings) + " readings so far";
    // A dropped count of 0 or below gives the plain sentence: (12, 0) gives "12 readings so far."
    // and (12, 2) gives "12 readings so far, 2 could not be read."
    if (dropped < 1) return base + ".";
    return base + ", " + Fmt::i(dropped) + " could not be read.";
}

std::string countLine(std::int64_t captureCount, const std::optional<ProvisionalResult>& provisional) {
    // A result's own readings and dropped counts take precedence over captureCount.
    if (provisional) return readingsLine(provisional->readings, provisional->dropped);
    return readingsLine(captureCount, 0);
}

std::optional<std::string> nudge(const MeasureState& state) {
    // Only a measuring run on day 2 or 3 gets the nudge; a paused run on day 2 does not.
    if (state.kind == MeasureState::Kind::measuring && (state.day == 2 || state.day == 3))
        return std::string(nudgeText);
    return std::nullopt;
}

std::string headline(const MeasureState& state) {
    switch (state.kind) {
    case MeasureState::Kind::measuring:
        if (state.day == 1) return "Measuring started, day 1 of " + Fmt::i(state.of);
        return "Measuring, day " + Fmt::i(state.day) + " of " + Fmt::i(state.of);
    case MeasureState::Kind::stopped:
        return "Paused, day " + Fmt::i(state.day) + " of " + Fmt::i(state.of);
    case MeasureState::Kind::notStarted:
        return "Not measuring yet";
    case MeasureState::Kind::reportReady:
        return "The 14 days are up";
    }
    // Reached only for a kind outside the four listed.
    return "Not measuring yet";
}

bool needsRecompute(std::int64_t memoisedFor, std::int64_t captureCount,
                    const std::optional<ProvisionalResult>& current) {
    if (memoisedFor != captureCount) return true;
    if (!current) return false;
    // Same count: a failed or partial result is tried again, and no result means there is nothing
    // to redo. For example, memoisedFor 12, count 12, dropped 2 gives true.
    return current->checkFailed || current->dropped > 0;
}

}  // namespace Provisional
}  // namespace hvl
