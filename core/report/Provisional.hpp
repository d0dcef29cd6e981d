#pragma once
// The early look: while a run is still going, how many readings exist, the highest memory use so
// far and the size the verdict engine would recommend if the run ended now, as the menu's
// sentences. Plain values; only ProvisionalGate changes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/lifecycle/MeasureState.hpp"
#include "core/readings/Capture.hpp"
#include "core/spec/Confidence.hpp"
#include "core/spec/Verdict.hpp"

namespace hvl {

// The size the engine would recommend now.
struct ProvisionalSize {
    std::int64_t recommendedGB = 0;  // the verdict's recommended size
    std::int64_t installedGB = 0;    // installed memory in whole GB (halves away from zero)
    bool change = false;             // the verdict's ramChange
    Confidence confidence = Confidence::low;

    // Nothing when the verdict recommends no size.
    static std::optional<ProvisionalSize> of(const Verdict& verdict);

    bool operator==(const ProvisionalSize&) const = default;
};

struct ProvisionalResult {
    std::int64_t readings = 0;            // readings parsed (on a failed check: the count passed in)
    std::optional<double> peakGB;         // highest memory in use; absent when no reading has it
    std::optional<std::int64_t> installedGB;
    std::optional<ProvisionalSize> size;  // present when the engine recommended a size
    std::int64_t dropped = 0;             // reading files that could not be read
    bool checkFailed = false;             // the early look could not be computed at all

    // The result of a check that could not run: only `readings` and checkFailed.
    static ProvisionalResult couldNotCheck(std::int64_t readings);
    ProvisionalResult withDropped(std::int64_t dropped) const;

    std::string readingsLine() const;
    // "Peak so far: 13.4 GB of 16 GB" (ordinary spaces); absent without a peak.
    std::optional<std::string> peakLine() const;
    // "Provisional size: 24 GB (you have 16 GB)" or "... (what you have)"; absent without a size.
    std::optional<std::string> sizeLine() const;
    // "High confidence", "Medium confidence, firms up daily", ...; absent without a size.
    std::optional<std::string> confidenceLine() const;
    // The failed-check line, the peak line, the size and confidence lines, "<n> could not be read".
    std::vector<std::string> lines() const;

    // Field by field; a NaN peak equals nothing.
    bool operator==(const ProvisionalResult&) const = default;
};

// Drops early-look results that a newer request has overtaken. Owned by one caller; not shared
// between threads.
class ProvisionalGate {
public:
    // Starts a request and gives its token.
    std::int64_t begin() { return ++current_; }
    // True when no request was begun after the one holding this token.
    bool accept(std::int64_t token) const { return token == current_; }

private:
    std::int64_t current_ = 0;
};

namespace Provisional {

inline constexpr const char* couldNotCheckLine = "Could not check the readings just now. They are kept.";
inline constexpr const char* nudgeText = "Have a heavy day this week? Do it now, the answer gets better.";

// The early look from the parsed captures, the installed size (used only without a verdict) and
// the verdict, if any. dropped 0, checkFailed false.
ProvisionalResult make(const std::vector<Capture>& captures, std::optional<double> installedGB,
                       const std::optional<Verdict>& verdict);

// "No readings yet.", "1 reading so far.", "12 readings so far."; with dropped files
// "12 readings so far, 2 could not be read."
std::string readingsLine(std::int64_t readings, std::int64_t dropped);

// The readings line of a result when there is one, else of the plain count.
std::string countLine(std::int64_t captureCount, const std::optional<ProvisionalResult>& provisional);

// The nudge on measuring days 2 and 3; nothing otherwise.
std::optional<std::string> nudge(const MeasureState& state);

// "Measuring started, day 1 of 14", "Measuring, day 5 of 14", "Paused, day 5 of 14",
// "Not measuring yet", "The 14 days are up".
std::string headline(const MeasureState& state);

// True when the stored result was computed for another reading count, or failed, or had
// unreadable files.
bool needsRecompute(std::int64_t memoisedFor, std::int64_t captureCount,
                    const std::optional<ProvisionalResult>& current);

}  // namespace Provisional
}  // namespace hvl
