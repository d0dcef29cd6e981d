/*
 * Converts a date to a day count by counting years from March, so the leap day falls last.
 */
#include "core/readings/CaptureTime.hpp"

namespace hvl {

namespace {
// Floor division for a positive divisor.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && (a < 0)) --q;
    return q;
}
}  // namespace

std::int64_t CaptureTime::daysSinceEpoch() const {
    // January and February belong to the previous year. 1970-01-01 gives era 4 and doe 135080, and
    // 584388 + 135080 − 719468 = 0.
    const std::int64_t y = month <= 2 ? year - 1 : year;
    const std::int64_t era = floorDiv(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t mp = month > 2 ? month - 3 : month + 9;
    const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

}  // namespace hvl
