#pragma once
// Keyed list whose nodes carry two 32-bit values.
#include "game/core/TListBase.h"

struct TKeyPairListNode {
    uint64_t key;
    int32_t value;
    int32_t secondValue;
    TKeyPairListNode* next;
    TKeyPairListNode* previous;
};

struct TKeyPairList : TListBase<TKeyPairListNode> {
    // The new node, or 0 when the key is already present.
    TKeyPairListNode* Add(uint64_t key, int32_t value, int32_t secondValue);
    TKeyPairListNode* Find(uint64_t key) const { return FindKey(key); }
    // Removes the node with the key; the node that followed it, or 0.
    TKeyPairListNode* Remove(uint64_t key)
    {
        TKeyPairListNode* n = Find(key);
        return n ? Unlink(n) : nullptr;
    }
};
