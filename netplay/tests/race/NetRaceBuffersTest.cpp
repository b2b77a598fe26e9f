// The buffers between the kit's dispatch thread and the race frame.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "netplay/NetRaceBuffers.h"

using namespace netplay;

namespace {

NetGameEvent Event(uint8_t player, uint32_t n) { return NetGameEvent{player, kEventDamageLevel, {n, 0, n, 0}}; }

std::vector<uint32_t> Drain(TNetRaceBuffers& b)
{
    int count = 0;
    const NetGameEvent* e = b.TakeReceived(&count);
    std::vector<uint32_t> taken;
    for (int i = 0; i < count; ++i) taken.push_back(e[i].words[0]);
    return taken;
}

}  // namespace

TEST(NetRaceBuffers, TheLocalQueueRefusesThe257thEventUntilItIsSent)
{
    auto b = std::make_unique<TNetRaceBuffers>();
    for (int i = 0; i < 256; ++i) ASSERT_EQ(b->Queue(Event(1, i)), 1);
    EXPECT_EQ(b->Queue(Event(1, 256)), 0);
    EXPECT_EQ(b->LocalEvents()[255].words[0], 255u);
    b->ClearLocal();
    EXPECT_EQ(b->Queue(Event(1, 0)), 1);
}

TEST(NetRaceBuffers, ReceivedEventsComeOutOnceInArrivalOrderAndAFullBufferDropsTheNewest)
{
    auto b = std::make_unique<TNetRaceBuffers>();
    for (uint32_t i = 0; i < 3; ++i) b->Receive(Event(2, i));
    EXPECT_EQ(Drain(*b), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_TRUE(Drain(*b).empty());
    for (uint32_t i = 0; i < 257; ++i) EXPECT_EQ(b->Receive(Event(2, i)), i < 256) << i;
    const auto taken = Drain(*b);
    ASSERT_EQ(taken.size(), 256u);
    EXPECT_EQ(taken.back(), 255u);
}

// Two states of one pod within a frame: the newer one is applied (after a
// hold-up the first of a burst has the greatest interval and is the stalest);
// an entity's first state counts zero.
TEST(NetRaceBuffers, StatesKeepTheNewestPerSourceAndTheFirstCountsZero)
{
    auto b = std::make_unique<TNetRaceBuffers>();
    const uint32_t words[kNetStateWords] = {7};
    const NetStateSource pod2{2, 0}, pod3{3, 0}, missile{2, 99};
    b->ReceiveState(pod2, words, 100000);  // first: 0
    b->ReceiveState(pod3, words, 100000);  // first: 0
    b->ReceiveState(pod2, words, 100040);  // 0.040
    b->ReceiveState(missile, words, 100045);
    b->ReceiveState(pod2, words, 100050);  // 0.010
    int count = 0;
    NetPendingState* states = b->TakePending(&count);
    ASSERT_EQ(count, 5);
    EXPECT_EQ(states[0].interval, 0.0f);
    EXPECT_FLOAT_EQ(states[2].interval, 0.040f);
    EXPECT_FLOAT_EQ(states[4].interval, 0.010f);
    const int kept = TNetRaceBuffers::KeepLatest(states, count);
    ASSERT_EQ(kept, 3);
    EXPECT_EQ(states[0].source, pod2);
    EXPECT_FLOAT_EQ(states[0].interval, 0.010f);
    EXPECT_EQ(states[1].source, pod3);
    EXPECT_EQ(states[2].source, missile);
    EXPECT_EQ(b->LastPodUpdate(2), 100050u);

    // A burst after a hold-up: the long-held first state gives way to the last.
    const uint32_t later[kNetStateWords] = {8};
    b->ReceiveState(pod3, words, 100600);
    b->ReceiveState(pod3, later, 100601);
    states = b->TakePending(&count);
    ASSERT_EQ(TNetRaceBuffers::KeepLatest(states, count), 1);
    EXPECT_EQ(states[0].words[0], 8u);
    EXPECT_FLOAT_EQ(states[0].interval, 0.001f);

    b->Reset();
    b->ReceiveState(pod2, words, 200000);
    states = b->TakePending(&count);
    EXPECT_EQ(states[0].interval, 0.0f);
    EXPECT_EQ(b->LastPodUpdate(3), 0u);
}

// The dispatch thread keeps appending while the race frames take the buffers:
// every event arrives once and in order.
TEST(NetRaceBuffers, NoEventIsLostOrRepeatedWhileTheFramesSwapTheBuffers)
{
    auto b = std::make_unique<TNetRaceBuffers>();
    constexpr uint32_t kEvents = 20000;
    std::thread sender([&] {
        for (uint32_t i = 0; i < kEvents;)
            if (b->Receive(Event(3, i)))
                ++i;
            else
                std::this_thread::yield();
    });
    std::vector<uint32_t> seen;
    while (seen.size() < kEvents) {
        for (uint32_t n : Drain(*b)) seen.push_back(n);
        std::this_thread::yield();
    }
    sender.join();
    for (uint32_t i = 0; i < kEvents; ++i) ASSERT_EQ(seen[i], i);
    EXPECT_TRUE(Drain(*b).empty());
}
