#pragma once
// The minute at which a reading was taken, as named by its day folder and file name.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace hvl {

struct CaptureTime {
    std::int64_t year = 0;
    std::int64_t month = 0;
    std::int64_t day = 0;
    std::int64_t hour = 0;
    std::int64_t minute = 0;

    // year × 10000 + month × 100 + day: readings with equal keys belong to one day.
    std::int64_t dayKey() const { return year * 10000 + month * 100 + day; }
    // The ordering key: dayKey × 10000 + hour × 100 + minute.
    std::int64_t orderKey() const { return dayKey() * 10000 + hour * 100 + minute; }
    // Proleptic Gregorian day number, 1970-01-01 being day 0.
    std::int64_t daysSinceEpoch() const;

    friend bool operator==(const CaptureTime& a, const CaptureTime& b) {
        return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
               a.minute == b.minute;
    }
    friend bool operator<(const CaptureTime& a, const CaptureTime& b) { return a.orderKey() < b.orderKey(); }
    friend bool operator>(const CaptureTime& a, const CaptureTime& b) { return b < a; }
    friend bool operator<=(const CaptureTime& a, const CaptureTime& b) { return !(b < a); }
    friend bool operator>=(const CaptureTime& a, const CaptureTime& b) { return !(a < b); }
};

}  // namespace hvl

template <>
struct std::hash<hvl::CaptureTime> {
    std::size_t operator()(const hvl::CaptureTime& t) const noexcept {
        std::size_t h = 0;
        for (std::int64_t v : {t.year, t.month, t.day, t.hour, t.minute})
            h ^= std::hash<std::int64_t>{}(v) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        return h;
    }
};
