/*
 * Converts the outcome and confidence enums to and from their upper-case text names, and gives
 * confidence a title-cased form.
 */
#include "core/spec/Confidence.hpp"
#include "core/spec/Outcome.hpp"

namespace hvl {

namespace outcome {
std::string raw(Outcome o) {
    switch (o) {
        case Outcome::rightSized: return "RIGHT_SIZED";
        case Outcome::upgrade: return "UPGRADE";
        case Outcome::oversized: return "OVERSIZED";
        case Outcome::atLimit: return "AT_LIMIT_CANNOT_JUDGE";
    }
    // Reached only for a value outside the listed enumerators. fromRaw never maps the empty text
    // back to any value.
    return "";
}

std::optional<Outcome> fromRaw(std::string_view text) {
    // Matches by calling raw on each listed value. A new enumerator must therefore go into both
    // the switch and this list before it reads back.
    for (Outcome o : {Outcome::rightSized, Outcome::upgrade, Outcome::oversized, Outcome::atLimit})
        if (raw(o) == text) return o;
    return std::nullopt;
}
}  // namespace outcome

namespace confidence {
std::string raw(Confidence c) {
    switch (c) {
        case Confidence::low: return "LOW";
        case Confidence::medium: return "MEDIUM";
        case Confidence::high: return "HIGH";
    }
    return "";
}

std::optional<Confidence> fromRaw(std::string_view text) {
    for (Confidence c : {Confidence::low, Confidence::medium, Confidence::high})
        if (raw(c) == text) return c;
    return std::nullopt;
}

std::string title(Confidence c) {
    // Lower-cases every letter after the first, so "MEDIUM" becomes "Medium".
    std::string r = raw(c);
    for (std::size_t i = 1; i < r.size(); ++i)
        if (r[i] >= 'A' && r[i] <= 'Z') r[i] = char(r[i] - 'A' + 'a');
    return r;
}
}  // namespace confidence

}  // namespace hvl
