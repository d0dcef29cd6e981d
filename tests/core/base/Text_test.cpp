/*
 * Table tests for three text helpers: placeholder replacement, joining with a separator, and
 * flattening text to one escaped line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/Text.hpp"

TEST(Text, ReplaceAll) {
    struct Case { const char* text; const char* from; const char* to; const char* want; };
    // The replacement is not searched again, so "{a}" becoming "{a}{a}" happens once, and an empty
    // pattern leaves the text unchanged.
    const Case cases[] = {
        {"{gb} GB of {gb}", "{gb}", "16", "16 GB of 16"},
        {"no placeholder", "{gb}", "16", "no placeholder"},
        {"{a}", "{a}", "{a}{a}", "{a}{a}"},
        {"abc", "", "x", "abc"},
        {"", "{a}", "x", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(hvl::text::replaceAll(c.text, c.from, c.to), c.want) << c.text;
}

TEST(Text, Join) {
    EXPECT_EQ(hvl::text::join({}, ", "), "");
    EXPECT_EQ(hvl::text::join({"a"}, ", "), "a");
    EXPECT_EQ(hvl::text::join({"a", "", "c"}, " | "), "a |  | c");
}

TEST(Text, OneLineEscapesControlsSeparatorsAndBadBytes) {
    struct Case {
        std::string in, out;
    };
    const std::vector<Case> cases = {
        {"14-30-report.txt", "14-30-report.txt"},
        {"a\nreco: verdict UPGRADE", "a\\x0Areco: verdict UPGRADE"},
        {"\x1b[31mred\x07\r", "\\x1B[31mred\\x07\\x0D"},
        {std::string("nul\0tab\t", 8), "nul\\x00tab\\x09"},
        {"del\x7f", "del\\x7F"},
        {"c1 \xC2\x85 \xC2\x9B end", "c1 \\u0085 \\u009B end"},
        {"ls \xE2\x80\xA8 ps \xE2\x80\xA9", "ls \\u2028 ps \\u2029"},
        {"bad \x9B\xFF \xC3", "bad \\x9B\\xFF \\xC3"},
        {"caf\xC3\xA9 \xC2\xA0 \xE2\x80\xAF \xF0\x9F\x98\x80", "caf\xC3\xA9 \xC2\xA0 \xE2\x80\xAF \xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) EXPECT_EQ(hvl::text::oneLine(c.in), c.out) << c.in;
}
