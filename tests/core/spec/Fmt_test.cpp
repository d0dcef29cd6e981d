/*
 * Checks the locale-independent number-to-text helpers in Fmt, the rounding and grouping of Money,
 * and the hex and base64 output of SHA256Hex against fixed tables. All numeric cases sit in
 * checkNumberFormatting, so the same tables run under the C locale and, where one is installed,
 * under a decimal-comma locale, after which the C locale is restored.
 */
#include "core/spec/Fmt.hpp"
#include "core/spec/Money.hpp"
#include "core/spec/SHA256Hex.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "support/TestSupport.hpp"

using namespace hvl;

namespace {

const std::string NBSP = "\xC2\xA0";

// Every number-to-text case; run once in the C locale and once under a decimal-comma locale.
void checkNumberFormatting() {
    // The volatile zero keeps the division at run time, yielding a NaN.
    volatile double zero = 0.0;
    const double nan = zero / zero;  // carries the sign bit on x86-64
    const double inf = std::numeric_limits<double>::infinity();
    struct F {
        double x;
        int d;
        const char* text;
    };
    // Rounding follows the exact binary value with ties to even: 0.125 and 2.5 are exact ties
    // giving 0.12 and 2, while 0.15 and 2.675 are stored just below their decimals and round down.
    // A negative value rounding to zero keeps its minus sign, and a negative digit count acts as
    // zero.
    const F fixed[] = {
        {0.125, 2, "0.12"},  {0.375, 2, "0.38"},     {2.5, 0, "2"},     {3.5, 0, "4"},   {0.15, 1, "0.1"},
        {16, 1, "16.0"},     {16, 0, "16"},          {-0.04, 1, "-0.0"}, {-0.0, 1, "-0.0"}, {2.675, 2, "2.67"},
        {-1.5, 0, "-2"},     {1e21, 0, "1000000000000000000000"},       {12.345678, 3, "12.346"},
        {0.1, 20, "0.10000000000000000555"},  {7, -1, "7"},
        {nan, 1, "nan"},     {-nan, 0, "nan"},       {inf, 2, "inf"},   {-inf, 0, "-inf"},
    };
    for (const auto& c : fixed) EXPECT_EQ(Fmt::f(c.x, c.d), c.text) << c.x << " with " << c.d;

    struct G {
        double x;
        const char* text;
    };
    // Six significant digits with trailing zeros dropped, switching to exponent form below 1e-4 or
    // past six digits, as when 999999.5 rounds up to 1e+06.
    const G general[] = {
        {16, "16"},         {13.5, "13.5"},  {0.125, "0.125"},         {2.5, "2.5"},    {0.0001, "0.0001"},
        {1e-5, "1e-05"},    {1234567, "1.23457e+06"}, {123456, "123456"}, {999999.5, "1e+06"},
        {1e300, "1e+300"},  {-4.25, "-4.25"}, {0, "0"},  {nan, "nan"},  {inf, "inf"},   {-inf, "-inf"},
    };
    for (const auto& c : general) EXPECT_EQ(Fmt::g(c.x), c.text) << c.x;

    // The shortest digits that give back the same double, always in plain decimal with at least
    // one digit after the point.
    const G shortest[] = {
        {3, "3.0"},    {0, "0.0"},       {12.5, "12.5"}, {0.125, "0.125"}, {0.001, "0.001"}, {0.1 + 0.2, "0.30000000000000004"},
        {1e-7, "0.0000001"}, {1e22, "10000000000000000000000.0"}, {-2.5, "-2.5"}, {nan, "nan"},
    };
    for (const auto& c : shortest) EXPECT_EQ(Fmt::shortest(c.x), c.text) << c.x;

    // One decimal place, dropped when it is zero: 100.04 becomes 100 and 9.96 becomes 10.
    const G busy[] = {{12.0, "12"}, {12.5, "12.5"}, {10.0, "10"}, {100.04, "100"}, {0.04, "0"}, {9.96, "10"}};
    for (const auto& c : busy) EXPECT_EQ(Fmt::busyGb(c.x), c.text) << c.x;

    struct S {
        double amount;
        const char* text;
    };
    // Amounts round to cents: a whole result shows no cents, and under half a cent prints 0
    // without a sign. Any other result shows two decimals, so 1299.5 gives 1,299.50 and 999.995
    // gives 1,000.
    const S money[] = {
        {1299.0, "1,299"}, {1299.999, "1,300"}, {0.004, "0"},         {-0.004, "0"},     {1299.5, "1,299.50"},
        {0.5, "0.50"},     {-1299.5, "-1,299.50"}, {-0.5, "-0.50"},   {1000, "1,000"},   {1000.1, "1,000.10"},
        {-2500, "-2,500"}, {1234567.891, "1,234,567.89"}, {999.995, "1,000"},
    };
    for (const auto& c : money) EXPECT_EQ(Money::split(c.amount), c.text) << c.amount;
}

}  // namespace

TEST(Fmt, NumberFormatting) { checkNumberFormatting(); }

TEST(Fmt, NumberFormattingIgnoresADecimalCommaLocale) {
    if (!hvltest::useDecimalCommaLocale()) GTEST_SKIP() << "no decimal-comma locale installed";
    checkNumberFormatting();
    hvltest::restoreCLocale();
}

TEST(Fmt, NoBreakSpaceBeforeGB) {
    struct Case {
        std::string in;
        std::string out;
    };
    // Only a single ASCII space between an ASCII digit and an upper-case GB becomes the UTF-8
    // no-break space; a different case, a doubled space, a lone G or a missing digit leaves the
    // text unchanged.
    const Case cases[] = {
        {"", ""},
        {"16 GB", "16" + NBSP + "GB"},
        {"16 GB/s", "16" + NBSP + "GB/s"},
        {"4 GB and 16 GB", "4" + NBSP + "GB and 16" + NBSP + "GB"},
        {"16 gb", "16 gb"},
        {"16  GB", "16  GB"},
        {"sixteen GB", "sixteen GB"},
        {"16 G", "16 G"},
        {"16 ", "16 "},
        {" GB", " GB"},
        {"GB 4", "GB 4"},
        {"\xC2\xB2 GB", "\xC2\xB2 GB"},  // a superscript two is not an ASCII digit
    };
    for (const auto& c : cases) EXPECT_EQ(Fmt::nb(c.in), c.out) << c.in;
}

TEST(Fmt, HtmlEscaping) {
    EXPECT_EQ(Fmt::esc(""), "");
    EXPECT_EQ(Fmt::esc("<a href=\"x\">Tom's & Jerry's</a>"),
              "&lt;a href=&quot;x&quot;&gt;Tom&#x27;s &amp; Jerry&#x27;s&lt;/a&gt;");
    // Already-escaped text is escaped again, and bytes outside the five special characters pass
    // through.
    EXPECT_EQ(Fmt::esc("&amp;"), "&amp;amp;");
    EXPECT_EQ(Fmt::esc("caf\xC3\xA9\t\x01/"), "caf\xC3\xA9\t\x01/");
}

TEST(Fmt, JsonStringWritesUtf16UnitsAsLowerCaseEscapes) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"", "\"\""},
        {"plain / text~", "\"plain / text~\""},
        {"a\tb\nc\\d\"e", "\"a\\tb\\nc\\\\d\\\"e\""},
        {"\b\f\r", "\"\\b\\f\\r\""},
        {std::string("\x00\x0b\x1b\x1f", 4), "\"\\u0000\\u000b\\u001b\\u001f\""},
        {"\x7f", "\"\x7f\""},
        {"caf\xC3\xA9", "\"caf\\u00e9\""},
        {"\xE2\x80\xA8\xE2\x80\xA9", "\"\\u2028\\u2029\""},
        {"\xEF\xBF\xBF", "\"\\uffff\""},
        {"\xF0\x9F\x98\x80", "\"\\ud83d\\ude00\""},
        {"\xF4\x8F\xBF\xBF", "\"\\udbff\\udfff\""},
        {"a\xFF" "b", "\"a\\ufffdb\""},
    };
    for (const auto& c : cases) EXPECT_EQ(Fmt::jsonString(c.in), c.out) << testing::PrintToString(c.in);
}

TEST(Money, GroupByThree) {
    struct Case {
        std::int64_t n;
        const char* text;
    };
    const Case cases[] = {
        {0, "0"},         {999, "999"},       {1000, "1,000"},   {1234567, "1,234,567"}, {-1234, "-1,234"},
        {-999, "-999"},   {100000, "100,000"},
        {std::numeric_limits<std::int64_t>::max(), "9,223,372,036,854,775,807"},
        {std::numeric_limits<std::int64_t>::min(), "-9,223,372,036,854,775,808"},
    };
    for (const auto& c : cases) EXPECT_EQ(Money::group(c.n), c.text) << c.n;
}

TEST(SHA256Hex, KnownVectorsInHexAndBase64) {
    EXPECT_EQ(SHA256Hex::hex(SHA256Hex::digest("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(SHA256Hex::hex(SHA256Hex::digest("")),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(SHA256Hex::base64(SHA256Hex::digest("abc")), "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=");
    EXPECT_EQ(SHA256Hex::base64(""), "");
    EXPECT_EQ(SHA256Hex::base64("f"), "Zg==");
    EXPECT_EQ(SHA256Hex::base64("fo"), "Zm8=");
    EXPECT_EQ(SHA256Hex::base64("foobar"), "Zm9vYmFy");
    EXPECT_EQ(SHA256Hex::hex(std::string_view("\x00\xff", 2)), "00ff");
}
