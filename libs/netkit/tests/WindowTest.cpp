#include "Network/Connection.h"
#include "Network/NetworkSubsystem.h"
#include "Network/Packet.h"
#include "Network/QualityFactor.h"
#include "Network/RoundTripEstimator.h"
#include "Network/UDPTimeout.h"
#include "Network/UDPWindow.h"
#include "Utility/LocalClock.h"
#include "platwin/WinTime.h"

#include <gtest/gtest.h>

#include <vector>

using namespace netkit;

namespace {

PacketOut* NewData()
{
    auto* payload = new Buffer(16);
    payload->Write("x", 1);
    auto* packet = new PacketOut(payload, true);
    payload->Release();
    return packet;
}

}  // namespace

TEST(UDPWindowTest, HandsOutAtMostTheWindowAndAcknowledgementsMoveTheLeftEdge)
{
    UDPWindow window(8);
    for (int i = 0; i < 10; ++i) {
        PacketOut* packet = NewData();
        window.Add(packet);
        packet->Release();  // the window holds its own reference
    }
    EXPECT_EQ(window.GetDataCount(), 10u);
    std::vector<uint32_t> sent;
    for (int i = 0; i < 10; ++i)
        if (PacketOut* packet = window.NextToSend()) sent.push_back(packet->GetSeqId());
    EXPECT_EQ(sent, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_FALSE(window.CanSend());

    window.Acknowledge(3);  // out of order: the left edge waits for 1
    EXPECT_EQ(window.GetLeftEdge(), 1u);
    window.Acknowledge(1);
    EXPECT_EQ(window.GetLeftEdge(), 2u);
    window.Acknowledge(2);
    EXPECT_EQ(window.GetLeftEdge(), 4u);
    window.Acknowledge(42);  // not stored: nothing changes
    EXPECT_EQ(window.GetLeftEdge(), 4u);
    ASSERT_NE(window.NextToSend(), nullptr);
    EXPECT_EQ(window.Find(9)->GetSeqId(), 9u);
    EXPECT_EQ(window.Find(3), nullptr);
    EXPECT_EQ(window.GetDataCount(), 7u);

    window.Purge();
    EXPECT_TRUE(window.IsEmpty());
    EXPECT_FALSE(window.HasData());
    PacketOut* next = NewData();
    window.Add(next);
    next->Release();
    EXPECT_EQ(window.Find(11)->GetSeqId(), 11u);  // ids are not reused
}

// Answers out of order free places, but never further from the unanswered
// first packet than a peer holds packets ahead.
TEST(UDPWindowTest, AnUnansweredFirstPacketBoundsHowFarTheWindowReaches)
{
    UDPWindow window(4);
    for (uint32_t i = 0; i < UDPWindow::MAX_SPAN + 4; ++i) {
        PacketOut* packet = NewData();
        window.Add(packet);
        packet->Release();
    }
    uint32_t ulLast = 0;
    while (PacketOut* packet = window.NextToSend()) {
        ulLast = packet->GetSeqId();
        if (ulLast > 1) window.Acknowledge(ulLast);
    }
    EXPECT_EQ(ulLast, UDPWindow::MAX_SPAN);
    EXPECT_EQ(window.GetLeftEdge(), 1u);
    window.Acknowledge(1);
    EXPECT_EQ(window.NextToSend()->GetSeqId(), UDPWindow::MAX_SPAN + 1);
}

TEST(UDPWindowTest, AcknowledgementsOfPacketsNotYetSentAreIgnored)
{
    UDPWindow window(8);
    for (int i = 0; i < 3; ++i) {
        PacketOut* packet = NewData();
        window.Add(packet);
        packet->Release();
    }
    ASSERT_EQ(window.NextToSend()->GetSeqId(), 1u);
    window.Acknowledge(2);  // from the wire, for a packet still waiting
    EXPECT_NE(window.Find(2), nullptr);
    window.Acknowledge(1);
    EXPECT_EQ(window.GetLeftEdge(), 2u);
    window.Acknowledge(2);  // left edge == right edge: 2 has not left yet
    EXPECT_EQ(window.GetLeftEdge(), 2u);
    EXPECT_LE(window.GetLeftEdge(), window.GetRightEdge());
    PacketOut* next = window.NextToSend();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->GetSeqId(), 2u);
    EXPECT_EQ(window.GetDataCount(), 2u);
}

TEST(UDPWindowTest, LastAcknowledgementEmptiesTheWindow)
{
    UDPWindow window(8);
    PacketOut* ping = new PacketOut(PING);
    window.Add(ping);
    ping->Release();
    ASSERT_EQ(window.NextToSend(), window.Find(1));
    EXPECT_FALSE(window.IsEmpty());
    EXPECT_FALSE(window.HasData());
    window.Acknowledge(1);
    EXPECT_TRUE(window.IsEmpty());
    EXPECT_EQ(window.GetLeftEdge(), 2u);
    EXPECT_EQ(window.GetRightEdge(), 2u);
}

TEST(RoundTripEstimatorTest, ScriptedSamples)
{
    RoundTripEstimator estimator;
    EXPECT_EQ(estimator.GetRTO(), 250u);  // the time-out base, until a sample
    EXPECT_EQ(estimator.GetLastRoundTrip(), 2000u);  // eight bases while unsampled
    // The first sample replaces the base as the average; what the base
    // exceeds it by becomes deviation, rounded up to a step of four, so the
    // time-out stays at the base or just above it.
    estimator.Update(100);
    EXPECT_EQ(estimator.GetScaledAverage(), 800u);
    EXPECT_EQ(estimator.GetScaledDeviation(), 152u);
    EXPECT_EQ(estimator.GetRTO(), 252u);
    EXPECT_EQ(estimator.GetLastRoundTrip(), 100u);
    // Then gains of 1/8 and 1/4: error 80, then -10.
    estimator.Update(180);
    EXPECT_EQ(estimator.GetScaledAverage(), 880u);
    EXPECT_EQ(estimator.GetScaledDeviation(), 194u);
    EXPECT_EQ(estimator.GetRTO(), 302u);
    estimator.Update(100);
    EXPECT_EQ(estimator.GetScaledAverage(), 870u);
    EXPECT_EQ(estimator.GetScaledDeviation(), 156u);
    EXPECT_EQ(estimator.GetRTO(), 264u);

    // A link of a millisecond: the time-out starts from the base, and the
    // samples wear its margin down to under a tick within thirteen.
    RoundTripEstimator fast;
    std::vector<uint32_t> rtos;
    for (int i = 0; i < 13; ++i) {
        fast.Update(1);
        rtos.push_back(fast.GetRTO());
    }
    EXPECT_EQ(rtos, (std::vector<uint32_t>{253, 189, 141, 105, 81, 61, 45, 33, 25, 21, 17, 13, 9}));

    ASSERT_TRUE(NetworkSubsystem::SetRetransmissionDeviation(10));
    RoundTripEstimator deviating;
    deviating.Update(250);
    EXPECT_EQ(deviating.GetScaledDeviation(), 40u);
    EXPECT_EQ(deviating.GetRTO(), 290u);
    NetworkSubsystem::ResetSettings();
}

TEST(RoundTripEstimatorTest, RetransmissionsBackOffLinearlyUntilTheMaximum)
{
    RoundTripEstimator estimator;
    PacketOut* packet = NewData();
    packet->SetSeqId(5);
    // Acknowledged once: a sample; then a loss sequence with linear back-off.
    estimator.Update(100);
    const uint32_t rto = estimator.GetRTO();
    std::vector<int32_t> delays;
    while (UDPWindow::PrepareTransmission(*packet, estimator)) delays.push_back(packet->GetTimer()->GetDelay());
    ASSERT_EQ(delays.size(), 20u);  // the default maximum of sendings
    for (size_t i = 0; i < delays.size(); ++i) EXPECT_EQ(delays[i], static_cast<int32_t>(rto * (i + 1)));
    EXPECT_EQ(packet->GetSendCount(), 20);
    EXPECT_EQ(packet->GetTimer()->GetSeqId(), 5u);
    packet->Release();
}

TEST(UDPTimeoutTest, ExpiryAndFilingOrder)
{
    UDPTimeout* slow = new UDPTimeout(nullptr, 1);
    UDPTimeout* quick = new UDPTimeout(nullptr, 2);
    UDPTimeout* never = new UDPTimeout(nullptr, 3);
    slow->SetDelay(40);
    slow->Start();
    quick->SetDelay(0);
    quick->Start();
    never->SetDelay(100000);  // out of range: traced, still used
    never->Start();
    EXPECT_EQ(never->GetDelay(), 100000);
    EXPECT_TRUE(quick->EarlierThan(*slow));
    EXPECT_FALSE(slow->EarlierThan(*slow));

    UDPTimeoutList list;
    list.File(never);
    list.File(slow);
    list.File(quick);
    Sleep(60);
    std::vector<uint32_t> order;
    while (UDPTimeout* expired = list.PopExpired()) {
        order.push_back(expired->GetSeqId());
        expired->Release();
    }
    EXPECT_EQ(order, (std::vector<uint32_t>{2, 1}));
    EXPECT_EQ(list.GetSize(), 1u);

    ASSERT_TRUE(NetworkSubsystem::DisableTimeouts());
    EXPECT_FALSE(quick->HasExpired());
    NetworkSubsystem::ResetSettings();
    EXPECT_TRUE(quick->HasExpired());
    slow->Release();
    quick->Release();
    never->Release();
}

// Filing keeps the list in order of expiry, a new timer ahead of others that
// expire with it, wherever its place is; a timer taken out (removed or popped)
// is no longer there to remove, and files again once.
TEST(UDPTimeoutTest, FilingRemovingAndPoppingKeepTheOrder)
{
    // Started at the clock's beginning and expired by now: PopExpired hands
    // them all out, in the list's order.
    const Time tPast;
    while (LocalClock::Now() - tPast <= 40) Sleep(5);
    std::vector<UDPTimeout*> timers;
    UDPTimeoutList list;
    auto file = [&](uint32_t ulSeqId, int32_t lDelay) {
        if (timers.size() < ulSeqId) timers.resize(ulSeqId, nullptr);
        UDPTimeout*& timer = timers[ulSeqId - 1];
        if (!timer) timer = new UDPTimeout(nullptr, ulSeqId);
        timer->SetDelay(lDelay);
        timer->Start(tPast);
        list.Remove(timer);
        list.File(timer);
    };
    auto popAll = [&] {
        std::vector<uint32_t> order;
        while (UDPTimeout* expired = list.PopExpired()) {
            order.push_back(expired->GetSeqId());
            expired->Release();
        }
        return order;
    };
    file(1, 10);
    file(2, 30);
    file(3, 20);
    file(4, 20);  // ahead of 3
    file(5, 5);   // first
    file(6, 40);  // last
    file(2, 1);   // started again: moves to the front
    list.Remove(timers[2]);
    list.Remove(timers[2]);  // gone already
    EXPECT_EQ(list.GetSize(), 5u);
    EXPECT_EQ(popAll(), (std::vector<uint32_t>{2, 5, 1, 4, 6}));
    // Popped timers are out of the list: removing them does nothing, and each
    // files once again.
    for (UDPTimeout* timer : timers) list.Remove(timer);
    file(1, 10);
    file(3, 10);  // ahead of 1
    file(1, 10);  // again: ahead of 3
    EXPECT_EQ(list.GetSize(), 2u);
    EXPECT_EQ(popAll(), (std::vector<uint32_t>{1, 3}));
    for (UDPTimeout* timer : timers) timer->Release();
}

namespace {

// A connection over no endpoint, whose queries the test answers.
class FakeConnection : public Connection {
public:
    FakeConnection() : Connection(nullptr, nullptr) {}
    bool congested = false;
    bool improved = false;
    bool IsCongested() override { return congested; }
    bool IsLossFalling(double) override { return improved; }
    uint32_t GetOutputQueueSize() override { return 0; }
};

}  // namespace

TEST(QualityFactorTest, KitBoundsKeepOneAndRecordFifty)
{
    FakeConnection connection;
    QualityFactor factor(0.5);
    factor.SetAssociation(&connection, 2);
    factor.Update();
    EXPECT_EQ(factor.GetValue(), 1.0);
    EXPECT_EQ(QualityFactor::GetUpdatePeriod(), 100u);
    connection.congested = true;
    factor.Update();
    EXPECT_EQ(QualityFactor::GetUpdatePeriod(), 350u);
    EXPECT_EQ(factor.GetStatistics().ulNbSamples, 2u);
    EXPECT_EQ(factor.GetStatistics().lLast, 50);
    connection.improved = true;
    factor.Update();  // congested but improving: no adjustment, no sample
    EXPECT_EQ(factor.GetStatistics().ulNbSamples, 2u);
    QualityFactor::ResetSharedState();
}

TEST(QualityFactorTest, LogarithmicScaleBetweenDifferentBounds)
{
    QualityFactor factor(2.0);
    factor.SetBounds(1.0, 4.0);
    factor.Adjust(0.5, QualityFactor::MULTIPLICATIVE);
    EXPECT_EQ(factor.GetValue(), 1.0);
    EXPECT_EQ(factor.GetStatistics().lLast, 0);
    factor.Adjust(1.0, QualityFactor::ADDITIVE);
    EXPECT_EQ(factor.GetStatistics().lLast, 50);
    factor.Adjust(10.0, QualityFactor::ADDITIVE);
    EXPECT_EQ(factor.GetValue(), 4.0);
    EXPECT_EQ(factor.GetStatistics().lMaximum, 100);
    EXPECT_EQ(factor.GetStatistics().lMinimum, 0);
    QualityFactor::ResetSharedState();
}

TEST(QualityFactorTest, UpdateAllRunsOncePerPeriod)
{
    QualityFactor::ResetSharedState();
    // A last update at time 0 reads as none: keep the first pass off the clock's start.
    while (LocalClock::Now() == Time()) Sleep(1);
    FakeConnection connection;
    Store<QualityFactor> factors;
    auto* factor = new QualityFactor;
    factor->SetAssociation(&connection, 3);
    factors.Insert(3, factor);
    QualityFactor::UpdateAll(factors);  // starts the period
    EXPECT_EQ(factor->GetStatistics().ulNbSamples, 0u);
    Sleep(150);
    const Time before = LocalClock::Now();
    QualityFactor::UpdateAll(factors);
    EXPECT_EQ(factor->GetStatistics().ulNbSamples, 1u);
    QualityFactor::UpdateAll(factors);
    // A second pass within the 100 ms period changes nothing (checked only when
    // the machine did not stall between the two passes).
    if (LocalClock::Now() - before <= 100) {
        EXPECT_EQ(factor->GetStatistics().ulNbSamples, 1u);
    }
    QualityFactor::ResetSharedState();
}

// The endpoint's use of the three: a window of two, one loss, Karn's rule.
TEST(RetransmissionTest, ScriptedAcknowledgementsAndALoss)
{
    ASSERT_TRUE(NetworkSubsystem::SetRetransmissionTimeout(20));
    RoundTripEstimator estimator;
    ASSERT_EQ(estimator.GetRTO(), 20u);
    UDPWindow window(2);
    UDPTimeoutList timers;
    for (int i = 0; i < 3; ++i) {
        PacketOut* packet = NewData();
        window.Add(packet);
        packet->Release();
    }
    auto send = [&](PacketOut* packet) {
        ASSERT_TRUE(UDPWindow::PrepareTransmission(*packet, estimator));
        packet->GetTimer()->Start();
        timers.File(packet->GetTimer());
    };
    auto acknowledge = [&](uint32_t seqId) {
        PacketOut* packet = window.Find(seqId);
        ASSERT_NE(packet, nullptr);
        if (packet->GetSendCount() == 1) estimator.Update(40);  // only packets sent once give samples
        timers.Remove(packet->GetTimer());
        window.Acknowledge(seqId);
    };

    PacketOut* first = window.NextToSend();
    send(first);
    PacketOut* lost = window.NextToSend();
    send(lost);
    EXPECT_EQ(window.NextToSend(), nullptr);  // two in flight
    EXPECT_EQ(lost->GetTimer()->GetDelay(), 20);

    acknowledge(1);  // the first sample, 40: scaled average 320, scaled deviation 0
    EXPECT_EQ(estimator.GetRTO(), 40u);
    PacketOut* third = window.NextToSend();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->GetSeqId(), 3u);
    send(third);
    EXPECT_EQ(third->GetTimer()->GetDelay(), 40);

    // Packet 2's acknowledgement never comes: its timer expires first.
    UDPTimeout* expired = nullptr;
    for (int i = 0; i < 400 && !expired; ++i) {
        Sleep(5);
        expired = timers.PopExpired();
    }
    ASSERT_NE(expired, nullptr);
    EXPECT_EQ(expired->GetSeqId(), 2u);
    expired->Release();
    send(window.Find(2));
    EXPECT_EQ(lost->GetSendCount(), 2);
    EXPECT_EQ(lost->GetTimer()->GetDelay(), 2 * 40);  // linear back-off

    acknowledge(2);  // retransmitted: no sample
    EXPECT_EQ(estimator.GetRTO(), 40u);
    EXPECT_EQ(window.GetLeftEdge(), 3u);
    acknowledge(3);
    EXPECT_TRUE(window.IsEmpty());
    EXPECT_EQ(timers.GetSize(), 0u);
    NetworkSubsystem::ResetSettings();
}
