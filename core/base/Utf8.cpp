/*
 * Hand-written UTF-8 decoding and encoding, plus grapheme counting through ICU. decodeOne is the
 * one decoder behind isValid, sanitize and toScalars, so all three agree on which bytes are
 * invalid and how many bytes each bad subpart spans. The grapheme functions convert the text to an
 * ICU UTF-16 string and walk it with a root-locale character break iterator. If that iterator
 * cannot be created, they fall back to counting Unicode scalar values.
 */
#include "core/base/Utf8.hpp"

#include <cstring>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace hvl::utf8 {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

struct Step {
    char32_t scalar;  // kInvalid when the bytes at the position are not a well-formed sequence
    std::size_t length;  // bytes consumed: the whole sequence, or the maximal invalid subpart
};
// 0xFFFFFFFF is above every scalar value, so it cannot collide with a decoded character.
constexpr char32_t kInvalid = 0xFFFFFFFF;

// Decodes one sequence at position i (i < s.size()). An ill-formed sequence consumes its
// maximal subpart: the lead byte plus the continuation bytes that were still acceptable,
// or just one byte when the lead byte itself can never start a sequence.
Step decodeOne(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return {b0, 1};
    std::size_t need;
    // Only the second byte's range is narrowed: E0 needs A0 or more (no overlongs), ED allows at
    // most 9F (no surrogates), F0 needs 90 or more (no overlongs), and F4 allows at most 8F
    // (nothing above U+10FFFF).
    unsigned char lo = 0x80, hi = 0xBF;  // accepted range of the second byte
    char32_t cp;
    // C0 and C1 are left out because they could only start overlong two-byte forms.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        // Continuation bytes, C0, C1 and F5 to FF can never lead a sequence, so each is consumed
        // alone.
        return {kInvalid, 1};
    }
    std::size_t len = 1;
    for (std::size_t k = 0; k < need; ++k) {
        // Running out of input reports only the bytes taken so far; "\xE2\x82" at the end gives
        // {kInvalid, 2}.
        if (i + len >= s.size()) return {kInvalid, len};
        const auto b = static_cast<unsigned char>(s[i + len]);
        const unsigned char l = (k == 0) ? lo : 0x80;
        const unsigned char h = (k == 0) ? hi : 0xBF;
        // The offending byte is not counted, so the next call starts on it: "\xE2A" gives
        // {kInvalid, 1}, and then 'A' decodes normally.
        if (b < l || b > h) return {kInvalid, len};
        cp = (cp << 6) | (b & 0x3F);
        ++len;
    }
    return {cp, len};
}

icu::UnicodeString toUnicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::unique_ptr<icu::BreakIterator> characterIterator(const icu::UnicodeString& u) {
    UErrorCode status = U_ZERO_ERROR;
    // On failure the caller gets nullptr, which tells it to use the scalar-count fallback.
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !it) return nullptr;
    it->setText(u);
    return it;
}

}  // namespace

// Stops at the first ill-formed subpart; an empty input is valid.
bool isValid(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        Step st = decodeOne(bytes, i);
        if (st.scalar == kInvalid) return false;
        i += st.length;
    }
    return true;
}

std::string sanitize(std::string_view bytes) {
    // First pass: the size of the result (each invalid subpart becomes the three bytes of U+FFFD),
    // so that the result is allocated once at its final size.
    std::size_t size = 0;
    bool invalid = false;
    for (std::size_t i = 0; i < bytes.size();) {
        // ASCII bytes skip decodeOne; in both passes they are simply carried along in the current
        // run.
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            ++size;
            continue;
        }
        const Step st = decodeOne(bytes, i);
        if (st.scalar == kInvalid) {
            invalid = true;
            size += 3;
        } else {
            size += st.length;
        }
        i += st.length;
    }
    // When nothing is invalid, the second pass is skipped and the input is copied as it is.
    if (!invalid) return std::string(bytes);

    // Second pass: valid runs are copied whole, each invalid subpart is replaced.
    std::string out(size, '\0');
    char* o = out.data();
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const Step st = decodeOne(bytes, i);
        if (st.scalar == kInvalid) {
            // The pending valid run is copied before each replacement. For "a\xFFb" the first pass
            // counts 1+3+1=5 bytes; here "a" is copied, then EF BF BD is written, runStart moves
            // to 2, and the final memcpy adds "b".
            std::memcpy(o, bytes.data() + runStart, i - runStart);
            o += i - runStart;
            *o++ = static_cast<char>(0xEF);
            *o++ = static_cast<char>(0xBF);
            *o++ = static_cast<char>(0xBD);
            runStart = i + st.length;
        }
        i += st.length;
    }
    std::memcpy(o, bytes.data() + runStart, bytes.size() - runStart);
    return out;
}

std::u32string toScalars(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        Step st = decodeOne(text, i);
        // Each maximal invalid subpart becomes one U+FFFD, the same count sanitize produces.
        out.push_back(st.scalar == kInvalid ? kReplacement : st.scalar);
        i += st.length;
    }
    return out;
}

std::string fromScalars(std::u32string_view scalars) {
    std::string out;
    // One byte per scalar is a lower bound; longer encodings grow the string as needed.
    out.reserve(scalars.size());
    for (char32_t c : scalars) append(out, c);
    return out;
}

void append(std::string& out, char32_t c) {
    // Values above U+10FFFF and surrogates are swapped for U+FFFD so the output stays valid UTF-8.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        // For U+00E9 this gives 0xC0|(0xE9>>6)=C3 and 0x80|(0xE9&0x3F)=A9.
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::size_t graphemeCount(std::string_view text) {
    if (text.empty()) return 0;
    const icu::UnicodeString u = toUnicode(text);
    auto it = characterIterator(u);
    // The fallback counts scalars, so a letter followed by a combining mark counts as two.
    if (!it) return toScalars(text).size();
    std::size_t n = 0;
    it->first();
    while (it->next() != icu::BreakIterator::DONE) ++n;
    return n;
}

// Break positions are UTF-16 offsets into `u`, so the prefix is cut from `u`, not from the
// original bytes. The fallback cuts after n scalars and re-encodes them, so invalid input comes
// back with U+FFFD.
std::string graphemePrefix(std::string_view text, std::size_t n) {
    const icu::UnicodeString u = toUnicode(text);
    std::string out;
    auto it = characterIterator(u);
    if (!it) {
        std::u32string s = toScalars(text);
        if (s.size() > n) s.resize(n);
        return fromScalars(s);
    }
    int32_t end = it->first();
    for (std::size_t k = 0; k < n; ++k) {
        int32_t next = it->next();
        // Fewer than n clusters keeps the whole text.
        if (next == icu::BreakIterator::DONE) {
            end = u.length();
            break;
        }
        end = next;
    }
    u.tempSubString(0, end).toUTF8String(out);
    return out;
}

}  // namespace hvl::utf8
