/*
 * Checks the json helpers end to end. parse accepts any single strict JSON value, while
 * parseDocument also requires an object or array at the top level. Parsed values are read through
 * accessors that return nothing instead of throwing, printed with prettySorted, and loaded from
 * disk by readDocument under an optional byte limit. Failures can report a message through an
 * optional string pointer, and numbers must read and print the same whatever the process locale.
 */
#include "core/base/Json.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "support/TestSupport.hpp"

using namespace hvl;

// A case's document flag is only true where parses is true and the top level is an object or
// array. The refusals cover trailing commas, trailing text, two documents, comments, single
// quotes, bare keys, leading zeros, NaN, a number beyond double range, a raw tab inside a string
// and bytes that are not valid UTF-8.
TEST(Json, StrictParsing) {
    struct Case {
        std::string text;
        bool parses;
        bool document;
    };
    // The NUL cases carry an explicit length, since a literal read as const char* stops at the NUL
    // and would leave valid JSON. In the last case the 600 brackets sit inside a string, so only
    // the outer array counts toward 512.
    const Case cases[] = {
        {"{}", true, true},
        {" [1, 2.5, \"x\", null, true] \n", true, true},
        {"{\"a\": {\"b\": []}}", true, true},
        {"1", true, false},
        {"\"text\"", true, false},
        {"null", true, false},
        {"", false, false},
        {"   ", false, false},
        {"{\"a\": 1,}", false, false},
        {"[1, 2,]", false, false},
        {"[1] x", false, false},
        {"{} {}", false, false},
        {"/* note */ {}", false, false},
        {"{} // note", false, false},
        {"{'a': 1}", false, false},
        {"{a: 1}", false, false},
        {"[01]", false, false},
        {"[NaN]", false, false},
        {"[1e400]", false, false},
        {"[\"\xC3\x28\"]", false, false},
        {"[\"a\tb\"]", false, false},
        {std::string("[1]\0", 4), false, false},
        {std::string("{}\0{\"a\"", 7), false, false},
        // Nesting: 512 levels are read, 513 are refused; brackets inside strings do not count.
        {std::string(512, '[') + std::string(512, ']'), true, true},
        {std::string(513, '[') + std::string(513, ']'), false, false},
        {"[\"" + std::string(600, '[') + "\\\"\"]", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(json::parse(c.text).has_value(), c.parses);
        EXPECT_EQ(json::parseDocument(c.text).has_value(), c.document);
    }
}

// asInt yields only numbers written without fraction or exponent that fit int64, so 7.0 and 1e2
// are doubles only, and 9223372036854775808, one past the maximum, has asDouble alone; isInteger
// and isNumber must agree with them.
TEST(Json, IntegersFractionsAndBooleansAreTold) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    struct Case {
        const char* text;
        std::optional<std::int64_t> asInt;
        std::optional<double> asDouble;
    };
    const Case cases[] = {
        {"[0]", 0, 0.0},
        {"[-0]", 0, 0.0},
        {"[42]", 42, 42.0},
        {"[-7]", -7, -7.0},
        {"[9223372036854775807]", kMax, 9223372036854775807.0},
        {"[-9223372036854775808]", kMin, -9223372036854775808.0},
        {"[9223372036854775808]", std::nullopt, 9223372036854775808.0},
        {"[18446744073709551615]", std::nullopt, 18446744073709551615.0},
        {"[18446744073709551616]", std::nullopt, 18446744073709551616.0},
        {"[-9223372036854775809]", std::nullopt, -9223372036854775809.0},
        {"[7.0]", std::nullopt, 7.0},
        {"[1e2]", std::nullopt, 100.0},
        {"[12.5]", std::nullopt, 12.5},
        {"[true]", std::nullopt, std::nullopt},
        {"[false]", std::nullopt, std::nullopt},
        {"[\"3\"]", std::nullopt, std::nullopt},
        {"[null]", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto doc = json::parseDocument(c.text);
        ASSERT_TRUE(doc);
        // Each scalar is wrapped in a one-element array because parseDocument refuses a bare
        // scalar.
        const json::Value& v = doc->at(0);
        EXPECT_EQ(json::asInt(v), c.asInt);
        EXPECT_EQ(json::isInteger(v), c.asInt.has_value());
        EXPECT_EQ(json::asDouble(v), c.asDouble);
        EXPECT_EQ(json::isNumber(v), c.asDouble.has_value());
    }
    auto b = json::parseDocument("[true, 1]");
    EXPECT_EQ(json::asBool(b->at(0)), true);
    EXPECT_EQ(json::asBool(b->at(1)), std::nullopt);
}

TEST(Json, MemberAccessNeverInsertsOrThrows) {
    const auto doc = json::parseDocument(R"({"n": 3, "x": 2.5, "s": "hi", "b": false, "o": {"k": 1}})");
    ASSERT_TRUE(doc);
    EXPECT_EQ(json::getInt(*doc, "n"), 3);
    EXPECT_EQ(json::getDouble(*doc, "n"), 3.0);
    EXPECT_EQ(json::getInt(*doc, "x"), std::nullopt);
    EXPECT_EQ(json::getDouble(*doc, "x"), 2.5);
    EXPECT_EQ(json::getString(*doc, "s"), "hi");
    EXPECT_EQ(json::getString(*doc, "n"), std::nullopt);
    EXPECT_EQ(json::getBool(*doc, "b"), false);
    EXPECT_EQ(json::getBool(*doc, "missing"), std::nullopt);
    ASSERT_NE(json::member(*doc, "o"), nullptr);
    EXPECT_EQ(json::getInt(*json::member(*doc, "o"), "k"), 1);
    EXPECT_EQ(json::member(*doc, "missing"), nullptr);
    // Still five members after two lookups of "missing", so lookups insert nothing.
    EXPECT_EQ(doc->size(), 5u);

    const auto arr = json::parseDocument("[1, 2]");
    EXPECT_EQ(json::member(*arr, "0"), nullptr);
    EXPECT_EQ(json::getInt(*arr, "0"), std::nullopt);
    EXPECT_EQ(json::member(json::Value("text"), "a"), nullptr);
}

// Keys sort by raw bytes: "Z" before "a", the prefix "a" before "a1", and the non-ASCII key after
// every ASCII one.
TEST(Json, PrettySortedOrdersKeysByBytes) {
    const auto doc = json::parseDocument(R"({"b": 1, "a": [1, 2.5], "Z": true, "é": null, "a1": {}})");
    ASSERT_TRUE(doc);
    EXPECT_EQ(json::prettySorted(*doc),
              "{\n"
              "  \"Z\": true,\n"
              "  \"a\": [\n"
              "    1,\n"
              "    2.5\n"
              "  ],\n"
              "  \"a1\": {},\n"
              "  \"b\": 1,\n"
              "  \"é\": null\n"
              "}\n");
}

TEST(Json, ReadDocumentNeedsARegularFileHoldingAnObjectOrArray) {
    hvltest::TempDir dir;
    hvltest::writeFile(dir / "ok.json", "{\"a\": 1}");
    hvltest::writeFile(dir / "scalar.json", "12");
    hvltest::writeFile(dir / "broken.json", "{\"a\": ");
    std::filesystem::create_directory(dir / "folder.json");
    EXPECT_EQ(json::getInt(*json::readDocument((dir / "ok.json").string()), "a"), 1);
    EXPECT_FALSE(json::readDocument((dir / "scalar.json").string()));
    EXPECT_FALSE(json::readDocument((dir / "broken.json").string()));
    EXPECT_FALSE(json::readDocument((dir / "folder.json").string()));
    EXPECT_FALSE(json::readDocument((dir / "missing.json").string()));
    // A size limit refuses a larger file.
    EXPECT_TRUE(json::readDocument((dir / "ok.json").string(), 8));
    EXPECT_FALSE(json::readDocument((dir / "ok.json").string(), 7));
}

// Columns count from 1 (the brace in {"a": } is the 7th character) while the NUL offset counts
// from 0. The error is written only on failure, so the test clears it between calls.
TEST(Json, FailureCarriesTheReadersOwnMessage) {
    std::string error;
    EXPECT_FALSE(json::parseDocument("{\"a\": }", &error));
    EXPECT_NE(error.find("parse error at line 1, column 7"), std::string::npos) << error;
    error.clear();
    EXPECT_FALSE(json::parseDocument("12", &error));
    EXPECT_EQ(error, "the document is not a JSON object or array");
    error.clear();
    EXPECT_FALSE(json::parse(std::string("[1]\0", 4), &error));
    EXPECT_EQ(error, "a NUL byte at offset 3 is not JSON");
    error.clear();
    EXPECT_FALSE(json::parse(std::string(600, '['), &error));
    EXPECT_EQ(error, "arrays and objects are nested more than 512 deep");
    // Success leaves the message alone.
    error = "unchanged";
    EXPECT_TRUE(json::parse("[1]", &error));
    EXPECT_EQ(error, "unchanged");
}

TEST(Json, DecimalCommaLocaleChangesNothing) {
    if (!hvltest::useDecimalCommaLocale()) GTEST_SKIP() << "no decimal-comma locale installed";
    const auto doc = json::parseDocument("[12.5, 1e-3]");
    const std::string pretty = doc ? json::prettySorted(*doc) : "";
    // The locale is restored before any ASSERT, because a failing ASSERT returns at once and would
    // leave the comma locale set for later tests.
    hvltest::restoreCLocale();
    ASSERT_TRUE(doc);
    EXPECT_EQ(json::asDouble(doc->at(0)), 12.5);
    EXPECT_EQ(json::asDouble(doc->at(1)), 0.001);
    EXPECT_EQ(pretty, "[\n  12.5,\n  0.001\n]\n");
}
