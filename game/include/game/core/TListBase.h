#pragma once
// The doubly linked list shape every game list shares: {head, tail, count},
// nodes linked in order of addition, the head the oldest. A list owns its nodes,
// never the values they carry. A zeroed head is an empty list.
#include <cstdint>
#include <new>

template <class Node>
struct TListBase {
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
            delete n;
            n = next;
        }
        head = tail = nullptr;
        count = 0;
    }

protected:
    // A node is only linked once it exists, so a failed allocation leaves the list as it was.
    Node* LinkNew()
    {
        Node* n = new (std::nothrow) Node{};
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

    // Unlinks and frees the node; returns the node that followed it.
    Node* Unlink(Node* n)
    {
        Node* next = n->next;
        Node* previous = n->previous;
        if (n == head) head = next;
        if (n == tail) tail = previous;
        delete n;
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
