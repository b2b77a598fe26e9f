#include <gtest/gtest.h>

#include "game/core/NameKey.h"
#include "game/core/TInlinePtrList.h"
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

// The look-ahead's list: every change keeps the order a plain list would
// have, whether a node lives inside the list or came from the heap, and the
// nodes of a list no longer than its inner ones lie within it.
TEST(TInlinePtrListTest, FollowsAPlainListThroughInnerAndHeapNodes)
{
    int v[12];
    TInlinePtrList<4> list;
    TPtrList plain;
    const auto same = [&](const char* step) {
        SCOPED_TRACE(step);
        ExpectConsistent(list);
        ASSERT_EQ(list.count, plain.count);
        for (auto *a = list.head, *b = plain.head; a; a = a->next, b = b->next) EXPECT_EQ(a->value, b->value);
    };
    const auto nth = [](auto& l, int k) {
        auto* n = l.head;
        while (k-- > 0) n = n->next;
        return n;
    };
    const auto append = [&](int from, int to) {
        for (int k = from; k < to; ++k) list.Append(&v[k]), plain.Append(&v[k]);
    };
    const auto remove = [&](int k) {
        TPtrListNode* node = nth(list, k);
        TPtrListNode* follower = node->next;
        EXPECT_EQ(list.Remove(node), follower);
        plain.Remove(nth(plain, k));
    };

    append(0, 6);  // two from the heap
    same("six");
    remove(0);  // the head, an inner node
    remove(4);  // the tail, from the heap
    remove(1);  // an inner node within
    same("three left");
    append(6, 9);  // two inner nodes taken again, then one from the heap
    same("refilled");
    remove(3);  // from the heap, within
    same("one from the heap gone");
    list.Clear(), plain.Clear();
    same("cleared");

    append(0, 4);
    same("four");
    const auto* inside = reinterpret_cast<const char*>(&list);
    for (auto* n = list.head; n; n = n->next) {
        const auto* at = reinterpret_cast<const char*>(n);
        EXPECT_TRUE(at >= inside && at < inside + sizeof list);
    }
    append(4, 7);  // left to the destructor, the heap's nodes among them
}
