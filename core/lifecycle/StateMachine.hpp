#pragma once
// From the raw facts about the measuring job to the state the app shows. Pure logic over plain
// values: no files, no clock, no job manager.
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/lifecycle/MeasureState.hpp"

namespace hvl {

// The facts one refresh looks at, gathered by Lifecycle::readInputs.
struct StateInputs {
    // Start epoch of the current run (seconds since 1970) from the start marker; absent when the
    // marker is missing, unreadable or holds no number.
    std::optional<std::int64_t> startedEpoch;
    bool doneMarker = false;         // the done marker ("DONE") exists
    bool jobLoaded = false;          // the job manager reports the job as loaded
    std::int64_t captureCount = 0;   // readings parsed from the data folder (not used by derive)
    std::int64_t now = 0;            // current time in whole seconds since 1970
    std::int64_t days = 0;           // run length in days

    bool operator==(const StateInputs&) const = default;
};

namespace StateMachine {

inline constexpr std::int64_t secondsPerDay = 86400;

// The state, checked in this order: no start epoch -> notStarted (even with the done marker);
// done marker -> reportReady; clock before the start -> reportReady when days <= 0, else day 1;
// whole days elapsed >= days -> reportReady; otherwise day min(whole days + 1, days), measuring
// when the job is loaded and stopped when it is not.
MeasureState derive(const StateInputs& inputs);

// min(max(now - started, 0) / 86400 + 1, days), floor division.
std::int64_t dayNumber(std::int64_t started, std::int64_t now, std::int64_t days);

// (now - started) / (days * 86400), clamped to [0, 1]; a result that is not a number (days 0 at
// the very start) counts as 0.
double progress(std::int64_t started, std::int64_t now, std::int64_t days);

// The start epoch from the start marker's text (UTF-8): its characters that are single ASCII
// digits, in order, read as one decimal number (everything else, signs included, is dropped; a
// digit that forms one user-perceived character with a neighbouring mark is dropped too).
// Absent when there is no digit or the number does not fit 64 bits.
std::optional<std::int64_t> parseStarted(std::string_view text);

}  // namespace StateMachine

}  // namespace hvl
