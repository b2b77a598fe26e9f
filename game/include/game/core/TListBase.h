#pragma once
// The doubly linked list shape every game list shares: {head, tail, count},
// nodes linked in order of addition, the head the oldest. A list owns its nodes,
// never the values they carry. A zeroed head is an empty list.
#include <cstdint>
#include <new>

// Where a list's nodes come from: the heap, one allocation each. A store gives
// a zeroed node or null, and takes back a node no longer linked.
template <class Node>
struct THeapNodes {
    Node* Take() { return new (std::nothrow) Node{}; }
    void Give(Node* n) { delete n; }
};

template <class Node, class Store = THeapNodes<Node>>
struct TListBase : private Store {
    Node* head = nullptr;
    Node* tail = nullptr;
    uint32_t count = 0;

    TListBase() = default;
    TListBase(const TListBase&) = delete;
    TListBase& operator=(const TListBase&) = delete;
    ~TListBase() { Clear(); }

    void Clear()
    {
        for (Node* n = head; n;) {
            Node* next = n->next;
            this->Give(n);
            n = next;
        }
        head = tail = nullptr;
        count = 0;
    }

protected:
    // A node is only linked once it exists, so a failed allocation leaves the list as it was.
    Node* LinkNew()
    {
        Node* n = this->Take();
        if (!n) return nullptr;
        n->previous = tail;
        if (tail)
            tail->next = n;
        else
            head = n;
        tail = n;
        ++count;
        return n;
    }

    // Unlinks and gives back the node; returns the node that followed it.
    Node* Unlink(Node* n)
    {
        Node* next = n->next;
        Node* previous = n->previous;
        if (n == head) head = next;
        if (n == tail) tail = previous;
        this->Give(n);
        if (previous) previous->next = next;
        if (next) next->previous = previous;
        --count;
        return next;
    }

    template <class Key>
    Node* FindKey(Key key) const
    {
        for (Node* n = head; n; n = n->next)
            if (n->key == key) return n;
        return nullptr;
    }
};
