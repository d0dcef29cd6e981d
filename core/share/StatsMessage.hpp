#pragma once
// The anonymous statistics message, exactly as shown before sending.
#include <cstdint>
#include <string>
#include <vector>

namespace hvl {

struct StatsMessage {
    std::vector<std::uint8_t> bytes;  // the UTF-8 encoding of text: what is sent
    std::string text;                 // one line of JSON and a line feed

    bool operator==(const StatsMessage&) const = default;
};

}  // namespace hvl
