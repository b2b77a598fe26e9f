#pragma once
// Plain list of pointers; the same value may appear any number of times.
#include "game/core/TListBase.h"

struct TPtrListNode {
    void* value;
    TPtrListNode* next;
    TPtrListNode* previous;
};

struct TPtrList : TListBase<TPtrListNode> {
    // The new node at the tail, or 0 when no node can be allocated.
    TPtrListNode* Append(void* value);
    // Unlinks and frees the node; returns the node that followed it.
    TPtrListNode* Remove(TPtrListNode* node) { return Unlink(node); }
    // Unlinks and frees every node that carries the value.
    void RemoveValue(const void* value)
    {
        for (TPtrListNode* node = head; node;) node = node->value == value ? Remove(node) : node->next;
    }
};
