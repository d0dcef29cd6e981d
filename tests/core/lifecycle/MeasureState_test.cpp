/*
 * Checks that MeasureState values compare equal only when both the case and its day numbers match,
 * and that isMeasuring is true for a measuring state but false for a stopped one with the same
 * days.
 */
#include <gtest/gtest.h>

#include "core/lifecycle/MeasureState.hpp"

using hvl::MeasureState;

TEST(MeasureState, EqualityComparesCaseAndDays) {
    EXPECT_EQ(MeasureState::measuring(2, 14), MeasureState::measuring(2, 14));
    EXPECT_NE(MeasureState::measuring(2, 14), MeasureState::measuring(3, 14));
    EXPECT_NE(MeasureState::measuring(2, 14), MeasureState::measuring(2, 7));
    EXPECT_NE(MeasureState::measuring(2, 14), MeasureState::stopped(2, 14));
    EXPECT_EQ(MeasureState::reportReady(), MeasureState::reportReady());
    EXPECT_NE(MeasureState::notStarted(), MeasureState::reportReady());
    EXPECT_TRUE(MeasureState::measuring(1, 14).isMeasuring());
    EXPECT_FALSE(MeasureState::stopped(1, 14).isMeasuring());
}
