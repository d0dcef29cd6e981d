#include "core/base/Utf8.hpp"

#include <gtest/gtest.h>

using namespace hvl;

namespace {
const std::string R = "\xEF\xBF\xBD";  // U+FFFD
}

TEST(Utf8, SanitizeReplacesEachMaximalSubpart) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        // Valid text passes unchanged, including the edges of the ranges.
        {"", ""},
        {"plain ASCII", "plain ASCII"},
        {"\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
         "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
        {R, R},
        // The standard's own example: a F1 80 80 E1 80 C2 62 80 63 80 BF 64.
        {"a\xF1\x80\x80\xE1\x80\xC2" "b\x80" "c\x80\xBF" "d", "a" + R + R + R + "b" + R + "c" + R + R + "d"},
        // Bytes that never start a sequence.
        {"\x80", R},
        {"\xBF\xBF", R + R},
        {"\xC0\xAF", R + R},
        {"\xC1\xBF", R + R},
        {"\xF5\x80\x80\x80", R + R + R + R},
        {"\xFF", R},
        // Overlong forms: the second byte is already out of range.
        {"\xE0\x80\xAF", R + R + R},
        {"\xF0\x80\x80\xAF", R + R + R + R},
        // Surrogates and values above U+10FFFF.
        {"\xED\xA0\x80", R + R + R},
        {"\xED\xBF\xBF", R + R + R},
        {"\xF4\x90\x80\x80", R + R + R + R},
        // Truncated sequences: one replacement for the whole valid beginning.
        {"\xE2\x82", R},
        {"x\xF0\x9F\x98", "x" + R},
        {"\xF0\x9F\x98y", R + "y"},
        {"\xE2\x82\xC3\xA9", R + "\xC3\xA9"},
        {"\xC3", R},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.in));
        EXPECT_EQ(utf8::sanitize(c.in), c.out);
        EXPECT_EQ(utf8::isValid(c.in), c.in == c.out);
        EXPECT_TRUE(utf8::isValid(utf8::sanitize(c.in)));
    }
}

TEST(Utf8, ScalarsRoundTripAndBadScalarsBecomeReplacement) {
    const std::string text = "a\xC3\xA9\xE2\x80\xA8\xF0\x9F\x98\x80";
    const std::u32string scalars = utf8::toScalars(text);
    EXPECT_EQ(scalars, (std::u32string{U'a', 0xE9, 0x2028, 0x1F600}));
    EXPECT_EQ(utf8::fromScalars(scalars), text);
    std::string out;
    utf8::append(out, 0xD800);
    utf8::append(out, 0x110000);
    EXPECT_EQ(out, R + R);
}

TEST(Utf8, GraphemesAreUserPerceivedCharacters) {
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // man ZWJ woman ZWJ girl
    const std::string eAcute = "e\xCC\x81";                       // e + combining acute
    const std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";  // regional indicators D E
    const std::string thumb = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";  // thumbs up + skin tone
    struct Case {
        std::string text;
        std::size_t count;
    };
    const Case cases[] = {
        {"", 0},        {"abc", 3},           {eAcute, 1},       {family, 1},       {flag, 1},
        {thumb, 1},     {"\r\n", 1},          {"\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8", 1},  // Hangul jamo L V T
        {family + "ab" + eAcute, 4},
        {"a\xCC\x81\xCC\x82\xCC\x83", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(utf8::graphemeCount(c.text), c.count);
    }

    const std::string text = family + eAcute + "xy";
    EXPECT_EQ(utf8::graphemePrefix(text, 0), "");
    EXPECT_EQ(utf8::graphemePrefix(text, 1), family);
    EXPECT_EQ(utf8::graphemePrefix(text, 2), family + eAcute);
    EXPECT_EQ(utf8::graphemePrefix(text, 4), text);
    EXPECT_EQ(utf8::graphemePrefix(text, 99), text);
    EXPECT_EQ(utf8::graphemePrefix("", 3), "");
}

TEST(Utf8, SanitizeOfHostileBytesIsOneAllocationOfTheFinalSize) {
    // Every byte invalid: the result is three times the input, allocated once at its final size
    // (growing it byte by byte would reallocate past any reservation).
    const std::string bytes(100000, '\xFF');
    const std::string out = utf8::sanitize(bytes);
    ASSERT_EQ(out.size(), 3 * bytes.size());
    EXPECT_EQ(out.capacity(), out.size());
    for (std::size_t i = 0; i < out.size(); i += 3) ASSERT_EQ(out.compare(i, 3, "\xEF\xBF\xBD"), 0) << i;

    // Valid runs between bad bytes are kept whole.
    EXPECT_EQ(utf8::sanitize("ab\xFF" "c\xC3\xA9\xFF"), "ab\xEF\xBF\xBD" "c\xC3\xA9\xEF\xBF\xBD");
}
