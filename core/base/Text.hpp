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

}  // namespace hvl::text
