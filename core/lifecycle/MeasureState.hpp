#pragma once
// The measuring job's state as the app shows it: measuring(day, of), stopped(day, of), notStarted
// or reportReady. It has no memory of its own; StateMachine::derive recomputes it from the facts
// that Lifecycle::readInputs gathers.
#include <cstdint>
#include <string>

namespace hvl {

struct MeasureState {
    enum class Kind { measuring, stopped, notStarted, reportReady };

    Kind kind = Kind::notStarted;
    std::int64_t day = 0;  // day of the run, counted from 1 (measuring and stopped only)
    std::int64_t of = 0;   // the run's length in days (measuring and stopped only)

    // A run is under way and the job is loaded.
    static MeasureState measuring(std::int64_t day, std::int64_t of) { return {Kind::measuring, day, of}; }
    // A run is under way but the job is not loaded.
    static MeasureState stopped(std::int64_t day, std::int64_t of) { return {Kind::stopped, day, of}; }
    // No start marker, or it holds no number.
    static MeasureState notStarted() { return {Kind::notStarted, 0, 0}; }
    // The run is over: done marker present, or the run length has elapsed.
    static MeasureState reportReady() { return {Kind::reportReady, 0, 0}; }

    bool isMeasuring() const { return kind == Kind::measuring; }

    // The menu's state line: "Measuring, day 3 of 14", "Stopped, day 14 of 14", "Not started",
    // "Report ready". Plain decimal numbers without grouping.
    std::string title() const;

    // Equal when the cases and, for the cases that carry them, the day and total agree.
    friend bool operator==(const MeasureState& a, const MeasureState& b) {
        if (a.kind != b.kind) return false;
        if (a.kind == Kind::measuring || a.kind == Kind::stopped) return a.day == b.day && a.of == b.of;
        return true;
    }
};

}  // namespace hvl
