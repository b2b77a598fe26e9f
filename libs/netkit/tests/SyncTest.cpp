/*
 * Drives the locks, events and spin waits from several threads and checks the order in which they
 * get through. Atomics and short sleeps bring the threads into a known position, and Log records
 * their steps for comparison at the end. Where a step is logged matters: one that must come before
 * another thread's entry is written while the lock is still held. Sleeps before a negative check
 * only give a wrong entry time to show itself, whereas positive conditions are polled with
 * Eventually.
 */
#include "Utility/EventHandler.h"
#include "Utility/ReadWriteLock.h"
#include "Utility/ReadWriteLockSelfTest.h"
#include "Utility/SpinTest.h"
#include "Utility/SystemError.h"
#include "Utility/Trace.h"
#include "platwin/WinTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace netkit;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// The order in which threads passed their steps.
class Log {
public:
    void Add(const std::string& step)
    {
        std::lock_guard lock(m_mutex);
        m_steps.push_back(step);
    }
    // Returns a copy made under the mutex, so the caller can compare it while other threads go on
    // adding.
    std::vector<std::string> Steps()
    {
        std::lock_guard lock(m_mutex);
        return m_steps;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_steps;
};

// Waits until a condition holds; generous for a loaded machine.
template <class F>
bool Eventually(F condition)
{
    // At most 2000 pauses of 5 ms, about 10 seconds. The condition is called once more for the
    // result, so it must bear repeated calls.
    for (int i = 0; i < 2000 && !condition(); ++i) Sleep(5);
    return condition();
}

}  // namespace

TEST(ReadWriteLockTest, ReadersShareAndTheLastReaderMayBeAnotherThread)
{
    ReadWriteLock lock;
    Log log;
    // Moves the threads along: 1 means the first reader is in, 2 that the second is in too, 3 that
    // the second may leave.
    std::atomic<int> stage{0};
    std::thread first([&] {
        lock.BeginRead();  // takes the data lock for all readers
        log.Add("first in");
        stage = 1;
        while (stage < 2) Sleep(1);
        lock.EndRead();
        // May be logged after the release, because the second reader still keeps the writer out
        // and waits for stage 3, which is set only after this thread is joined.
        log.Add("first out");
    });
    ASSERT_TRUE(Eventually([&] { return stage == 1; }));
    std::thread second([&] {
        lock.BeginRead();
        log.Add("second in");
        stage = 2;
        while (stage < 3) Sleep(1);
        // Logged before the release; afterwards the writer could get its entry in first.
        log.Add("second out");
        lock.EndRead();  // releases the data lock the first reader took
    });
    ASSERT_TRUE(Eventually([&] { return stage == 2; }));
    std::thread writer([&] {
        lock.BeginWrite();
        log.Add("writer in");
        lock.EndWrite();
    });
    first.join();
    Sleep(50);
    // The three steps are the two entries and the first exit.
    EXPECT_EQ(log.Steps().size(), 3u);  // the writer still waits for the second reader
    stage = 3;
    second.join();
    writer.join();
    EXPECT_EQ(log.Steps(), (std::vector<std::string>{"first in", "second in", "first out", "second out", "writer in"}));
}

TEST(ReadWriteLockTest, WriterPreferenceHoldsBackLaterReaders)
{
    ReadWriteLock lock(true);
    Log log;
    std::atomic<bool> release{false};
    std::atomic<bool> writerWaiting{false};
    std::thread reader([&] {
        lock.BeginRead();
        log.Add("reader 1 in");
        while (!release) Sleep(1);
        log.Add("reader 1 out");
        lock.EndRead();
    });
    ASSERT_TRUE(Eventually([&] { return log.Steps().size() == 1; }));
    std::thread writer([&] {
        // Set before the call, since a blocked thread cannot report that it is waiting. The flag
        // says only that the writer is about to ask, hence the long sleep below.
        writerWaiting = true;
        lock.BeginWrite();
        log.Add("writer in");
        Sleep(20);
        log.Add("writer out");
        lock.EndWrite();
    });
    ASSERT_TRUE(Eventually([&] { return writerWaiting.load(); }));
    Sleep(300);  // let the writer reach the data lock, holding the turnstile
    std::thread late([&] {
        lock.BeginRead();
        log.Add("reader 2 in");
        lock.EndRead();
    });
    // Lets the late reader reach the lock while reader 1 is still inside. Without writer
    // preference it could then join reader 1 ahead of the writer.
    Sleep(50);
    release = true;
    reader.join();
    writer.join();
    late.join();
    EXPECT_EQ(log.Steps(), (std::vector<std::string>{"reader 1 in", "reader 1 out", "writer in", "writer out",
                                                     "reader 2 in"}));
}

TEST(ReadWriteLockTest, WriterSectionIsReentrant)
{
    ReadWriteLock lock(true);
    std::atomic<bool> otherIn{false};
    lock.BeginWrite();
    // Each BeginWrite needs its own EndWrite; the lock is given up only by the last one.
    lock.BeginWrite();
    lock.BeginRead();  // reading one's own data while writing
    std::thread other([&] {
        lock.BeginRead();
        otherIn = true;
        lock.EndRead();
    });
    lock.EndRead();
    lock.EndWrite();
    Sleep(50);
    EXPECT_FALSE(otherIn);  // still inside the outer write
    lock.EndWrite();
    other.join();
    EXPECT_TRUE(otherIn);
}

// A read nested in a write may end before or after the write; either way the
// lock is free for other threads once both have ended.
TEST(ReadWriteLockTest, NestedReadAndWriteEndInEitherOrder)
{
    struct Case {
        const char* name;
        bool writeEndsFirst;
        bool writerPreference;
    };
    for (const Case c : {Case{"write ends first", true, false}, Case{"read ends first", false, false},
                         Case{"write ends first, writer preference", true, true},
                         Case{"read ends first, writer preference", false, true}}) {
        // Names the case in a failure message, as all four run through the same lines.
        SCOPED_TRACE(c.name);
        // Shared with the other thread, which keeps the lock alive should it stay blocked.
        auto lock = std::make_shared<ReadWriteLock>(c.writerPreference);
        lock->BeginWrite();
        lock->BeginRead();
        if (c.writeEndsFirst) {
            lock->EndWrite();
            lock->EndRead();
        } else {
            lock->EndRead();
            lock->EndWrite();
        }
        // Shared and captured by value like the lock, because a detached thread may outlive this
        // round of the loop.
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::thread other([lock, done] {
            // Entering both ways shows that neither a read nor a write was left behind.
            lock->BeginWrite();
            lock->EndWrite();
            lock->BeginRead();
            lock->EndRead();
            *done = true;
        });
        // Polled instead of joined, so a lock that stays held fails the test and does not hang it.
        const bool free = Eventually([&] { return done->load(); });
        EXPECT_TRUE(free);
        // Destroying a std::thread that is still joinable ends the process, so a blocked one is
        // detached.
        if (free) other.join();
        else other.detach();
    }
}

TEST(ReadWriteLockTest, SelfTestFindsNoOverlapOfWritersAndReaders)
{
    for (bool preference : {false, true}) {
        ReadWriteLock lock(preference);
        ReadWriteLockSelfTest selfTest(lock);
        std::vector<std::thread> threads;
        for (int t = 0; t < 6; ++t)
            threads.emplace_back([&, t] {
                // Six threads take 8 steps each, 48 in all. The sum t + i shifts the writers'
                // turns from thread to thread: thread 0 writes at steps 0, 3 and 6, thread 1 at 2
                // and 5, which makes 16 writes and 32 reads.
                for (int i = 0; i < 8; ++i) (t + i) % 3 == 0 ? selfTest.WriterStep() : selfTest.ReaderStep();
            });
        for (auto& t : threads) t.join();
        EXPECT_TRUE(selfTest.Passed());
        EXPECT_EQ(selfTest.TotalReads() + selfTest.TotalWrites(), 48u);
    }
}

TEST(EventHandlerTest, LowestSignalledSlotWinsAndEachSetIsTakenOnce)
{
    EventHandler handler(3);
    Event* a = handler.AddEvent(10, &handler);
    Event* b = handler.AddEvent(20);
    Event* c = handler.AddEvent(30);
    EXPECT_EQ(a->GetEventHandler(), &handler);
    EXPECT_EQ(a->GetUserData(), &handler);
    // Set in the reverse of slot order, so that b coming first shows that the slot decides and not
    // the time of setting.
    c->Set();
    b->Set();
    Event* signalled = nullptr;
    ASSERT_TRUE(handler.Wait(0, &signalled));
    EXPECT_EQ(signalled, b);
    ASSERT_TRUE(handler.Wait(0, &signalled));
    EXPECT_EQ(signalled->GetId(), 30u);
    // Each successful wait used up one signal, so nothing is left and the wait runs out.
    EXPECT_FALSE(handler.Wait(10, &signalled));
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_GEN_TIMEOUT);

    a->Set();
    EXPECT_TRUE(a->IsSet());
    // Asking also takes the signal, so the second question finds it gone.
    EXPECT_FALSE(a->IsSet());

    // A slot freed and taken again starts unsignalled.
    b->Set();
    handler.RemoveEvent(b);
    // All three slots were taken, so the new event can only get the one b left while it was set.
    Event* d = handler.AddEvent(40);
    EXPECT_FALSE(d->IsSet());
}

TEST(EventHandlerTest, AnotherThreadWakesTheWaiter)
{
    EventHandler handler(2);
    // Never set; it takes the first slot so that the wake-up comes from a later one.
    handler.AddEvent(0);
    Event* wake = handler.AddEvent(1);
    std::thread setter([&] {
        // Gives the main thread time to be inside Wait before the event is set.
        Sleep(20);
        wake->Set();
    });
    Event* signalled = nullptr;
    EXPECT_TRUE(handler.Wait(30000, &signalled));
    EXPECT_EQ(signalled, wake);
    setter.join();
}

TEST(SpinTestTest, GiveUpStopsAfterTheTimeOutWhileWarnTracesAndGoesOn)
{
    // The time-out leaves room for several 5 ms steps even on a loaded machine.
    SpinTest giveUp(5, 250);
    // In this mode Test returns false once the time-out has passed, which is what ends the loop
    // below.
    giveUp.SetModeGiveUp();
    int tests = 0;
    while (giveUp.Test(__FILE__, __LINE__, "never")) ++tests;
    EXPECT_GT(giveUp.GetElapsed(), 250u);
    EXPECT_GT(tests, 0);

    Trace::GetInstance()->ShowThreadId(false);
    SpinTest warn(5, 20);
    warn.SetProgressTrace(0, 0x20000);
    CaptureStdout();
    int afterTimeout = 0;
    // Without the give-up mode Test keeps returning true, so the loop counts for itself. Two tests
    // past the 20 ms limit must write exactly two lines, one each.
    while (afterTimeout < 2) {
        ASSERT_TRUE(warn.Test("Waiter.cpp", 7, "m_bDone"));
        if (warn.GetElapsed() > 20) ++afterTimeout;
    }
    const std::string out = GetCapturedStdout();
    Trace::GetInstance()->ShowThreadId(true);
    EXPECT_EQ(out, "Timeout occured waiting to satisfy m_bDone, at <Waiter.cpp,7>\n"
                   "Timeout occured waiting to satisfy m_bDone, at <Waiter.cpp,7>\n");
}
