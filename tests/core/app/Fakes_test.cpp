// The fakes other tests build on: the scheduler fires in time order on its virtual clock, and the
// executor delivers in whatever order the test picks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/AppFakes.hpp"

TEST(AppFakes, SchedulerFiresInTimeOrderOnTheVirtualClock) {
    hvltest::FakeClock clock(100);
    hvltest::FakeScheduler scheduler(clock);
    std::vector<std::string> fired;
    scheduler.every(60, [&] { fired.push_back("tick@" + std::to_string(int(clock.now()))); });
    scheduler.after(90, [&] { fired.push_back("late@" + std::to_string(int(clock.now()))); });
    scheduler.after(-1, [&] {
        fired.push_back("now@" + std::to_string(int(clock.now())));
        scheduler.after(0, [&] { fired.push_back("nested@" + std::to_string(int(clock.now()))); });
    });
    EXPECT_TRUE(fired.empty());  // nothing fires inside after()
    scheduler.advance(125);
    EXPECT_EQ(fired, (std::vector<std::string>{"now@100", "nested@100", "tick@160", "late@190", "tick@220"}));
    EXPECT_EQ(clock.now(), 225);
}

TEST(AppFakes, ExecutorDeliversOutOfOrder) {
    hvltest::FakeExecutor executor;
    std::vector<int> applied;
    for (int i = 1; i <= 3; ++i) executor.detach<int>([i] { return i * 10; }, [&](int v) { applied.push_back(v); });
    ASSERT_EQ(executor.pending(), 3u);
    executor.completeNewest();
    executor.complete(0);
    executor.runAll();
    EXPECT_EQ(applied, (std::vector<int>{30, 10, 20}));
}
