#pragma once
// The result of sending the statistics message.
#include <string>

namespace hvl {

struct StatsOutcome {
    enum class Kind { counted, notEnabled, tooMany, failed };
    Kind kind = Kind::failed;
    std::string message;  // failed: a short lower-case phrase

    static StatsOutcome counted() { return {Kind::counted, {}}; }
    static StatsOutcome notEnabled() { return {Kind::notEnabled, {}}; }
    static StatsOutcome tooMany() { return {Kind::tooMany, {}}; }
    static StatsOutcome failed(std::string text) { return {Kind::failed, std::move(text)}; }

    // The sentence shown to the user.
    std::string sentence() const;

    bool operator==(const StatsOutcome&) const = default;
};

}  // namespace hvl
