/*
 * Formats numbers through std::to_chars, so no locale can change the decimal point. special first
 * gives NaN and the infinities one spelling for f, g and shortest. The HTML and no-break helpers
 * rewrite the text byte by byte. jsonString decodes the UTF-8 into scalars and writes UTF-16 code
 * units.
 */
#include "core/spec/Fmt.hpp"

#include <charconv>
#include <cmath>
#include <vector>

#include "core/base/Utf8.hpp"

namespace hvl::Fmt {

namespace {

// Every NaN, a negative one included, comes out as "nan", so callers never see a sign on it.
bool special(double x, std::string& out) {
    if (std::isnan(x)) {
        out = "nan";
        return true;
    }
    if (std::isinf(x)) {
        out = x < 0 ? "-inf" : "inf";
        return true;
    }
    return false;
}

}  // namespace

std::string i(std::int64_t n) {
    char buf[24];
    // 24 bytes hold the 20 characters of the most negative int64, so to_chars cannot run out of
    // room.
    const auto r = std::to_chars(buf, buf + sizeof buf, n);
    return std::string(buf, r.ptr);
}

std::string f(double x, int d) {
    std::string out;
    if (special(x, out)) return out;
    if (d < 0) d = 0;
    // The fixed form of the largest double has 309 integer digits.
    std::vector<char> buf(static_cast<std::size_t>(d) + 320);
    // d + 320 bytes leave room for a sign, 309 digits, the point and d decimals, so r.ptr always
    // marks the end of a complete text.
    auto r = std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::fixed, d);
    return std::string(buf.data(), r.ptr);
}

std::string g(double x) {
    std::string out;
    if (special(x, out)) return out;
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 6);
    return std::string(buf, r.ptr);
}

std::string shortest(double x) {
    std::string out;
    if (special(x, out)) return out;
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
    out.assign(buf, r.ptr);
    // The fixed form of a whole value has no point: 3 gives "3", which becomes "3.0".
    if (out.find('.') == std::string::npos) out += ".0";
    return out;
}

std::string nb(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 4);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Every byte tested is ASCII and UTF-8 continuation bytes never are, so a byte test
        // equals a test of the neighbouring scalars.
        if (c == ' ' && i > 0 && text[i - 1] >= '0' && text[i - 1] <= '9' && i + 2 < text.size() &&
            text[i + 1] == 'G' && text[i + 2] == 'B') {
            // These are the UTF-8 bytes of U+00A0. The test needs two bytes after the space, so a
            // space in the last two positions is kept as it is.
            out += "\xC2\xA0";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string esc(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    for (char c : text) {
        switch (c) {
            case '"': out += "&quot;"; break;
            case '&': out += "&amp;"; break;
            case '\'': out += "&#x27;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

std::string busyGb(double x) {
    std::string t = f(x, 1);
    while (!t.empty() && t.back() == '0') t.pop_back();
    if (!t.empty() && t.back() == '.') t.pop_back();
    return t;
}

std::string jsonString(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    auto unit = [&](char16_t u) {
        switch (u) {
            case 0x08: out += "\\b"; return;
            case 0x09: out += "\\t"; return;
            case 0x0A: out += "\\n"; return;
            case 0x0C: out += "\\f"; return;
            case 0x0D: out += "\\r"; return;
            case 0x22: out += "\\\""; return;
            case 0x5C: out += "\\\\"; return;
            default: break;
        }
        // The pass-through range includes 0x7F, which JSON allows unescaped.
        if (u >= 0x20 && u <= 0x7F) {
            out.push_back(static_cast<char>(u));
            return;
        }
        out += "\\u";
        out.push_back(kHex[(u >> 12) & 0xF]);
        out.push_back(kHex[(u >> 8) & 0xF]);
        out.push_back(kHex[(u >> 4) & 0xF]);
        out.push_back(kHex[u & 0xF]);
    };
    for (char32_t c : utf8::toScalars(text)) {
        // Scalars above the BMP become surrogate pairs: U+1F600 gives v = 0xF600, which is written
        // as 0xD83D then 0xDE00.
        if (c >= 0x10000) {
            const char32_t v = c - 0x10000;
            unit(static_cast<char16_t>(0xD800 + (v >> 10)));
            unit(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            unit(static_cast<char16_t>(c));
        }
    }
    out.push_back('"');
    return out;
}

}  // namespace hvl::Fmt
