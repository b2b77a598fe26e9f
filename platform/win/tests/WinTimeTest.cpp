#include "platwin/WinTime.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(WinTimeTest, ClocksAreMonotonicAndAgree)
{
    LARGE_INTEGER f, a, b;
    ASSERT_TRUE(QueryPerformanceFrequency(&f));
    EXPECT_EQ(f.QuadPart, 1'000'000'000);
    ASSERT_TRUE(QueryPerformanceCounter(&a));
    DWORD t0 = GetTickCount();
    DWORD c0 = WinCoarseTickCount();
    Sleep(20);
    ASSERT_TRUE(QueryPerformanceCounter(&b));
    DWORD t1 = timeGetTime();
    DWORD c1 = WinCoarseTickCount();
    EXPECT_GE(b.QuadPart - a.QuadPart, 20 * f.QuadPart / 1000);
    EXPECT_GE(t1 - t0, 19u);
    // The coarse clock lags by up to a tick of the kernel's (10 ms at the most).
    EXPECT_GE(c1 - c0, 10u);
    EXPECT_FALSE(QueryPerformanceCounter(nullptr));
}

// The thread's processor time stands still while it sleeps, and moves while
// it works (a generous bound of wall time ends the work if it never does).
TEST(WinTimeTest, ProcessorTimeCountsOnlyTheThreadsWork)
{
    const DWORD before = WinThreadProcessorMs();
    Sleep(60);
    EXPECT_LE(WinThreadProcessorMs() - before, 20u);
    const DWORD working = WinThreadProcessorMs();
    const DWORD started = GetTickCount();
    volatile uint64_t sum = 0;
    while (WinThreadProcessorMs() - working < 30 && GetTickCount() - started < 10000) sum = sum + 1;
    EXPECT_GE(WinThreadProcessorMs() - working, 30u) << "no processor time counted in 10 s of work";
}
