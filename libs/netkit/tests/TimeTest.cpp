/*
 * Checks the arithmetic of a 64-bit time value, including what happens when a result leaves its
 * range.
 */
#include "Utility/Time.h"
#include "Utility/Trace.h"

#include <gtest/gtest.h>

#include <string>

using namespace netkit;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

TEST(TimeTest, HalvesComparisonsAndDifferences)
{
    // The low half comes first: 1 * 2^32 + 5.
    const Time t(5, 1);
    EXPECT_EQ(t.GetValue(), (uint64_t{1} << 32) + 5);
    const Time a(100), b(250);
    EXPECT_TRUE(a < b && b > a && a <= a && a >= a && a != b);
    EXPECT_EQ(b - a, 150);
    EXPECT_EQ(a - b, -150);
    EXPECT_EQ((a + int32_t{-40}).GetValue(), 60u);
    EXPECT_EQ((a - int64_t{-40}).GetValue(), 140u);
}

TEST(TimeTest, LeavingTheRangeWrapsAfterAFailedCheck)
{
    Trace::GetInstance()->ShowThreadId(false);
    CaptureStdout();
    // 10 - 11 wraps to the largest 64-bit value.
    const Time below = Time(10) - int32_t{11};
    const Time exact = Time(10) - int32_t{10};
    const Time negative = Time(10) + int64_t{-11};
    const std::string out = GetCapturedStdout();
    Trace::GetInstance()->ShowThreadId(true);
    EXPECT_EQ(below.GetValue(), ~uint64_t{0});
    EXPECT_EQ(exact.GetValue(), 0u);
    EXPECT_EQ(negative.GetValue(), ~uint64_t{0});
    size_t lines = 0;
    for (char c : out) lines += c == '\n';
    // Only the two results below zero fail the check; reaching exactly 0 writes nothing.
    EXPECT_EQ(lines, 2u) << out;
    EXPECT_NE(out.find("System check failed"), std::string::npos);
}

TEST(TimeTest, Scale)
{
    const Time t(1234);
    EXPECT_EQ(t.Scale(1.0), t);
    EXPECT_EQ(t.Scale(0.0).GetValue(), 0u);
    EXPECT_EQ(t.Scale(0.5).GetValue(), 617u);
    // 1234 * 1.999 is about 2466.8, cut and not rounded.
    EXPECT_EQ(t.Scale(1.999).GetValue(), 2466u);
    // Above 2^32 the halves are scaled apart and truncated each.
    const Time big(3, 2);
    // The high half 2 becomes 3, and the low half 3 becomes 4.5, cut to 4.
    EXPECT_EQ(big.Scale(1.5).GetValue(), (uint64_t{3} << 32) + 4);
}
