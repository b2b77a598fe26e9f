/*
 * Checks the trace output and the counters that write through it by capturing standard output and
 * comparing the text, in most tests exactly. The tests share one process-wide Trace, so the
 * fixture fetches it for each test and undoes its settings afterwards. Objects that write
 * something as they are destroyed live in inner blocks, which end before the captured text is
 * read. The counter manager test runs in real time and waits for periods to close, while the
 * others drive their objects directly.
 */
#include "Network/TransportCounters.h"
#include "Utility/CountedTrace.h"
#include "Utility/CounterManager.h"
#include "Utility/PerfCounter.h"
#include "Utility/Platform.h"
#include "Utility/TaskScheduler.h"
#include "Utility/Trace.h"
#include "Utility/TraceCounter.h"
#include "platwin/WinThread.h"
#include "platwin/WinTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

using namespace netkit;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Restores the trace's defaults whatever a test changed.
class TraceTest : public testing::Test {
protected:
    // Runs after a failed ASSERT too, so a test may return early with a file device or odd
    // categories set without spoiling the next one.
    ~TraceTest() override
    {
        trace->ResetCategories();
        trace->ShowThreadId(true);
        trace->ShowProcessId(false);
        trace->SetLineNumbers(false);
        trace->UseConsole();
    }
    // Fetched anew for each test, since gtest builds a fixture object per test; a pointer kept
    // longer would dangle once the instance is deleted.
    Trace* trace = Trace::GetInstance();
};

// Gives lowercase digits without prefix or padding, as the trace writes its ids: 255 becomes "ff".
std::string Hex(unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

}  // namespace

TEST_F(TraceTest, DefaultsWriteOnlyCategoryOneWithTheThreadId)
{
    CaptureStdout();
    trace->Print(8, "network %d", 1);
    trace->Print(1, "hello %s", "kit");
    trace->Print(0, "never");
    EXPECT_EQ(GetCapturedStdout(), "(" + Hex(GetCurrentThreadId()) + ") hello kit\n");
}

TEST_F(TraceTest, CategoriesSwitchOnAndOff)
{
    trace->EnableCategories(0x8 | 0x200000);
    trace->ShowThreadId(false);
    CaptureStdout();
    trace->Print(8, "a");
    trace->Print(0x200000, "b");
    trace->DisableCategories(0x8 | 1);
    trace->Print(8, "c");
    trace->Print(1, "d");
    // Brings category 1 back and drops 0x200000, hence "e" appears and "f" does not.
    trace->ResetCategories();
    trace->Print(1, "e");
    trace->Print(0x200000, "f");
    EXPECT_EQ(GetCapturedStdout(), "a\nb\ne\n");
}

TEST_F(TraceTest, PrefixCarriesProcessThreadAndLineNumber)
{
    trace->ShowProcessId(true);
    trace->SetLineNumbers(true);
    CaptureStdout();
    trace->Print(1, "x");
    trace->Print(1, "%s", "y%d");  // text is never a format again
    const std::string ids = Hex(GetCurrentProcessId()) + "," + Hex(GetCurrentThreadId());
    // The count has to begin at 1 here even if earlier tests in this process printed lines without
    // numbers.
    EXPECT_EQ(GetCapturedStdout(), "(" + ids + ",1) x\n(" + ids + ",2) y%d\n");
}

TEST_F(TraceTest, FileDeviceAndItsFailure)
{
    const std::string path = testing::TempDir() + "netkit_trace.txt";
    ASSERT_TRUE(trace->UseFile(path.c_str()));
    trace->ShowThreadId(false);
    trace->Print(1, "to file");
    // A failed switch does not fall back to the file that was open: the trace is left with no
    // device until UseConsole in the fixture's destructor.
    EXPECT_FALSE(trace->UseFile("/nonexistent-dir/trace.txt"));
    EXPECT_EQ(trace->GetDevice(), NO_DEVICE);
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_GEN_IO_ERROR);
    FILE* f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char line[64] = {};
    std::fgets(line, sizeof line, f);
    std::fclose(f);
    EXPECT_STREQ(line, "to file\n");
}

// A flood of one kind of event: the first line at once, then a line a second
// at most; every event is in the count of some line once the owner goes.
TEST_F(TraceTest, CountedTraceWritesOnceASecondWithTheCount)
{
    trace->ShowThreadId(false);
    const auto start = std::chrono::steady_clock::now();
    CaptureStdout();
    {
        // The block matters: the events not yet written come out when the counter is destroyed,
        // which must happen before the capture ends.
        CountedTrace oRefused(1, "refused");
        for (int i = 0; i < 500; ++i) oRefused.Count();
        EXPECT_EQ(oRefused.GetTotal(), 500u);
    }
    const std::string lines = GetCapturedStdout();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    EXPECT_EQ(lines.rfind("refused: 1\n", 0), 0u) << lines;
    unsigned long long ullTotal = 0;
    size_t at = 0, lineCount = 0;
    while ((at = lines.find("refused: ", at)) != std::string::npos) {
        // Skips the nine characters of "refused: " so that the number is parsed next and the
        // search moves on.
        at += 9;
        ++lineCount;
        ullTotal += std::strtoull(lines.c_str() + at, nullptr, 10);
    }
    EXPECT_EQ(ullTotal, 500u) << lines;
    // One line at once, one at destruction and one for each full second between. A quick run gives
    // "refused: 1" and "refused: 499", two lines that sum to 500; one of 2.4 s may give four.
    EXPECT_LE(lineCount, 2u + static_cast<size_t>(seconds.count())) << lines;
}

// Events that differ in their details: each line carries those of the first
// event it counts, the one after the events of the lines before.
TEST_F(TraceTest, CountedTraceKeepsTheDetailsOfEachLinesFirstEvent)
{
    trace->ShowThreadId(false);
    CaptureStdout();
    {
        CountedTrace oClaims(1, "claims");
        for (int i = 0; i < 500; ++i) oClaims.CountDetailed("claim %d of station %d", i, 5);
    }
    const std::string lines = GetCapturedStdout();
    std::istringstream in(lines);
    unsigned long long ullBefore = 0;
    for (std::string line; std::getline(in, line);) {
        unsigned long long ullCount = 0, ullFirst = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "claims: %llu, the first: claim %llu of station 5", &ullCount, &ullFirst), 2)
            << lines;
        // Claims are numbered from 0, so a line's first claim equals the number of events in the
        // lines before it. With counts 1 and 499, the first claims are 0 and 1, and the sum ends
        // at 500.
        EXPECT_EQ(ullFirst, ullBefore) << lines;
        ullBefore += ullCount;
    }
    EXPECT_EQ(ullBefore, 500u) << lines;
}

TEST_F(TraceTest, TraceCountersTraceAndDisplay)
{
    trace->ShowThreadId(false);
    TraceCounter counter(0x10, "Migration");
    MaxTraceCounter nodes(2, "MaxNbNodes");
    CaptureStdout();
    // Counts though it writes nothing: this 1 and the later 2 make the 3 in the expected text.
    counter.Increment();  // not traced yet
    counter.SetTraceCategories(0x30);
    counter.Add(2);
    counter.SetDisplayCategories(0x10);
    counter.Display(1);
    counter.Display(2);
    nodes.Add(5);
    nodes.SetDisplay(true);
    nodes.Display(1);
    EXPECT_EQ(GetCapturedStdout(), "***Incrementing Migration counter to 3***\n"
                                   "<Migration counter value : 3>\n"
                                   "<MaxNbNodes counter value : 5>\n");
}

TEST_F(TraceTest, PerfCounterPeriodsKeepLastMinMaxAverageTotal)
{
    PerfCounterFreq<uint32_t> counter("bps Sent", 2);
    counter.Add(4);
    counter.Add(6);
    // Closes a period holding 4 + 6 = 10; the next holds 30. That gives last 30, total 40, minimum
    // 10, maximum 30 and average 40 / 2 = 20.
    counter.EndPeriod();
    counter.Add(30);
    counter.EndPeriod();
    EXPECT_EQ(counter.GetValue(PERFCOUNTER_LAST), 30u);
    EXPECT_EQ(counter.GetValue(PERFCOUNTER_TOTAL), 40u);
    EXPECT_EQ(counter.GetValue(PERFCOUNTER_MINIMUM), 10u);
    EXPECT_EQ(counter.GetValue(PERFCOUNTER_MAXIMUM), 30u);
    EXPECT_EQ(counter.GetValue(PERFCOUNTER_AVERAGE), 20u);

    trace->EnableCategories(PERF_COUNTER_PRINT_CATEGORY);
    trace->ShowThreadId(false);
    CaptureStdout();
    counter.Print(2);
    counter.Print(1);
    EXPECT_EQ(GetCapturedStdout(), "Counter bps Sent: 30.00, T=40.00, Mn= 10.00, Mx=30.00, A=20.00\n");

    counter.Reset();
    // Reset clears the total but leaves the maximum at 30.
    EXPECT_EQ(counter.GetValue(PERFCOUNTER_TOTAL), 0u);
    EXPECT_EQ(counter.GetValue(PERFCOUNTER_MAXIMUM), 30u);

    PerfCounterFreq<int32_t> signedCounter("data set", 1);
    signedCounter.Add(-5);
    signedCounter.EndPeriod();
    signedCounter.Add(7);
    signedCounter.EndPeriod();
    // Negative periods must compare as signed values: -5 is below 7, and the average is (-5 + 7) /
    // 2 = 1.
    EXPECT_EQ(signedCounter.GetValue(PERFCOUNTER_MINIMUM), -5);
    EXPECT_EQ(signedCounter.GetValue(PERFCOUNTER_AVERAGE), 1);
}

TEST_F(TraceTest, CounterManagerClosesPeriodsOnceASecondAndPrints)
{
    TaskScheduler scheduler;
    // The manager is given the scheduler, so the teardown runs backwards: the counters go with the
    // inner block, then the manager, and the scheduler last.
    CounterManager::CreateInstance(scheduler);
    {
        TransportCounters counters;
        EXPECT_EQ(counters.Get(5), nullptr);
        EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_GEN_PARAMETER_OUT_OF_RANGE);
        PerfCounterFreq<uint32_t>* sent = counters.Get(TransportCounters::PACKET_SENT);
        ASSERT_NE(sent, nullptr);
        EXPECT_STREQ(sent->GetName(), "Packet Sent");
        sent->Add(3);

        trace->EnableCategories(PERF_COUNTER_PRINT_CATEGORY);
        trace->ShowThreadId(false);
        CounterManager::GetInstance()->EnablePrint(2);
        // Captures what is printed while this thread merely sleeps, since the redirection covers
        // the whole process.
        CaptureStdout();
        const DWORD start = GetTickCount();
        // The second period's line is surely printed once the third has ended.
        while (sent->GetNbPeriods() < 3 && GetTickCount() - start < 30000) Sleep(50);
        // Unsigned subtraction stays right even if the tick count wraps between the two readings.
        const DWORD elapsed = GetTickCount() - start;
        const std::string out = GetCapturedStdout();
        EXPECT_GE(sent->GetNbPeriods(), 3u);
        // Three periods nominally take 3 s; the bound leaves half a second for the time spent
        // before start was read.
        EXPECT_GE(elapsed, 2500u);  // ticks a second apart
        EXPECT_EQ(counters.GetValue(TransportCounters::PACKET_SENT, PERFCOUNTER_TOTAL), 3u);
        // After periods of 3 and 0 the last is 0, the total 3 and the average 3 / 2, which is 1 in
        // whole numbers. Figures are padded to five characters, and Mn has one space more than the
        // others.
        EXPECT_NE(out.find("Counter Packet Sent:  0.00, T= 3.00, Mn=  0.00, Mx= 3.00, A= 1.00"), std::string::npos)
            << out;
        // A counter nobody added to is printed as well.
        EXPECT_NE(out.find("Counter bps Recv:"), std::string::npos);
    }
    CounterManager::DeleteInstance();
}

// Does without the fixture, whose destructor would use its stored pointer after the instance was
// deleted here.
TEST(TraceInstanceTest, ANewInstanceAfterDeletionHasTheDefaults)
{
    // Changes the old instance first, so that finding category 1 alone afterwards proves the state
    // is new; comparing addresses would not, as memory may be reused.
    Trace::GetInstance()->EnableCategories(0x8);
    Trace::DeleteInstance();
    Trace* fresh = Trace::GetInstance();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->GetCategories(), 1u);
    EXPECT_EQ(fresh->GetDevice(), CONSOLE_DEVICE);
}
