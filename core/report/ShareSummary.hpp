#pragma once
// The short "what will be shared" list of the share window, read back from a payload's text.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Json.hpp"

namespace hvl::ShareSummary {

// One displayed row.
struct Row {
    std::string label;
    std::string value;
    bool operator==(const Row&) const = default;
};

// The plain words for an outcome code.
struct OutcomeWords {
    std::string code;
    std::string words;
};
// "RIGHT_SIZED", "UPGRADE", "OVERSIZED", "AT_LIMIT_CANNOT_JUDGE" with their words.
const std::vector<OutcomeWords>& outcomes();

// The rows for a payload text, in fixed order, each only when its key holds a usable value.
// Empty when the text is not a JSON object. Never fails.
std::vector<Row> rows(std::string_view text);

// A memory figure: "16 GB" for a whole number, else one decimal ("0.4 GB"); nothing for a
// missing value (nullptr), null, or anything that is not a number.
std::optional<std::string> gb(const json::Value* value);

// A share as a whole percentage: "4% of readings" for 0.043, "under 1% of readings" for a share
// above 0 that rounds to 0%; nothing unless it is a number.
std::optional<std::string> pct(const json::Value* value);

}  // namespace hvl::ShareSummary
