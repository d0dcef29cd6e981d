#pragma once
// How sure a verdict is; ordered low < medium < high.
#include <optional>
#include <string>
#include <string_view>

namespace hvl {

enum class Confidence { low, medium, high };

namespace confidence {
// "LOW", "MEDIUM", "HIGH".
std::string raw(Confidence c);
// The case whose raw text equals the text exactly; nothing for any other text.
std::optional<Confidence> fromRaw(std::string_view text);
// The raw text with only its first character kept upper-case: "Low", "Medium", "High".
std::string title(Confidence c);
}  // namespace confidence

}  // namespace hvl
