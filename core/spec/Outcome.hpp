#pragma once
// The verdict on the installed memory.
#include <optional>
#include <string>
#include <string_view>

namespace hvl {

enum class Outcome { rightSized, upgrade, oversized, atLimit };

namespace outcome {
// The raw text of a case ("RIGHT_SIZED", "UPGRADE", "OVERSIZED", "AT_LIMIT_CANNOT_JUDGE").
std::string raw(Outcome o);
// The case whose raw text equals the text exactly; nothing for any other text.
std::optional<Outcome> fromRaw(std::string_view text);
}  // namespace outcome

}  // namespace hvl
