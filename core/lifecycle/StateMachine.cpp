#include "core/lifecycle/StateMachine.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>


namespace hvl {

namespace {

// now - started without overflow: saturates at the 64-bit limits (only reachable with values no
// start marker or clock gives).
std::int64_t elapsedSeconds(std::int64_t started, std::int64_t now) {
    std::int64_t out = 0;
    if (__builtin_sub_overflow(now, started, &out))
        return now < started ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    return out;
}

// Floor division by a positive divisor.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && (a < 0)) --q;
    return q;
}

// The text's characters (user-perceived characters, as a reader counts them) that are single
// ASCII digits, in order. A digit joined with a mark that follows it, or with a sign written
// before it, is part of a longer character and does not count.
std::string singleDigits(std::string_view text) {
    std::string digits;
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) {
        const icu::UnicodeString u =
            icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_SUCCESS(status) && it) {
            it->setText(u);
            for (int32_t b = it->first(), e = it->next(); e != icu::BreakIterator::DONE; b = e, e = it->next()) {
                const char16_t c = u.charAt(b);
                if (e - b == 1 && c >= u'0' && c <= u'9') digits.push_back(static_cast<char>(c));
            }
            return digits;
        }
    }
    // ASCII text: each byte is a character of its own (CR LF holds no digit).
    for (char c : text)
        if (c >= '0' && c <= '9') digits.push_back(c);
    return digits;
}

}  // namespace

MeasureState StateMachine::derive(const StateInputs& in) {
    if (!in.startedEpoch) return MeasureState::notStarted();
    std::int64_t elapsed = elapsedSeconds(*in.startedEpoch, in.now);
    if (in.doneMarker) return MeasureState::reportReady();
    if (elapsed < 0) {
        if (in.days <= 0) return MeasureState::reportReady();
        elapsed = 0;
    }
    const std::int64_t whole = floorDiv(elapsed, secondsPerDay);
    if (whole >= in.days) return MeasureState::reportReady();
    const std::int64_t day = std::min(whole + 1, in.days);
    return in.jobLoaded ? MeasureState::measuring(day, in.days) : MeasureState::stopped(day, in.days);
}

std::int64_t StateMachine::dayNumber(std::int64_t started, std::int64_t now, std::int64_t days) {
    const std::int64_t elapsed = std::max<std::int64_t>(elapsedSeconds(started, now), 0);
    return std::min(elapsed / secondsPerDay + 1, days);
}

double StateMachine::progress(std::int64_t started, std::int64_t now, std::int64_t days) {
    const double fraction = static_cast<double>(elapsedSeconds(started, now)) /
                            (static_cast<double>(days) * static_cast<double>(secondsPerDay));
    if (std::isnan(fraction)) return 0.0;
    return std::clamp(fraction, 0.0, 1.0);
}

std::optional<std::int64_t> StateMachine::parseStarted(std::string_view text) {
    const std::string digits = singleDigits(text);
    if (digits.empty()) return std::nullopt;
    std::int64_t value = 0;
    auto r = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (r.ec != std::errc() || r.ptr != digits.data() + digits.size()) return std::nullopt;
    return value;
}

}  // namespace hvl
