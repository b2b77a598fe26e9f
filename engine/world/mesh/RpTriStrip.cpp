// The triangle-strip builder: triangles grouped by material, a neighbour
// structure over shared edges, strips grown from the triangles with the fewest
// free neighbours (or from the best start found by trying them all), and one
// strip per material joined with repeated indices.
#include <cstdlib>
#include <cstring>

#include "RpMesh.h"
#include "WorldInternal.h"

namespace {

// An edge record and the nodes on it point at each other, so the name is declared before either
// struct is laid out.
struct TriStripEdge;

// One triangle of a group. edges[c] joins corner c to corner (c + 1) % 3, so the corner opposite
// edges[c] is (c + 2) % 3; the code that turns edges back into vertices relies on this numbering.
struct TriStripNode {
    RwInt32 index;
    TriStripEdge *edges[3];
    TriStripNode *next, *prev; // in its bucket
    // Set once the triangle is in a finished strip and never cleared. trial is set along with it,
    // so trials also see placed triangles as taken.
    RwUInt8 placed;
    RwUInt8 trial;
    // Counts shared edges rather than distinct neighbours: a triangle sharing two edges with this
    // one adds two here and takes two off again when it is placed.
    RwUInt8 freeCount;
    RwUInt8 bucket; // the bucket it is in, 0xFF when in none
};

// v0 to v1 is the direction in which tri0 runs along the edge; tri1 runs along it the other way.
// An edge with no partner keeps tri1 null. next links all edges of the group for the search in
// TriStripBuildAdjacency.
struct TriStripEdge {
    RwUInt16 v0, v1;
    TriStripNode *tri0, *tri1;
    TriStripEdge *next;
};

// A finished strip that owns its index array. The record comes from the module's stripFreeList, so
// FreeStrips has to run before that list is destroyed.
struct TriStripRecord {
    RxVertexIndex *indices;
    RwUInt32 count;
    RwUInt32 capacity;
    TriStripRecord *next;
};

constexpr int kBuild = 4; // attempts 1 to 3 are trials

// All working state for one material. GroupRelease gives back the node and edge memory but not
// strips, which Build either keeps in its joined array or frees itself.
struct Group {
    const RpTriangleListTriangle *const *tris; // sorted, this group's run
    RwInt32 n;
    TriStripNode **nodes = nullptr; // from the node free list, in triangle order
    RwFreeList *nodeList = nullptr;
    RwFreeList *edgeList = nullptr;
    TriStripEdge *edgeHead = nullptr;
    // buckets[i] lists the unplaced triangles with i free neighbours. While strips are grown every
    // unplaced triangle is in exactly one bucket, so when bucket 0 is empty and work remains, one
    // of the other three has an entry.
    TriStripNode *buckets[4] = {};
    TriStripRecord *strips = nullptr;
    RwInt32 placedCount = 0;
    // Nodes whose trial flag a trial set; cleared again before the next one.
    TriStripNode **touched = nullptr;
    RwInt32 numTouched = 0;

    RwUInt16 V(const TriStripNode *t, int c) const { return tris[t->index]->vertIndex[c]; }
};

// The build looks at placed and a trial looks at trial, so trial strips can run over the mesh
// without using up any triangle.
bool Free(const TriStripNode *t, int attempt) { return attempt == kBuild ? !t->placed : !t->trial; }

// The triangle across `e` from `self` when it is free.
TriStripNode *Across(const TriStripEdge *e, const TriStripNode *self, int attempt)
{
    if (e->tri0 != nullptr && e->tri0 != self && Free(e->tri0, attempt)) return e->tri0;
    if (e->tri1 != nullptr && e->tri1 != self && Free(e->tri1, attempt)) return e->tri1;
    return nullptr;
}

bool LeadsOn(const TriStripEdge *e, const TriStripNode *self, int attempt) { return Across(e, self, attempt) != nullptr; }

// Unlinks a node in constant time through prev. Without a prev the node is the head, and the
// bucket itself has to move on. A node in no bucket is left alone.
void BucketRemove(Group &g, TriStripNode *t)
{
    if (t->bucket == 0xFF) return;
    if (t->prev) t->prev->next = t->next;
    else g.buckets[t->bucket] = t->next;
    if (t->next) t->next->prev = t->prev;
    t->next = t->prev = nullptr;
    t->bucket = 0xFF;
}

// Puts the node at the head, so of equally ranked triangles the one touched last is tried first.
// The node must be in no bucket, since its old links are overwritten.
void BucketInsert(Group &g, TriStripNode *t)
{
    const RwUInt8 b = t->freeCount > 3 ? 3 : t->freeCount;
    t->bucket = b;
    t->prev = nullptr;
    t->next = g.buckets[b];
    if (t->next) t->next->prev = t;
    g.buckets[b] = t;
}

// Marks a triangle for the attempt; the build also keeps the buckets.
void Mark(Group &g, TriStripNode *t, int attempt)
{
    if (attempt != kBuild) {
        t->trial = 1;
        // A triangle is marked only while it is free, so between two resets at most n entries are
        // written, which is the size of touched.
        g.touched[g.numTouched++] = t;
        return;
    }
    t->placed = t->trial = 1;
    ++g.placedCount;
    BucketRemove(g, t);
    // Each free neighbour has lost one free neighbour, so it moves down a bucket. It is taken out
    // before freeCount changes because the bucket it leaves must be the one it was filed under.
    for (TriStripEdge *e : t->edges) {
        TriStripNode *other = Across(e, t, kBuild);
        if (other == nullptr || other->bucket == 0xFF) continue;
        BucketRemove(g, other);
        if (other->freeCount > 0) --other->freeCount;
        BucketInsert(g, other);
    }
}

// Copies placed back instead of writing 0, so a triangle already in a finished strip stays closed
// to later trials.
void ResetTrials(Group &g)
{
    for (RwInt32 i = 0; i < g.numTouched; ++i) g.touched[i]->trial = g.touched[i]->placed;
    g.numTouched = 0;
}

// A view of a buffer the caller owns. Push checks no bound; TriStripGrow sizes the buffers for the
// longest possible strip.
struct Strip {
    RxVertexIndex *idx;
    RwUInt32 count;
    void Push(RxVertexIndex v) { idx[count++] = v; }
};

// Continues a strip across `entry`; answers the triangles added.
RwInt32 TriStripExtend(Group &g, Strip &s, TriStripEdge *entry, int attempt)
{
    RwInt32 added = 0;
    for (;;) {
        TriStripNode *t = nullptr;
        if (entry->tri0 != nullptr && Free(entry->tri0, attempt)) t = entry->tri0;
        else if (entry->tri1 != nullptr && Free(entry->tri1, attempt)) t = entry->tri1;
        if (t == nullptr) return added;
        Mark(g, t, attempt);
        ++added;
        // The new vertex lies opposite the entry edge; for a triangle that is
        // not degenerate it is the one that is neither of the strip's last two.
        int k = 0;
        while (k < 3 && t->edges[k] != entry) ++k;
        const RwUInt16 newVertex = g.V(t, (k + 2) % 3);
        const RwUInt16 last = s.idx[s.count - 1];
        // The exit is the edge between the strip's last index and the new vertex. Those will be
        // the last two indices after the push, so the strip can go on across it at no extra cost.
        TriStripEdge *exit = nullptr;
        for (int e = 0; e < 3 && exit == nullptr; ++e) {
            const RwUInt16 a = g.V(t, e), b = g.V(t, (e + 1) % 3);
            if ((a == last && b == newVertex) || (a == newVertex && b == last)) exit = t->edges[e];
        }
        if (exit != nullptr && LeadsOn(exit, t, attempt)) {
            s.Push(newVertex);
            entry = exit;
            continue;
        }
        // The third edge joins the new vertex to the strip's last but one index. Leaving by it
        // costs one repeated index.
        TriStripEdge *side = nullptr;
        for (int e = 0; e < 3 && side == nullptr; ++e)
            if (t->edges[e] != entry && t->edges[e] != exit) side = t->edges[e];
        // With the strip 0 1 2 3 and new vertex 4, going on across edge 2-4 pushes 2 and 4, giving
        // 0 1 2 3 2 4. Triangle 2 3 2 has no area, 3 2 4 is the new one, and 2 4 are now last. At
        // an odd count the turn is not taken and the strip ends.
        if (side != nullptr && LeadsOn(side, t, attempt) && s.count % 2 == 0) {
            s.Push(s.idx[s.count - 2]);
            s.Push(newVertex);
            entry = side;
            continue;
        }
        s.Push(newVertex);
        return added;
    }
}

// Gives each triangle its three edge records and counts its neighbours. Each corner searches the
// whole edge list, so the time grows with the square of the group's size. A false return leaves
// partial memory behind for GroupRelease.
bool TriStripBuildAdjacency(Group &g)
{
    const RwInt32 n = g.n;
    g.nodeList = RwFreeListCreate(sizeof(TriStripNode), n, 0);
    g.edgeList = RwFreeListCreate(sizeof(TriStripEdge), n / 2 + 1, 0);
    if (g.nodeList == nullptr || g.edgeList == nullptr) return false;
    g.nodes = (TriStripNode **)RpMeshMalloc(sizeof(TriStripNode *) * (size_t)n);
    g.touched = (TriStripNode **)RpMeshMalloc(sizeof(TriStripNode *) * (size_t)n);
    if (g.nodes == nullptr || g.touched == nullptr) return false;
    for (RwInt32 i = 0; i < n; ++i) {
        auto *t = (TriStripNode *)RwFreeListAllocEntry(g.nodeList);
        if (t == nullptr) return false;
        *t = TriStripNode{i, {}, nullptr, nullptr, 0, 0, 0, 0xFF};
        g.nodes[i] = t;
        for (int c = 0; c < 3; ++c) {
            // Only an edge run in the opposite direction and still without a second triangle
            // matches. Triangles 0 1 2 and 2 1 3 meet, since one runs 1 to 2 and the other 2 to 1.
            // Two triangles running the same way along an edge, or a third one on it, get separate
            // records.
            const RwUInt16 p = g.V(t, c), q = g.V(t, (c + 1) % 3);
            TriStripEdge *e = g.edgeHead;
            while (e != nullptr && !(e->v0 == q && e->v1 == p && e->tri1 == nullptr)) e = e->next;
            if (e != nullptr) {
                e->tri1 = t;
                ++t->freeCount;
                ++e->tri0->freeCount;
            } else {
                e = (TriStripEdge *)RwFreeListAllocEntry(g.edgeList);
                if (e == nullptr) return false;
                *e = TriStripEdge{p, q, t, nullptr, g.edgeHead};
                g.edgeHead = e;
            }
            t->edges[c] = e;
        }
    }
    return true;
}

// Picks the corner to start from. Grow goes forward across edge (o + 1) % 3 and backward across
// edge o, so with two open edges both directions are used: edges 1 and 2 open give o = 1, forward
// over 2 and backward over 1. With a single open edge, that edge becomes the forward one.
RwInt32 Orientation(const TriStripNode *t)
{
    const bool l0 = LeadsOn(t->edges[0], t, kBuild), l1 = LeadsOn(t->edges[1], t, kBuild),
               l2 = LeadsOn(t->edges[2], t, kBuild);
    if (l1 && l2) return 1;
    if (l0 && l2) return 2;
    if (l0 && l1) return 0;
    if (l0) return 2;
    if (l1) return 0;
    if (l2) return 1;
    return 1;
}

// One strip start from t in orientation o: forward, then backward when the
// backward edge leads on. Answers the triangles covered; the two strips are
// left in f and b (b.count is 0 without a backward strip).
RwInt32 Grow(Group &g, TriStripNode *t, RwInt32 o, int attempt, Strip &f, Strip &b, bool forwardOnly)
{
    f.count = 0;
    b.count = 0;
    for (int c = 0; c < 3; ++c) f.Push(g.V(t, (o + c) % 3));
    Mark(g, t, attempt);
    RwInt32 length = 1 + TriStripExtend(g, f, t->edges[(o + 1) % 3], attempt);
    // Tested after the forward strip has grown, because that strip may have come round and taken
    // the triangle behind the start.
    if (!forwardOnly && LeadsOn(t->edges[o], t, attempt)) {
        // The backward strip starts with the first two vertices swapped, so that read in reverse
        // it runs into the forward strip. PushStrip drops these two, as the forward strip already
        // holds them.
        b.Push(g.V(t, (o + 1) % 3));
        b.Push(g.V(t, o));
        length += TriStripExtend(g, b, t->edges[o], attempt);
        // An even number of indices must go in front, or the start triangle would land on an odd
        // position and flip. With forward 0 1 2 and backward 1 0 3, a 0 is added and the result is
        // 0 3 0 1 2: one triangle without area, then 3 0 1 and 0 1 2.
        if (b.count % 2 == 1) b.Push(b.idx[b.count - 2]);
    }
    return length;
}

// Copies both halves out of the shared buffers into a record of exact size: the backward strip
// reversed without its first two indices, then the forward strip. New records go to the head of
// g.strips.
bool PushStrip(Group &g, const Strip &f, const Strip &b)
{
    auto *r = (TriStripRecord *)RwFreeListAllocEntry(RpMeshGetModuleData()->stripFreeList);
    if (r == nullptr) return false;
    const RwUInt32 backward = b.count >= 2 ? b.count - 2 : 0;
    r->capacity = r->count = backward + f.count;
    r->indices = (RxVertexIndex *)RpMeshMalloc(sizeof(RxVertexIndex) * r->capacity);
    if (r->indices == nullptr) {
        RwFreeListFreeEntry(RpMeshGetModuleData()->stripFreeList, r);
        return false;
    }
    for (RwUInt32 i = 0; i < backward; ++i) r->indices[i] = b.idx[b.count - 1 - i];
    std::memcpy(r->indices + backward, f.idx, sizeof(RxVertexIndex) * f.count);
    r->next = g.strips;
    g.strips = r;
    return true;
}

// Places every triangle of the group in some strip. Each round either emits a lone triangle or
// chooses a start, grows it for real and stores it, so placedCount rises every time.
bool TriStripGrow(Group &g, bool best, bool tryOrientations)
{
    for (RwInt32 i = 0; i < g.n; ++i) BucketInsert(g, g.nodes[i]);
    // The start triangle pushes 3 indices and each further one at most 2, so a forward strip needs
    // at most 2n + 1. A backward strip starts with 2 and may get one padding index, which fits as
    // well.
    const size_t cap = 2 * (size_t)g.n + 2;
    auto *buffers = (RxVertexIndex *)RpMeshMalloc(sizeof(RxVertexIndex) * 2 * cap);
    if (buffers == nullptr) return false;
    Strip f{buffers, 0}, b{buffers + cap, 0};
    bool ok = true;
    while (ok && g.placedCount < g.n) {
        // A triangle with no free neighbour can't be extended, so it becomes a strip of its own
        // before any start is chosen.
        if (TriStripNode *t = g.buckets[0]) {
            f.count = b.count = 0;
            for (int c = 0; c < 3; ++c) f.Push(g.V(t, c));
            Mark(g, t, kBuild);
            ok = PushStrip(g, f, b);
            continue;
        }
        TriStripNode *start = nullptr;
        RwInt32 orientation = 0;
        if (best) {
            RwInt32 bestScore = INT32_MIN;
            for (int bucket = 1; bucket < 4; ++bucket) {
                // Walking the bucket while growing is possible because trial marks leave the
                // buckets untouched.
                for (TriStripNode *t = g.buckets[bucket]; t != nullptr; t = t->next) {
                    for (RwInt32 o = 0; o < 3; ++o) {
                        ResetTrials(g);
                        const RwInt32 length = Grow(g, t, o, 1, f, b, true);
                        // Rewards triangles and charges for indices. Four triangles in 6 indices
                        // score 2, while five in 9, with two turns, score 1. On a tie the
                        // candidate found first stays.
                        const RwInt32 score = 2 * length - (RwInt32)f.count;
                        if (score > bestScore) {
                            bestScore = score;
                            start = t;
                            orientation = o;
                        }
                    }
                }
            }
            ResetTrials(g);
        } else {
            // Starts where the fewest free neighbours are left, as such triangles are the
            // likeliest to end up alone if they are put off.
            start = g.buckets[1] ? g.buckets[1] : g.buckets[2] ? g.buckets[2] : g.buckets[3];
            orientation = Orientation(start);
            if (tryOrientations) {
                const RwInt32 r = orientation;
                RwInt32 bestLength = 0;
                for (RwInt32 k = 0; k < 3; ++k) {
                    ResetTrials(g);
                    // The orientation from the neighbour test is tried first, and a later one has
                    // to be strictly longer to replace it. These trials also grow backward, as the
                    // real build will.
                    const RwInt32 o = (r + k) % 3;
                    const RwInt32 length = Grow(g, start, o, 1 + k, f, b, false);
                    if (length > bestLength) {
                        bestLength = length;
                        orientation = o;
                    }
                }
                ResetTrials(g);
            }
        }
        Grow(g, start, orientation, kBuild, f, b, false);
        ok = PushStrip(g, f, b);
    }
    RpMeshFree(buffers);
    return ok;
}

// Frees the whole chain from r on. To free one record alone, its next has to be cleared first, as
// TriStripJoin does.
void FreeStrips(TriStripRecord *r)
{
    RwFreeList *fl = RpMeshGetModuleData()->stripFreeList;
    while (r != nullptr) {
        TriStripRecord *next = r->next;
        RpMeshFree(r->indices);
        RwFreeListFreeEntry(fl, r);
        r = next;
    }
}

// Joins the group's strips into its head strip; false without memory.
bool TriStripJoin(Group &g, bool keepWinding)
{
    RwUInt32 room = 0;
    // A join adds at most three indices, so six spare places per strip are enough.
    for (TriStripRecord *r = g.strips; r; r = r->next) room += r->count + 6;
    auto *s = (RxVertexIndex *)RpMeshMalloc(sizeof(RxVertexIndex) * room);
    if (s == nullptr) return false;
    TriStripRecord *head = g.strips;
    std::memcpy(s, head->indices, sizeof(RxVertexIndex) * head->count);
    RwUInt32 c = head->count;
    TriStripRecord *rest = head->next;
    // Cuts the head off, so that only this record is freed and not the strips still waiting in
    // rest.
    head->next = nullptr;
    FreeStrips(head);
    while (rest != nullptr) {
        // Every strip holds at least three indices, so both reads stay inside s. A waiting strip
        // that starts with x needs the fewest joining indices, one starting with y the next
        // fewest.
        const RxVertexIndex x = s[c - 1], y = s[c - 2];
        TriStripRecord **link = &rest;
        while (*link && (*link)->indices[0] != x) link = &(*link)->next;
        if (*link != nullptr) {
            // Winding alternates with position, so a strip keeps its facing only when it starts at
            // an even one. After five indices one more x moves the start to 6.
            if (keepWinding && c % 2 == 1) s[c++] = x;
        } else {
            link = &rest;
            while (*link && (*link)->indices[0] != y) link = &(*link)->next;
            if (*link != nullptr) {
                s[c++] = y;
                if (keepWinding && c % 2 == 1) s[c++] = y; // c was even before
            } else {
                // Nothing matches, so the next waiting strip is bridged by repeating the last
                // index and its first one. All triangles across the bridge have a repeated index
                // and no area.
                link = &rest;
                const RxVertexIndex first = (*link)->indices[0];
                const bool odd = c % 2 == 1;
                s[c++] = x;
                s[c++] = first;
                if (keepWinding && odd) s[c++] = first;
            }
        }
        TriStripRecord *r = *link;
        std::memcpy(s + c, r->indices, sizeof(RxVertexIndex) * r->count);
        c += r->count;
        *link = r->next;
        r->next = nullptr;
        FreeStrips(r);
    }
    auto *joined = (TriStripRecord *)RwFreeListAllocEntry(RpMeshGetModuleData()->stripFreeList);
    if (joined == nullptr) {
        RpMeshFree(s);
        // The old records are already freed by now; clearing the head keeps Build from freeing
        // them again.
        g.strips = nullptr;
        return false;
    }
    *joined = TriStripRecord{s, c, room, nullptr};
    g.strips = joined;
    return true;
}

void GroupRelease(Group &g)
{
    if (g.nodeList) RwFreeListDestroy(g.nodeList);
    if (g.edgeList) RwFreeListDestroy(g.edgeList);
    if (g.nodes) RpMeshFree(g.nodes);
    if (g.touched) RpMeshFree(g.touched);
    g.nodeList = g.edgeList = nullptr;
    g.nodes = nullptr;
    g.touched = nullptr;
}

// Sorts triangle pointers by material, makes one joined strip per run of equal materials and packs
// the results into a single block. An empty list gives a header with no meshes.
RpMeshHeader *Build(RpTriangleList *list, bool best, bool tryOrientations, bool keepWinding)
{
    const RwInt32 n = list->numTriangles;
    auto **sorted = (RpTriangleListTriangle **)RpMeshMalloc(sizeof(RpTriangleListTriangle *) * (size_t)(n ? n : 1));
    if (sorted == nullptr) {
        rpWorldReport(E_RW_NOMEM);
        return nullptr;
    }
    for (RwInt32 i = 0; i < n; ++i) sorted[i] = &list->triangles[i];
    std::qsort(sorted, (size_t)n, sizeof *sorted, RpMeshTriangleCompare);
    RwInt32 groups = 0;
    for (RwInt32 i = 0; i < n; ++i)
        if (i == 0 || sorted[i]->material != sorted[i - 1]->material) ++groups;

    RpMeshModuleData *module = RpMeshGetModuleData();
    // The list lives in the module data for the length of this build; PushStrip, FreeStrips and
    // TriStripJoin fetch it from there. It is destroyed and set to null before returning.
    module->stripFreeList = RwFreeListCreate(sizeof(TriStripRecord), n / 10 + 5, 0);
    auto *joined = (TriStripRecord **)RpMeshMalloc(sizeof(TriStripRecord *) * (size_t)(groups ? groups : 1));
    auto *materials = (RpMaterial **)RpMeshMalloc(sizeof(RpMaterial *) * (size_t)(groups ? groups : 1));
    // numMeshes has 16 bits, which limits the number of materials.
    bool ok = module->stripFreeList != nullptr && joined != nullptr && materials != nullptr && groups <= 0xFFFF;
    RwInt32 made = 0;
    RwUInt32 total = 0;
    for (RwInt32 start = 0; ok && start < n;) {
        RwInt32 end = start + 1;
        while (end < n && sorted[end]->material == sorted[start]->material) ++end;
        Group g;
        g.tris = sorted + start;
        g.n = end - start;
        ok = TriStripBuildAdjacency(g) && TriStripGrow(g, best, tryOrientations) && TriStripJoin(g, keepWinding);
        if (ok) {
            // Ownership of the joined strip passes to this array, so GroupRelease must leave
            // g.strips alone.
            joined[made] = g.strips;
            materials[made++] = sorted[start]->material;
            total += g.strips->count;
        } else {
            FreeStrips(g.strips);
        }
        GroupRelease(g);
        start = end;
    }
    RpMeshHeader *header = nullptr;
    if (ok) {
        const size_t bytes = sizeof(RpMeshHeader) + sizeof(RpMeshEntry) * (size_t)made + sizeof(RxVertexIndex) * total;
        header = (RpMeshHeader *)RwMalloc(bytes);
    }
    if (header != nullptr) {
        header->flags = rpMESHHEADERTRISTRIP;
        header->numMeshes = (RwUInt16)made;
        header->serialNum = RpMeshNextSerialNumber();
        header->totalIndicesInMesh = total;
        header->firstMeshOffset = 0;
        RpMeshEntry *meshes = RpMeshHeaderGetMeshes(header);
        // Indices follow the mesh entries in the same allocation, and each entry points into it,
        // so freeing the header frees everything.
        auto *index = (RxVertexIndex *)(void *)(meshes + made);
        for (RwInt32 m = 0; m < made; ++m) {
            meshes[m] = RpMeshEntry{index, joined[m]->count, materials[m]};
            std::memcpy(index, joined[m]->indices, sizeof(RxVertexIndex) * joined[m]->count);
            index += joined[m]->count;
        }
    } else {
        rpWorldReport(E_RW_NOMEM);
    }
    if (module->stripFreeList != nullptr) {
        for (RwInt32 m = 0; m < made; ++m) FreeStrips(joined[m]);
        RwFreeListDestroy(module->stripFreeList);
        module->stripFreeList = nullptr;
    }
    if (joined) RpMeshFree(joined);
    if (materials) RpMeshFree(materials);
    RpMeshFree(sorted);
    return header;
}

}  // namespace

// Grows from the triangle with the fewest free neighbours. tryOrientations compares all three
// starting corners; keepWinding spends extra indices at joins to keep the facing.
RpMeshHeader *RpMeshStripBuildOrdered(RpTriangleList *list, RwBool tryOrientations, RwBool keepWinding)
{
    return Build(list, false, tryOrientations, keepWinding);
}

// Tries every unplaced triangle in all three orientations before each strip, which is far slower
// than the ordered build on large groups.
RpMeshHeader *RpMeshStripBuildBest(RpTriangleList *list, RwBool keepWinding) { return Build(list, true, false, keepWinding); }

// These six wrappers fix the options of Build behind one common signature; the second argument is
// ignored.
RpMeshHeader *RpMeshStripMethodOrderedKeep(RpTriangleList *list, void *) { return Build(list, false, false, true); }
RpMeshHeader *RpMeshStripMethodOrdered(RpTriangleList *list, void *) { return Build(list, false, false, false); }
RpMeshHeader *RpMeshStripMethodOrderedTryKeep(RpTriangleList *list, void *) { return Build(list, false, true, true); }
RpMeshHeader *RpMeshStripMethodOrderedTry(RpTriangleList *list, void *) { return Build(list, false, true, false); }
RpMeshHeader *RpMeshStripMethodBestKeep(RpTriangleList *list, void *) { return Build(list, true, false, true); }
RpMeshHeader *RpMeshStripMethodBest(RpTriangleList *list, void *) { return Build(list, true, false, false); }

// Makes each triangle a mesh of its own with three indices, in list order and without sorting by
// material. Two triangles give two entries and six indices, and the 16-bit mesh count sets the
// limit on n.
RpMeshHeader *RpMeshStripBuildTrivial(RpTriangleList *list, void *)
{
    const RwInt32 n = list->numTriangles;
    if (n > 0xFFFF) {
        rpWorldReport(E_RW_INVALIDPARAM);
        return nullptr;
    }
    const size_t bytes = sizeof(RpMeshHeader) + (sizeof(RpMeshEntry) + 3 * sizeof(RxVertexIndex)) * (size_t)n;
    auto *header = (RpMeshHeader *)RwMalloc(bytes);
    if (header == nullptr) {
        rpWorldReport(E_RW_NOMEM);
        return nullptr;
    }
    *header = RpMeshHeader{rpMESHHEADERTRISTRIP, (RwUInt16)n, 0, 3 * (RwUInt32)n, 0};
    RpMeshEntry *meshes = RpMeshHeaderGetMeshes(header);
    auto *index = (RxVertexIndex *)(void *)(meshes + n);
    for (RwInt32 i = 0; i < n; ++i) {
        meshes[i] = RpMeshEntry{index, 3, list->triangles[i].material};
        for (int c = 0; c < 3; ++c) *index++ = list->triangles[i].vertIndex[c];
    }
    return header;
}
