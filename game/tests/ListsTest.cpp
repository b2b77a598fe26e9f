#include <gtest/gtest.h>

#include "game/core/NameKey.h"
#include "game/core/TKeyList.h"
#include "game/core/TKeyPairList.h"
#include "game/core/TPtrList.h"

namespace {

// Walks the list both ways and checks that links and count agree.
template <class List>
void ExpectConsistent(const List& list)
{
    uint32_t forward = 0;
    for (auto* n = list.head; n; n = n->next) {
        ++forward;
        if (n->next) {
            EXPECT_EQ(n->next->previous, n);
        } else {
            EXPECT_EQ(n, list.tail);
        }
    }
    EXPECT_EQ(forward, list.count);
    if (list.head) {
        EXPECT_EQ(list.head->previous, nullptr);
    }
    EXPECT_EQ(list.head == nullptr, list.tail == nullptr);
}

}  // namespace

TEST(TKeyListTest, AddFindRefusesDuplicates)
{
    TKeyList list;
    int a = 1, b = 2;
    uint64_t k = NameKey(0, "pod1");
    ASSERT_NE(list.Add(k, &a), nullptr);
    EXPECT_EQ(list.Add(k, &b), nullptr);
    EXPECT_EQ(list.count, 1u);
    EXPECT_EQ(list.Find(k)->value, &a);
    EXPECT_EQ(list.Find(NameKey(0, "pod2")), nullptr);
    // Keys differing only in the high half are distinct.
    EXPECT_NE(list.Add(k ^ (1ull << 40), &b), nullptr);
    ExpectConsistent(list);
}

TEST(TKeyListTest, RemoveRelinks)
{
    TKeyList list;
    list.Add(1, nullptr);
    EXPECT_EQ(list.Remove(1), nullptr);
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.tail, nullptr);
    EXPECT_EQ(list.count, 0u);

    for (uint64_t k = 1; k <= 4; ++k) list.Add(k, nullptr);
    TKeyListNode* next = list.Remove(1);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->key, 2u);
    EXPECT_EQ(list.head, next);
    EXPECT_EQ(next->previous, nullptr);
    EXPECT_EQ(list.Remove(3)->key, 4u);
    EXPECT_EQ(list.Remove(4), nullptr);
    EXPECT_EQ(list.Remove(99), nullptr);
    EXPECT_EQ(list.count, 1u);
    ExpectConsistent(list);

    list.Clear();
    list.Clear();
    EXPECT_EQ(list.count, 0u);
    EXPECT_EQ(list.head, nullptr);
}

TEST(TKeyPairListTest, KeepsBothValuesAndRefusesDuplicates)
{
    TKeyPairList list;
    ASSERT_NE(list.Add(7, 10, 20), nullptr);
    EXPECT_EQ(list.Add(7, 11, 21), nullptr);
    EXPECT_EQ(list.Find(7)->value, 10);
    EXPECT_EQ(list.Find(7)->secondValue, 20);
    ExpectConsistent(list);
}

TEST(TPtrListTest, KeepsDuplicatesInOrderAndNeverFreesValues)
{
    int value = 5;
    {
        TPtrList list;
        list.Append(&value);
        list.Append(&value);
        list.Append(nullptr);
        ASSERT_EQ(list.count, 3u);
        EXPECT_EQ(list.head->value, &value);
        EXPECT_EQ(list.head->next->value, &value);
        EXPECT_EQ(list.tail->value, nullptr);
        ExpectConsistent(list);
    }
    EXPECT_EQ(value, 5);
}
