/*
 * Appends a pointer in its own node; duplicates are accepted.
 */
#include "game/core/TPtrList.h"

TPtrListNode* TPtrList::Append(void* value)
{
    TPtrListNode* n = LinkNew();
    if (n) n->value = value;
    return n;
}
