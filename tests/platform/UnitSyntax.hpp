#pragma once
// Reads back the unit lines the way systemd documents them (for tests): a command line of
// double-quoted words with C escapes, "$$" for "$" and "%%" for "%"; an Environment= value of
// double-quoted assignments; a plain path value with "%%" for "%".
#include <optional>
#include <string>
#include <vector>

namespace hvltest {

// The words of an ExecStart= value; nothing when the quoting is broken.
std::optional<std::vector<std::string>> execWords(const std::string& value);
// The assignment of one Environment= value holding one quoted word.
std::optional<std::string> environmentAssignment(const std::string& value);
std::string pathFromValue(const std::string& value);

// The value of the first line "key=..." in a unit's text; nothing when there is none.
std::optional<std::string> unitValue(const std::string& text, const std::string& key);
std::vector<std::string> unitValues(const std::string& text, const std::string& key);

}  // namespace hvltest
