/*
 * Stores two integers under one key; an existing key is refused with null.
 */
#include "game/core/TKeyPairList.h"

TKeyPairListNode* TKeyPairList::Add(uint64_t key, int32_t value, int32_t secondValue)
{
    if (Find(key)) return nullptr;
    TKeyPairListNode* n = LinkNew();
    if (!n) return nullptr;
    n->key = key;
    n->value = value;
    n->secondValue = secondValue;
    return n;
}
