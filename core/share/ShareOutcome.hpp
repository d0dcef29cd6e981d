#pragma once
// The result of creating a share link.
#include <string>

#include "core/share/ShareRecord.hpp"

namespace hvl {

struct ShareOutcome {
    enum class Kind { shared, failed, notEnabled };
    Kind kind = Kind::failed;
    ShareRecord record;   // shared: the record, ready to save
    std::string message;  // failed: a short lower-case phrase ("the server answered 400")

    static ShareOutcome shared(ShareRecord r) { return {Kind::shared, std::move(r), {}}; }
    static ShareOutcome failed(std::string text) { return {Kind::failed, {}, std::move(text)}; }
    static ShareOutcome notEnabled() { return {Kind::notEnabled, {}, {}}; }

    bool operator==(const ShareOutcome&) const = default;
};

}  // namespace hvl
