// The hold of messages from addresses no member sends from yet: the order
// they are given back in, the bounds on their number, bytes and age, and each
// address's share of them. The wait for a failure shares the structure, with
// bounds of its own.
#include <gtest/gtest.h>

#include <memory>

#include "ObjDup/HeldMessages.h"
#include "TestWorld.h"

using namespace netkit;
using namespace netkit::test;

namespace {

const InetAddress kJoining(0x7F000001, 4001);
const InetAddress kStranger(0x7F000001, 4002);

// A received message of one word and the given body size, from the source.
std::unique_ptr<Message> From(const InetAddress& oSource, uint32_t ulWord, uint32_t ulBodyBytes = 4)
{
    std::vector<uint8_t> body(ulBodyBytes, 0);
    std::memcpy(body.data(), &ulWord, sizeof ulWord);
    std::unique_ptr<Message> pMsg(Received(body));
    pMsg->SetSourceAddress(&oSource);
    return pMsg;
}

uint32_t FirstWord(Message& oMsg)
{
    uint32_t ulWord = 0;
    EXPECT_TRUE(oMsg.ExtractData(&ulWord, sizeof ulWord));
    return ulWord;
}

bool IsJoining(const InetAddress& oSource) { return oSource.GetKey() == kJoining.GetKey(); }

}  // namespace

TEST(HeldMessages, GivesBackAJoinedSourcesMessagesInOrderAndKeepsTheOthers)
{
    HeldMessages oHeld;
    const Time t0(1000);
    for (uint32_t i = 0; i < 3; ++i) {
        auto pJoining = From(kJoining, 10 + i);
        // Read as far as the protocol reads before it holds a message.
        FirstWord(*pJoining);
        ASSERT_TRUE(oHeld.Hold(*pJoining, t0));
        ASSERT_TRUE(oHeld.Hold(*From(kStranger, 20 + i), t0));
    }
    EXPECT_TRUE(oHeld.HoldsFrom(kJoining));
    EXPECT_EQ(oHeld.GetCount(), 6u);

    auto vTaken = oHeld.TakeKnown(IsJoining);
    ASSERT_EQ(vTaken.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(vTaken[i]->GetSourceAddress()->GetKey(), kJoining.GetKey());
        EXPECT_EQ(FirstWord(*vTaken[i]), 10 + i) << "read again from the start, in the order held";
    }
    EXPECT_FALSE(oHeld.HoldsFrom(kJoining));
    EXPECT_TRUE(oHeld.HoldsFrom(kStranger));
    EXPECT_TRUE(oHeld.TakeKnown(IsJoining).empty());

    // A station that leaves takes what it sent with it.
    EXPECT_EQ(oHeld.DropFrom(kStranger), 3u);
    EXPECT_EQ(oHeld.GetCount(), 0u);
    EXPECT_EQ(oHeld.GetBytes(), 0u);
}

TEST(HeldMessages, DropsWhatWaitedTooLongAndRefusesPastItsBounds)
{
    HeldMessages oHeld;
    const Time t0(1000);
    ASSERT_TRUE(oHeld.Hold(*From(kStranger, 1), t0));
    ASSERT_TRUE(oHeld.Hold(*From(kJoining, 2), t0 + int32_t{100}));
    EXPECT_EQ(oHeld.DropExpired(t0 + static_cast<int32_t>(HeldMessages::MAX_AGE_MS)), 0u);
    EXPECT_EQ(oHeld.DropExpired(t0 + static_cast<int32_t>(HeldMessages::MAX_AGE_MS + 1)), 1u);
    EXPECT_FALSE(oHeld.HoldsFrom(kStranger));
    EXPECT_EQ(oHeld.DropExpired(t0 + static_cast<int32_t>(HeldMessages::MAX_AGE_MS + 101)), 1u);
    EXPECT_EQ(oHeld.GetCount(), 0u);

    // The count, filled by as many senders as share it: one past the limit
    // is refused, and changes nothing.
    const InetAddress kSenders[HeldMessages::SHARES_PER_SOURCE] = {
        {0x7F000002, 4001}, {0x7F000002, 4002}, {0x7F000002, 4003}, {0x7F000002, 4004}};
    const uint32_t ulShare = HeldMessages::MAX_MESSAGES / HeldMessages::SHARES_PER_SOURCE;
    for (const InetAddress& oSender : kSenders)
        for (uint32_t i = 0; i < ulShare; ++i) ASSERT_TRUE(oHeld.Hold(*From(oSender, i), t0));
    EXPECT_FALSE(oHeld.Hold(*From(kJoining, 0), t0));
    EXPECT_FALSE(oHeld.HoldsFrom(kJoining));
    EXPECT_EQ(oHeld.GetCount(), HeldMessages::MAX_MESSAGES);
    for (const InetAddress& oSender : kSenders) EXPECT_EQ(oHeld.DropFrom(oSender), ulShare);

    // The bytes, length words included: what fits is held, a message that
    // would pass them is not, and a smaller one still fits.
    const uint32_t ulQuarter = HeldMessages::MAX_BYTES / HeldMessages::SHARES_PER_SOURCE - Message::HEADER_SIZE;
    ASSERT_TRUE(oHeld.Hold(*From(kSenders[0], 0, ulQuarter - 2 * Message::HEADER_SIZE), t0));
    for (uint32_t i = 1; i < HeldMessages::SHARES_PER_SOURCE; ++i) ASSERT_TRUE(oHeld.Hold(*From(kSenders[i], i, ulQuarter), t0));
    EXPECT_FALSE(oHeld.Hold(*From(kJoining, 3, Message::HEADER_SIZE + 1), t0));
    EXPECT_TRUE(oHeld.Hold(*From(kJoining, 3, Message::HEADER_SIZE), t0));
    EXPECT_EQ(oHeld.GetBytes(), HeldMessages::MAX_BYTES);
    EXPECT_EQ(oHeld.GetCount(), HeldMessages::SHARES_PER_SOURCE + 1);
}

// An outsider that floods the hold fills its own share only: the messages of
// a station about to join still wait for it.
TEST(HeldMessages, AFloodFromOneAddressLeavesRoomForTheOthers)
{
    HeldMessages oHeld;
    const Time t0(1000);
    uint32_t ulFlood = 0;
    while (ulFlood < HeldMessages::MAX_MESSAGES && oHeld.Hold(*From(kStranger, ulFlood), t0)) ++ulFlood;
    EXPECT_EQ(ulFlood, HeldMessages::MAX_MESSAGES / HeldMessages::SHARES_PER_SOURCE);
    for (uint32_t i = 0; i < 3; ++i) ASSERT_TRUE(oHeld.Hold(*From(kJoining, 10 + i), t0));
    EXPECT_EQ(oHeld.TakeKnown(IsJoining).size(), 3u);
    EXPECT_EQ(oHeld.DropFrom(kStranger), ulFlood);

    // Its bytes likewise.
    const uint32_t ulShare = HeldMessages::MAX_BYTES / HeldMessages::SHARES_PER_SOURCE;
    ASSERT_TRUE(oHeld.Hold(*From(kStranger, 1, ulShare - Message::HEADER_SIZE), t0));
    EXPECT_FALSE(oHeld.Hold(*From(kStranger, 2), t0));
    EXPECT_TRUE(oHeld.Hold(*From(kJoining, 3, ulShare - Message::HEADER_SIZE), t0));
    EXPECT_EQ(oHeld.GetBytes(), 2 * ulShare);
}

// The wait for a failure: everything is taken out at once, once the oldest
// is past its age; what is held again keeps its first time and its turn.
TEST(HeldMessages, TakesAllOnceTheOldestExpiredAndHoldsAgainAsItWas)
{
    const HeldMessages::Bounds oBounds{8, 1 << 12, 100, 8, 1 << 12};
    HeldMessages oHeld(oBounds);
    const Time t0(1000);
    ASSERT_TRUE(oHeld.Hold(*From(kJoining, 1), t0));
    ASSERT_TRUE(oHeld.Hold(*From(kStranger, 2), t0 + int32_t{50}));
    EXPECT_TRUE(oHeld.TakeAllIfExpired(t0 + int32_t{100}).empty());
    EXPECT_EQ(oHeld.GetCount(), 2u);

    std::vector<HeldMessages::Held> vTaken = oHeld.TakeAll();
    ASSERT_EQ(vTaken.size(), 2u);
    EXPECT_EQ(oHeld.GetCount(), 0u);
    EXPECT_FALSE(oHeld.HoldsFrom(kJoining));
    FirstWord(*vTaken[0].pMsg);
    oHeld.HoldAgain(std::move(vTaken[0]));
    ASSERT_TRUE(oHeld.Hold(*From(kJoining, 3), t0 + int32_t{60}));
    EXPECT_TRUE(oHeld.HoldsFrom(kJoining));
    EXPECT_FALSE(oHeld.HasExpired(t0 + int32_t{100}));
    EXPECT_TRUE(oHeld.HasExpired(t0 + int32_t{101}));

    vTaken = oHeld.TakeAllIfExpired(t0 + int32_t{101});
    ASSERT_EQ(vTaken.size(), 2u);
    EXPECT_EQ(FirstWord(*vTaken[0].pMsg), 1u) << "read again from the start";
    EXPECT_EQ(FirstWord(*vTaken[1].pMsg), 3u);
    EXPECT_EQ(oHeld.GetBytes(), 0u);
}
