/*
 * Tests the pure decision code of the measuring lifecycle. StateMachine::derive maps a StateInputs
 * snapshot to a MeasureState, dayNumber and progress place a clock reading within a run, and
 * parseStarted reads the start epoch from marker text. ReadyNotice::decide chooses whether to
 * record a run start or send the report-ready notice. Every test is a table of inputs and expected
 * values.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/lifecycle/ReadyNotice.hpp"
#include "core/lifecycle/StateMachine.hpp"

using hvl::MeasureState;
using hvl::StateInputs;
namespace SM = hvl::StateMachine;
namespace RN = hvl::ReadyNotice;

namespace {
// S is a fixed start epoch and D the seconds in a day, so S + n * D is the first second of day n +
// 1.
constexpr std::int64_t S = 1'700'000'000;
constexpr std::int64_t D = 86400;
}  // namespace

TEST(StateMachine, DeriveTable) {
    struct Case {
        const char* what;
        StateInputs in;
        MeasureState want;
    };
    // Fields are the start epoch, the DONE flag, whether the job is loaded, a fourth value, the
    // clock and the run length. A missing start wins over DONE, and DONE wins over the clock. A
    // run length of 0 is ready. Otherwise the day is (now - start) / D + 1, at least 1, the run is
    // ready once 14 * D seconds have passed, and it shows as stopped instead of measuring when not
    // loaded.
    const Case cases[] = {
        {"no marker, no DONE", {std::nullopt, false, true, 0, S, 14}, MeasureState::notStarted()},
        {"no marker beats DONE", {std::nullopt, true, true, 5, S, 14}, MeasureState::notStarted()},
        {"DONE with the clock before the start", {S, true, true, 5, S - 100, 14}, MeasureState::reportReady()},
        {"DONE on day 1", {S, true, true, 5, S + 10, 14}, MeasureState::reportReady()},
        {"1 s before the start, loaded", {S, false, true, 0, S - 1, 14}, MeasureState::measuring(1, 14)},
        {"before the start, days 0", {S, false, true, 0, S - 1, 0}, MeasureState::reportReady()},
        {"after the start, days 0", {S, false, true, 0, S + 1, 0}, MeasureState::reportReady()},
        {"at the start", {S, false, true, 0, S, 14}, MeasureState::measuring(1, 14)},
        {"end of day 1", {S, false, true, 0, S + D - 1, 14}, MeasureState::measuring(1, 14)},
        {"start of day 2", {S, false, true, 0, S + D, 14}, MeasureState::measuring(2, 14)},
        {"last second of day 14", {S, false, true, 0, S + 14 * D - 1, 14}, MeasureState::measuring(14, 14)},
        {"run length elapsed", {S, false, true, 0, S + 14 * D, 14}, MeasureState::reportReady()},
        {"not loaded, day 3", {S, false, false, 0, S + 2 * D + 5, 14}, MeasureState::stopped(3, 14)},
        {"not loaded, last day", {S, false, false, 0, S + 14 * D - 1, 14}, MeasureState::stopped(14, 14)},
        {"not loaded, elapsed", {S, false, false, 0, S + 20 * D, 14}, MeasureState::reportReady()},
        {"clock far before a far start", {std::numeric_limits<std::int64_t>::max(), false, true, 0, std::numeric_limits<std::int64_t>::min(), 14}, MeasureState::measuring(1, 14)},
    };
    // The last row puts the start at the largest int64 and the clock at the smallest, where a
    // plain subtraction would overflow, and derive still gives day 1.
    for (const Case& c : cases) EXPECT_EQ(SM::derive(c.in), c.want) << c.what;
}

TEST(StateMachine, Titles) {
    EXPECT_EQ(MeasureState::measuring(3, 14).title(), "Measuring, day 3 of 14");
    EXPECT_EQ(MeasureState::stopped(14, 14).title(), "Stopped, day 14 of 14");
    EXPECT_EQ(MeasureState::notStarted().title(), "Not started");
    EXPECT_EQ(MeasureState::reportReady().title(), "Report ready");
    // Day and run length are printed in full, with no cap or digit grouping.
    EXPECT_EQ(MeasureState::measuring(1000, 12345).title(), "Measuring, day 1000 of 12345");
}

TEST(StateMachine, DayNumberAndProgress) {
    // The day is clamped to 1 before the start (50 < 100) and to the run length after it, so 30
    // days in gives 14, not 31.
    EXPECT_EQ(SM::dayNumber(100, 50, 14), 1);
    EXPECT_EQ(SM::dayNumber(100, 100 + D, 14), 2);
    EXPECT_EQ(SM::dayNumber(100, 100 + 30 * D, 14), 14);
    EXPECT_EQ(SM::progress(100, 50, 14), 0.0);
    // Progress is elapsed time over run length: 7 of 14 days gives 0.5. It is 0 before the start
    // and capped at 1 past the end.
    EXPECT_EQ(SM::progress(100, 100 + 7 * D, 14), 0.5);
    EXPECT_EQ(SM::progress(100, 100 + 15 * D, 14), 1.0);
    EXPECT_EQ(SM::progress(100, 100, 0), 0.0);  // 0/0 counts as 0
    // With a run length of 0, any time after the start counts as complete.
    EXPECT_EQ(SM::progress(100, 200, 0), 1.0);
}

TEST(StateMachine, ParseStarted) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> want;
    };
    // Only ASCII digits are kept and everything else is dropped, so "-5" reads as 5 and "17 00" as
    // 1700. Leading zeros do not count against the size, but a value above the int64 maximum gives
    // no result, as does text with no digit.
    const Case cases[] = {
        {"1700000000\n", 1700000000},
        {"000123", 123},
        {"", std::nullopt},
        {"abc\n", std::nullopt},
        {"-5", 5},
        {"17 00", 1700},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"9223372036854775808", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"0000000000000000000000000000000042", 42},
        {"\xD9\xA3" "7", 7},  // an Arabic-Indic digit is not an ASCII digit
        // Characters as the reader sees them: a digit joined with a following mark, or with a
        // preceding prepended sign, is no single ASCII character and is dropped.
        {"1\xCC\x81" "7", 7},                   // 1 + combining acute accent
        {"1\xEF\xB8\x8F\xE2\x83\xA3" "2", 2},  // keycap 1
        {"\xD8\x80" "53", 3},                  // Arabic number sign + 5
        {"5\xC3\xA9" "3", 53},                 // a precomposed letter stands alone
        {"12\r\n", 12},
    };
    for (const Case& c : cases) EXPECT_EQ(SM::parseStarted(c.text), c.want) << c.text;
}

TEST(ReadyNotice, DecideTable) {
    using D = RN::Decision;
    const auto ready = MeasureState::reportReady();
    struct Case {
        const char* what;
        MeasureState state;
        std::optional<std::int64_t> started;
        bool captures;
        std::int64_t observed, notified;
        D want;
    };
    // In these rows, the notice is sent only for a ready run that has readings, whose start was
    // seen in progress (observed equals started), and that was not yet notified for that start. A
    // measuring or stopped state whose start differs from the observed one returns that start to
    // be recorded.
    const Case cases[] = {
        {"seen run ends with readings", ready, 100, true, 100, 0, D{std::nullopt, true}},
        {"already notified", ready, 100, true, 100, 100, D{std::nullopt, false}},
        {"no readings", ready, 100, false, 100, 0, D{std::nullopt, false}},
        {"never seen in progress", ready, 100, true, 99, 0, D{std::nullopt, false}},
        {"no start epoch", ready, std::nullopt, true, 0, 0, D{std::nullopt, false}},
        {"measuring, already observed", MeasureState::measuring(2, 14), 100, true, 100, 0, D{std::nullopt, false}},
        {"measuring, first look", MeasureState::measuring(2, 14), 100, true, 0, 0, D{100, false}},
        {"stopped, new run", MeasureState::stopped(1, 14), 200, false, 100, 100, D{200, false}},
        {"not started", MeasureState::notStarted(), 100, true, 0, 0, D{std::nullopt, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RN::decide(c.state, c.started, c.captures, c.observed, c.notified), c.want) << c.what;
}
