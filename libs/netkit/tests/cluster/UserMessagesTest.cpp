// User messages from a station this node has not been told of yet. A station
// hears of a newcomer from the primary while the newcomer may hear of the
// station first and write to it at once; with a datagram lost on the way the
// gap lasts a retransmission or more.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../NetworkFixture.h"
#include "DC/ApplicationCtrlInterface.h"
#include "DC/Cluster.h"
#include "DC/ClusterDispatcher.h"
#include "DC/DCSubsystem.h"
#include "DC/Node.h"
#include "DC/UserCommunications.h"
#include "Network/Channel.h"
#include "NodeProcess.h"

namespace netkit {
namespace {

constexpr uint32_t kLoopback = 0x7F000001;

class Recorder : public ApplicationCtrlInterface {
public:
    void StationEvent(uint32_t ulStationID, uint32_t ulEvent) override
    {
        Note("event " + std::to_string(ulStationID) + " " + std::to_string(ulEvent));
    }
    void ReceiveMessages(uint32_t ulSenderID, uint32_t ulSize, const void* pData) override
    {
        Note("msg " + std::to_string(ulSenderID) + " " + std::string(static_cast<const char*>(pData), ulSize));
    }
    std::vector<std::string> Take()
    {
        std::lock_guard lock(m_mutex);
        return std::move(m_log);
    }

private:
    void Note(std::string line)
    {
        std::lock_guard lock(m_mutex);
        m_log.push_back(std::move(line));
    }
    std::mutex m_mutex;
    std::vector<std::string> m_log;
};

class UserMessages : public test::NetworkFixture {
protected:
    void SetUp() override
    {
        Start();
        m_pNode = std::make_unique<Node>(true);
        ASSERT_TRUE(m_pNode->InitAsPrimary(clustertest::NextPort()));
        m_pCluster = m_pNode->GetCluster();
        m_oUser.SetApplicationCtrlInterface(&m_oRecorder);
        m_pCluster->GetDispatcher()->RegisterAlgorithm(ALGO_USER_COMMUNICATIONS, &m_oUser);
        // The station that writes early: a channel that answers connections.
        m_pStation = std::make_unique<Channel>(nullptr, 0, nullptr, false);
        ASSERT_TRUE(m_pStation->Listen(0, Channel::LISTEN_OWN_PORT));
    }
    void TearDown() override
    {
        if (!m_pCluster->IsLeaving()) m_pCluster->Leave();
        m_pCluster->GetDispatcher()->UnregisterAlgorithm(ALGO_USER_COMMUNICATIONS);
        m_pStation.reset();
    }
    // A user message as it comes off the channel from a loop-back port.
    void Receive(uint16_t usSourcePort, const std::string& text, uint32_t ulSize)
    {
        auto* pMessage = new Message;
        *pMessage << ALGO_USER_COMMUNICATIONS << uint32_t{7} << ulSize;
        pMessage->AppendData(text.data(), static_cast<uint32_t>(text.size()));
        pMessage->ResetRead();
        const InetAddress oSource(kLoopback, usSourcePort);
        pMessage->SetSourceAddress(&oSource);
        if (m_pCluster->GetDispatcher()->HandleMessage(pMessage)) delete pMessage;
    }
    void Receive(uint16_t usSourcePort, const std::string& text)
    {
        Receive(usSourcePort, text, static_cast<uint32_t>(text.size()));
    }
    // The primary tells this node of the early station at last.
    void AddStation(uint32_t ulID)
    {
        NetworkRef oRef;
        oRef.SetAddress(kLoopback);
        oRef.SetPort(0, m_pStation->GetPort());
        ASSERT_EQ(m_pCluster->AddNode(oRef, ulID, true), ulID);
    }

    DCSubsystem m_oDC;
    std::unique_ptr<Node> m_pNode;
    Cluster* m_pCluster = nullptr;
    Recorder m_oRecorder;
    UserCommunications m_oUser;
    std::unique_ptr<Channel> m_pStation;
};

TEST_F(UserMessages, FromAStationNotKnownYetFollowItsArrivalInOrder)
{
    const uint16_t usEarly = m_pStation->GetPort(), usOther = clustertest::NextPort();
    Receive(usEarly, "one");
    Receive(usEarly, "two", 40);  // claims more than it holds: refused
    Receive(usOther, "elsewhere");
    Receive(usEarly, "three");
    EXPECT_TRUE(m_oRecorder.Take().empty());
//X

    AddStation(7);
    EXPECT_EQ(m_oRecorder.Take(), (std::vector<std::string>{"event 7 0", "msg 7 one", "msg 7 three"}));
    EXPECT_EQ(m_oUser.GetHeldCount(), 1u);
    // Once known, the station's messages go straight through.
    Receive(usEarly, "four");
    EXPECT_EQ(m_oRecorder.Take(), (std::vector<std::string>{"msg 7 four"}));
    EXPECT_EQ(m_pCluster->GetDispatcher()->GetMessagesInDispatch(), 0u);
}

TEST_F(UserMessages, WaitingMessagesAreBoundedInCountAndBytes)
{
    const uint16_t usEarly = m_pStation->GetPort();
    for (size_t i = 0; i <= UserCommunications::MAX_HELD_MESSAGES; ++i) Receive(usEarly, std::to_string(i));
    EXPECT_EQ(m_oUser.GetHeldCount(), UserCommunications::MAX_HELD_MESSAGES);
    AddStation(7);
    const std::vector<std::string> log = m_oRecorder.Take();
    ASSERT_EQ(log.size(), UserCommunications::MAX_HELD_MESSAGES + 1);
    EXPECT_EQ(log.back(), "msg 7 " + std::to_string(UserCommunications::MAX_HELD_MESSAGES - 1));

    const uint16_t usLarge = clustertest::NextPort();
    const std::string half(UserCommunications::MAX_HELD_BYTES / 2, 'x');
    Receive(usLarge, half);
    Receive(usLarge, half);
    Receive(usLarge, "!");
    EXPECT_EQ(m_oUser.GetHeldCount(), 2u);
}

}  // namespace
}  // namespace netkit
