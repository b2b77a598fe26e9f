// The collision plugin's attachment, its data slots and their stream payload,
// and the small operations on existing data.
#include <cstring>
#include <vector>

#include "CollisionInternal.h"

// Gives world sectors and geometries a slot for a collision record, and atomics and the engine a
// zeroed 32-bit word, then saves, loads and edits those records. RpCollisionPluginAttach fills in
// the four offsets; they are -1 until then, so it has to run before a slot is used. On loading,
// StreamRead builds a record in one block, has TreeIsSound check it, and only then puts it in the
// slot. Slot destruction, replacement and the public destroy calls all end in
// RpCollisionDataDestroy, which reads the record's flags to know what to free.
RwInt32 gCollisionSectorOffset = -1;
RwInt32 gCollisionGeometryOffset = -1;
RwInt32 gCollisionAtomicOffset = -1;
RwInt32 gCollisionEngineOffset = -1;

namespace {

RwInt32 gOpenCount = 0;

void *EngineOpen(void *instance, RwInt32 offset, RwInt32 /*size*/)
{
    // Opens and closes are counted in pairs, so the count is back at its earlier value once the
    // matching EngineClose has run.
    ++gOpenCount;
    *(RwUInt32 *)(void *)((RwUInt8 *)instance + offset) = 0;
    return instance;
}

void *EngineClose(void *instance, RwInt32 /*offset*/, RwInt32 /*size*/)
{
    --gOpenCount;
    return instance;
}

void *SlotConstruct(void *object, RwInt32 offset, RwInt32 /*size*/)
{
    // An empty slot is a null pointer, and the destructor, the stream functions and the queries
    // all test for it.
    rpCollisionSlot(object, offset) = nullptr;
    return object;
}

void *SlotDestruct(void *object, RwInt32 offset, RwInt32 /*size*/)
{
    // Destroying accepts null, so an object that never received collision data passes through here
    // unharmed.
    RpCollisionDataDestroy(rpCollisionSlot(object, offset));
    rpCollisionSlot(object, offset) = nullptr;
    return object;
}

// A copy starts without data: sharing the record would free it twice.
void *SlotCopy(void *dst, const void * /*src*/, RwInt32 offset, RwInt32 /*size*/)
{
    rpCollisionSlot(dst, offset) = nullptr;
    return dst;
}

// A new atomic starts at stamp 0. An atomic query raises its counter before taking a stamp, then
// skips atomics that already carry that stamp, so one tied to several sectors is tested once per
// query.
void *StampConstruct(void *object, RwInt32 offset, RwInt32 /*size*/)
{
    *(RwUInt32 *)(void *)((RwUInt8 *)object + offset) = 0;
    return object;
}

// Payload: leaf count, map count, nodes, leaves, map.
RwInt32 PayloadSize(const RpCollisionData *data)
{
    // The counts take 8 bytes, the n - 1 nodes 16 each, the n leaves 4 each and the map entries 4
    // each, which sums to 20n - 8 + 4m. With 3 leaves and 10 map entries that is 8 + 32 + 12 + 40
    // = 92. StreamRead checks the same formula, so a change to the layout must be made in both
    // places and in StreamWrite.
    return 20 * (RwInt32)data->tree->numLeaves - 8 + 4 * (RwInt32)data->numMapEntries;
}

RwInt32 StreamSize(const void *object, RwInt32 offset, RwInt32 /*size*/)
{
    const RpCollisionData *data = rpCollisionSlot(object, offset);
    // Size 0 stands for no data: StreamWrite then writes nothing and StreamRead returns at once.
    return data != nullptr ? PayloadSize(data) : 0;
}

bool WriteInt(RwStream *stream, RwUInt32 value)
{
    const RwInt32 v = (RwInt32)value;
    return RwStreamWriteInt32(stream, &v, 4) != nullptr;
}

RwStream *StreamWrite(RwStream *stream, RwInt32 /*length*/, const void *object, RwInt32 offset, RwInt32 /*size*/)
{
    const RpCollisionData *data = rpCollisionSlot(object, offset);
    if (data == nullptr) return stream;
    const RpCollisionTree *tree = data->tree;
    if (!WriteInt(stream, tree->numLeaves) || !WriteInt(stream, data->numMapEntries)) return nullptr;
    // Writing the condition as i + 1 < numLeaves gives no passes for a single leaf, whose node
    // pointer is null.
    for (RwUInt32 i = 0; i + 1 < tree->numLeaves; ++i) {
        const RpCollisionTreeNode &n = tree->nodes[i];
        const RwReal bounds[2] = {n.leftMax, n.rightMin};
        // Axis goes in the high half, the left kind in bits 8 to 15 and the right kind in the low
        // byte: axis 8 with kinds 1 and 2 becomes 0x00080102. StreamRead undoes this with the same
        // shifts.
        if (!WriteInt(stream, (RwUInt32)n.axis << 16 | (RwUInt32)n.leftKind << 8 | n.rightKind) ||
            !WriteInt(stream, (RwUInt32)n.leftIndex << 16 | n.rightIndex) ||
            !RwStreamWriteReal(stream, bounds, sizeof bounds))
            return nullptr;
    }
    // A leaf packs its count above its first map index, so count 5 and first 300 become
    // 0x0005012C.
    for (RwUInt32 i = 0; i < tree->numLeaves; ++i)
        if (!WriteInt(stream, (RwUInt32)tree->leaves[i].count << 16 | tree->leaves[i].first)) return nullptr;
    for (RwUInt32 i = 0; i < data->numMapEntries; ++i)
        if (!WriteInt(stream, data->map[i])) return nullptr;
    return stream;
}

// Lays out a tree of n leaves at `block`: header, n - 1 nodes, n leaves.
RpCollisionTree *LayOutTree(void *block, RwUInt32 numLeaves)
{
    // Nodes and leaves point into the same block as the header, so the tree is released with one
    // free and must not be moved by copying its bytes. A single leaf needs no split, and its node
    // pointer is null.
    auto *tree = (RpCollisionTree *)block;
    auto *body = (RwUInt8 *)block + sizeof(RpCollisionTree);
    tree->numLeaves = numLeaves;
    tree->nodes = numLeaves >= 2 ? (RpCollisionTreeNode *)(void *)body : nullptr;
    tree->leaves = (RpCollisionTreeLeaf *)(void *)(body + (numLeaves >= 2 ? (numLeaves - 1) * sizeof(RpCollisionTreeNode) : 0));
    return tree;
}

size_t TreeBytes(RwUInt32 numLeaves)
{
    // The caller must pass at least one leaf, since numLeaves - 1 would wrap around at 0.
    return sizeof(RpCollisionTree) + (numLeaves - 1) * sizeof(RpCollisionTreeNode) + numLeaves * sizeof(RpCollisionTreeLeaf);
}

// Whether a tree read from a stream is one that walks stay inside: every
// axis 0, 4 or 8; every child inside its array; each node below the root and
// each leaf the child of exactly one node, a node's children after it (so
// the walk ends); every leaf inside the map and every map entry naming one
// of the object's `numTriangles` triangles.
bool TreeIsSound(const RpCollisionData *data, RwUInt32 numTriangles)
{
    const RpCollisionTree *tree = data->tree;
    const RwUInt32 n = tree->numLeaves;
    // Claiming an index twice fails, and that is enough to prove every one is used. The n - 1
    // nodes have 2n - 2 child links, exactly as many as there are leaves plus nodes below the
    // root. With 3 leaves, 2 nodes give 4 links for 3 leaves and node 1.
    std::vector<bool> nodeUsed(n, false), leafUsed(n, false);
    auto claim = [&](RwUInt32 parent, RwUInt8 kind, RwUInt32 index) {
        if (kind == rpCOLLISIONLEAF) {
            if (index >= n || leafUsed[index]) return false;
            leafUsed[index] = true;
            return true;
        }
        // Demanding an index above the parent's rules out cycles and also keeps the root, node 0,
        // from being a child.
        if (index <= parent || index >= n - 1 || nodeUsed[index]) return false;
        nodeUsed[index] = true;
        return true;
    };
    for (RwUInt32 i = 0; i + 1 < n; ++i) {
        const RpCollisionTreeNode &node = tree->nodes[i];
        if (node.axis != rpCOLLISIONAXISX && node.axis != rpCOLLISIONAXISY && node.axis != rpCOLLISIONAXISZ) return false;
        if (!claim(i, node.leftKind, node.leftIndex) || !claim(i, node.rightKind, node.rightIndex)) return false;
    }
    // The sum is taken in 32 bits so that two large 16-bit fields cannot wrap past the test. With
    // 10 map entries, first 8 and count 2 pass, while count 3 is refused.
    for (RwUInt32 i = 0; i < n; ++i)
        if ((RwUInt32)tree->leaves[i].first + tree->leaves[i].count > data->numMapEntries) return false;
    for (RwUInt32 i = 0; i < data->numMapEntries; ++i)
        if (data->map[i] >= numTriangles) return false;
    return true;
}

RwStream *StreamRead(RwStream *stream, RwInt32 length, void *object, RwInt32 offset, RwUInt32 numTriangles)
{
    // An empty chunk leaves the slot as it was.
    if (length == 0) return stream;
    RwInt32 counts[2];
    if (length < 8) {
        rpCollisionReport(E_RW_READ);
        return nullptr;
    }
    if (!RwStreamReadInt32(stream, counts, sizeof counts)) return nullptr;
    // Leaf and node indices, map entries and leaf fields are 16-bit, and the
    // payload is exactly what the counts say.
    const int64_t n = counts[0], m = counts[1];
    // The arithmetic is 64-bit, so huge counts cannot overflow into a matching length. 65536
    // leaves is the most that indices 0 to 65535 can reach.
    if (n < 1 || n > 65536 || m < 0 || m > rpCOLLISIONMAXTRIANGLES || 20 * n - 8 + 4 * m != length) {
        rpCollisionReport(E_RW_READ);
        return nullptr;
    }
    // Record, tree and map share one allocation in that order. Map entries take 2 bytes here,
    // against 4 in the stream.
    const size_t bytes = sizeof(RpCollisionData) + TreeBytes((RwUInt32)n) + 2 * (size_t)m;
    void *block = RwMalloc(bytes);
    if (block == nullptr) {
        rpCollisionReport(E_RW_NOMEM, bytes);
        return nullptr;
    }
    auto *data = (RpCollisionData *)block;
    // The flag tells RpCollisionDataDestroy that the tree lies inside this block and must not be
    // freed by itself.
    data->flags = rpCOLLISIONDATASINGLEBLOCK;
    data->tree = LayOutTree((RwUInt8 *)block + sizeof(RpCollisionData), (RwUInt32)n);
    data->numMapEntries = (RwUInt32)m;
    data->map = (RwUInt16 *)(void *)((RwUInt8 *)data->tree + TreeBytes((RwUInt32)n));
    bool ok = true;
    RpCollisionTree *tree = data->tree;
    for (RwUInt32 i = 0; ok && i + 1 < (RwUInt32)n; ++i) {
        RwInt32 words[2];
        RwReal bounds[2];
        ok = RwStreamReadInt32(stream, words, sizeof words) && RwStreamReadReal(stream, bounds, sizeof bounds);
        if (!ok) break;
        RpCollisionTreeNode &node = tree->nodes[i];
        node.axis = (RwUInt16)((RwUInt32)words[0] >> 16);
        node.leftKind = (RwUInt8)((RwUInt32)words[0] >> 8);
        node.rightKind = (RwUInt8)words[0];
        node.leftIndex = (RwUInt16)((RwUInt32)words[1] >> 16);
        node.rightIndex = (RwUInt16)words[1];
        node.leftMax = bounds[0];
        node.rightMin = bounds[1];
    }
    for (RwUInt32 i = 0; ok && i < (RwUInt32)n; ++i) {
        RwInt32 word;
        ok = RwStreamReadInt32(stream, &word, 4) != nullptr;
        tree->leaves[i] = {(RwUInt16)((RwUInt32)word >> 16), (RwUInt16)word};
    }
    for (RwUInt32 i = 0; ok && i < (RwUInt32)m; ++i) {
        RwInt32 word;
        ok = RwStreamReadInt32(stream, &word, 4) != nullptr;
        data->map[i] = (RwUInt16)word;
    }
    // The check needs the whole tree and map in memory, so it follows the last read. The walks
    // index by these values, so nothing may reach the slot before it passes.
    if (ok && !TreeIsSound(data, numTriangles)) {
        rpCollisionReport(E_RW_READ);
        ok = false;
    }
    if (!ok) {
        // One free undoes everything, and the slot still holds its previous record.
        RwFree(block);
        return nullptr;
    }
    // A second collision chunk in one extension replaces the first.
    RpCollisionDataDestroy(rpCollisionSlot(object, offset));
    rpCollisionSlot(object, offset) = data;
    return stream;
}

RwStream *SectorStreamRead(RwStream *stream, RwInt32 length, void *object, RwInt32 offset, RwInt32 /*size*/)
{
    return StreamRead(stream, length, object, offset, ((const RpWorldSector *)object)->numPolygons);
}

RwStream *GeometryStreamRead(RwStream *stream, RwInt32 length, void *object, RwInt32 offset, RwInt32 /*size*/)
{
    const RwInt32 triangles = ((const RpGeometry *)object)->numTriangles;
    // A negative count becomes 0; cast directly, it would turn into a huge limit that lets every
    // map entry through.
    return StreamRead(stream, length, object, offset, triangles > 0 ? (RwUInt32)triangles : 0);
}

}  // namespace

RwBool RpCollisionPluginAttach(void)
{
    const RwUInt32 id = rwID_COLLISIONPLUGIN;
    const RwInt32 slot = (RwInt32)sizeof(RpCollisionData *);
    // Registration stops at the first failure and returns FALSE, without undoing the registrations
    // that succeeded before it.
    gCollisionEngineOffset = RwEngineRegisterPlugin((RwInt32)sizeof(RwUInt32), id, EngineOpen, EngineClose);
    if (gCollisionEngineOffset < 0) return FALSE;
    gCollisionSectorOffset = RpWorldSectorRegisterPlugin(slot, id, SlotConstruct, SlotDestruct, SlotCopy);
    if (gCollisionSectorOffset < 0) return FALSE;
    if (RpWorldSectorRegisterPluginStream(id, SectorStreamRead, StreamWrite, StreamSize) < 0) return FALSE;
    gCollisionAtomicOffset = RpAtomicRegisterPlugin((RwInt32)sizeof(RwUInt32), id, StampConstruct, nullptr, nullptr);
    if (gCollisionAtomicOffset < 0) return FALSE;
    gCollisionGeometryOffset = RpGeometryRegisterPlugin(slot, id, SlotConstruct, SlotDestruct, SlotCopy);
    if (gCollisionGeometryOffset < 0) return FALSE;
    return RpGeometryRegisterPluginStream(id, GeometryStreamRead, StreamWrite, StreamSize) >= 0;
}

RwInt32 RpCollisionPluginGetOpenCount(void) { return gOpenCount; }

RpCollisionTree *RpCollisionTreeAlloc(RwUInt32 numLeaves)
{
    if (numLeaves == 0) return nullptr;
    void *block = RwMalloc(TreeBytes(numLeaves));
    return block != nullptr ? LayOutTree(block, numLeaves) : nullptr;
}

void RpCollisionTreeFree(RpCollisionTree *tree)
{
    if (tree != nullptr) RwFree(tree);
}

void RpCollisionDataDestroy(RpCollisionData *data)
{
    if (data == nullptr) return;
    // A separately allocated tree goes first, while the record that points to it is still
    // readable. The map gets no free of its own, so whoever builds a record must keep the map in
    // the record's block.
    if (!(data->flags & rpCOLLISIONDATASINGLEBLOCK)) RpCollisionTreeFree(data->tree);
    RwFree(data);
}

RpWorldSector *RpCollisionWorldSectorDestroyData(RpWorldSector *sector)
{
    RpCollisionDataDestroy(rpCollisionSectorData(sector));
    // Clearing the slot prevents a second free when the sector is destroyed, and sends later
    // queries to the compact block if the sector has one.
    rpCollisionSectorData(sector) = nullptr;
    return sector;
}

RpWorld *RpCollisionWorldDestroyData(RpWorld *world)
{
    RpWorldForEachWorldSector(
        world,
        [](RpWorldSector *sector, void *) {
            if (sector->numPolygons != 0) RpCollisionWorldSectorDestroyData(sector);
            return sector;
        },
        nullptr);
    return world;
}

RwBool RpCollisionWorldSectorQueryData(const RpWorldSector *sector)
{
    // The compact block counts as data because triangle queries fall back to it. A sector that has
    // one still answers TRUE after its record is destroyed.
    return rpCollisionSectorData(sector) != nullptr || sector->colSectorRoot != nullptr;
}

RwBool RpCollisionWorldQueryData(RpWorld *world)
{
    RwBool found = FALSE;
    RpWorldForEachWorldSector(
        world,
        [](RpWorldSector *sector, void *found) -> RpWorldSector * {
            if (sector->numPolygons == 0 || !RpCollisionWorldSectorQueryData(sector)) return sector;
            *(RwBool *)found = TRUE;
            // Null ends the sector walk, as one match settles the answer.
            return nullptr;
        },
        &found);
    return found;
}

RpCollisionTree *RpCollisionTreeTranslate(RpCollisionTree *tree, const RwVector3 *vector)
{
    // Only split planes hold coordinates; leaves hold indices and stay valid. The caller must move
    // the vertices by the same vector. Moving by (5, 0, 0) takes an X split from 10 to 15 and
    // leaves Y and Z splits alone.
    for (RwUInt32 i = 0; i + 1 < tree->numLeaves; ++i) {
        RpCollisionTreeNode &n = tree->nodes[i];
        const RwReal shift = rpCollisionCoord(*vector, n.axis);
        n.leftMax += shift;
        n.rightMin += shift;
    }
    return tree;
}

RwBool RpCollisionWorldSubtractOrigin(RpWorld *world)
{
    const RwVector3 *origin = RpWorldGetOrigin(world);
    if (origin->x == 0.0f && origin->y == 0.0f && origin->z == 0.0f) return TRUE;
    // With origin (100, 0, 0), an X split at 130 moves to 30. The origin itself is not reset here,
    // so a second call would shift the trees again.
    const RwVector3 shift{-origin->x, -origin->y, -origin->z};
    RpWorldForEachWorldSector(
        world,
        [](RpWorldSector *sector, void *shift) {
            // Sectors with only a compact block need no shift, since that block's splits are read
            // from the sector's vertices.
            if (RpCollisionData *data = rpCollisionSectorData(sector))
                RpCollisionTreeTranslate(data->tree, (const RwVector3 *)shift);
            return sector;
        },
        const_cast<RwVector3 *>(&shift));
    return TRUE;
}
