#pragma once
// The figures of one measured day, shared by the day charts, the report's day table and the
// share payload's day rows.
#include <cstdint>
#include <optional>

namespace hvl {

struct DayRow {
    // Running number of the measured day, from 1; a calendar day without readings leaves no gap.
    std::int64_t day = 0;
    // Readings on that day.
    std::int64_t captures = 0;
    // Share of the day's classified readings at the worst pressure class, 0 to 1, three decimals.
    double red = 0;
    // Share at either of the two worst classes, 0 to 1, three decimals; never below red.
    double nongreen = 0;
    // 95th percentile of the day's swap in use, GB, one decimal; absent without a swap figure.
    std::optional<double> swapP95;
    // Memory the day's work needs at busy hours, GB, one decimal.
    double usedP95 = 0;

    bool operator==(const DayRow&) const = default;
};

}  // namespace hvl
