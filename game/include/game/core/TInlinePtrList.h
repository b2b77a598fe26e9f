#pragma once
// A pointer list whose first N nodes live inside it: a short list walked
// every frame then sits in a few adjacent cache lines, not in nodes spread
// over the heap, each a miss of its own when the list has gone cold. Nodes
// beyond N come from the heap. It is walked as a TPtrList is (head, next,
// previous, tail, count) and, like it, owns its nodes, never their values.
#include <cstdint>
#include <new>

#include "game/core/TPtrList.h"

template <uint32_t N>
struct TInlinePtrList {
    static_assert(N > 0 && N <= 32, "the inner nodes taken are the bits of one word");

    TPtrListNode* head = nullptr;
    TPtrListNode* tail = nullptr;
    uint32_t count = 0;

    TInlinePtrList() = default;
    TInlinePtrList(const TInlinePtrList&) = delete;
    TInlinePtrList& operator=(const TInlinePtrList&) = delete;
    ~TInlinePtrList() { Clear(); }

    // The new node at the tail, or 0 when no node can be had.
    TPtrListNode* Append(void* value)
    {
        TPtrListNode* n = Take();
        if (!n) return nullptr;
        *n = TPtrListNode{value, nullptr, tail};
        if (tail)
            tail->next = n;
        else
            head = n;
        tail = n;
        ++count;
        return n;
    }
    // Unlinks and gives back the node; returns the node that followed it.
    TPtrListNode* Remove(TPtrListNode* n)
    {
        TPtrListNode* next = n->next;
        TPtrListNode* previous = n->previous;
        if (n == head) head = next;
        if (n == tail) tail = previous;
        if (previous) previous->next = next;
        if (next) next->previous = previous;
        --count;
        Give(n);
        return next;
    }
    void Clear()
    {
        for (TPtrListNode* n = head; n;) {
            TPtrListNode* next = n->next;
            Give(n);
            n = next;
        }
        head = tail = nullptr;
        count = 0;
    }

private:
    // The lowest free inner node, else one from the heap.
    TPtrListNode* Take()
    {
        for (uint32_t k = 0; k < N; ++k)
            if (!(taken_ & 1u << k)) {
                taken_ |= 1u << k;
                return &nodes_[k];
            }
        return new (std::nothrow) TPtrListNode{};
    }
    void Give(TPtrListNode* n)
    {
        const auto at = reinterpret_cast<uintptr_t>(n), first = reinterpret_cast<uintptr_t>(nodes_);
        if (at >= first && at < first + sizeof nodes_)
            taken_ &= ~(1u << (n - nodes_));
        else
            delete n;
    }

    TPtrListNode nodes_[N] = {};
    uint32_t taken_ = 0;  // bit k: nodes_[k] is in the list
};
