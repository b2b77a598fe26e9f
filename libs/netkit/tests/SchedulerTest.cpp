/*
 * Runs real tasks against the real clock. The scheduler calls Record on a thread of its own, which
 * adds a name and a time to a Runs object under its mutex, while the test thread polls with
 * Eventually and then checks a copy. Times are checked only from below, because a busy machine may
 * run a task late but must not run it early. Runs and Named objects are declared before the
 * scheduler, so that it is destroyed first and no task can reach a dead record.
 */
#include "Utility/LocalClock.h"
#include "Utility/SystemError.h"
#include "Utility/TaskScheduler.h"
#include "platwin/WinTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

using namespace netkit;

namespace {

// Records when and in which order tasks ran, in milliseconds since the start.
struct Runs {
    std::mutex mutex;
    Time start = LocalClock::Now();
    std::vector<std::pair<std::string, int64_t>> runs;

    size_t Count(const std::string& name)
    {
        std::lock_guard lock(mutex);
        size_t n = 0;
        for (auto& run : runs) n += run.first == name;
        return n;
    }
    // Hands out a copy made under the lock, so a test can look through it while tasks are still
    // being recorded.
    std::vector<std::pair<std::string, int64_t>> All()
    {
        std::lock_guard lock(mutex);
        return runs;
    }
};

struct Named {
    Runs* runs;
    std::string name;
};

uint32_t Record(void* task, void* context)
{
    auto* named = static_cast<Named*>(context);
    EXPECT_NE(task, nullptr);
    std::lock_guard lock(named->runs->mutex);
    // The time is taken with the lock held, so the entries stand in the order of their times.
    named->runs->runs.emplace_back(named->name, LocalClock::Now() - named->runs->start);
    return 0;
}

template <class F>
bool Eventually(F condition)
{
    // Gives up after 4000 waits of 5 ms, some 20 seconds, and returns as soon as the condition
    // holds.
    for (int i = 0; i < 4000 && !condition(); ++i) Sleep(5);
    return condition();
}

}  // namespace

TEST(TaskSchedulerTest, RepeatingTaskRunsItsCountAPeriodApart)
{
    Runs runs;
    Named three{&runs, "three"};
    TaskScheduler scheduler;
    Task* task = scheduler.ScheduleRepeating(Record, &three, 100, 3, nullptr);
    ASSERT_NE(task, nullptr);
    ASSERT_TRUE(Eventually([&] { return runs.Count("three") == 3; }));
    // Two and a half more periods, time enough for an unwanted fourth run to show up.
    Sleep(250);
    const auto all = runs.All();
    ASSERT_EQ(all.size(), 3u);
    // The first run comes one period after filing, not at once, so the bounds are 100, 200 and
    // 300.
    for (size_t i = 0; i < 3; ++i) EXPECT_GE(all[i].second, 100 * static_cast<int64_t>(i + 1));
    // Its last run deleted it: a late cancel must leave the freed task alone.
    EXPECT_FALSE(scheduler.Cancel(task));
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_GEN_ITEM_NOT_FOUND);
}

TEST(TaskSchedulerTest, UnlimitedTaskRunsUntilCancelledAndZeroRunsIsRefused)
{
    Runs runs;
    Named forever{&runs, "forever"};
    TaskScheduler scheduler;
    EXPECT_EQ(scheduler.ScheduleRepeating(Record, &forever, 10, 0, nullptr), nullptr);
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_GEN_INVALID_PARAMETER);
    Task* task = scheduler.ScheduleRepeating(Record, &forever, 10, Task::UNLIMITED_RUNS, nullptr);
    ASSERT_TRUE(Eventually([&] { return runs.Count("forever") >= 5; }));
    EXPECT_TRUE(scheduler.Cancel(task));
    // Read after Cancel has returned: from then on no run may be added, although six more periods
    // pass.
    const size_t cancelledAt = runs.Count("forever");
    Sleep(60);
    EXPECT_EQ(runs.Count("forever"), cancelledAt);
}

TEST(TaskSchedulerTest, TasksRunInTimeOrderAndTiesInReverseFilingOrder)
{
    Runs runs;
    Named a{&runs, "a"}, b{&runs, "b"}, later{&runs, "later"};
    TaskScheduler scheduler;
    // Far enough ahead for all three tasks to be filed before the first is due. The latest one is
    // filed first, so filing order alone cannot give the expected result.
    const Time due = LocalClock::Now() + int64_t{150};
    scheduler.ScheduleAt(Record, &later, due + int64_t{100}, nullptr);
    scheduler.ScheduleAt(Record, &a, due, nullptr);
    scheduler.ScheduleAt(Record, &b, due, nullptr);
    ASSERT_TRUE(Eventually([&] { return runs.All().size() == 3; }));
    const auto all = runs.All();
    EXPECT_EQ(all[0].first, "b");
    EXPECT_EQ(all[1].first, "a");
    EXPECT_EQ(all[2].first, "later");
}

TEST(TaskSchedulerTest, TaskAfterAOneShotIsNotRunEarly)
{
    Runs runs;
    Named quick{&runs, "quick"}, slow{&runs, "slow"};
    TaskScheduler scheduler;
    scheduler.ScheduleAt(Record, &quick, runs.start + int64_t{50}, nullptr);
    // Both times count from the same start. Once the first task is gone, the wait has to be worked
    // out anew for this one, or it would run well before 600.
    scheduler.ScheduleAt(Record, &slow, runs.start + int64_t{600}, nullptr);
    ASSERT_TRUE(Eventually([&] { return runs.Count("slow") == 1; }));
    const auto all = runs.All();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].first, "quick");
    EXPECT_GE(all[1].second, 600);
}

TEST(TaskSchedulerTest, CancelBeforeDueRemovesTheTaskAndLeftoversAreFreed)
{
    Runs runs;
    Named never{&runs, "never"};
    {
        TaskScheduler scheduler;
        Task* task = scheduler.ScheduleAt(Record, &never, LocalClock::Now() + int64_t{60000}, nullptr);
        EXPECT_TRUE(scheduler.Cancel(task));
        // Due in a minute, while the block ends at once: the destructor must not wait for the task
        // or run it.
        scheduler.ScheduleRepeating(Record, &never, 60000, 2, nullptr);  // freed by the destructor
    }
    EXPECT_EQ(runs.Count("never"), 0u);
}
