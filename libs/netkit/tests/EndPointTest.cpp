// The reliable endpoint driven packet by packet: its transport has no socket,
// and time-outs never expire unless the test fires them.
#include "NetworkFixture.h"
#include "Network/UDPDispatchQueue.h"
#include "Network/UDPEndPoint.h"
#include "Network/UDPTransport.h"
#include "Utility/LocalClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace netkit;

namespace {

class NullOwner : public TransportOwner {
public:
    void Dispatch(Buffer&, const InetAddress*, Time, bool) override {}
    void CountReception(uint32_t) override {}
    void OnPeerStarted(const InetAddress&) override {}
    void OnPeerEnded(const InetAddress&) override {}
};

PacketIn* In(uint8_t ucType, uint8_t ucFlags, uint32_t ulSeqId, uint8_t ucRandom = 0)
{
    auto* pPacket = new PacketIn;
    pPacket->SetType(ucType);
    pPacket->SetFlags(ucFlags);
    pPacket->SetSeqId(ulSeqId);
    pPacket->SetRandom(ucRandom);
    pPacket->SetIOTime(LocalClock::Now());
    return pPacket;
}

PacketOut* Out(bool bReliable)
{
    auto* pPayload = new Buffer(16);
    pPayload->Write("data", 4);
    auto* pPacket = new PacketOut(pPayload, bReliable);
    pPayload->Release();
    return pPacket;
}

class EndPointTest : public test::NetworkFixture {
protected:
    // Settings are made before this.
    void Open()
    {
        NetworkSubsystem::DisableTimeouts();
        Start();
        transport = std::make_unique<UDPTransport>(&owner);
        endpoint = std::make_unique<UDPEndPoint>(transport.get(), 0, InetAddress(0x7F000001, 5555));
        endpoint->RegisterFaultCallback(
            [](void* pArgument, void* pContext) -> uint32_t {
                static_cast<EndPointTest*>(pContext)->faults.push_back(
                    static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pArgument)));
                return 0;
            },
            this);
    }
    ~EndPointTest() override
    {
        endpoint.reset();
        transport.reset();
    }
    bool Receive(PacketIn* pPacket)
    {
        const bool bDeliver = endpoint->Receive(pPacket);
        pPacket->Release();
        return bDeliver;
    }
    void Connect()
    {
        endpoint->Connect();
        Receive(In(CONNECT, ACK, 1));
        ASSERT_TRUE(endpoint->IsConnected());
    }
    // The peer's acknowledgement of a packet, stamped a round trip after it.
    void AnswerAfter(PacketOut* pPacket, int64_t i64Ms)
    {
        PacketIn* pAnswer = In(DATA, ACK, pPacket->GetSeqId());
        pAnswer->SetIOTime(pPacket->GetIOTime() + i64Ms);
        Receive(pAnswer);
    }
    // Fires the retransmission timer of a packet as the transport would.
    void Expire(uint32_t ulSeqId)
    {
        auto* pTimer = new UDPTimeout(endpoint.get(), ulSeqId);
        endpoint->OnTimeout(pTimer);
        pTimer->Release();
    }
    uint32_t LostThisPeriod()
    {
        PerfCounterFreq<uint32_t>* pLost = NetworkSubsystem::GetTransportCounters()->Get(TransportCounters::PACKET_LOST);
        pLost->EndPeriod();
        return pLost->GetValue(PERFCOUNTER_LAST);
    }

    NullOwner owner;
    std::unique_ptr<UDPTransport> transport;
    std::unique_ptr<UDPEndPoint> endpoint;
    std::vector<uint32_t> faults;
};

}  // namespace

class DispatchQueueTest : public test::NetworkFixture {};

TEST_F(DispatchQueueTest, HoldsGapsDeliversOnceAndInOrder)
{
    UDPDispatchQueue queue;
    std::vector<PacketIn*> packets;
    auto queueId = [&](uint32_t ulId) {
        packets.push_back(In(DATA, RELIABLE, ulId));
        queue.Queue(packets.back());
    };
    auto popAll = [&] {
        std::vector<uint32_t> ids;
        while (PacketIn* pPacket = queue.Pop()) {
            ids.push_back(pPacket->GetSeqId());
            queue.Release(pPacket);
        }
        return ids;
    };
    queueId(1);  // the peer's CONNECT id never enters
    queueId(3);
    queueId(4);
    EXPECT_EQ(popAll(), std::vector<uint32_t>{});
    queueId(3);  // a duplicate of one held
    queueId(2);
    EXPECT_EQ(popAll(), (std::vector<uint32_t>{2, 3, 4}));
    queueId(3);  // a duplicate of one delivered
    queueId(5 + UDPDispatchQueue::MIN_HOLD_AHEAD);  // further ahead than any window
    queueId(5);
    EXPECT_EQ(popAll(), std::vector<uint32_t>{5});
    EXPECT_EQ(queue.GetExpectedId(), 6u);
    for (PacketIn* pPacket : packets) {
        EXPECT_EQ(pPacket->GetRefCount(), 1u);  // discarded or released by the queue
        pPacket->Release();
    }
}

TEST_F(EndPointTest, AcceptingSideDeliversWhileItsOwnConnectWaits)
{
    Open();
    EXPECT_FALSE(Receive(In(CONNECT, RELIABLE | ACK_REQUESTED, 1, 7)));
    EXPECT_TRUE(endpoint->IsNotConnected());
    EXPECT_FALSE(Receive(In(DATA, RELIABLE | ACK_REQUESTED, 2)));
    PacketIn* pReady = endpoint->PopReady();
    ASSERT_NE(pReady, nullptr);
    EXPECT_EQ(pReady->GetSeqId(), 2u);
    endpoint->Release(pReady);

    // A CONNECT with another random byte is a peer that began anew.
    PacketIn* pAgain = In(CONNECT, RELIABLE | ACK_REQUESTED, 1, 7);
    PacketIn* pAnew = In(CONNECT, RELIABLE | ACK_REQUESTED, 1, 8);
    EXPECT_FALSE(endpoint->IsFromNewPeer(*pAgain));
    EXPECT_TRUE(endpoint->IsFromNewPeer(*pAnew));
    pAgain->Release();
    pAnew->Release();

    endpoint->Connect();
    EXPECT_TRUE(endpoint->Connecting());
    Receive(In(CONNECT, ACK, 1));
    EXPECT_TRUE(endpoint->IsConnected());
    EXPECT_EQ(transport->GetEstablishedConnections(), 1u);
}

TEST_F(EndPointTest, UnreliableGapsCountAsLostAndALatePacketNeverWrapsTheCount)
{
    Open();
    LostThisPeriod();
    EXPECT_TRUE(Receive(In(DATA, 0, 0)));
    EXPECT_TRUE(Receive(In(DATA, 0, 1)));
    EXPECT_TRUE(Receive(In(DATA, 0, 3)));
    EXPECT_EQ(LostThisPeriod(), 1u);
    // Late packets are still delivered; in a period that counted nothing lost
    // they take nothing off.
    EXPECT_TRUE(Receive(In(DATA, 0, 2)));
    EXPECT_TRUE(Receive(In(DATA, 0, 2)));
    EXPECT_EQ(LostThisPeriod(), 0u);
    EXPECT_FALSE(UDPQueuingDevice::IsCongested());
}

TEST_F(EndPointTest, OnlyTheCurrentPingsAnswerIsASample)
{
    Open();
    // The ping packet is built with the next random number.
    const unsigned seed = 99;
    std::srand(seed);
    const uint8_t ucPing = static_cast<uint8_t>(std::rand());
    std::srand(seed);
    endpoint = std::make_unique<UDPEndPoint>(transport.get(), 0, InetAddress(0x7F000001, 5556));
    const uint32_t ulBefore = endpoint->GetRoundTripEstimator().GetLastRoundTrip();
    Receive(In(PING, ACK, 0, static_cast<uint8_t>(ucPing + 1)));
    EXPECT_EQ(endpoint->GetRoundTripEstimator().GetLastRoundTrip(), ulBefore);
    Receive(In(PING, ACK, 0, ucPing));
    EXPECT_NE(endpoint->GetRoundTripEstimator().GetLastRoundTrip(), ulBefore);
}

TEST_F(EndPointTest, RetransmittedPacketsGiveNoSampleAndLaterOnesStartFromTheBackedOffTime)
{
    Open();
    endpoint->Connect();
    Expire(1);  // the CONNECT goes out a second time
    Receive(In(CONNECT, ACK, 1));
    ASSERT_TRUE(endpoint->IsConnected());
    EXPECT_EQ(endpoint->GetRoundTripEstimator().GetRTO(), 250u);  // no sample

    PacketOut* pData = Out(true);
    endpoint->Send(pData);
    ASSERT_NE(pData->GetTimer(), nullptr);
    EXPECT_EQ(pData->GetTimer()->GetDelay(), 500);  // two RTOs, not one
    pData->SetIOTime(LocalClock::Now() - 40);
    Receive(In(DATA, ACK, pData->GetSeqId()));
    // The clock runs on between the stamp and the answer: a loaded machine adds a few ms.
    EXPECT_GE(endpoint->GetRoundTripEstimator().GetLastRoundTrip(), 40u);
    EXPECT_LT(endpoint->GetRoundTripEstimator().GetLastRoundTrip(), 100u);
    const uint32_t ulRTO = endpoint->GetRoundTripEstimator().GetRTO();

    PacketOut* pNext = Out(true);
    endpoint->Send(pNext);
    EXPECT_EQ(pNext->GetTimer()->GetDelay(), static_cast<int32_t>(ulRTO));  // the sample ended the back-off
    pData->Release();
    pNext->Release();
}

// On a link of a millisecond, a packet that is lost again and again is sent
// again within the link's time-out, the tick, and a little more each time,
// once a dozen samples have worn down the margin of the starting guess of 250 ms.
TEST_F(EndPointTest, ALinkOfAMillisecondResendsALostPacketWithinTicks)
{
    Open();
    endpoint->Connect();
    Expire(1);  // the CONNECT goes out twice: its answer is no sample
    Receive(In(CONNECT, ACK, 1));
    ASSERT_TRUE(endpoint->IsConnected());
    for (int i = 0; i < 13; ++i) {
        PacketOut* pData = Out(true);
        endpoint->Send(pData);
        AnswerAfter(pData, 1);
        pData->Release();
    }
    EXPECT_LT(endpoint->GetRoundTripEstimator().GetRTO(), NetworkSubsystem::GetTimerPeriod());

    const int32_t lTick = static_cast<int32_t>(NetworkSubsystem::GetTimerPeriod());
    PacketOut* pLost = Out(true);
    endpoint->Send(pLost);
    std::vector<int32_t> delays{pLost->GetTimer()->GetDelay()};
    for (int i = 0; i < 3; ++i) {
        Expire(pLost->GetSeqId());
        delays.push_back(pLost->GetTimer()->GetDelay());
    }
    EXPECT_EQ(delays, (std::vector<int32_t>{lTick, 2 * lTick, 3 * lTick, 4 * lTick}));
    pLost->Release();
}

// A new connection's first round trip says nothing yet of its peer's pauses:
// however short it was, a packet lost after it waits at least the time-out
// base before it goes again, and not much more. The transport sends it again
// at its first tick past the timer's expiry.
TEST_F(EndPointTest, ANewConnectionsFirstLostPacketWaitsTheBaseBeforeItGoesAgain)
{
    const int64_t i64Base = NetworkSubsystem::GetRetransmissionTimeout();
    for (int64_t i64RoundTrip : {0, 1, 2, 3, 40}) {
        SCOPED_TRACE("a first round trip of " + std::to_string(i64RoundTrip) + " ms");
        Open();
        endpoint->Connect();
        Expire(1);  // the CONNECT goes out twice: its answer is no sample
        Receive(In(CONNECT, ACK, 1));
        ASSERT_TRUE(endpoint->IsConnected());
        PacketOut* pAnswered = Out(true);
        endpoint->Send(pAnswered);
        AnswerAfter(pAnswered, i64RoundTrip);
        ASSERT_EQ(endpoint->GetRoundTripEstimator().GetLastRoundTrip(), i64RoundTrip);

        PacketOut* pLost = Out(true);
        endpoint->Send(pLost);
        ASSERT_NE(pLost->GetTimer(), nullptr);
        // A timer has expired once the clock is past its expiry.
        const int64_t i64ResentAfter = (pLost->GetTimer()->GetExpiry() + int64_t{1}) - pLost->GetFirstSent();
        EXPECT_GE(i64ResentAfter, i64Base);
        EXPECT_LE(i64ResentAfter, i64Base + 4);
        pAnswered->Release();
        pLost->Release();
        endpoint.reset();
        transport.reset();
        m_pSubsystem.reset();
        NetworkSubsystem::ResetSettings();
    }
}

// A data packet still unanswered when it is sent again more than the
// keep-alive interval after its first sending is traced, once.
TEST_F(EndPointTest, APacketHeldUpPastTheKeepAliveIntervalIsTracedOnce)
{
    struct Case {
        const char* szName;
        uint32_t ulInterval;
        size_t nLines;
    };
    const Case aCases[] = {{"within the interval", 60000, 0}, {"past it", 20, 1}};
    for (const Case& oCase : aCases) {
        SCOPED_TRACE(oCase.szName);
        ASSERT_TRUE(NetworkSubsystem::SetKeepAliveInterval(oCase.ulInterval));
        Open();
        Connect();
        PacketOut* pLost = Out(true);
        endpoint->Send(pLost);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        testing::internal::CaptureStdout();
        for (int i = 0; i < 3; ++i) Expire(pLost->GetSeqId());
        const std::string output = testing::internal::GetCapturedStdout();
        size_t nLines = 0;
        for (size_t at = output.find("unanswered for"); at != std::string::npos; at = output.find("unanswered for", at + 1))
            ++nLines;
        EXPECT_EQ(nLines, oCase.nLines) << output;
        if (oCase.nLines) {
            const std::string expected = "Packet " + std::to_string(pLost->GetSeqId()) + " to 5555 unanswered for ";
            EXPECT_NE(output.find(expected), std::string::npos) << output;
            EXPECT_NE(output.find("ms after 1 sendings"), std::string::npos) << output;
        }
        pLost->Release();
        endpoint.reset();
        transport.reset();
        m_pSubsystem.reset();
        NetworkSubsystem::ResetSettings();
    }
}

TEST_F(EndPointTest, AWindowThatLostAcknowledgementsFillsUpAgain)
{
    ASSERT_TRUE(NetworkSubsystem::SetWindowSize(2));
    Open();
    Connect();
    std::vector<PacketOut*> packets;
    for (int i = 0; i < 4; ++i) {
        packets.push_back(Out(true));
        endpoint->Send(packets.back());
    }
    EXPECT_EQ(packets[2]->GetSendCount(), 0);  // two in flight
    Receive(In(DATA, ACK, packets[1]->GetSeqId()));  // the first one's answer is late
    EXPECT_EQ(packets[2]->GetSendCount(), 1);  // the answered one's place is free
    EXPECT_EQ(packets[3]->GetSendCount(), 0);
    Receive(In(DATA, ACK, packets[0]->GetSeqId()));
    EXPECT_EQ(packets[3]->GetSendCount(), 1);
    for (PacketOut* pPacket : packets) pPacket->Release();
}

// Answers in order widen the window a packet each; a retransmission halves it,
// never below the setting, and its answer widens nothing.
TEST_F(EndPointTest, TheWindowWidensWithAnswersInOrderAndHalvesOnARetransmission)
{
    ASSERT_TRUE(NetworkSubsystem::SetWindowSize(2));
    Open();
    Connect();
    std::vector<PacketOut*> packets;
    for (int i = 0; i < 10; ++i) {
        packets.push_back(Out(true));
        endpoint->Send(packets.back());
    }
    auto sentUpTo = [&] {
        int iLast = -1;
        for (int i = 0; i < static_cast<int>(packets.size()); ++i)
            if (packets[i]->GetSendCount() > 0) iLast = i;
        return iLast;
    };
    EXPECT_EQ(sentUpTo(), 1);
    Receive(In(DATA, ACK, packets[0]->GetSeqId()));
    EXPECT_EQ(sentUpTo(), 3);  // a window of three
    Receive(In(DATA, ACK, packets[1]->GetSeqId()));
    EXPECT_EQ(sentUpTo(), 5);  // four: 2 to 5
    Expire(packets[2]->GetSeqId());
    EXPECT_EQ(packets[2]->GetSendCount(), 2);
    Receive(In(DATA, ACK, packets[2]->GetSeqId()));
    EXPECT_EQ(sentUpTo(), 5);  // two again, with 3 to 5 still out
    Receive(In(DATA, ACK, packets[3]->GetSeqId()));
    EXPECT_EQ(sentUpTo(), 6);  // three: 4 to 6
    for (PacketOut* pPacket : packets) pPacket->Release();
}

// The windows of a transport's endpoints widen only while they add up to less
// than the most the socket's buffer is sized for.
TEST_F(EndPointTest, AWindowAtTheTransportsLimitDoesNotWiden)
{
    ASSERT_TRUE(NetworkSubsystem::SetWindowSize(UDPEndPoint::MAX_GROWN_WINDOW));
    Open();
    Connect();
    std::vector<PacketOut*> packets;
    for (int i = 0; i < UDPEndPoint::MAX_GROWN_WINDOW + 4; ++i) {
        packets.push_back(Out(true));
        endpoint->Send(packets.back());
    }
    Receive(In(DATA, ACK, packets[0]->GetSeqId()));
    EXPECT_EQ(packets[UDPEndPoint::MAX_GROWN_WINDOW]->GetSendCount(), 1);  // the place freed
    EXPECT_EQ(packets[UDPEndPoint::MAX_GROWN_WINDOW + 1]->GetSendCount(), 0);
    for (PacketOut* pPacket : packets) pPacket->Release();
}

TEST_F(EndPointTest, ThreeLaterAnswersSendTheFirstPacketAgainOnce)
{
    Open();
    Connect();
    std::vector<PacketOut*> packets;
    for (int i = 0; i < 6; ++i) {
        packets.push_back(Out(true));
        endpoint->Send(packets.back());
    }
    // The first packet's answer does not come; two later ones may be reordering.
    Receive(In(DATA, ACK, packets[1]->GetSeqId()));
    Receive(In(DATA, ACK, packets[2]->GetSeqId()));
    EXPECT_EQ(packets[0]->GetSendCount(), 1);
    Receive(In(DATA, ACK, packets[3]->GetSeqId()));
    EXPECT_EQ(packets[0]->GetSendCount(), 2);
    // Further answers leave the rest to the time-out.
    Receive(In(DATA, ACK, packets[4]->GetSeqId()));
    Receive(In(DATA, ACK, packets[5]->GetSeqId()));
    EXPECT_EQ(packets[0]->GetSendCount(), 2);
    for (PacketOut* pPacket : packets) pPacket->Release();
}

// Two losses in one window: the second packet's later answers came while the
// first one still held the window's left edge, and they count for it too.
TEST_F(EndPointTest, EveryPacketWithThreeLaterAnswersIsSentAgainAtOnce)
{
    Open();
    Connect();
    std::vector<PacketOut*> packets;
    for (int i = 0; i < 6; ++i) {
        packets.push_back(Out(true));
        endpoint->Send(packets.back());
    }
    for (int i : {2, 3, 4}) Receive(In(DATA, ACK, packets[i]->GetSeqId()));
    EXPECT_EQ(packets[0]->GetSendCount(), 2);
    EXPECT_EQ(packets[1]->GetSendCount(), 2);
    EXPECT_EQ(packets[5]->GetSendCount(), 1);
    Receive(In(DATA, ACK, packets[0]->GetSeqId()));
    EXPECT_EQ(packets[1]->GetSendCount(), 2);
    for (PacketOut* pPacket : packets) pPacket->Release();
}

// A sender of a few packets a frame, after a peer's stall inflated its time-out
// to most of a second: a packet still unanswered when one sent a frame after
// it is answered was lost, and goes again at once, and so does its lost
// retransmission; packets sent together may merely be reordered.
TEST_F(EndPointTest, APacketSentAFrameBeforeAnAnsweredOneIsSentAgainAtOnce)
{
    Open();
    endpoint->Connect();
    Expire(1);  // no sample from the CONNECT
    Receive(In(CONNECT, ACK, 1));
    ASSERT_TRUE(endpoint->IsConnected());
    const Time tNow = LocalClock::Now();
    auto sendAt = [&](int32_t lMs) {
        PacketOut* pPacket = Out(true);
        endpoint->Send(pPacket);
        pPacket->SetIOTime(tNow + lMs);  // as the socket stamps it
        return pPacket;
    };
    // Round trips of 100 and 900 ms: a time-out above what follows, and an
    // average below it.
    PacketOut* pQuick = sendAt(-100);
    Receive(In(DATA, ACK, pQuick->GetSeqId()));
    PacketOut* pStalled = sendAt(-900);
    Receive(In(DATA, ACK, pStalled->GetSeqId()));
    ASSERT_GT(endpoint->GetRoundTripEstimator().GetRTO(), 800u);
    ASSERT_LT(endpoint->GetRoundTripEstimator().GetAverage(), 400u);

    PacketOut* pLost = sendAt(-100);
    PacketOut* pNext = sendAt(0);
    Receive(In(DATA, ACK, pNext->GetSeqId()));
    EXPECT_EQ(pLost->GetSendCount(), 2);
    pLost->SetIOTime(tNow);
    PacketOut* pLater = sendAt(100);
    Receive(In(DATA, ACK, pLater->GetSeqId()));
    EXPECT_EQ(pLost->GetSendCount(), 3);

    PacketOut* pFirst = sendAt(200);
    PacketOut* pSecond = sendAt(200);
    Receive(In(DATA, ACK, pSecond->GetSeqId()));
    EXPECT_EQ(pFirst->GetSendCount(), 1);
    for (PacketOut* pPacket : {pQuick, pStalled, pLost, pNext, pLater, pFirst, pSecond}) pPacket->Release();
}

// While the first packet is lost, answers to later ones let new packets out,
// and the answers to those find its lost retransmission too.
TEST_F(EndPointTest, ALostPacketHoldsOnlyItsOwnPlaceInTheWindow)
{
    ASSERT_TRUE(NetworkSubsystem::SetWindowSize(4));
    Open();
    Connect();
    std::vector<PacketOut*> packets;
    for (int i = 0; i < 12; ++i) {
        packets.push_back(Out(true));
        endpoint->Send(packets.back());
    }
    for (int i : {1, 2, 3}) Receive(In(DATA, ACK, packets[i]->GetSeqId()));
    EXPECT_EQ(packets[0]->GetSendCount(), 2);
    EXPECT_EQ(packets[6]->GetSendCount(), 1);  // 0, 4, 5 and 6 in flight
    EXPECT_EQ(packets[7]->GetSendCount(), 0);
    // 4 and 5 left before the retransmission, 6 to 8 after it.
    for (int i : {4, 5, 6, 7}) Receive(In(DATA, ACK, packets[i]->GetSeqId()));
    EXPECT_EQ(packets[0]->GetSendCount(), 2);
    Receive(In(DATA, ACK, packets[8]->GetSeqId()));
    EXPECT_EQ(packets[0]->GetSendCount(), 3);
    EXPECT_EQ(packets[11]->GetSendCount(), 1);
    for (PacketOut* pPacket : packets) pPacket->Release();
}

TEST_F(EndPointTest, FaultsNotifyOnceUnlessTheLocalSideIsEnding)
{
    struct Case {
        const char* szName;
        bool bPrepare;
        uint32_t ulReason;
        bool bTolerate;
        size_t nFaults;
        bool bDisconnected;
    };
    const Case aCases[] = {
        {"peer sends DISCONNECT", false, UDPEndPoint::FAULT_DISCONNECT, false, 1, true},
        {"DISCONNECT while ending", true, UDPEndPoint::FAULT_DISCONNECT, false, 0, true},
        {"unreachable while connecting, tolerated", false, UDPEndPoint::FAULT_UNREACHABLE, true, 0, false},
        {"time-out while connecting, tolerated", false, UDPEndPoint::FAULT_TIMEOUT, true, 1, true},
    };
    for (const Case& oCase : aCases) {
        SCOPED_TRACE(oCase.szName);
        ASSERT_TRUE(NetworkSubsystem::SetTolerateFaults(oCase.bTolerate));
        Open();
        if (oCase.bTolerate) {
            endpoint->Connect();
            endpoint->Fault(oCase.ulReason);
        } else {
            Connect();
            if (oCase.bPrepare) endpoint->PrepareToDisconnect();
            Receive(In(DISCONNECT, 0, 0));
            Receive(In(DISCONNECT, 0, 0));
        }
        EXPECT_EQ(faults.size(), oCase.nFaults);
        if (!faults.empty()) {
            EXPECT_EQ(faults[0], 1u);
        }
        EXPECT_EQ(endpoint->IsDisconnected(), oCase.bDisconnected);
        faults.clear();
        endpoint.reset();
        transport.reset();
        m_pSubsystem.reset();
        NetworkSubsystem::ResetSettings();
    }
}

TEST_F(EndPointTest, TooManyTransmissionsFaultTheEndPoint)
{
    ASSERT_TRUE(NetworkSubsystem::SetMaxRetransmissions(2));
    Open();
    endpoint->Connect();
    Expire(1);
    EXPECT_TRUE(endpoint->Connecting());
    Expire(1);
    EXPECT_TRUE(endpoint->IsDisconnected());
    EXPECT_EQ(faults.size(), 1u);
    Expire(1);  // the packet is gone: only a trace
    EXPECT_TRUE(endpoint->ReadyToDisconnect());
}
