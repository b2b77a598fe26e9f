#pragma once
// Keyed list: unique 64-bit keys (as a rule NameKey of a name) to pointers.
#include "game/core/TListBase.h"

struct TKeyListNode {
    uint64_t key;
    void* value;
    TKeyListNode* next;
    TKeyListNode* previous;
};

struct TKeyList : TListBase<TKeyListNode> {
    // The new node, or 0 when the key is already present.
    TKeyListNode* Add(uint64_t key, void* value);
    TKeyListNode* Find(uint64_t key) const { return FindKey(key); }
    // Removes the first node with the key; returns the node that followed it,
    // 0 when it was the last or the key is absent.
    TKeyListNode* Remove(uint64_t key);
};
