#pragma once
// The measuring job's state: measuring(day, of), stopped(day, of), notStarted or reportReady.
#include <cstdint>

namespace hvl {

struct MeasureState {
    enum class Kind { measuring, stopped, notStarted, reportReady };

    Kind kind = Kind::notStarted;
    std::int64_t day = 0;  // day of the run, counted from 1 (measuring and stopped only)
    std::int64_t of = 0;   // the run's length in days (measuring and stopped only)

    static MeasureState measuring(std::int64_t day, std::int64_t of) { return {Kind::measuring, day, of}; }
    static MeasureState stopped(std::int64_t day, std::int64_t of) { return {Kind::stopped, day, of}; }
    static MeasureState notStarted() { return {Kind::notStarted, 0, 0}; }
    static MeasureState reportReady() { return {Kind::reportReady, 0, 0}; }

    bool isMeasuring() const { return kind == Kind::measuring; }

    // Equal when the cases and, for the cases that carry them, the day and total agree.
    friend bool operator==(const MeasureState& a, const MeasureState& b) {
        if (a.kind != b.kind) return false;
        if (a.kind == Kind::measuring || a.kind == Kind::stopped) return a.day == b.day && a.of == b.of;
        return true;
    }
};

}  // namespace hvl
