// The collision plugin's data: its slots, the stream payload and what the
// reader refuses, blocks and their release, and the operations on existing
// data.
#include <functional>

#include "CollisionFixture.h"

namespace {

using namespace ct;

class CollisionData : public CollisionEngine {};

// Eight triangles in two clusters along x: a tree of more than one leaf.
Soup TwoClusters()
{
    Soup soup;
    for (int i = 0; i < 8; ++i) {
        // Triangles 0 to 3 start at x = 0, 0.5, 1 and 1.5, and 4 to 7 at 10 to 11.5. The wide gap
        // between gives the builder an obvious place to split.
        const RwReal x = (i < 4 ? 0.0f : 10.0f) + (RwReal)(i % 4) * 0.5f;
        // Taken before the corners are added, so it is the index of the first of them. No vertices
        // are shared: triangle i uses 3i to 3i + 2.
        const RwUInt16 v = (RwUInt16)soup.positions.size();
        soup.positions.push_back({x, 0, 0});
        soup.positions.push_back({x + 0.25f, 1, 0});
        soup.positions.push_back({x, 0, 1});
        soup.triangles.push_back({{v, (RwUInt16)(v + 1), (RwUInt16)(v + 2)}, -1});
    }
    return soup;
}

// The words of the collision entry in a written geometry's extension chunk.
std::vector<RwUInt32> PayloadWords(const Bytes &bytes)
{
    const size_t at = FindHeader(bytes, rwID_COLLISIONPLUGIN);
    if (at == SIZE_MAX) return {};
    // The second header word is the body's length in bytes, and the body starts after the 12-byte
    // header. An entry of length zero gives an empty vector, the same result as no entry.
    std::vector<RwUInt32> words(Get32(bytes, at + 4) / 4);
    for (size_t i = 0; i < words.size(); ++i) words[i] = Get32(bytes, at + 12 + 4 * i);
    return words;
}

Bytes WriteGeometry(const RpGeometry *g)
{
    return Written([&](RwStream *s) { RpGeometryStreamWrite(g, s); });
}

// Null stands for a missing geometry chunk as well as for a refused one.
RpGeometry *ReadGeometry(const Bytes &bytes)
{
    Reader r(bytes, rwID_GEOMETRY);
    return r.found() ? RpGeometryReadFromStream(*r) : nullptr;
}

TEST_F(CollisionData, ThePluginCountsItsOpensAndNewObjectsStartEmpty)
{
    EXPECT_EQ(RpCollisionPluginGetOpenCount(), 1);
    RpAtomic *atomic = RpAtomicCreate();
    EXPECT_EQ(AtomicStamp(atomic), 0u);
    RpAtomicDestroy(atomic);
    RpGeometry *g = SoupGeometry(TwoClusters());
    EXPECT_EQ(GeometryData(g), nullptr);
    EXPECT_EQ(PayloadWords(WriteGeometry(g)), std::vector<RwUInt32>{}); // no payload without data
    RpGeometryDestroy(g);
}

TEST_F(CollisionData, PayloadPacksNodesLeavesAndMapAsStored)
{
    RpGeometry *g = SoupGeometry(TwoClusters());
    ASSERT_EQ(RpCollisionGeometryBuildData(g), g);
    const RpCollisionData *data = GeometryData(g);
    const RpCollisionTree *tree = data->tree;
    ASSERT_GE(tree->numLeaves, 2u);
    const std::vector<RwUInt32> w = PayloadWords(WriteGeometry(g));
    const RwUInt32 n = tree->numLeaves, m = data->numMapEntries;
    // Two count words, 16 bytes for each of the n - 1 nodes, 4 per leaf and 4 per map entry: 8 +
    // 16(n - 1) + 4n + 4m. With 3 leaves and 8 entries that is 84 bytes, or 21 words.
    ASSERT_EQ(w.size(), (20 * n - 8 + 4 * m) / 4);
    EXPECT_EQ(w[0], n);
    EXPECT_EQ(w[1], m);
    for (RwUInt32 i = 0; i + 1 < n; ++i) {
        const RpCollisionTreeNode &node = tree->nodes[i];
        const RwUInt32 *x = &w[2 + 4 * i];
        // Fields are packed high to low within a word: axis above bit 16, then the left kind in
        // one byte and the right kind in the lowest.
        EXPECT_EQ(x[0], (RwUInt32)node.axis * 65536 + node.leftKind * 256 + node.rightKind);
        EXPECT_EQ(x[1], (RwUInt32)node.leftIndex * 65536 + node.rightIndex);
        RwReal bounds[2];
        // The bounds are stored as raw float bits, so they are copied out rather than converted
        // from the integer words.
        std::memcpy(bounds, x + 2, 8);
        EXPECT_EQ(bounds[0], node.leftMax);
        EXPECT_EQ(bounds[1], node.rightMin);
    }
    // Leaves follow the two counts and the nodes, with the triangle count in the high half and the
    // first map entry in the low half.
    for (RwUInt32 i = 0; i < n; ++i)
        EXPECT_EQ(w[2 + 4 * (n - 1) + i], (RwUInt32)tree->leaves[i].count * 65536 + tree->leaves[i].first);
    // The map starts at word 2 + 4(n - 1) + n. Its entries take a full word in the stream, though
    // memory holds them in 16 bits.
    for (RwUInt32 i = 0; i < m; ++i) EXPECT_EQ(w[2 + 5 * n - 4 + i], data->map[i]);
    RpGeometryDestroy(g);
}

TEST_F(CollisionData, OneLeafTreesHaveNoNodesAndZeroLengthPayloadsLeaveTheSlotEmpty)
{
    Soup three = TwoClusters();
    three.triangles.resize(3);
    RpGeometry *g = SoupGeometry(three);
    ASSERT_EQ(RpCollisionGeometryBuildData(g), g);
    const Bytes bytes = WriteGeometry(g);
    // One leaf, three map entries, a leaf word with count 3 and first 0, then the map 0, 1, 2. No
    // node words stand between the counts and the leaf.
    EXPECT_EQ(PayloadWords(bytes), (std::vector<RwUInt32>{1, 3, 3u << 16, 0, 1, 2}));
    RpGeometry *read = ReadGeometry(bytes);
    ASSERT_NE(read, nullptr);
    const RpCollisionTree *tree = GeometryData(read)->tree;
    EXPECT_EQ(tree->nodes, nullptr);
    // Without nodes the leaves begin directly behind the tree's header.
    EXPECT_EQ((const void *)tree->leaves, (const void *)(tree + 1));
    RpGeometryDestroy(read);

    // The same geometry with an empty collision entry.
    Bytes empty = bytes;
    const size_t at = FindHeader(empty, rwID_COLLISIONPLUGIN), ext = FindHeader(empty, rwCHUNKEXTENSION);
    const RwUInt32 payload = Get32(empty, at + 4);
    // Removes the entry's body but keeps its header. The lengths of the entry, the extension and
    // the geometry must all shrink to match, or the reader would lose its place in the chunks
    // around it.
    empty.erase(empty.begin() + (long)at + 12, empty.begin() + (long)(at + 12 + payload));
    Set32(empty, at + 4, 0);
    Set32(empty, ext + 4, Get32(empty, ext + 4) - payload);
    Set32(empty, FindHeader(empty, rwID_GEOMETRY) + 4, Get32(empty, FindHeader(empty, rwID_GEOMETRY) + 4) - payload);
    read = ReadGeometry(empty);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(GeometryData(read), nullptr);
    RpGeometryDestroy(read);
    RpGeometryDestroy(g);
}

TEST_F(CollisionData, ReadDataIsOneBlockAndBuiltDataTwo)
{
    RpGeometry *g = SoupGeometry(TwoClusters());
    ASSERT_EQ(RpCollisionGeometryBuildData(g), g);
    RpGeometry *read = ReadGeometry(WriteGeometry(g));
    ASSERT_NE(read, nullptr);
    // Data read from a stream takes one free because record, tree and map share a block; built
    // data takes two, as its tree is allocated apart from its record.
    for (auto [object, blocks] : {std::pair{read, 1L}, std::pair{g, 2L}}) {
        const long before = Memory::frees;
        RpCollisionDataDestroy(GeometryData(object));
        // Clearing the slot keeps the geometry's own destruction from freeing the same record
        // again.
        GeometryData(object) = nullptr;
        EXPECT_EQ(Memory::frees - before, blocks);
    }
    RpCollisionDataDestroy(nullptr);
    RpGeometryDestroy(read);
    RpGeometryDestroy(g);
}

// Payloads the format cannot hold are refused with a read error; nothing is
// kept and nothing leaks.
TEST_F(CollisionData, UnsoundPayloadsAreRefused)
{
    RpGeometry *g = SoupGeometry(TwoClusters());
    ASSERT_EQ(RpCollisionGeometryBuildData(g), g);
    const Bytes bytes = WriteGeometry(g);
    const size_t body = FindHeader(bytes, rwID_COLLISIONPLUGIN) + 12;
    const RpCollisionTree *tree = GeometryData(g)->tree;
    const RwUInt32 n = tree->numLeaves, m = GeometryData(g)->numMapEntries;
    // Three leaves mean two nodes, and the one that isn't the root must be some node's child. That
    // guarantees an entry in nodeRefs, and the three leaves guarantee at least two in leafRefs.
    ASSERT_GE(n, 3u);
    // Byte offsets into the written chunk: with 3 leaves, the leaves start 40 bytes into the body
    // and the map 52.
    const size_t leaves = body + 8 + 16 * (n - 1), map = leaves + 4 * n;
    // Every child field of the nodes, by kind: (node, right side).
    using Ref = std::pair<RwUInt32, bool>;
    std::vector<Ref> leafRefs, nodeRefs;
    for (RwUInt32 i = 0; i + 1 < n; ++i) {
        (tree->nodes[i].leftKind == rpCOLLISIONLEAF ? leafRefs : nodeRefs).push_back({i, false});
        (tree->nodes[i].rightKind == rpCOLLISIONLEAF ? leafRefs : nodeRefs).push_back({i, true});
    }
    ASSERT_FALSE(nodeRefs.empty());
    // The returned closure copies its offset and value, because it runs later, from the table of
    // cases.
    auto setWord = [&](size_t at, RwUInt32 value) { return [=](Bytes &b) { Set32(b, at, value); }; };
    auto setChild = [&](Ref ref, RwUInt32 index) {
        return [=](Bytes &b) {
            const size_t at = body + 8 + 16 * ref.first + 4;
            const RwUInt32 w = Get32(b, at);
            // The left index is the word's high half and the right one its low half. Setting the
            // left child of 0x00010002 to 5 gives 0x00050002, with the sibling untouched.
            Set32(b, at, ref.second ? (w & ~0xFFFFu) | index : (w & 0xFFFFu) | index << 16);
        };
    };
    const RpCollisionTreeNode &holder = tree->nodes[leafRefs[0].first];
    // The leaf that the first leaf field already names. Writing it into the second field makes two
    // parents claim one leaf, although every index stays in range.
    const RwUInt32 firstLeaf = leafRefs[0].second ? holder.rightIndex : holder.leftIndex;
    // Most bad values lie just past a limit: node indices end at n - 2, so n - 1 is one too far,
    // and triangle 8 follows the last of eight. The count of 70000 would pass for 4464 if cut to
    // 16 bits. The short payload keeps its stated lengths but ends where the map should start, so
    // it fails as an end of stream instead of a read error.
    struct Case {
        const char *what;
        std::function<void(Bytes &)> change;
        RwInt32 error = E_RW_READ;
    } const cases[] = {
        {"no leaves", setWord(body, 0)},
        {"more leaves than the payload holds", setWord(body, n + 1)},
        {"leaf count beyond 16 bits", setWord(body, 70000)},
        {"map count beyond the payload", setWord(body + 4, m + 1)},
        {"axis 12", setWord(body + 8, (Get32(bytes, body + 8) & 0xFFFF) | 12u << 16)},
        {"leaf index beyond the leaves", setChild(leafRefs[0], n)},
        {"node index beyond the nodes", setChild(nodeRefs[0], n - 1)},
        {"a node its own child", setChild(nodeRefs[0], nodeRefs[0].first)},
        {"a leaf reached twice", setChild(leafRefs[1], firstLeaf)},
        {"a leaf beyond the map", setWord(leaves, (m + 1) << 16)},
        {"a map entry beyond the triangles", setWord(map, 8)},
        {"a short payload", [&](Bytes &b) { b = Bytes(b.begin(), b.begin() + (long)map); }, E_RW_ENDOFSTREAM},
    };
    // Counted with the source geometry alive, so after each refusal the number has to come back to
    // exactly this.
    const long live = Memory::Live();
    for (const Case &c : cases) {
        Bytes bad = bytes;
        c.change(bad);
        EXPECT_EQ(ReadGeometry(bad), nullptr) << c.what;
        EXPECT_EQ(TakeError().errorCode, c.error) << c.what;
        EXPECT_EQ(Memory::Live(), live) << c.what;
    }
    RpGeometryDestroy(g);
}

TEST_F(CollisionData, ReadingWithoutMemoryReportsTheSize)
{
    RpGeometry *g = SoupGeometry(TwoClusters());
    ASSERT_EQ(RpCollisionGeometryBuildData(g), g);
    const Bytes bytes = WriteGeometry(g);
    const RwUInt32 n = GeometryData(g)->tree->numLeaves, m = GeometryData(g)->numMapEntries;
    // The size of the single block a read asks for, with 2 bytes for each map entry. It has to
    // match the reader's request exactly: otherwise no allocation fails and the read succeeds.
    Memory::failSize = sizeof(RpCollisionData) + sizeof(RpCollisionTree) + (n - 1) * sizeof(RpCollisionTreeNode) +
                       n * sizeof(RpCollisionTreeLeaf) + 2 * m;
    const long live = Memory::Live();
    EXPECT_EQ(ReadGeometry(bytes), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_NOMEM);
    EXPECT_EQ(Memory::Live(), live);
    RpGeometryDestroy(g);
}

// A copy of a sector or geometry, even of its raw bytes, gets no data of its
// own, so each record is freed once.
TEST_F(CollisionData, CopiesStartWithoutData)
{
    std::mt19937 rng(1);
    RpWorld *world = SoupWorld(MakeSoup(rng, 50, 10.0f, 1.0f), 100);
    RpWorldSector *sector = SectorsOf(world)[0];
    ASSERT_EQ(RpCollisionWorldSectorBuildData(sector, nullptr), sector);
    const RwPluginRegistry *sectors = RpWorldSectorGetPluginRegistry();
    std::vector<RwUInt8> copy((size_t)sectors->sizeOfStruct);
    // The raw copy duplicates the slot's pointer too, so for a moment both sectors name one
    // record. The registry's copy step has to clear it in the copy and leave the source alone.
    std::memcpy(copy.data(), sector, copy.size());
    RwPluginRegistryCopyObject(sectors, copy.data(), sector);
    EXPECT_EQ(SectorData((RpWorldSector *)copy.data()), nullptr);
    EXPECT_NE(SectorData(sector), nullptr);

    RpGeometry *g = SoupGeometry(TwoClusters());
    ASSERT_EQ(RpCollisionGeometryBuildData(g), g);
    // The buffer ends right after the collision slot, so that slot must be the last one the copy
    // callbacks below write to.
    std::vector<RwUInt8> geometryCopy((size_t)RpGeometryGetPluginOffset(rwID_COLLISIONPLUGIN) + sizeof(void *));
    std::memcpy(geometryCopy.data(), g, geometryCopy.size());
    for (const RwPluginRegistryEntry *e = RpGeometryGetPluginList(); e; e = e->nextRegEntry)
        e->copyCB(geometryCopy.data(), g, e->offset, e->size);
    EXPECT_EQ(GeometryData((RpGeometry *)geometryCopy.data()), nullptr);
    RpGeometryDestroy(g);
    RpWorldDestroy(world);
}

TEST_F(CollisionData, OriginsMoveSectorTreesAndDestroyingSkipsEmptySectors)
{
    std::mt19937 rng(3);
    RpWorld *world = SoupWorld(MakeSoup(rng, 400, 10.0f, 1.0f), 100);
    ASSERT_EQ(RpCollisionWorldBuildData(world, nullptr), world);
    EXPECT_TRUE(RpCollisionWorldQueryData(world));
    const std::vector<RpWorldSector *> sectors = SectorsOf(world);
    // Gathers the bounds of splits on x and puts zeros for the other axes, which keeps the entries
    // of two calls lined up.
    auto splits = [&] {
        std::vector<RwReal> v;
        for (RpWorldSector *s : sectors)
            for (RwUInt32 i = 0; i + 1 < SectorData(s)->tree->numLeaves; ++i) {
                const RpCollisionTreeNode &n = SectorData(s)->tree->nodes[i];
                v.push_back(n.axis == 0 ? n.leftMax : 0);
                v.push_back(n.axis == 0 ? n.rightMin : 0);
            }
        return v;
    };
    const std::vector<RwReal> before = splits();
    EXPECT_TRUE(RpCollisionWorldSubtractOrigin(world));
    EXPECT_EQ(splits(), before);
    world->worldOrigin = {10, 0, 0};
    EXPECT_TRUE(RpCollisionWorldSubtractOrigin(world));
    const std::vector<RwReal> after = splits();
    // An origin of 10 on x lowers a bound of 4 to -6. Zero entries stand for other axes and stay
    // zero, which assumes that no x split lies exactly at 0.
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i], before[i] - (before[i] != 0 ? 10.0f : 0.0f));

    // A sector counted as empty keeps its data; the others lose theirs.
    const RwUInt16 polygons = sectors[1]->numPolygons;
    sectors[1]->numPolygons = 0;
    EXPECT_EQ(RpCollisionWorldDestroyData(world), world);
    EXPECT_NE(SectorData(sectors[1]), nullptr);
    // The one sector that still has data is counted as empty, so the world query passes over it.
    EXPECT_FALSE(RpCollisionWorldQueryData(world));
    for (RpWorldSector *s : sectors) EXPECT_EQ(SectorData(s) != nullptr, s == sectors[1]);
    sectors[1]->numPolygons = polygons;
    // With its polygons back, this sector alone is enough for the world to report data.
    EXPECT_TRUE(RpCollisionWorldQueryData(world));
    EXPECT_EQ(RpCollisionWorldSectorDestroyData(sectors[1]), sectors[1]);
    EXPECT_FALSE(RpCollisionWorldSectorQueryData(sectors[1]));
    // A compact block counts as data too.
    ASSERT_TRUE(WorldBuildSectorCollisionBlock(sectors[2]));
    EXPECT_TRUE(RpCollisionWorldSectorQueryData(sectors[2]));
    EXPECT_TRUE(RpCollisionWorldQueryData(world));
    RpWorldDestroy(world);
}

}  // namespace
