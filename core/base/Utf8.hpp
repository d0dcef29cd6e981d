#pragma once
// UTF-8 helpers: making bytes from outside valid, and counting user-perceived characters.
#include <cstddef>
#include <string>
#include <string_view>

namespace hvl::utf8 {

// True when the bytes are valid UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool isValid(std::string_view bytes);

// The bytes as valid UTF-8: each maximal invalid subsequence becomes U+FFFD (the W3C/WHATWG
// "maximal subpart" rule, as Foundation's lossy decoding does). Valid input is returned unchanged.
std::string sanitize(std::string_view bytes);

// Decodes valid UTF-8 into Unicode scalar values.
std::u32string toScalars(std::string_view text);
// Encodes scalar values as UTF-8.
std::string fromScalars(std::u32string_view scalars);
// Appends one scalar value as UTF-8.
void append(std::string& out, char32_t scalar);

// Number of user-perceived characters (extended grapheme clusters, ICU character break iterator).
std::size_t graphemeCount(std::string_view text);

// The first n user-perceived characters of the text (the whole text when it has no more).
std::string graphemePrefix(std::string_view text, std::size_t n);

}  // namespace hvl::utf8
