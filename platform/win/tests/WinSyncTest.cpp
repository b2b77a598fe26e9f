/*
 * Runs the Win32-style wait, thread, thread-local and error-text calls against real threads and a
 * Linux eventfd. The wait tests share a pattern: a wait that must time out shows that nothing is
 * signalled, then a signal comes, often from another thread, and the next wait must report the
 * right index. Waits of 0 to 20 ms are mostly meant to expire, while those of 5 s and more only
 * bound a failure. Each test makes its own objects, and joins its threads before closing what they
 * wait on.
 */
#include "platwin/WinError.h"
#include "platwin/WinSync.h"
#include "platwin/WinThread.h"
#include "platwin/WinTime.h"
#include "platwin/WinTls.h"

#include <gtest/gtest.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

TEST(WinSyncTest, WaitOnSeveralTakesLowestSignalledAutoResetEvent)
{
    HANDLE events[3] = {CreateEventA(nullptr, FALSE, FALSE, nullptr),
                        CreateEventA(nullptr, FALSE, FALSE, nullptr),
                        CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_TIMEOUT);
    // Set in falling order, so that index 1 coming back first shows that the position in the array
    // decides, not the order of signalling.
    SetEvent(events[2]);
    SetEvent(events[1]);
    // This wait also resets event 1, which leaves only event 2 for the waits that follow.
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 1);
    // The manual-reset event stays signalled until reset.
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 2);
    ResetEvent(events[2]);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 10), WAIT_TIMEOUT);
    for (HANDLE e : events) EXPECT_TRUE(CloseHandle(e));
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
}

TEST(WinSyncTest, SemaphoreTakenOnOneThreadIsReleasedOnAnother)
{
    // Starts at 1 of at most 1: the first wait takes the count to 0, so the second finds nothing.
    HANDLE semaphore = CreateSemaphoreA(nullptr, 1, 1, nullptr);
    ASSERT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
    // The exit code carries the outcome of the release back to the test: 7 when it succeeded, 1
    // when it was refused.
    auto release = [](void* s) -> unsigned { return ReleaseSemaphore(s, 1, nullptr) ? 7 : 1; };
    unsigned id = 0;
    HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, release, semaphore, 0, &id));
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, GetCurrentThreadId());
    // Only the other thread's release can end this wait, which takes the count back to 0.
    EXPECT_EQ(WaitForSingleObject(semaphore, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    // Read after the join, since a thread that still runs has no exit code of its own yet.
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 7u);
    // The count is 0 here, and 0 + 2 would exceed the maximum of 1, so the whole release is
    // refused.
    EXPECT_FALSE(ReleaseSemaphore(semaphore, 2, nullptr));  // past the maximum
    CloseHandle(thread);
    CloseHandle(semaphore);
}

TEST(WinSyncTest, ThreadJoinTimesOutWhileRunningAndKeepsItsPriority)
{
    HANDLE gate = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // Blocks until the gate is set, which is why the 20 ms join below must time out.
    auto body = [](void* g) -> unsigned { return WaitForSingleObject(g, INFINITE); };
    HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, body, gate, 0, nullptr));
    EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);
    EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_HIGHEST));
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_HIGHEST);
    SetEvent(gate);
    EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    CloseHandle(thread);
    CloseHandle(gate);
}

TEST(WinSyncTest, CriticalSectionIsRecursive)
{
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    // The owning thread enters a second time. Each entry needs its own leave, hence the two calls
    // below.
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    DeleteCriticalSection(&cs);
}

TEST(WinSyncTest, TlsSlotsArePerThread)
{
    DWORD slot = TlsAlloc();
    ASSERT_NE(slot, TLS_OUT_OF_INDEXES);
    int mine = 1;
    TlsSetValue(slot, &mine);
    // The field seen starts out non-null, so a null afterwards proves that the thread stored what
    // it read from its own empty slot.
    struct Probe { DWORD slot; void* seen; } probe{slot, &mine};
    auto body = [](void* p) -> unsigned {
        auto* probe = static_cast<Probe*>(p);
        probe->seen = TlsGetValue(probe->slot);
        return 0;
    };
    HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, body, &probe, 0, nullptr));
    // The thread writes into probe on this stack, so the join must come before probe is read or
    // goes out of scope.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_EQ(probe.seen, nullptr);
    EXPECT_EQ(TlsGetValue(slot), &mine);
    EXPECT_TRUE(TlsFree(slot));
}

TEST(WinSyncTest, SystemErrorTexts)
{
    char* text = nullptr;
    // With the allocate flag the call makes the buffer itself and stores its address through the
    // pointer argument, hence the cast of &text. The caller frees it with LocalFree.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, ENOENT, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                             reinterpret_cast<char*>(&text), 0, nullptr);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(std::strlen(text), n);
    LocalFree(text);
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 999999, 0,
                             reinterpret_cast<char*>(&text), 0, nullptr), 0u);
}

// A wait over a descriptor and an event: the descriptor's readiness and the
// event set from another thread each end it, and readiness is not consumed.
TEST(WinSyncTest, WaitCoversDescriptorsAndEvents)
{
    const int fd = eventfd(0, EFD_NONBLOCK);
    ASSERT_GE(fd, 0);
    HANDLE handles[2] = {CreateEventA(nullptr, FALSE, FALSE, nullptr), CreateDescriptorHandle(fd)};
    ASSERT_NE(handles[1], nullptr);
    // A zero time-out only polls, while the 20 ms one below really blocks; neither may report an
    // idle descriptor.
    EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 20), WAIT_TIMEOUT);

    // The delay lets the main thread get into its wait first, so that the set has to wake it
    // rather than be found by a poll.
    std::thread setter([&] {
        Sleep(20);
        SetEvent(handles[0]);
    });
    // Takes the auto-reset event, so the next wait can end only through the descriptor.
    EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 5000), WAIT_OBJECT_0);
    setter.join();

    std::thread writer([&] {
        Sleep(20);
        const uint64_t one = 1;
        // An eventfd takes an 8-byte number and adds it to its counter; above zero it is readable.
        // Nothing here reads it back, so it stays ready for the rest of the test.
        EXPECT_EQ(write(fd, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    });
    EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 5000), WAIT_OBJECT_0 + 1);
    writer.join();
    EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 0), WAIT_OBJECT_0 + 1);
    // The lower index wins while both are ready.
    SetEvent(handles[0]);
    EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 0), WAIT_OBJECT_0);
    // Without read interest the ready descriptor no longer ends a wait.
    EXPECT_TRUE(SetDescriptorInterest(handles[1], FALSE, FALSE));
    // The counter is still 1 and the event was taken by the wait before, so only the dropped
    // interest explains the time-out.
    EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 10), WAIT_TIMEOUT);
    // An eventfd can always be written to.
    EXPECT_TRUE(SetDescriptorInterest(handles[1], FALSE, TRUE));
    EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 0), WAIT_OBJECT_0 + 1);
    // Interest belongs to descriptor handles; an event handle is refused.
    EXPECT_FALSE(SetDescriptorInterest(handles[0], TRUE, FALSE));
    CloseHandle(handles[0]);
    CloseHandle(handles[1]);
    close(fd);
}

// One set wakes every thread waiting on an event, more of them than a change
// wakes without growing its list, whether they wait on the event alone or poll
// a descriptor beside it; later threads take over the waiters of ended ones,
// and still wake.
TEST(WinSyncTest, OneSetWakesEveryWaiterAlsoOnThreadsThatFollowEndedOnes)
{
    // Never written to, so it is never readable and only the gate can end the waits.
    const int fd = eventfd(0, EFD_NONBLOCK);
    ASSERT_GE(fd, 0);
    HANDLE descriptor = CreateDescriptorHandle(fd);
    for (int round = 0; round < 3; ++round) {
        HANDLE gate = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        constexpr int kThreads = 9;
        std::atomic<int> started{0}, woken{0};
        DWORD results[kThreads] = {};
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&, i] {
                // The gate comes first, so both forms of the wait return WAIT_OBJECT_0. Of the
                // nine threads, the five even ones pass one handle and the four odd ones pass
                // both.
                HANDLE handles[2] = {gate, descriptor};
                ++started;
                results[i] = WaitForMultipleObjects(i % 2 ? 2 : 1, handles, FALSE, 20000);
                ++woken;
            });
        while (started < kThreads) Sleep(1);
        // A thread counts itself as started just before it waits, so this pause gives the last
        // ones time to get into the wait.
        Sleep(20);
        SetEvent(gate);
        // Gives up after about 10 s, well before the waits' own 20 s time-out, so a lost wake
        // shows as a count below nine.
        for (int waited = 0; woken < kThreads && waited < 10000; waited += 5) Sleep(5);
        // A wait whose wake was lost ends only by its time-out.
        EXPECT_EQ(woken, kThreads) << "round " << round;
        for (std::thread& thread : threads) thread.join();
        for (int i = 0; i < kThreads; ++i) EXPECT_EQ(results[i], WAIT_OBJECT_0) << "thread " << i << " round " << round;
        CloseHandle(gate);
    }
    CloseHandle(descriptor);
    close(fd);
}
