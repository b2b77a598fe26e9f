/*
 * Pins down the core services with fixed values and real waits. Name keys are compared with
 * constants, since a changed result would break look-ups by key. The timer has to agree with the
 * performance counter, and the clocks are checked against that timer in wrapping 32-bit
 * milliseconds.
 */
#include <gtest/gtest.h>

#include "game/core/NameKey.h"
#include "game/core/TClock.h"
#include "game/core/Timer.h"
#include "platwin/WinTime.h"

TEST(NameKeyTest, KnownKeys)
{
    EXPECT_EQ(NameKey(0, ""), 0u);
    EXPECT_EQ(NameKey(0, "a"), 0x3080u);
    // Each byte is folded in and the key then turned 7 bits: 0x61 gives 0x3080, with 0x62 0x30E2,
    // turned 0x187100, with 0x63 0x187163, turned 0xC38B180.
    EXPECT_EQ(NameKey(0, "abc"), 0xC38B180u);
    EXPECT_EQ(NameKey(1, ""), 1u << 7);
    EXPECT_EQ(NameKey(0x8000000000000000ull, ""), 0x40u);  // rotate, not shift
    EXPECT_NE(NameKey(0, "Abc"), NameKey(0, "abc"));
    // Bytes above 0x7F fold in unsigned.
    EXPECT_EQ(NameKey(0, "\xE9"), 0xE9u << 7);
}

TEST(TimerTest, FollowsThePerformanceCounter)
{
    InitTimer();
    LARGE_INTEGER c, f;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    int64_t before = c.QuadPart * 1000 / f.QuadPart;
    int64_t ms = GetTimeMs();
    QueryPerformanceCounter(&c);
    int64_t after = c.QuadPart * 1000 / f.QuadPart;
    EXPECT_GE(ms, before);
    EXPECT_LE(ms, after);
}

TEST(TClockTest, StopResumeAddsUpIntervals)
{
    TClock clock;
    EXPECT_EQ(clock.paused, 0u);
    // Started from 0: at most the time between the two reads around it.
    const auto before = static_cast<uint32_t>(GetTimeMs());
    clock.Start();
    clock.Stop();
    EXPECT_LE(clock.Elapsed(), static_cast<uint32_t>(GetTimeMs()) - before);
    uint32_t base = clock.Elapsed();

    clock.Resume();
    Sleep(30);
    clock.Stop();
    uint32_t first = clock.Elapsed();
    // The 29 leaves one millisecond of slack on the 30 slept. Adding base shows that Resume kept
    // the earlier interval.
    EXPECT_GE(first, base + 29);
    Sleep(30);
    EXPECT_EQ(clock.Elapsed(), first) << "a paused clock stays put";
    clock.Stop();
    EXPECT_EQ(clock.Elapsed(), first) << "Stop on a paused clock changes nothing";

    clock.Resume();
    uint32_t startAfterResume = clock.start;
    clock.Resume();
    EXPECT_EQ(clock.start, startAfterResume) << "Resume on a running clock changes nothing";
    Sleep(30);
    EXPECT_GE(clock.Elapsed(), first + 29) << "resumed clocks continue from their value";
}

TEST(TClockTest, GameStopwatchesRunFromStartUp)
{
    for (const TClock& c : GameStopwatch) {
        EXPECT_EQ(c.paused, 0u);
        EXPECT_LE(c.start, static_cast<uint32_t>(GetTimeMs()));
    }
}
