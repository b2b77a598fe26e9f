// Operations: their locks across threads, their hooks and their trace lines.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "TestWorld.h"
#include "Utility/Trace.h"

using namespace netkit;
using namespace netkit::test;

namespace {

// Each test starts with an empty hook log. m_oWorld is built before the constructor body runs, so
// the clear also comes after the world's own setup.
class OperationTest : public testing::Test {
protected:
    OperationTest() { HookLog().clear(); }
    TestWorld m_oWorld;
};

// iStage shows who got in when: the thread sets 1 before it asks for the lock, the holder sets 2
// just before it lets go, and the thread sets 3 once inside.
TEST_F(OperationTest, OperationsOfOneClassRunOneAfterTheOther)
{
    std::atomic<int> iStage{0};
    // Declared outside the block so that the join comes after the operations are gone. A join
    // inside would wait for a thread that itself waits for the lock.
    std::thread oFirst;
    {
        MasterIDChange oChange(DOHandle(7, 1), 1, 2);
        oFirst = std::thread([&] {
            iStage = 1;
            MasterIDChange oSecond(DOHandle(7, 2), 2, 3);
            // Only once the first is gone.
            EXPECT_EQ(iStage.load(), 2);
            iStage = 3;
        });
        while (iStage.load() != 1) std::this_thread::yield();
        // Gives the thread time to get through its constructor if nothing held it back; iStage
        // would then be 3 instead of 1 at the next check.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(iStage.load(), 1);
        // The owning thread may take its class's lock again.
        MasterIDChange oNested(DOHandle(7, 3), 1, 2);
        // Must precede the closing brace, where the destructors let the lock go: the thread may
        // check for 2 right after that.
        iStage = 2;
    }
    oFirst.join();
    EXPECT_EQ(iStage.load(), 3);
}

// While one thread holds a master change and a fault recovery, another runs
// an add and a role change: each class has a lock of its own.
TEST_F(OperationTest, OperationsOfTwoClassesOverlap)
{
    std::atomic<bool> bHeld{false}, bDone{false};
    // Waits for bHeld so that both operations of the other thread exist before this one asks for
    // its own.
    std::thread oOther([&] {
        while (!bHeld.load()) std::this_thread::yield();
        AddToStore oAdd(DOHandle(7, 5), true);
        RoleChange oRole(DOHandle(7, 6), true);
        bDone = true;
    });
    bool bOverlapped = false;
    {
        MasterIDChange oChange(DOHandle(7, 4), 1, 2);
        FaultRecovery oRecovery(DOHandle(7, 4));
        bHeld = true;
        // Only a guard against a hang: the other thread needs nothing but
        // to be scheduled.
        const auto oUntil = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!bDone.load() && std::chrono::steady_clock::now() < oUntil) std::this_thread::yield();
        // Read while both operations are still held. After the block the thread could finish in
        // any case, and bDone would prove nothing.
        bOverlapped = bDone.load();
    }
    // Joined after the block, so a run in which the classes do share a lock still ends and reports
    // its failure.
    oOther.join();
    EXPECT_TRUE(bOverlapped) << "the add and the role change waited for the master change and the fault recovery";
}

TEST_F(OperationTest, HooksAndTracesBracketBegunOperations)
{
    TestPod* pPod = m_oWorld.Store().NewMaster<TestPod>();
    // NewMaster has just logged an AddToStore begin and end through Take; they would spoil the
    // list compared below.
    HookLog().clear();
    Trace::GetInstance()->EnableCategories(OPERATION_TRACE_CATEGORY);
    Trace::GetInstance()->ShowThreadId(false);
    testing::internal::CaptureStdout();
    {
        RoleChange oIdle(pPod->_GetHandle(), true);  // never begun: silent
    }
    {
        FaultRecovery oRecovery(pPod->_GetHandle());
        oRecovery.NotifyBegin(pPod);
        oRecovery.NotifyEnd(pPod);
    }
    {
        // The flag silences the trace lines but not the hooks, so this operation still adds its
        // pair to the log. It is static, hence set back after oQuiet has ended.
        AddToStore::s_bTrace = false;
        AddToStore oQuiet(pPod->_GetHandle(), true);
        oQuiet.Begin(pPod);
    }
    AddToStore::s_bTrace = true;
    {
        // Both live in one block and are destroyed in reverse order, so the log ends with two
        // begins followed by two ends. The hooks go to the object given to Begin, the trace shows
        // the handle given to the constructor.
        AddToStore oDuplica(DOHandle(7, 0x10), false);
        oDuplica.Begin(pPod);
        AddToStore oMaster(DOHandle(7, 0x11), true);
        oMaster.Begin(pPod);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    Trace::GetInstance()->ShowThreadId(true);
    Trace::GetInstance()->DisableCategories(OPERATION_TRACE_CATEGORY);
    EXPECT_EQ(HookLog(), (std::vector<std::string>{"Begin FaultRecovery", "End FaultRecovery", "Begin AddToStore",
                                                   "End AddToStore", "Begin AddToStore", "Begin AddToStore",
                                                   "End AddToStore", "End AddToStore"}));
    EXPECT_EQ(out.find("RoleChange"), std::string::npos) << out;
    EXPECT_NE(out.find("FaultRecovery: end operation (FaultRecovery of DO"), std::string::npos) << out;
    // Class 7 with object ID 0x10 prints as 1c00010: the class ID starts at bit 22, and 7 << 22 is
    // 0x1c00000.
    EXPECT_NE(out.find("AddToStore: begin operation (Duplica of DO 1c00010)"), std::string::npos) << out;
    EXPECT_NE(out.find("AddToStore: end operation (DuplicationMaster of DO 1c00011)"), std::string::npos) << out;
    char szQuiet[64];
    // The fault recovery was given the same handle, so the role text is part of the search; the
    // handle alone could match its line.
    std::snprintf(szQuiet, sizeof szQuiet, "DuplicationMaster of DO %x)", static_cast<uint32_t>(pPod->_GetHandle()));
    EXPECT_EQ(out.find(szQuiet), std::string::npos) << out;
    EXPECT_STREQ(Operation::EventText(2), "begin operation denial");
}

}  // namespace
