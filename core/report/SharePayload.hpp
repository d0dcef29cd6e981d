#pragma once
// The exact data that sharing would send.
#include <cstdint>
#include <string>
#include <vector>

namespace hvl {

struct SharePayload {
    // The UTF-8 encoding of `text`: what is sent, unchanged.
    std::vector<std::uint8_t> bytes;
    // The JSON document, exactly as shown to the user (pure ASCII).
    std::string text;
    // The lifetime of the shared page in days, one of Payload::retentionChoices().
    std::int64_t retentionDays = 0;
    // How many of the oldest measured days were left out because of Payload::maxDays (0 when none).
    std::int64_t droppedDays = 0;
};

}  // namespace hvl
