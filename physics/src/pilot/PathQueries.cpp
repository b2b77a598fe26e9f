// Lookups that place a position on the current track's path graph, and the two
// progress tests the pilots' progress along it rests on.
#include "game/core/TKeyList.h"
#include "game/engine/BoundingHelpers.h"
#include "physics/calls/GameCore.h"
#include "physics/pilot/TIaPilot.h"

namespace {

// Farther than this (squared) a node is no candidate.
constexpr float kFar = 1e8f;

float DistanceSquared(const float a[3], const float b[3])
{
    const float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return x * x + y * y + z * z;
}

float DotFrom(const float p[3], const float a[3], const float b[3])
{
    // Positive when p lies on b's side of the plane through a at right angles to a-b. With a at 0
    // and b at (10, 0, 0), p = (3, 4, 0) gives 30 and p = (-1, 4, 0) gives -10.
    return (p[0] - a[0]) * (b[0] - a[0]) + (p[1] - a[1]) * (b[1] - a[1]) + (p[2] - a[2]) * (b[2] - a[2]);
}

}  // namespace

void CollectPathNodes(TIaPathNode* node, int forward, uint16_t depth, TPtrList* out)
{
    // depth is what ends the recursion on a looped track. A node reached by several routes is
    // appended once for each, so the list can hold duplicates.
    if (!node || depth == 0) return;
    for (TPtrListNode* l = (forward ? node->next : node->previous).head; l; l = l->next) {
        out->Append(l->value);
        CollectPathNodes(static_cast<TIaPathNode*>(l->value), forward, uint16_t(depth - 1), out);
    }
}

namespace TIaPilot {

TSegmentNode* FindSegmentAt(const float position[3])
{
    TKeyList* segments = TrackGetSegmentGraph();
    const RwVector3 p{position[0], position[1], position[2]};
    for (TKeyListNode* n = segments ? segments->head : nullptr; n; n = n->next) {
        auto* segment = static_cast<TSegmentNode*>(n->value);
        if (segment && IsPointInsideAtomic(SegmentNodeGetAtomic(segment), &p)) return segment;
    }
    return nullptr;
}

TIaPathNode* FindNearestPathNode(const float position[3])
{
    TIaPathGraph* graph = TrackGetPathGraph();
    if (!graph || !graph->index.head) return nullptr;
    TSegmentNode* segment = FindSegmentAt(position);
    // The head node is the answer when no node lies in the position's segment or none is nearer
    // than 10000 units, so null means there is no graph or no nodes.
    TIaPathNode* best = graph->index.head->node;
    float bestD = kFar;
    for (TIaPathIndexEntry* e = graph->index.head; e; e = e->next) {
        // A position outside every segment is compared with all nodes.
        if (segment && e->node->point.segment != segment) continue;
        const float d = DistanceSquared(position, e->node->point.position);
        if (d < bestD) {
            best = e->node;
            bestD = d;
        }
    }
    return best;
}

TIaPathNode* FindReachablePathNode(const float position[3], TIaPathNode* start, uint16_t depth, int16_t direction)
{
    if (!start) return FindNearestPathNode(position);
    TPtrList candidates;
    // Wraps to 65535 for a depth of 0, but the depth tests below keep it from being used.
    const uint16_t further = uint16_t(depth - 1);
    // A negative direction searches backwards, a positive one forwards and 0 both ways. On a chain
    // start, b, c, d, a depth of 2 forwards gives b and c; start itself is a candidate only if a
    // route leads back to it.
    if (direction <= 0 && depth)
        for (TPtrListNode* l = start->previous.head; l; l = l->next) {
            candidates.Append(l->value);
            CollectPathNodes(static_cast<TIaPathNode*>(l->value), 0, further, &candidates);
        }
    if (direction >= 0 && depth)
        for (TPtrListNode* l = start->next.head; l; l = l->next) {
            candidates.Append(l->value);
            CollectPathNodes(static_cast<TIaPathNode*>(l->value), 1, further, &candidates);
        }
    TIaPathNode* best = nullptr;
    float bestD = kFar;
    for (TPtrListNode* l = candidates.head; l; l = l->next) {
        auto* node = static_cast<TIaPathNode*>(l->value);
        const float d = DistanceSquared(position, node->point.position);
        if (d < bestD) {
            best = node;
            bestD = d;
        }
    }
    // With no candidate in range the whole graph is searched, so the result may lie beyond depth.
    return best ? best : FindNearestPathNode(position);
}

// A point exactly level with a counts as passed here, while IsPastNode needs it to be strictly
// beyond.
bool HasPassedPoint(const float p[3], const float a[3], const float b[3]) { return DotFrom(p, a, b) >= 0; }

bool IsPastNode(const TIaPathNode* node, const float p[3])
{
    // Being ahead towards one next node is enough at a fork; a node with no next is never past.
    for (const TPtrListNode* l = node->next.head; l; l = l->next)
        if (DotFrom(p, node->point.position, static_cast<const TIaPathNode*>(l->value)->point.position) > 0)
            return true;
    return false;
}

}  // namespace TIaPilot
