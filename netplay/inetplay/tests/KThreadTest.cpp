// Killable threads: where a cancellation strikes, what the thread's result is,
// and the messages of the library's exceptions.
#include <gtest/gtest.h>

#include <atomic>

#include "inetplay/Errors.h"
#include "inetplay/KThread.h"
#include "platsock/WinSockTcp.h"
#include "platwin/WinSync.h"
#include "platwin/WinThread.h"

using namespace quro_ipd;

namespace {

// Two events the test and the killable thread hand each other, and how far the
// thread got.
struct Steps {
    Steps() : reached(CreateEventA(nullptr, FALSE, FALSE, nullptr)), go(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}
    ~Steps()
    {
        CloseHandle(reached);
        CloseHandle(go);
    }
    HANDLE reached;
    HANDLE go;
    std::atomic<int> stage{0};
};

DWORD ResultOf(const KThread& thread)
{
    EXPECT_EQ(WaitForSingleObject(thread.Thread(), 5000), WAIT_OBJECT_0);
    DWORD result = STILL_ACTIVE;
    GetExitCodeThread(thread.Thread(), &result);
    return result;
}

KThread Start(KThread::Function function, Steps& steps)
{
    unsigned id = 0;
    KThread thread = KThread::Create(nullptr, 0, function, &steps, 0, &id);
    EXPECT_FALSE(thread.IsEmpty());
    EXPECT_NE(id, 0u);
    return thread;
}

// Waits on a socket that never becomes readable, as the list reader does.
unsigned BlockedInSocketWait(void* argument)
{
    auto& steps = *static_cast<Steps*>(argument);
    using namespace platsock;
    const SOCKET quiet = socket(AF_INET, SOCK_DGRAM, 0);
    platsock::fd_set readable;
    FdZero(&readable);
    FdSet(quiet, &readable);
    SetEvent(steps.reached);
    struct Closer {
        SOCKET s;
        ~Closer() { closesocket(s); }
    } closer{quiet};
    SelectWithEvent(&readable, nullptr, nullptr, nullptr, KThread::CancelEvent());
    KThread::TestCancel();
    steps.stage = 1;
    return 7;
}

unsigned NestedSections(void* argument)
{
    auto& steps = *static_cast<Steps*>(argument);
    KThread::NonCancellable(true);
    KThread::NonCancellable(true);
    SetEvent(steps.reached);
    WaitForSingleObject(steps.go, INFINITE);
    KThread::NonCancellable(false);
    steps.stage = 1;  // still running: one section is left
    KThread::NonCancellable(false);
    steps.stage = 2;
    return 7;
}

// Cancelled while busy outside any section: the next section entry strikes.
unsigned BusyThenSection(void* argument)
{
    auto& steps = *static_cast<Steps*>(argument);
    SetEvent(steps.reached);
    WaitForSingleObject(steps.go, INFINITE);
    KThread::NonCancellable(true);
    steps.stage = 1;
    return 7;
}

unsigned Finishes(void* argument)
{
    static_cast<Steps*>(argument)->stage = 1;
    return 7;
}

}  // namespace

TEST(KThread, CancelEndsABlockedWaitAtOnceWithResultZero)
{
    Steps steps;
    KThread thread = Start(BlockedInSocketWait, steps);
    ASSERT_EQ(WaitForSingleObject(steps.reached, 5000), WAIT_OBJECT_0);
    EXPECT_FALSE(thread.IsBeingCancelled());
    thread.Cancel();
    EXPECT_TRUE(thread.IsBeingCancelled());
    EXPECT_EQ(ResultOf(thread), 0u);
    EXPECT_EQ(steps.stage, 0);
}

// A cancel made while the thread is held strikes once it goes on: inside
// nested sections at the outermost leave (past stage 1), outside them at the
// next section entry (before any stage).
TEST(KThread, CancelStrikesAtTheNextCancellablePoint)
{
    const struct {
        const char* name;
        KThread::Function routine;
        int stage;
    } cases[] = {
        {"inside nested sections", NestedSections, 1},
        {"outside sections", BusyThenSection, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Steps steps;
        KThread thread = Start(c.routine, steps);
        ASSERT_EQ(WaitForSingleObject(steps.reached, 5000), WAIT_OBJECT_0);
        thread.Cancel();
        SetEvent(steps.go);
        EXPECT_EQ(ResultOf(thread), 0u);
        EXPECT_EQ(steps.stage, c.stage);
    }
}

TEST(KThread, ResultOfAnUncancelledThreadAndCancelAfterItsEnd)
{
    Steps steps;
    KThread thread = Start(Finishes, steps);
    EXPECT_EQ(ResultOf(thread), 7u);
    thread.Cancel();
    EXPECT_FALSE(thread.IsBeingCancelled());
    // Outside a killable thread the section calls do nothing.
    KThread::NonCancellable(true);
    KThread::NonCancellable(false);
    KThread::TestCancel();
    EXPECT_EQ(KThread::CancelEvent(), nullptr);
}

TEST(Errors, MessagesCarryPositiveCodesOnly)
{
    EXPECT_EQ(GameServerE("select () failed", 5).Message(), "select () failed (Error code 5)");
    EXPECT_EQ(GameServerE("select () failed", 5).Code(), 5);
    EXPECT_EQ(GameServerE("select () failed", 0).Message(), "select () failed");
    EXPECT_EQ(GameServerE("select () failed", -1).Message(), "select () failed");
    EXPECT_EQ(GameClientE("I/O error", 10054).Message(), "I/O error (Error code 10054)");
    EXPECT_EQ(_internal::ListRetrE("Protocol error").Message(), "Protocol error");
}
