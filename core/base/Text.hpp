#pragma once
// Small text helpers shared by several subsystems.
#include <string>
#include <string_view>
#include <vector>

namespace hvl::text {

// The text with every occurrence of `placeholder` replaced by `with`, scanning left to right;
// replacements are not scanned again. An empty placeholder leaves the text unchanged.
std::string replaceAll(std::string_view text, std::string_view placeholder, std::string_view with);

// The parts joined with the separator between them ("" for no parts).
std::string join(const std::vector<std::string>& parts, std::string_view separator);

// Outside text (a file name, a key from a user's file) made safe for one log or terminal line:
// each control character (U+0000 to U+001F, U+007F, U+0080 to U+009F), line or paragraph
// separator (U+2028, U+2029) and byte that is not part of valid UTF-8 is written as \xNN (one
// byte) or \uNNNN (a character). Everything else passes unchanged.
std::string oneLine(std::string_view text);

}  // namespace hvl::text
