// The dispatcher of cluster messages on a primary without a network: unknown
// keys, answers nobody waits for, and waiters woken when the cluster leaves.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "DC/Cluster.h"
#include "DC/ClusterDispatcher.h"
#include "DC/DCAlgorithm.h"
#include "DC/DCSubsystem.h"
#include "DC/Node.h"
#include "DC/PeerNode.h"
#include "NetworkFixture.h"

namespace netkit {
namespace {

constexpr uint32_t kTestKey = 0x90000;

// Keeps every message it gets as an answer, when someone waits for one.
class AnsweringAlgorithm : public DCAlgorithm {
public:
    bool ProcessMessage(Message* pMessage) override { return !SignalResponse(pMessage); }
};

class ClusterDispatcherTest : public test::NetworkFixture {
protected:
    void SetUp() override
    {
        Start();
        m_pNode = std::make_unique<Node>(true);
        ASSERT_TRUE(m_pNode->InitAsPrimary(0));
        m_pCluster = m_pNode->GetCluster();
        m_pCluster->GetDispatcher()->RegisterAlgorithm(kTestKey, &m_oAlgorithm);
    }
    void TearDown() override
    {
        if (!m_pCluster->IsLeaving()) m_pCluster->Leave();
        m_pCluster->GetDispatcher()->UnregisterAlgorithm(kTestKey);
    }
    // Handles a message as the channel would and deletes it when finished.
    bool Handle(uint32_t ulKey)
    {
        auto* pMessage = new Message;
        *pMessage << ulKey << uint32_t{1};
        pMessage->ResetRead();
        const bool bFinished = m_pCluster->GetDispatcher()->HandleMessage(pMessage);
        if (bFinished) delete pMessage;
        return bFinished;
    }

    DCSubsystem m_oDC;
    std::unique_ptr<Node> m_pNode;
    Cluster* m_pCluster = nullptr;
    AnsweringAlgorithm m_oAlgorithm;
};

TEST_F(ClusterDispatcherTest, DropsUnknownKeysAndAnswersNobodyAwaits)
{
    EXPECT_EQ(m_pNode->GetID(), 1u);
    EXPECT_EQ(m_pCluster->GetNbNodes(), 1u);
    EXPECT_FALSE(m_pNode->InitAsPrimary(0));
    EXPECT_EQ(SystemError::GetLast(), 0xE0020000u);
    EXPECT_TRUE(Handle(0x60000));
    EXPECT_TRUE(Handle(kTestKey));
    EXPECT_EQ(m_pCluster->GetDispatcher()->GetMessagesInDispatch(), 0u);
}

// A station takes its application's algorithm away before it has left the
// cluster: what peers still send to it then is no stranger's key.
TEST_F(ClusterDispatcherTest, LateMailForAnUnregisteredAlgorithmIsDroppedQuietly)
{
    m_pCluster->GetDispatcher()->UnregisterAlgorithm(kTestKey);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(Handle(kTestKey));
    const std::string late = testing::internal::GetCapturedStdout();
    EXPECT_EQ(late.find("invalid algo key"), std::string::npos) << late;
    EXPECT_EQ(late.find("System check failed"), std::string::npos) << late;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(Handle(0x60000));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("invalid algo key (60000)"), std::string::npos);
    EXPECT_EQ(m_pCluster->GetDispatcher()->GetMessagesInDispatch(), 0u);
}

// Its owner destroys an algorithm right after taking it away (a station's
// user communications as it ends): a node event fired then must not reach it.
TEST_F(ClusterDispatcherTest, AnAlgorithmTakenAwayHearsNoMoreNodeEvents)
{
    struct Counting : DCAlgorithm {
        bool ProcessMessage(Message*) override { return true; }
        void NewNode(uint32_t ulID) override { heard += ulID; }
        uint32_t heard = 0;
    } counting;
    constexpr uint32_t kOtherKey = kTestKey + 1;
    m_pCluster->GetDispatcher()->RegisterAlgorithm(kOtherKey, &counting);
    PeerNode peer;
    peer.SetID(7);
    m_pCluster->NotifyNewNode(&peer);
    EXPECT_EQ(counting.heard, 7u);
    m_pCluster->GetDispatcher()->UnregisterAlgorithm(kOtherKey);
    m_pCluster->NotifyNewNode(&peer);
    EXPECT_EQ(counting.heard, 7u);
}

TEST_F(ClusterDispatcherTest, HandsAnAnswerToTheOpenRequest)
{
    m_oAlgorithm.BeginRequest();
    EXPECT_FALSE(Handle(kTestKey));
    EXPECT_EQ(m_pCluster->GetDispatcher()->GetMessagesInDispatch(), 1u);
    Message* pAnswer = nullptr;
    ASSERT_TRUE(m_oAlgorithm.WaitForResponse(pAnswer, 1000));
    ASSERT_NE(pAnswer, nullptr);
    m_oAlgorithm.ReleaseResponse(pAnswer);
    EXPECT_FALSE(m_oAlgorithm.WaitForResponse(pAnswer, 50));
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_GEN_TIMEOUT);
    m_oAlgorithm.EndRequest();
    EXPECT_EQ(m_pCluster->GetDispatcher()->GetMessagesInDispatch(), 0u);
}

TEST_F(ClusterDispatcherTest, LeavingWakesAWaiterWithAnEmptyAnswer)
{
    std::atomic<bool> bWoken{false};
    Message* pAnswer = reinterpret_cast<Message*>(1);
    std::thread waiter([&] {
        m_oAlgorithm.BeginRequest();
        m_oAlgorithm.WaitForResponse(pAnswer, INFINITE_WAIT);
        m_oAlgorithm.EndRequest();
        bWoken = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(bWoken);
    m_pCluster->Leave();
    waiter.join();
    EXPECT_EQ(pAnswer, nullptr);
    // A leaving cluster finishes what still comes in.
    EXPECT_TRUE(Handle(kTestKey));
}

}  // namespace
}  // namespace netkit
