#include "platwin/WinTime.h"

#include <gtest/gtest.h>

TEST(WinTimeTest, ClocksAreMonotonicAndAgree)
{
    LARGE_INTEGER f, a, b;
    ASSERT_TRUE(QueryPerformanceFrequency(&f));
    EXPECT_EQ(f.QuadPart, 1'000'000'000);
    ASSERT_TRUE(QueryPerformanceCounter(&a));
    DWORD t0 = GetTickCount();
    Sleep(20);
    ASSERT_TRUE(QueryPerformanceCounter(&b));
    DWORD t1 = timeGetTime();
    EXPECT_GE(b.QuadPart - a.QuadPart, 20 * f.QuadPart / 1000);
    EXPECT_GE(t1 - t0, 19u);
    EXPECT_FALSE(QueryPerformanceCounter(nullptr));
}
