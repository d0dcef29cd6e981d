/*
 * Tests the plain record types that parse results are built from: how CaptureTime orders, keys,
 * counts and hashes times, how ParseResult keeps drop counts, and what a default Machine holds.
 * Each test builds values by hand, with no files or parser involved. Drops are checked two ways:
 * as counts per reason and as a list of files kept in order.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "core/readings/ParseResult.hpp"

using hvl::CaptureTime;

namespace {
// Hour and minute default to zero, so day-only cases stay short.
CaptureTime t(std::int64_t y, std::int64_t mo, std::int64_t d, std::int64_t h = 0, std::int64_t mi = 0) {
    return CaptureTime{y, mo, d, h, mi};
}
}  // namespace

TEST(CaptureTime, OrdersByDayThenHourAndMinute) {
    struct Case { CaptureTime earlier, later; };
    // Each pair crosses one boundary: midnight, year end, the hour, and the end of February in a
    // leap year.
    const Case cases[] = {
        {t(2024, 3, 5, 23, 59), t(2024, 3, 6, 0, 0)},
        {t(2024, 12, 31, 23, 59), t(2025, 1, 1, 0, 0)},
        {t(2024, 3, 5, 9, 59), t(2024, 3, 5, 10, 0)},
        {t(2024, 2, 29, 12, 0), t(2024, 3, 1, 0, 0)},
    };
    for (const auto& c : cases) {
        EXPECT_LT(c.earlier, c.later);
        EXPECT_GT(c.later, c.earlier);
        EXPECT_LE(c.earlier, c.earlier);
        EXPECT_FALSE(c.later < c.earlier);
        EXPECT_NE(c.earlier, c.later);
    }
    // dayKey packs the date as yyyymmdd and ignores the time of day.
    EXPECT_EQ(t(2024, 3, 5).dayKey(), 20240305);
    EXPECT_EQ(t(2024, 3, 5, 7, 30).dayKey(), t(2024, 3, 5, 23, 0).dayKey());
}

TEST(CaptureTime, DaysSinceEpoch) {
    struct Case { CaptureTime time; std::int64_t days; };
    const Case cases[] = {
        {t(1970, 1, 1), 0},   {t(1970, 1, 2), 1},      {t(1969, 12, 31), -1},
        {t(2000, 3, 1), 11017}, {t(2024, 1, 1), 19723}, {t(2099, 12, 31), 47481},
    };
    for (const auto& c : cases) EXPECT_EQ(c.time.daysSinceEpoch(), c.days) << c.time.dayKey();
    // 2024 is a leap year, so March 1 follows February 29; in 2023 it follows February 28.
    EXPECT_EQ(t(2024, 3, 1).daysSinceEpoch(), t(2024, 2, 29).daysSinceEpoch() + 1);
    EXPECT_EQ(t(2023, 3, 1).daysSinceEpoch(), t(2023, 2, 28).daysSinceEpoch() + 1);
}

TEST(CaptureTime, HashesEqualTimesAlike) {
    // The two equal times collapse into one element, so two remain.
    std::unordered_set<CaptureTime> set{t(2024, 3, 5, 1, 2), t(2024, 3, 5, 1, 2), t(2024, 3, 5, 1, 3)};
    EXPECT_EQ(set.size(), 2u);
}

TEST(ParseResult, CountsDropsByReasonInOrder) {
    // An untouched result has no drops and a share of exactly 0.0.
    hvl::ParseResult empty;
    EXPECT_EQ(empty.droppedTotal(), 0);
    EXPECT_EQ(empty.droppedShare(), 0.0);

    // Three drops under two reasons: 2 unreadable and 1 missing PhysMem, all kept in call order,
    // for a share of 3/8 = 0.375.
    hvl::ParseResult r;
    r.filesSeen = 8;
    r.drop("10-00-report.txt", "unreadable file");
    r.drop("10-30-report.txt", "no PhysMem line");
    r.drop("11-00-report.txt", "unreadable file");
    ASSERT_EQ(r.dropped.size(), 2u);
    EXPECT_EQ(r.dropped.at("unreadable file"), 2);
    EXPECT_EQ(r.dropped.at("no PhysMem line"), 1);
    ASSERT_EQ(r.droppedFiles.size(), 3u);
    EXPECT_EQ(r.droppedFiles[1].name, "10-30-report.txt");
    EXPECT_EQ(r.droppedFiles[2].reason, "unreadable file");
    EXPECT_EQ(r.droppedTotal(), 3);
    EXPECT_DOUBLE_EQ(r.droppedShare(), 3.0 / 8.0);
}

TEST(Machine, Defaults) {
    hvl::Machine m;
    EXPECT_FALSE(m.ramGB);
    // ramSource starts as "reported", and every optional field starts empty.
    EXPECT_EQ(m.ramSource, "reported");
    EXPECT_FALSE(m.modelID);
    EXPECT_FALSE(m.chip);
    EXPECT_FALSE(m.gpuCores);
}
