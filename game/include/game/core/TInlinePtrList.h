#pragma once
// A pointer list whose first N nodes live inside it: a short list walked
// every frame then sits in a few adjacent cache lines, not in nodes spread
// over the heap, each a miss of its own when the list has gone cold. Nodes
// beyond N come from the heap. It is walked as a TPtrList is (head, next,
// previous, tail, count) and, like it, owns its nodes, never their values.
#include <cstdint>
#include <new>

#include "game/core/TListBase.h"
#include "game/core/TPtrList.h"

// The lowest free inner node, else one from the heap.
template <class Node, uint32_t N>
class TInlineNodes {
    static_assert(N > 0 && N <= 32, "the inner nodes taken are the bits of one word");

public:
    Node* Take()
    {
        for (uint32_t k = 0; k < N; ++k)
            if (!(taken_ & 1u << k)) {
                taken_ |= 1u << k;
                nodes_[k] = Node{};
                return &nodes_[k];
            }
        return new (std::nothrow) Node{};
    }
    void Give(Node* n)
    {
        const auto at = reinterpret_cast<uintptr_t>(n), first = reinterpret_cast<uintptr_t>(nodes_);
        if (at >= first && at < first + sizeof nodes_)
            taken_ &= ~(1u << (n - nodes_));
        else
            delete n;
    }

private:
    Node nodes_[N] = {};
    uint32_t taken_ = 0;  // bit k: nodes_[k] is in the list
};

template <uint32_t N>
struct TInlinePtrList : TListBase<TPtrListNode, TInlineNodes<TPtrListNode, N>> {
    // The new node at the tail, or 0 when no node can be had.
    TPtrListNode* Append(void* value)
    {
        TPtrListNode* n = this->LinkNew();
        if (n) n->value = value;
        return n;
    }
    // Unlinks and gives back the node; returns the node that followed it.
    TPtrListNode* Remove(TPtrListNode* n) { return this->Unlink(n); }
};
