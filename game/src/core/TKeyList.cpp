/*
 * Keyed pointer list: Add refuses a key already present, and Remove returns null for an absent
 * one.
 */
#include "game/core/TKeyList.h"

TKeyListNode* TKeyList::Add(uint64_t key, void* value)
{
    if (Find(key)) return nullptr;
    TKeyListNode* n = LinkNew();
    if (!n) return nullptr;
    n->key = key;
    n->value = value;
    return n;
}

TKeyListNode* TKeyList::Remove(uint64_t key)
{
    TKeyListNode* n = Find(key);
    return n ? Unlink(n) : nullptr;
}
