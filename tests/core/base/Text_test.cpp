#include <gtest/gtest.h>

#include "core/base/Text.hpp"

TEST(Text, ReplaceAll) {
    struct Case { const char* text; const char* from; const char* to; const char* want; };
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
