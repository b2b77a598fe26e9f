/*
 * Exercises timeSetEvent and timeKillEvent against real time, with call-backs that record what
 * they did in a Counter passed as the user value. Each test that starts timers waits on those
 * atomics, kills the timer or lets its call-back do so, then checks that the call count stays
 * still. The Counter lives on the test's stack, so its timers must have ended before the test
 * returns.
 */
#include "mmsys/MmTimer.h"
#include "platwin/WinTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

struct Counter {
    std::atomic<int> calls{0};
    std::atomic<bool> inside{false};
    std::atomic<UINT> killOwn{0};  // when set, the call-back kills this timer
    // 99 stands for no kill tried yet; the polling loop in the self-kill test relies on it.
    std::atomic<MMRESULT> killResult{99};
    int sleepMs = 0;
};

void CountCallback(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    auto* c = reinterpret_cast<Counter*>(user);
    c->inside = true;
    if (c->sleepMs) std::this_thread::sleep_for(std::chrono::milliseconds(c->sleepMs));
    // Counted before the kill below, so a test that sees the new count may still find killResult
    // at 99.
    c->calls++;
    if (c->killOwn == id) c->killResult = timeKillEvent(id);
    c->inside = false;
}

bool WaitFor(const std::atomic<int>& value, int atLeast)
{
    // Gives up after 500 sleeps of 2 ms, about a second or more, so a dead timer fails the test
    // instead of hanging it.
    for (int i = 0; i < 500 && value < atLeast; ++i) Sleep(2);
    return value >= atLeast;
}

TEST(MmTimer, RefusesBadArguments)
{
    Counter c;
    EXPECT_EQ(timeSetEvent(0, 0, CountCallback, DWORD_PTR(&c), TIME_PERIODIC), 0u);
    EXPECT_EQ(timeSetEvent(5, 0, nullptr, 0, TIME_PERIODIC), 0u);
    EXPECT_EQ(timeSetEvent(5, 0, CountCallback, DWORD_PTR(&c), 0x20), 0u);  // event call-backs
    EXPECT_EQ(timeKillEvent(0), MMSYSERR_INVALPARAM);
    EXPECT_EQ(timeKillEvent(0x7FFFFFF0), MMSYSERR_INVALPARAM);
}

TEST(MmTimer, PeriodicFiresUntilKilledOneShotOnce)
{
    Counter periodic, once;
    const UINT p = timeSetEvent(2, 0, CountCallback, DWORD_PTR(&periodic), TIME_PERIODIC);
    const UINT o = timeSetEvent(2, 0, CountCallback, DWORD_PTR(&once), TIME_ONESHOT);
    ASSERT_NE(p, 0u);
    ASSERT_NE(o, 0u);
    EXPECT_NE(p, o);
    EXPECT_TRUE(WaitFor(periodic.calls, 5));
    EXPECT_EQ(timeKillEvent(p), TIMERR_NOERROR);
    const int after = periodic.calls;
    Sleep(20);
    EXPECT_EQ(periodic.calls, after);
    EXPECT_EQ(once.calls, 1);
    EXPECT_EQ(timeKillEvent(o), MMSYSERR_INVALPARAM);  // a fired one-shot is gone
    EXPECT_EQ(timeKillEvent(p), MMSYSERR_INVALPARAM);
}

TEST(MmTimer, KillWaitsForARunningCallback)
{
    Counter slow;
    slow.sleepMs = 40;
    const UINT id = timeSetEvent(1, 0, CountCallback, DWORD_PTR(&slow), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    while (!slow.inside) std::this_thread::yield();
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    EXPECT_FALSE(slow.inside);  // the call-back had returned before the kill did
    const int after = slow.calls;
    Sleep(10);
    EXPECT_EQ(slow.calls, after);
}

void KillThenLinger(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    auto* c = reinterpret_cast<Counter*>(user);
    // The kill comes before inside is raised, so a test that sees inside true knows the id is
    // already dead while the call-back still runs for 40 ms.
    c->killResult = timeKillEvent(id);
    c->inside = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    c->inside = false;
}

TEST(MmTimer, KillWaitsForACallbackThatKilledItsOwnTimer)
{
    Counter self;
    const UINT id = timeSetEvent(1, 0, KillThenLinger, DWORD_PTR(&self), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    while (!self.inside) std::this_thread::yield();
    EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);
    // Even a kill refused for a dead id has to wait for the call-back still running, or inside
    // would be true here.
    EXPECT_FALSE(self.inside);
    EXPECT_EQ(self.killResult, TIMERR_NOERROR);
}

TEST(MmTimer, CallbackKillsItsOwnTimerWithoutWaiting)
{
    Counter self;
    const UINT id = timeSetEvent(1, 0, CountCallback, DWORD_PTR(&self), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    // The id is known only once the timer runs, so early call-backs may see 0 and skip the kill; a
    // later period does it.
    self.killOwn = id;
    EXPECT_TRUE(WaitFor(self.calls, 1));
    for (int i = 0; i < 500 && self.killResult == 99u; ++i) Sleep(2);
    EXPECT_EQ(self.killResult, TIMERR_NOERROR);
    const int after = self.calls;
    Sleep(10);
    EXPECT_EQ(self.calls, after);
    EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);
}

}  // namespace
