#include "platwin/WinTime.h"

#include <gtest/gtest.h>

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
