#include "core/base/Text.hpp"

namespace hvl::text {

std::string replaceAll(std::string_view text, std::string_view placeholder, std::string_view with) {
    if (placeholder.empty()) return std::string(text);
    std::string out;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(placeholder, from)) != std::string_view::npos;) {
        out.append(text, from, at - from);
        out += with;
        from = at + placeholder.size();
    }
    out.append(text, from, std::string_view::npos);
    return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

}  // namespace hvl::text
