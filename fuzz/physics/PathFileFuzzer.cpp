// Reads every input as a path file into a graph of its own: whatever it holds,
// the graph keeps only links between its own nodes, both ways, without
// self-links; an accepted file written back and read again gives the same
// nodes, points and links.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "physics/pilot/TIaPathFile.h"

namespace {

void Check(bool condition)
{
    if (!condition) std::abort();
}

bool Holds(const TPtrList& list, const void* value)
{
    for (const TPtrListNode* l = list.head; l; l = l->next)
        if (l->value == value) return true;
    return false;
}

// Every link names a node of the graph and is mirrored on the other side.
void CheckLinks(const TIaPathGraph& graph)
{
    std::unordered_set<const TIaPathNode*> nodes;
    for (const TIaPathIndexEntry* e = graph.index.head; e; e = e->next) nodes.insert(e->node);
    Check(nodes.size() == graph.index.count);
    Check(!graph.first == nodes.empty());
    for (const TIaPathNode* n : nodes) {
        for (const TPtrListNode* l = n->next.head; l; l = l->next) {
            const auto* after = static_cast<const TIaPathNode*>(l->value);
            Check(after != n && nodes.count(after) && Holds(after->previous, n));
        }
        for (const TPtrListNode* l = n->previous.head; l; l = l->next) {
            const auto* before = static_cast<const TIaPathNode*>(l->value);
            Check(before != n && nodes.count(before) && Holds(before->next, n));
        }
    }
}

std::vector<uint32_t> SortedIds(const TPtrList& list)
{
    std::vector<uint32_t> ids;
    for (const TPtrListNode* l = list.head; l; l = l->next) ids.push_back(static_cast<const TIaPathNode*>(l->value)->id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

void CheckSame(const TIaPathGraph& a, const TIaPathGraph& b)
{
    Check(a.index.count == b.index.count);
    for (const TIaPathIndexEntry *x = a.index.head, *y = b.index.head; x && y; x = x->next, y = y->next) {
        const TIaPathPoint &p = x->node->point, &q = y->node->point;
        Check(x->id == y->id && p.speed == q.speed);
        Check(std::memcmp(p.position, q.position, sizeof p.position) == 0);
        Check(std::memcmp(p.up, q.up, sizeof p.up) == 0);
        Check(SortedIds(x->node->next) == SortedIds(y->node->next));
        Check(SortedIds(x->node->previous) == SortedIds(y->node->previous));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TIaPathGraph graph;
    const uint32_t accepted = ReadPathFile(&graph, data, size, "fuzz");
    CheckLinks(graph);
    if (!accepted) {
        Check(graph.index.count == 0);
        return 0;
    }
    const TIaPathFileWriter written = WritePathFile(graph);
    TIaPathGraph again;
    Check(ReadPathFile(&again, written.data(), written.size(), "fuzz") == 1);
    CheckSame(graph, again);
    return 0;
}
