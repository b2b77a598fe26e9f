// The path graph's containers: nodes with their link lists, the id index in
// creation order, point lists and the debug tables' blocks.
#include <new>

#include "game/calls/Pilot.h"
#include "game/core/GameMemory.h"

// Builds and takes apart a directed graph of path nodes, in which each new link is stored twice,
// in the earlier node's next list and the later node's previous list. The id index keeps the nodes
// in creation order and is the list that emptying walks to delete them. A graph starts with one
// first node, and later nodes are hung behind an id already indexed. Failures to add are reported
// as null.
void TIaPathNode::ClearLinks()
{
    previous.Clear();
    next.Clear();
}

TIaPathIndexEntry* TIaPathIndex::Append(uint32_t id, TIaPathNode* node)
{
    TIaPathIndexEntry* e = LinkNew();
    if (!e) return nullptr;
    e->id = id;
    e->node = node;
    return e;
}

TIaPathIndexEntry* TIaPathIndex::Find(uint32_t id) const
{
    // A linear walk from the oldest entry, so the earliest one wins if an id occurs twice.
    for (TIaPathIndexEntry* e = head; e; e = e->next)
        if (e->id == id) return e;
    return nullptr;
}

TIaPathIndexEntry* TIaPathIndex::Remove(uint32_t id)
{
    TIaPathIndexEntry* e = Find(id);
    return e ? Unlink(e) : nullptr;
}

namespace {

TIaPathNode* NewNode(uint32_t id, const TIaPathPoint& point)
{
    auto* n = new (std::nothrow) TIaPathNode{};
    if (!n) return nullptr;
    n->id = id;
    n->point = point;
    return n;
}

}  // namespace

TIaPathNode* TIaPathGraph::AddFirstNode(uint32_t id, const TIaPathPoint& point)
{
    if (first) return nullptr;
    TIaPathNode* n = NewNode(id, point);
    if (!n) return nullptr;
    if (!index.Find(id) && !index.Append(id, n)) {
        delete n;
        return nullptr;
    }
    first = lastAdded = n;
    return n;
}

TIaPathNode* TIaPathGraph::AddNodeAfter(uint32_t id, const TIaPathPoint& point, uint32_t previousId)
{
    // An id counts as taken only while its entry holds a node.
    if (const TIaPathIndexEntry* taken = index.Find(id); taken && taken->node) return nullptr;
    const TIaPathIndexEntry* before = index.Find(previousId);
    if (!before || !before->node) return nullptr;
    TIaPathNode* n = NewNode(id, point);
    if (!n) return nullptr;
    // Every step is undone when memory runs out, so no link points at a freed node.
    TPtrListNode* forward = before->node->next.Append(n);
    // A failed forward link leaves this null too, so one test below covers both.
    TPtrListNode* back = forward ? n->previous.Append(before->node) : nullptr;
    if (!back || !index.Append(id, n)) {
        if (forward) before->node->next.Remove(forward);
        delete n;
        return nullptr;
    }
    lastAdded = n;
    return n;
}

TIaPathNode* TIaPathGraph::FindNode(uint32_t id) const
{
    const TIaPathIndexEntry* e = index.Find(id);
    return e ? e->node : nullptr;
}

void TIaPathGraph::Empty()
{
    // The entries outlive their nodes here, as the walk still needs their next pointers.
    for (TIaPathIndexEntry* e = index.head; e; e = e->next) {
        if (!e->node) continue;
        e->node->ClearLinks();
        delete e->node;
    }
    index.Clear();
    first = lastAdded = nullptr;
}

TIaPathPointEntry* TIaPathPointList::Append(const TIaPathPoint& point)
{
    TIaPathPointEntry* e = LinkNew();
    if (e) e->point = point;
    return e;
}

void TIaPathTables::Free()
{
    MemFree(ticks);
    MemFree(links);
    ticks = links = nullptr;
    linkCount = 0;
}

namespace {

void RemoveAll(TPtrList& list, const void* value)
{
    // Remove returns the node to go on from, so the loop advances by itself only past values it
    // keeps.
    for (TPtrListNode* l = list.head; l;) l = l->value == value ? list.Remove(l) : l->next;
}

}  // namespace

// Joins each predecessor to each successor: with A to n to B, A gains B as next and B gains A as
// previous. Both loops read n's own lists, so these are cleared only afterwards.
void TIaPathGraph::RemoveNode(TIaPathNode* n)
{
    for (TPtrListNode* p = n->previous.head; p; p = p->next) {
        auto* before = static_cast<TIaPathNode*>(p->value);
        RemoveAll(before->next, n);
        for (TPtrListNode* s = n->next.head; s; s = s->next)
            if (s->value != before) before->next.Append(s->value);
    }
    for (TPtrListNode* s = n->next.head; s; s = s->next) {
        auto* after = static_cast<TIaPathNode*>(s->value);
        RemoveAll(after->previous, n);
        for (TPtrListNode* p = n->previous.head; p; p = p->next)
            if (p->value != after) after->previous.Append(p->value);
    }
    index.Remove(n->id);
    const bool wasFirst = first == n, wasLast = lastAdded == n;
    n->ClearLinks();
    delete n;
    // The oldest remaining node takes over, or null once the index is empty.
    if (wasFirst) first = index.head ? index.head->node : nullptr;
    if (wasLast) lastAdded = index.tail ? index.tail->node : nullptr;
}
