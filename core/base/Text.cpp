#include "core/base/Text.hpp"

#include "core/base/Utf8.hpp"

namespace hvl::text {

std::string replaceAll(std::string_view text, std::string_view placeholder, std::string_view with) {
    // Without this guard, find would match an empty placeholder at `from` every time, `from` would
    // never advance, and the loop would not end.
    if (placeholder.empty()) return std::string(text);
    std::string out;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(placeholder, from)) != std::string_view::npos;) {
        out.append(text, from, at - from);
        out += with;
        // The scan resumes after the match, so replaced text is never scanned again:
        // replaceAll("aaa", "aa", "b") finds "aa" at 0, then nothing from 2, and gives "ba".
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

std::string oneLine(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    auto hexByte = [&](unsigned char b) {
        out += "\\x";
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
    };
    auto unicode = [&](unsigned cp) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 0xF];
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            if (b < 0x20 || b == 0x7F)
                hexByte(b);
            else
                out += static_cast<char>(b);
            ++i;
            continue;
        }
        // The length is guessed from the lead byte alone. A stray continuation byte (0x80 to 0xBF)
        // gets 1 and is escaped at once; any other bad lead fails isValid below and is escaped by
        // itself.
        const std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        // substr stops at the end of the text, so a sequence cut short shows up as seq.size() !=
        // len.
        const std::string_view seq = text.substr(i, len);
        if (len == 1 || seq.size() != len || !utf8::isValid(seq)) {
            hexByte(b);
            ++i;
            continue;
        }
        const auto b1 = static_cast<unsigned char>(seq[1]);
        if (len == 2 && b == 0xC2 && b1 < 0xA0)
            unicode(b1);  // U+0080 to U+009F
        else if (len == 3 && b == 0xE2 && b1 == 0x80 && (seq[2] == '\xA8' || seq[2] == '\xA9'))
            unicode(seq[2] == '\xA8' ? 0x2028 : 0x2029);
        else
            out += seq;
        i += len;
    }
    return out;
}

}  // namespace hvl::text
