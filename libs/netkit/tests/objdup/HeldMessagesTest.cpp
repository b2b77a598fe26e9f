// The hold of messages from addresses no member sends from yet: the order
// they are given back in, and the bounds on their number, bytes and age.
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

    // The count: one past the limit is refused, and changes nothing.
    for (uint32_t i = 0; i < HeldMessages::MAX_MESSAGES; ++i) ASSERT_TRUE(oHeld.Hold(*From(kStranger, i), t0));
    EXPECT_FALSE(oHeld.Hold(*From(kJoining, 0), t0));
    EXPECT_FALSE(oHeld.HoldsFrom(kJoining));
    EXPECT_EQ(oHeld.GetCount(), HeldMessages::MAX_MESSAGES);
    EXPECT_EQ(oHeld.DropFrom(kStranger), HeldMessages::MAX_MESSAGES);

    // The bytes, length words included: what fits is held, a message that
    // would pass them is not, and a smaller one still fits.
    const uint32_t ulHalf = HeldMessages::MAX_BYTES / 2 - 2 * Message::HEADER_SIZE;
    ASSERT_TRUE(oHeld.Hold(*From(kStranger, 1, ulHalf), t0));
    ASSERT_TRUE(oHeld.Hold(*From(kStranger, 2, ulHalf), t0));
    EXPECT_FALSE(oHeld.Hold(*From(kJoining, 3, Message::HEADER_SIZE + 1), t0));
    EXPECT_TRUE(oHeld.Hold(*From(kJoining, 3, Message::HEADER_SIZE), t0));
    EXPECT_EQ(oHeld.GetBytes(), HeldMessages::MAX_BYTES);
    EXPECT_EQ(oHeld.GetCount(), 3u);
}
