/*
 * Tests threads, call-backs, the dispatcher, time measurement and activities. GatedThread and
 * CountingActivity supply the work, and atomics let the test thread steer and watch it. Dispatcher
 * tests pass a DispatchRecord as owner: NoteThread has to be posted first, because Posted and
 * Periodic compare their own thread with the one it stored. Where an exception escapes the work,
 * the text written to standard output is compared word for word, so thread ids are turned off
 * beforehand. Sleeps give lower bounds only; conditions that depend on other threads are polled.
 */
#include "Utility/Activity.h"
#include "Utility/Callback.h"
#include "Utility/CallbackDispatcher.h"
#include "Utility/LocalClock.h"
#include "Utility/ObjectThreadRoot.h"
#include "Utility/PeriodicTimer.h"
#include "Utility/Platform.h"
#include "Utility/Stopwatch.h"
#include "Utility/SystemError.h"
#include "Utility/Trace.h"
#include "platwin/WinThread.h"
#include "platwin/WinTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace netkit;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

template <class F>
bool Eventually(F condition)
{
    // Waits up to 4000 times 5 ms, about 20 seconds, and then lets one last call decide.
    for (int i = 0; i < 4000 && !condition(); ++i) Sleep(5);
    return condition();
}

// A thread that stays in Run until the test opens its gate, so that the test decides how long it
// counts as running.
class GatedThread : public ObjectThreadRoot {
public:
    GatedThread() : ObjectThreadRoot("Gated") {}
    std::atomic<bool> open{false};
    std::atomic<bool> throwAtEnd{false};

protected:
    void Run() override
    {
        InitThread();
        while (!open) Sleep(1);
        // Checked only after the gate, so the exception leaves Run at a moment the test chooses.
        if (throwAtEnd) throw std::runtime_error("escaped");
    }
};

}  // namespace

TEST(ObjectThreadRootTest, LaunchWaitAndCount)
{
    GatedThread thread;
    EXPECT_TRUE(thread.Wait(0));  // never launched
    const uint32_t before = ObjectThreadRoot::NbRunningThreads();
    ASSERT_TRUE(thread.Launch());
    // The new thread is already counted when Launch returns, so no polling is needed.
    EXPECT_EQ(ObjectThreadRoot::NbRunningThreads(), before + 1);
    EXPECT_FALSE(thread.Launch());
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_GEN_INVALID_OPERATION);
    // A wait that times out leaves the thread as it was, and it can be waited for again.
    EXPECT_FALSE(thread.Wait(20));
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_GEN_TIMEOUT);
    EXPECT_TRUE(thread.SetPriority(THREAD_PRIORITY_ABOVE_NORMAL));
    thread.open = true;
    EXPECT_TRUE(thread.Wait(30000));
    // A successful wait also gives up the thread, which is what makes the next Launch possible.
    EXPECT_FALSE(thread.HasThread());
    EXPECT_EQ(ObjectThreadRoot::NbRunningThreads(), before);
    // A waited thread may be launched again.
    thread.open = false;
    ASSERT_TRUE(thread.Launch());
    thread.open = true;
    EXPECT_TRUE(thread.Wait(30000));
}

TEST(ObjectThreadRootTest, EscapingExceptionIsContainedAndCountStaysRight)
{
    Trace::GetInstance()->ShowThreadId(false);
    GatedThread thread;
    const uint32_t before = ObjectThreadRoot::NbRunningThreads();
    thread.throwAtEnd = true;
    CaptureStdout();
    ASSERT_TRUE(thread.Launch());
    thread.open = true;
    // The wait succeeds although Run ended by an exception, and the count below goes down as after
    // a normal end.
    EXPECT_TRUE(thread.Wait(30000));
    const std::string out = GetCapturedStdout();
    Trace::GetInstance()->ShowThreadId(true);
    EXPECT_EQ(out, "SYSTEM EXCEPTION in context <Execution of Thread::Gated>\n");
    EXPECT_EQ(ObjectThreadRoot::NbRunningThreads(), before);
}

TEST(CallbackTest, ChainFiresInRegistrationOrderAndEventTexts)
{
    std::vector<int> calls;
    // The argument comes from the caller of Fire or Call, the context from registration. The
    // contexts here are small numbers carried as pointer values and are never dereferenced.
    auto record = [](void* argument, void* context) -> uint32_t {
        static_cast<std::vector<int>*>(argument)->push_back(static_cast<int>(reinterpret_cast<intptr_t>(context)));
        return 0;
    };
    CallbackChain chain;
    // The returned value is the handle for Unregister, so it is kept only for the call-back to be
    // removed.
    const uint32_t first = chain.Register(record, reinterpret_cast<void*>(1));
    chain.Register(record, reinterpret_cast<void*>(2));
    chain.Register(record, reinterpret_cast<void*>(3));
    chain.Unregister(first);
    chain.Fire(&calls);
    EXPECT_EQ(calls, (std::vector<int>{2, 3}));
    Callback callback(record, reinterpret_cast<void*>(9));
    callback.Call(&calls);
    EXPECT_EQ(calls.back(), 9);

    EXPECT_STREQ(TraceEvent(0), "begin operation");
    EXPECT_STREQ(TraceEvent(3), "end operation denial");
    Trace::GetInstance()->DisableCategories(1);
    EXPECT_STREQ(TraceEvent(4), "invalid event");
    // The trace is shared by all tests, so the disabled category is switched on again.
    Trace::GetInstance()->ResetCategories();
}

namespace {

// What the call-backs saw. The mutex guards only the list of calls; the periodic count is atomic.
struct DispatchRecord {
    std::mutex mutex;
    std::vector<std::string> calls;
    std::atomic<int> periodic{0};
    // A plain field: it is written on the dispatcher's thread by a posted call, and PostCall
    // returns only after that call has run, so later reads come after the write.
    DWORD dispatcherThread = 0;
    void Add(const std::string& call)
    {
        std::lock_guard lock(mutex);
        calls.push_back(call);
    }
};

// The context must be a C string. A call on another thread adds an extra entry, which upsets the
// later comparison of the list.
uint32_t Posted(void* owner, void* context)
{
    auto* record = static_cast<DispatchRecord*>(owner);
    if (record->dispatcherThread != GetCurrentThreadId()) record->Add("wrong thread");
    record->Add(static_cast<const char*>(context));
    return 0;
}

uint32_t Periodic(void* owner, void*)
{
    auto* record = static_cast<DispatchRecord*>(owner);
    if (record->dispatcherThread != GetCurrentThreadId()) record->Add("wrong thread");
    ++record->periodic;
    return 0;
}

uint32_t NoteThread(void* owner, void*)
{
    static_cast<DispatchRecord*>(owner)->dispatcherThread = GetCurrentThreadId();
    return 0;
}

}  // namespace

TEST(CallbackDispatcherTest, PostedCallsRunInOrderOnTheDispatcherThread)
{
    // Declared before the dispatcher and so destroyed after it, since the dispatcher's thread
    // writes here.
    DispatchRecord record;
    CallbackDispatcher dispatcher(&record);
    dispatcher.PostCall(NoteThread, nullptr);
    EXPECT_EQ(record.dispatcherThread, dispatcher.GetThreadId());
    dispatcher.PostCall(Posted, const_cast<char*>("a"));
    dispatcher.PostCall(Posted, const_cast<char*>("b"));
    // Each poster returns after its own call has run.
    std::vector<std::thread> posters;
    for (const char* name : {"c", "d"})
        posters.emplace_back([&, name] {
            dispatcher.PostCall(Posted, const_cast<char*>(name));
            // The dispatcher's thread may be adding the other poster's entry at this moment, so
            // even the search needs the mutex.
            std::lock_guard lock(record.mutex);
            EXPECT_NE(std::find(record.calls.begin(), record.calls.end(), name), record.calls.end());
        });
    for (auto& t : posters) t.join();
    std::lock_guard lock(record.mutex);
    // The two posters run at once, so c and d may come in either order; only a and b have fixed
    // places.
    ASSERT_EQ(record.calls.size(), 4u);
    EXPECT_EQ(record.calls[0], "a");
    EXPECT_EQ(record.calls[1], "b");
}

// An event whose call-back sets it again: the dispatcher is never idle.
struct EventStream {
    // Sets its own event again until told to stop. The run that sees stop reports it in place of
    // setting the event, so stopped means that no further Set will follow.
    static uint32_t Again(void*, void* context)
    {
        auto* stream = static_cast<EventStream*>(context);
        ++stream->calls;
        if (stream->stop)
            stream->stopped = true;
        else
            stream->event.load()->Set();
        return 0;
    }
    std::atomic<Event*> event{nullptr};
    std::atomic<bool> stop{false};
    std::atomic<bool> stopped{false};
    std::atomic<int> calls{0};
};

TEST(CallbackDispatcherTest, PeriodicCallKeepsItsPeriodUnderAStreamOfEvents)
{
    DispatchRecord record;
    CallbackDispatcher dispatcher(&record);
    dispatcher.PostCall(NoteThread, nullptr);
    EventStream stream;
    stream.event = dispatcher.RegisterEvent(&EventStream::Again, &stream);
    // Set only after the pointer is stored, because the call-back loads it to set the event again.
    stream.event.load()->Set();
    dispatcher.SetPeriodicCallback(Periodic, nullptr, 10);
    EXPECT_TRUE(Eventually([&] { return record.periodic >= 5; }));
    // More event calls than periods awaited show that the stream really was running beside the
    // periodic call.
    EXPECT_GT(stream.calls, 5);
    stream.stop = true;
    // The event may be unregistered only after the last call-back has reported; before that, it
    // could still be set from there.
    EXPECT_TRUE(Eventually([&] { return stream.stopped.load(); }));
    dispatcher.UnregisterEvent(stream.event);
}

TEST(CallbackDispatcherTest, PeriodicCallRunsWhenAPeriodPassesQuietlyAndIoEventsCallBack)
{
    DispatchRecord record;
    CallbackDispatcher dispatcher(&record);
    dispatcher.PostCall(NoteThread, nullptr);
    dispatcher.SetPeriodicCallback(Periodic, nullptr, 10);
    EXPECT_TRUE(Eventually([&] { return record.periodic >= 5; }));
    dispatcher.ClearPeriodicCallback();
    dispatcher.PostCall(NoteThread, nullptr);  // the loop has seen the clear
    // The posted call above has passed through the loop after the clear, so this count must be
    // final.
    const int afterClear = record.periodic;
    Sleep(50);
    EXPECT_EQ(record.periodic, afterClear);

    Event* io = dispatcher.RegisterEvent(Posted, const_cast<char*>("io"));
    // Signals through the bare handle and bypasses Event::Set, yet the registered call-back has to
    // run all the same.
    SetEvent(io->GetHandle());  // as an I/O completion would
    EXPECT_TRUE(Eventually([&] {
        std::lock_guard lock(record.mutex);
        return !record.calls.empty();
    }));
    dispatcher.UnregisterEvent(io);
    EXPECT_TRUE(dispatcher.Stop(30000));
    dispatcher.PostCall(Posted, const_cast<char*>("late"));  // returns without running
    std::lock_guard lock(record.mutex);
    // The comparison covers three things at once: the I/O call ran once, the late one did not run,
    // and no call came on a wrong thread.
    EXPECT_EQ(record.calls, std::vector<std::string>{"io"});
}

TEST(StopwatchTest, StatesAndElapsedTime)
{
    Stopwatch watch;
    // A stopwatch that was never started cannot be paused, resumed or stopped; the calls that
    // return a time answer -1.
    EXPECT_EQ(watch.Pause(), -1);
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_GEN_INVALID_OPERATION);
    EXPECT_FALSE(watch.Resume());
    EXPECT_EQ(watch.Stop(), -1);
    ASSERT_TRUE(watch.Start());
    EXPECT_FALSE(watch.Start());
    Sleep(20);
    const int32_t paused = watch.Pause();
    // One below the 20 ms slept, which leaves room for the rounding of the clock.
    EXPECT_GE(paused, 19);
    Sleep(30);
    // The 30 ms slept during the pause are not counted.
    EXPECT_EQ(watch.GetElapsed(), static_cast<uint32_t>(paused));
    ASSERT_TRUE(watch.Resume());
    Sleep(20);
    // Stop returns the sum over both running stretches, so the time before the pause is still
    // included.
    EXPECT_GE(watch.Stop(), paused + 19);
}

TEST(PeriodicTimerTest, PacesPeriodsAndKeepsStatistics)
{
    // A rate of 0 gives a period of 0, and Wait then returns without pausing.
    PeriodicTimer idle(0.0);
    EXPECT_EQ(idle.GetPeriod(), 0u);
    const Time start = LocalClock::Now();
    for (int i = 0; i < 5; ++i) idle.Wait();
    EXPECT_LT(LocalClock::Now() - start, 10000);  // no pause at all, however loaded

    PeriodicTimer timer(30.0);
    // 1000 / 30 is 33.3, cut to whole milliseconds.
    EXPECT_EQ(timer.GetPeriod(), 33u);
    timer.Wait();  // only starts the stopwatch
    for (int i = 0; i < 3; ++i) {
        Sleep(10);  // the period's work
        timer.Wait();
    }
    uint32_t total, work, minimum, maximum, periods;
    timer.GetStatistics(&total, &work, &minimum, &maximum, &periods);
    EXPECT_EQ(periods, 3u);
    // Work is the time spent before each Wait, here three sleeps of 10 ms.
    EXPECT_GE(work, 30u);
    EXPECT_GE(minimum, 10u);
    EXPECT_GE(maximum, minimum);
    // Three periods of 33 ms make 99; the bound allows 1 ms less for each.
    EXPECT_GE(total, 96u);
    timer.ResetStatistics();
    // Null is accepted for the figures the caller does not want.
    timer.GetStatistics(nullptr, nullptr, nullptr, nullptr, &periods);
    EXPECT_EQ(periods, 0u);
}

namespace {

class CountingActivity : public Activity {
public:
    CountingActivity() : Activity("Counting") {}
    std::atomic<int> runs{0};
    // The run at which to throw. With -1 it never happens, since runs counts up from 0.
    std::atomic<int> throwAt{-1};

protected:
    void DoWork() override
    {
        // The run is counted before the comparison, so the one that throws is included in runs.
        if (++runs == throwAt) throw std::runtime_error("work failed");
    }
};

}  // namespace

TEST(ActivityTest, PeriodicAndOneShotRuns)
{
    CountingActivity activity;
    ASSERT_TRUE(activity.Start(200.0));
    EXPECT_TRUE(activity.IsPeriodic());
    EXPECT_TRUE(Eventually([&] { return activity.runs >= 3; }));
    activity.Stop();
    EXPECT_FALSE(activity.IsPeriodic());
    // Read after Stop has returned, so no further run may change it.
    const int stopped = activity.runs;
    Sleep(30);
    EXPECT_EQ(activity.runs, stopped);
    uint32_t periods = 0;
    activity.GetStatistics(nullptr, nullptr, nullptr, nullptr, &periods);
    EXPECT_GE(periods, 1u);

    activity.runs = 0;
    // A rate of 0 means one run, which ends by itself and is awaited without Stop.
    ASSERT_TRUE(activity.Start(0.0));
    activity.WaitForCompletion();
    EXPECT_EQ(activity.runs, 1);
    ASSERT_TRUE(activity.Start(0.0));  // a one-shot can run again
    activity.WaitForCompletion();
    // The counter was not cleared between the two one-shots, hence 2.
    EXPECT_EQ(activity.runs, 2);
}

TEST(ActivityTest, WorkThatThrowsDoesNotLeaveStopWaiting)
{
    Trace::GetInstance()->ShowThreadId(false);
    CountingActivity activity;
    activity.throwAt = 2;
    CaptureStdout();
    ASSERT_TRUE(activity.Start(100.0));
    EXPECT_TRUE(Eventually([&] { return activity.runs >= 2; }));
    // The second run has thrown or is about to. Stop must return even though the periodic work
    // will never go on.
    activity.Stop();
    const std::string out = GetCapturedStdout();
    Trace::GetInstance()->ShowThreadId(true);
    EXPECT_EQ(activity.runs, 2);
    // Two lines for one exception: the activity reports it first and lets it travel on to the
    // thread, which reports it again and contains it.
    EXPECT_EQ(out, "Active object <Counting> threw an unexpected exception!\n"
                   "SYSTEM EXCEPTION in context <Execution of Thread::ActivityThread>\n");
    ASSERT_TRUE(activity.Start(100.0));  // and it can start again
    // The count goes on from 2, so runs 3 and 4 pass without throwing because throwAt matches 2
    // only.
    EXPECT_TRUE(Eventually([&] { return activity.runs >= 4; }));
    activity.Stop();
}
