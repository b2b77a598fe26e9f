// Mesh headers from triangle lists, the triangle-strip builder's methods, and
// the bin-mesh stream.
#include <algorithm>
#include <array>
#include <random>
#include <set>
#include <vector>

#include "WorldFixture.h"

namespace {

using namespace wt;

using Tri = std::array<RwUInt16, 3>;
// Builds mesh headers from triangle lists, as plain lists and as strips, and checks the triangles
// they draw; then writes bin-mesh data and reads it back, both whole and with single words
// altered. A strip method is free to choose its order, so Drawn reduces a list header and a strip
// header to the same sorted form of material and triangle, and the strip tests compare those. The
// fixture's two materials differ in alpha, which decides the order of the meshes.
struct Triangle {
    Tri v;
    RpMaterial *material;
};

// A triangle's corners turned so that the smallest comes first (winding kept).
Tri Oriented(Tri t)
{
    while (t[0] > t[1] || t[0] > t[2]) t = Tri{t[1], t[2], t[0]};
    // Two turns are enough: {7, 8, 2} becomes {8, 2, 7} and then {2, 7, 8}.
    return t;
}
// For methods that may flip a triangle: sorted corners compare equal whichever way it faces.
Tri Unordered(Tri t)
{
    std::sort(t.begin(), t.end());
    return t;
}
// Strips are joined by repeating indices, and the windows over a repeat have two equal corners and
// cover no area.
bool Degenerate(const Tri &t) { return t[0] == t[1] || t[1] == t[2] || t[0] == t[2]; }

// The triangles a header draws, material by material, degenerate ones left out.
std::vector<std::pair<RpMaterial *, Tri>> Drawn(const RpMeshHeader *h, bool keepWinding)
{
    std::vector<std::pair<RpMaterial *, Tri>> out;
    const RpMeshEntry *meshes = RpMeshHeaderGetMeshes(h);
    const bool strip = h->flags & rpMESHHEADERTRISTRIP;
    for (RwUInt32 m = 0; m < h->numMeshes; ++m) {
        const RpMeshEntry &e = meshes[m];
        // A strip gives a triangle at every index and a list at every third. The bound is written
        // as k + 2 < n because n - 2 would wrap round for an unsigned count below 2.
        for (RwUInt32 k = 0; strip ? k + 2 < e.numIndices : k + 2 < e.numIndices; k += strip ? 1 : 3) {
            Tri t{e.indices[k], e.indices[k + 1], e.indices[k + 2]};
            // Odd windows of a strip face the other way: in 0, 1, 2, 3 the second window {1, 2, 3}
            // stands for the triangle {2, 1, 3}.
            if (strip && (k & 1)) std::swap(t[0], t[1]);
            if (!Degenerate(t)) out.emplace_back(e.material, keepWinding ? Oriented(t) : Unordered(t));
        }
    }
    // Pairs sort by material pointer first, so the order of the meshes does not matter between two
    // headers built from the same materials.
    std::sort(out.begin(), out.end());
    return out;
}

RpTriangleList *ListOf(const std::vector<Triangle> &tris)
{
    // The list is handed over to RpMeshHeaderCreateFromTriangleList, so callers do not destroy it
    // afterwards; one passed straight to RpMeshStripBuildOrdered stays theirs to destroy.
    RpTriangleList *list = RpTriangleListCreate(0);
    for (const Triangle &t : tris) RpTriangleListAddTriangle(list, t.material, t.v[0], t.v[1], t.v[2]);
    return list;
}

class Meshes : public WorldEngine {
protected:
    void SetUp() override
    {
        WorldEngine::SetUp();
        opaque = RpMaterialCreate();
        clear = RpMaterialCreate();
        // An alpha below 255 makes this the transparent material, whose mesh comes after the
        // opaque one even when it is the first in the list.
        clear->color.alpha = 128;
    }
    void TearDown() override
    {
        // The materials are created after the base's SetUp, so they are released before its
        // TearDown.
        RpMaterialDestroy(opaque);
        RpMaterialDestroy(clear);
        WorldEngine::TearDown();
    }
    RpMaterial *opaque = nullptr, *clear = nullptr;
};

TEST_F(Meshes, AnEmptyListGivesTheSharedEmptyHeader)
{
    RpMeshHeader *h = RpMeshHeaderCreateFromTriangleList(RpTriangleListCreate(0), 0);
    EXPECT_EQ(h, RpMeshHeaderGetEmpty());
    EXPECT_EQ(h->numMeshes, 0);
    // Destroying the shared header must leave it usable, since the next call is expected to return
    // the same pointer.
    RpMeshHeaderDestroy(h);
    EXPECT_EQ(RpMeshHeaderCreateFromTriangleList(RpTriangleListCreate(3), rpMESHHEADERTRISTRIP), h);
}

TEST_F(Meshes, ListsGroupByMaterialOpaqueFirstAndSpreadSharedVertices)
{
    RpMeshHeader *h = RpMeshHeaderCreateFromTriangleList(
        ListOf({{{0, 1, 2}, opaque}, {{3, 4, 5}, clear}, {{2, 3, 4}, opaque}, {{5, 6, 7}, opaque}}), 0);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->numMeshes, 2);
    EXPECT_EQ(h->totalIndicesInMesh, 12u);
    const RpMeshEntry *m = RpMeshHeaderGetMeshes(h);
    EXPECT_EQ(m[0].material, opaque);
    EXPECT_EQ(m[1].material, clear);
    ASSERT_EQ(m[0].numIndices, 9u);
    std::vector<Tri> got;
    // The builder may reorder whole triangles, so they are sorted before the comparison, but the
    // corners are taken as stored and a turned triangle would fail.
    for (int t = 0; t < 3; ++t) got.push_back(Tri{m[0].indices[3 * t], m[0].indices[3 * t + 1], m[0].indices[3 * t + 2]});
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<Tri>{{0, 1, 2}, {2, 3, 4}, {5, 6, 7}}));
    // Each pass takes the triangles that share no vertex with one already taken.
    RpMeshEntry mesh{nullptr, 9, opaque};
    RxVertexIndex ordered[9] = {0, 1, 2, 2, 3, 4, 5, 6, 7};
    mesh.indices = ordered;
    RpMeshListReorderCallBack(&mesh);
    // The first pass takes {0, 1, 2}, passes over {2, 3, 4} because 2 is used, and takes {5, 6,
    // 7}; the second pass takes {2, 3, 4}.
    EXPECT_EQ(std::vector<RwUInt16>(ordered, ordered + 9), (std::vector<RwUInt16>{0, 1, 2, 5, 6, 7, 2, 3, 4}));
    RpMeshHeaderDestroy(h);
}

struct StripCase {
    const char *what;
    std::vector<Triangle> tris;
};

TEST_F(Meshes, EveryStripMethodDrawsTheListsTrianglesAsOneStripPerMaterial)
{
    std::vector<Triangle> grid;
    // The fixed seed gives the same holes and materials on every run.
    std::mt19937 random(7);
    for (RwUInt16 y = 0; y < 9; ++y) {
        for (RwUInt16 x = 0; x < 9; ++x) {
            // Rows are ten vertices wide: the first cell has corners 0, 1, 10 and 11 and gives {0,
            // 1, 11} and {0, 11, 10}, which run along their shared diagonal in opposite
            // directions, as neighbours of one winding do.
            const RwUInt16 a = (RwUInt16)(y * 10 + x), b = (RwUInt16)(a + 1), c = (RwUInt16)(a + 10), d = (RwUInt16)(c + 1);
            if (random() % 5 == 0) continue; // holes leave disconnected parts
            RpMaterial *m = random() % 3 == 0 ? clear : opaque;
            grid.push_back({{a, b, d}, m});
            grid.push_back({{a, d, c}, m});
        }
    }
    // In the third case both triangles run from 1 to 2, so their windings disagree and a method
    // that keeps winding cannot simply continue the strip across that edge. The grid has holes and
    // two materials at once.
    const std::vector<StripCase> cases = {
        {"single triangle", {{{4, 5, 6}, opaque}}},
        {"two neighbours", {{{0, 1, 2}, opaque}, {{2, 1, 3}, opaque}}},
        {"same edge in the same direction", {{{0, 1, 2}, opaque}, {{1, 2, 3}, opaque}}},
        {"degenerate triangles", {{{5, 5, 6}, opaque}, {{0, 1, 2}, opaque}, {{7, 7, 7}, opaque}, {{2, 1, 3}, opaque}}},
        {"disconnected parts", {{{0, 1, 2}, opaque}, {{10, 11, 12}, opaque}, {{20, 21, 22}, opaque}}},
        {"two materials", {{{0, 1, 2}, clear}, {{2, 1, 3}, opaque}, {{3, 1, 4}, clear}}},
        {"a grid with holes", grid},
    };
    // `keep` says whether the method preserves winding, and so which form Drawn compares.
    const struct {
        const char *name;
        RpMeshTriStripMethod method;
        bool keep;
    } methods[] = {
        {"OrderedKeep", RpMeshStripMethodOrderedKeep, true}, {"Ordered", RpMeshStripMethodOrdered, false},
        {"OrderedTryKeep", RpMeshStripMethodOrderedTryKeep, true}, {"OrderedTry", RpMeshStripMethodOrderedTry, false},
        {"BestKeep", RpMeshStripMethodBestKeep, true}, {"Best", RpMeshStripMethodBest, false},
    };
    for (const auto &method : methods) {
        RpMeshSetTriStripMethod(method.method, nullptr);
        for (const StripCase &c : cases) {
            RpMeshHeader *list = RpMeshHeaderCreateFromTriangleList(ListOf(c.tris), 0);
            // The triangle list is built a second time because the call above has used up the
            // first.
            RpTriangleList *input = ListOf(c.tris);
            RpMeshHeader *strips = RpMeshHeaderCreateFromTriangleList(input, rpMESHHEADERTRISTRIP);
            ASSERT_NE(strips, nullptr) << method.name << ": " << c.what;
            EXPECT_EQ(strips->flags, rpMESHHEADERTRISTRIP);
            std::set<RpMaterial *> materials;
            for (const Triangle &t : c.tris) materials.insert(t.material);
            // One mesh for each material, even where its triangles do not touch, means the
            // separate strips were joined.
            EXPECT_EQ(strips->numMeshes, materials.size()) << method.name << ": " << c.what;
            EXPECT_EQ(Drawn(strips, method.keep), Drawn(list, method.keep)) << method.name << ": " << c.what;
            RpMeshHeaderDestroy(strips);
            RpMeshHeaderDestroy(list);
        }
    }
    // The method stays set after the headers built with it are gone; null takes away the last one,
    // Best.
    RpMeshSetTriStripMethod(nullptr, nullptr);
}

TEST_F(Meshes, StripsJoinWithTheRepeatedIndicesTheWindingNeeds)
{
    // Two neighbours become four indices without a repeat.
    RpMeshHeader *h = RpMeshHeaderCreateFromTriangleList(ListOf({{{0, 1, 2}, opaque}, {{2, 1, 3}, opaque}}),
                                                         rpMESHHEADERTRISTRIP);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(RpMeshHeaderGetMeshes(h)[0].numIndices, 4u);
    RpMeshHeaderDestroy(h);
    // A strip of odd length joined to one that begins with its last index:
    // that index three times in a row when the winding is kept, else twice.
    for (bool keep : {true, false}) {
        RpTriangleList *list = ListOf({{{0, 1, 2}, opaque}, {{2, 5, 6}, opaque}});
        h = RpMeshStripBuildOrdered(list, FALSE, keep);
        RpTriangleListDestroy(list);
        ASSERT_NE(h, nullptr);
        const RpMeshEntry &m = RpMeshHeaderGetMeshes(h)[0];
        // Winding is kept when {2, 5, 6} starts at an even position, here 4. With one 2 fewer it
        // starts at 3, an odd window, and is drawn as {5, 2, 6}, facing the other way.
        const std::vector<RwUInt16> want =
            keep ? std::vector<RwUInt16>{0, 1, 2, 2, 2, 5, 6} : std::vector<RwUInt16>{0, 1, 2, 2, 5, 6};
        EXPECT_EQ(std::vector<RwUInt16>(m.indices, m.indices + m.numIndices), want) << keep;
        RpMeshHeaderDestroy(h);
    }
}

TEST_F(Meshes, BinMeshStreamRoundTripsAndChecksWhatItReads)
{
    // With eight vertices, 7 is the last valid index and 8 the first bad one.
    RpGeometry *g = RpGeometryCreate(8, 0, 0);
    RpMaterialListAppendMaterial(&g->matList, opaque);
    RxVertexIndex indices[7] = {0, 1, 2, 3, 4, 5, 6};
    // The writer is given just the header's address, so the entries must lie directly behind it.
    struct {
        RpMeshHeader h;
        RpMeshEntry m[2];
    } block = {{0, 2, 9, 7, 0}, {{indices, 3, opaque}, {indices + 3, 4, clear}}};
    // 12 bytes of header, 8 for each of the two meshes and 4 for each of the seven indices: 12 +
    // 16 + 28.
    EXPECT_EQ(RpBinMeshStreamGetSize(&block.h), 56);
    const Bytes bytes = Written([&](RwStream *s) { RpBinMeshStreamWrite(&block.h, g, s, &g->matList); });
    ASSERT_EQ(bytes.size(), 56u);
    EXPECT_EQ(Get32(bytes, 12 + 8 + 12 + 4), 0u); // the material missing from the list is written as 0
    for (bool copied : {false, true}) {
        Reader r(bytes, 0, copied);
        RpMeshHeader *read = RpBinMeshReadFromStream(*r, g, &g->matList);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->numMeshes, 2);
        EXPECT_EQ(RpMeshHeaderGetMeshes(read)[1].indices[3], 6);
        // This mesh was written with `clear`, which is not in the list; its 0 reads back as the
        // list's first material.
        EXPECT_EQ(RpMeshHeaderGetMeshes(read)[1].material, opaque);
        RpMeshHeaderDestroy(read);
    }
    // Each case changes one word: the mesh count is at 4, the index total at 8, the first mesh's
    // index count and material at 12 and 16, and its indices from 20. A total of 8 is one more
    // than the 3 + 4 indices present.
    const struct {
        const char *what;
        size_t at;
        RwUInt32 value;
    } bad[] = {{"index past the vertices", 20 + 4, 8},
               {"material past the list", 16, 1},
               {"more indices than the total", 12, 5},
               {"fewer indices than the total", 8, 8},
               {"mesh count beyond the stream", 4, 4000}};
    for (const auto &c : bad) {
        Bytes b = bytes;
        Set32(b, c.at, c.value);
        Reader r(b);
        EXPECT_EQ(RpBinMeshReadFromStream(*r, g, &g->matList), nullptr) << c.what;
        TakeError();
    }
    // Indices are kept in 16 bits: one above them is refused even where the
    // owner has that many vertices.
    RpGeometry *big = RpGeometryCreate(70000, 0, 0);
    Bytes b = bytes;
    // Cut to 16 bits, 65537 would become 1, a valid vertex, so the range has to be checked on the
    // full word.
    Set32(b, 20 + 4, 65537);
    Reader r(b);
    EXPECT_EQ(RpBinMeshReadFromStream(*r, big, &g->matList), nullptr);
    TakeError();
    RpGeometryDestroy(big);
    RpGeometryDestroy(g);
}

// A mesh longer than a reader's block of indices: every index arrives, from
// memory and from a file, and one naming no vertex is found in the last,
// short block.
TEST_F(Meshes, LongMeshesReadWholeFromMemoryAndFromFiles)
{
    RpGeometry *g = RpGeometryCreate(300, 0, 0);
    RpMaterialListAppendMaterial(&g->matList, opaque);
    std::vector<RxVertexIndex> indices(600);
    // 7 and 300 have no common factor, so the 600 entries name each of the 300 vertices twice and
    // stay within range.
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = (RxVertexIndex)(i * 7 % 300);
    struct {
        RpMeshHeader h;
        RpMeshEntry m[1];
    } block = {{0, 1, 9, 600, 0}, {{indices.data(), 600, opaque}}};
    const Bytes bytes = Written([&](RwStream *s) { RpBinMeshStreamWrite(&block.h, g, s, &g->matList); });
    Bytes bad = bytes;
    // Index 599 is the last word of the data, and 300 is the first number past the vertices.
    Set32(bad, 20 + 4 * 599, 300);
    for (bool copied : {false, true}) {
        Reader r(bytes, 0, copied);
        RpMeshHeader *read = RpBinMeshReadFromStream(*r, g, &g->matList);
        ASSERT_NE(read, nullptr) << copied;
        const RpMeshEntry &mesh = RpMeshHeaderGetMeshes(read)[0];
        ASSERT_EQ(mesh.numIndices, 600u);
        EXPECT_TRUE(std::equal(indices.begin(), indices.end(), mesh.indices)) << copied;
        RpMeshHeaderDestroy(read);
        Reader b(bad, 0, copied);
        EXPECT_EQ(RpBinMeshReadFromStream(*b, g, &g->matList), nullptr) << copied;
        TakeError();
    }
    RpGeometryDestroy(g);
}

}  // namespace
