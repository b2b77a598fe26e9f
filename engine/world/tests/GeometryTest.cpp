// Geometries: creation, morph targets, locking, and the geometry chunk.
#include <cmath>

#include "LargestAllocation.h"
#include "WorldFixture.h"

namespace {

using namespace wt;

using Geometries = WorldEngine;

// Even with no vertices there is one morph target, so morphTarget[0] can be read without a check,
// but its arrays are null.
TEST_F(Geometries, AnEmptyGeometryHasOneTargetAndNoArrays)
{
    RpGeometry *g = RpGeometryCreate(0, 0, 0);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->numMorphTargets, 1);
    EXPECT_EQ(g->morphTarget[0].verts, nullptr);
    EXPECT_EQ(g->triangles, nullptr);
    EXPECT_EQ(g->texCoords[0], nullptr);
    EXPECT_EQ(g->refCount, 1);
    RpGeometryDestroy(g);
}

TEST_F(Geometries, FormatWordsGiveTheSetCountAndMoreThanTwoSetsAreRefused)
{
    // When both texture flags are given the two-set flag wins, and the stored flags keep just that
    // one.
    RpGeometry *g = RpGeometryCreate(4, 1, rpGEOMETRYTEXTURED2 | rpGEOMETRYTEXTURED);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->numTexCoordSets, 2);
    EXPECT_EQ(g->object.flags & (rpGEOMETRYTEXTURED | rpGEOMETRYTEXTURED2), rpGEOMETRYTEXTURED2);
    EXPECT_EQ(g->triangles[0].matIndex, -1);
    RpGeometryDestroy(g);
    // A set count in the bits from 16 up overrides the flags: 1 there with rpGEOMETRYTEXTURED2
    // gives one set, and the stored flag is changed to match.
    g = RpGeometryCreate(4, 1, 1u << 16 | rpGEOMETRYTEXTURED2);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->numTexCoordSets, 1);
    EXPECT_EQ(g->object.flags & (rpGEOMETRYTEXTURED | rpGEOMETRYTEXTURED2), rpGEOMETRYTEXTURED);
    RpGeometryDestroy(g);
    EXPECT_EQ(RpGeometryCreate(4, 1, 3u << 16 | rpGEOMETRYTEXTURED), nullptr);
    EXPECT_EQ(RpGeometryCreate(-1, 0, 0), nullptr);
}

TEST_F(Geometries, MorphTargetsComeAndGoKeepingTheirData)
{
    RpGeometry *g = RpGeometryCreate(10, 0, rpGEOMETRYNORMALS);
    for (int i = 0; i < 10; ++i) {
        g->morphTarget[0].verts[i] = RwVector3{(RwReal)i, 2.0f * i, 0};
        g->morphTarget[0].normals[i] = RwVector3{0, 0, (RwReal)i};
    }
    EXPECT_EQ(RpGeometryAddMorphTarget(g), 1);
    // Adding returns the index of the first new target: 1 for the single one above, then 2 for the
    // pair, which makes four with the original.
    EXPECT_EQ(RpGeometryAddMorphTargets(g, 2), 2);
    ASSERT_EQ(g->numMorphTargets, 4);
    // Adding targets must carry over the data already there, so values written before the growth
    // are read again after it.
    EXPECT_EQ(g->morphTarget[0].verts[7].y, 14.0f);
    EXPECT_EQ(g->morphTarget[0].normals[9].z, 9.0f);
    EXPECT_EQ(g->morphTarget[3].parentGeom, g);
    g->morphTarget[2].verts[0].x = 42.0f;
    // Removal closes the gap: old target 2, marked with 42, becomes target 1. Index 5 is then past
    // the three that remain and is refused.
    ASSERT_EQ(RpGeometryRemoveMorphTarget(g, 1), g);
    EXPECT_EQ(g->numMorphTargets, 3);
    EXPECT_EQ(g->morphTarget[1].verts[0].x, 42.0f);
    EXPECT_EQ(RpGeometryRemoveMorphTarget(g, 5), nullptr);

    RwSphere s;
    RpMorphTargetCalcBoundingSphere(&g->morphTarget[0], &s);
    // The points run from (0, 0) to (9, 18), so the centre is the middle of their box, (4.5, 9).
    // The radius is the distance to a corner, about 10.06, enlarged by a thousandth to about
    // 10.07.
    EXPECT_FLOAT_EQ(s.center.x, 4.5f);
    EXPECT_FLOAT_EQ(s.radius, 1.001f * std::sqrt(4.5f * 4.5f + 9.0f * 9.0f));
    RpGeometryDestroy(g);
}

TEST_F(Geometries, LockingTrianglesRebuildsTheMeshesAndOthersKeepThem)
{
    RpMaterial *m = RpMaterialCreate();
    RpGeometry *g = MakeGrid(2, rpGEOMETRYTEXTURED, m);
    ASSERT_NE(g, nullptr);
    // One reference is the test's own and the other belongs to the geometry's material list.
    EXPECT_EQ(m->refCount, 2);
    RpMeshHeader *before = g->mesh;
    ASSERT_NE(before, nullptr);
    RpGeometryLock(g, rpGEOMETRYLOCKTEXCOORDS1);
    EXPECT_EQ(g->mesh, before);
    EXPECT_EQ(g->lockedSinceLastInst, rpGEOMETRYLOCKTEXCOORDS1);
    // Copied out now because the polygon lock below frees the mesh header, after which before must
    // not be followed.
    const RwUInt16 serial = before->serialNum;
    RpGeometryLock(g, rpGEOMETRYLOCKPOLYGONS);
    EXPECT_EQ(g->mesh, nullptr);
    ASSERT_EQ(RpGeometryUnlock(g), g);
    ASSERT_NE(g->mesh, nullptr);
    // The new header may land at the old address, so the serial number, not the pointer, shows
    // that the meshes were rebuilt.
    EXPECT_NE(g->mesh->serialNum, serial);
    // The lock bits add up over successive locks and survive the unlock; they stay until
    // instancing uses them.
    EXPECT_EQ(g->lockedSinceLastInst, rpGEOMETRYLOCKTEXCOORDS1 | rpGEOMETRYLOCKPOLYGONS);

    // With two references the first destroy only lowers the count, so g can still be read; the
    // second one frees it.
    RpGeometryAddRef(g);
    RpGeometryDestroy(g);
    EXPECT_EQ(g->refCount, 1);
    RpGeometryDestroy(g);
    RpMaterialDestroy(m);
}

// A geometry with everything the chunk can carry: two materials, two morph
// targets, normals, pre-lit colours and two texture-coordinate sets.
RpGeometry *FullGeometry()
{
    RpMaterial *a = RpMaterialCreate(), *b = RpMaterialCreate();
    b->color = RwRGBA{1, 2, 3, 4};
    RpGeometry *g = MakeGrid(3, rpGEOMETRYTEXTURED2 | rpGEOMETRYNORMALS | rpGEOMETRYPRELIT | rpGEOMETRYLIGHT, a);
    // Changing triangle materials invalidates the meshes, so it is done under a polygon lock. The
    // unlock below then builds one mesh for each of the two materials.
    RpGeometryLock(g, rpGEOMETRYLOCKPOLYGONS);
    for (RwInt32 t = 0; t < g->numTriangles; t += 3) RpGeometryTriangleSetMaterial(g, &g->triangles[t], b);
    RpGeometryAddMorphTarget(g);
    for (RwInt32 i = 0; i < g->numVertices; ++i) {
        g->morphTarget[1].verts[i] = g->morphTarget[0].verts[i];
        g->morphTarget[1].verts[i].z = 1.0f;
        g->morphTarget[1].normals[i] = RwVector3{0, 1, 0};
    }
    // The sphere is written to the chunk with its target, so it is computed here after the
    // positions were filled in by hand.
    RpMorphTargetCalcBoundingSphere(&g->morphTarget[1], &g->morphTarget[1].boundingSphere);
    g->surfaceProps = RwSurfaceProperties{0.1f, 0.2f, 0.3f};
    RpGeometryUnlock(g);
    // The geometry's material list holds its own references, so both materials live on until the
    // geometry is destroyed.
    RpMaterialDestroy(a);
    RpMaterialDestroy(b);
    return g;
}

TEST_F(Geometries, ChunkRewritesByteForByte)
{
    RpGeometry *g = FullGeometry();
    const Bytes bytes = Written([&](RwStream *s) { RpGeometryStreamWrite(g, s); });
    // The stream size leaves out the chunk's own 12-byte header, which the written bytes include.
    EXPECT_EQ(bytes.size(), 12 + RpGeometryStreamGetSize(g));
    RpGeometryDestroy(g);
    for (bool copied : {false, true}) {
        Reader r(bytes, rwID_GEOMETRY, copied);
        RpGeometry *read = RpGeometryReadFromStream(*r);
        ASSERT_NE(read, nullptr) << copied;
        EXPECT_EQ(read->numMorphTargets, 2);
        EXPECT_EQ(read->numTexCoordSets, 2);
        EXPECT_EQ(read->matList.numMaterials, 2);
        EXPECT_EQ(read->morphTarget[1].normals[5].y, 1.0f);
        EXPECT_EQ(read->mesh->numMeshes, 2);
        // Writing the read geometry again and comparing all bytes catches any stored field that
        // the checks above do not name.
        EXPECT_EQ(Written([&](RwStream *s) { RpGeometryStreamWrite(read, s); }), bytes) << copied;
        RpGeometryDestroy(read);
    }
}

TEST_F(Geometries, TrianglesPackTheirIndicesAndMaterialInTwoWords)
{
    RpMaterial *m[5];
    RpGeometry *g = RpGeometryCreate(4, 1, 0);
    // Materials are numbered in the order they are appended, so m[4] gets index 4. The list takes
    // its own reference to each, hence the separate destroys at the end.
    for (RpMaterial *&x : m) RpMaterialListAppendMaterial(&g->matList, x = RpMaterialCreate());
    RpGeometryTriangleSetVertexIndices(g, &g->triangles[0], 1, 2, 3);
    RpGeometryTriangleSetMaterial(g, &g->triangles[0], m[4]);
    RpGeometryUnlock(g);
    const Bytes bytes = Written([&](RwStream *s) { RpGeometryStreamWrite(g, s); });
    // Two 12-byte headers and 28 bytes of fixed fields put the first triangle at 52, as there are
    // no colours or texture coordinates before it. Its first word holds corners 1 and 2, the next
    // corner 3 and material 4, with the earlier value in the high half.
    EXPECT_EQ(Get32(bytes, 52), 1u * 65536 + 2);
    EXPECT_EQ(Get32(bytes, 56), 3u * 65536 + 4);
    RpGeometryDestroy(g);
    for (RpMaterial *x : m) RpMaterialDestroy(x);
}

// Bytes of a small geometry chunk with one patch applied.
Bytes Patched(size_t at, RwUInt32 value)
{
    RpMaterial *m = RpMaterialCreate();
    RpGeometry *g = MakeGrid(1, rpGEOMETRYTEXTURED, m);
    Bytes bytes = Written([&](RwStream *s) { RpGeometryStreamWrite(g, s); });
    RpGeometryDestroy(g);
    RpMaterialDestroy(m);
    // The offset counts from the chunk's own header. Each call writes a fresh chunk, so patches
    // from separate calls never add up.
    Set32(bytes, at, value);
    return bytes;
}

TEST_F(Geometries, BadChunksAreRefusedWithoutLeaks)
{
    // Struct body at 24: format, triangles, vertices, targets, surface; then
    // 4 vertices of texture coordinates (32 bytes), two triangles, the target.
    const size_t format = 24, tris = 28, verts = 32, targets = 36, tri0 = 24 + 28 + 32, record = tri0 + 16;
    // Each case changes one word of a valid chunk, so a refusal points at that word. The grid has
    // corners 0 to 3 and one material, so corner 4 and material 1 are the first bad values, while
    // -1 would be accepted as no material. A target record is a 16-byte sphere, then the flag for
    // positions at +16 and for normals at +20.
    const struct {
        const char *what;
        size_t at;
        RwUInt32 value;
    } cases[] = {
        {"three texture-coordinate sets", format, 3u << 16 | rpGEOMETRYTEXTURED},
        {"normals without the flag", record + 20, 1},
        {"more vertices than the struct holds", verts, 5},
        {"a corner past the vertices", tri0, 4u << 16 | 1},
        {"a material past the list", tri0 + 4, 2u << 16 | 1},
        {"a material below -1", tri0 + 4, 2u << 16 | 0xFFFE},
        {"material -32768", tri0 + 4, 2u << 16 | 0x8000},
        {"negative triangle count", tris, 0xFFFFFFFFu},
        {"more triangles than the struct holds", tris, 1000},
        {"more targets than the struct holds", targets, 5000},
    };
    for (const auto &c : cases) {
        Reader r(Patched(c.at, c.value), rwID_GEOMETRY);
        EXPECT_EQ(RpGeometryReadFromStream(*r), nullptr) << c.what;
        EXPECT_NE(TakeError().errorCode, E_RW_NOERROR) << c.what;
    }
    // The type at offset 0 already has this value, so the patch changes nothing and the chunk is
    // whole until its last 10 bytes are cut off.
    Bytes whole = Patched(0, rwID_GEOMETRY);
    whole.resize(whole.size() - 10);
    Reader r(whole, rwID_GEOMETRY);
    EXPECT_EQ(RpGeometryReadFromStream(*r), nullptr);
}

TEST_F(Geometries, WhatATriangleOrTargetLeavesOutReadsAsNone)
{
    // The second triangle names no material; the target says no positions follow.
    const size_t tri1 = 24 + 28 + 32 + 8, record = tri1 + 8;
    // The high half keeps the third corner at 2, and the low half, 0xFFFF, is -1 as a signed
    // 16-bit index.
    Bytes bytes = Patched(tri1 + 4, 2u << 16 | 0xFFFF);
    // Only the flag is cleared. The 48 bytes of positions stay in the struct, so the reader has to
    // get past them to find the material list.
    Set32(bytes, record + 16, 0);
    for (bool copied : {false, true}) {
        Reader r(bytes, rwID_GEOMETRY, copied);
        RpGeometry *g = RpGeometryReadFromStream(*r);
        ASSERT_NE(g, nullptr) << copied;
        EXPECT_EQ(g->triangles[1].matIndex, -1);
        EXPECT_EQ(g->triangles[1].vertIndex[2], 2);
        for (RwInt32 i = 0; i < g->numVertices; ++i) {
            const RwVector3 &v = g->morphTarget[0].verts[i];
            // Positions the chunk does not give must read as zero and not as whatever the new
            // memory held.
            EXPECT_TRUE(v.x == 0 && v.y == 0 && v.z == 0) << i;
        }
        RpGeometryDestroy(g);
    }
}

TEST_F(Geometries, NoCountAsksForMoreMemoryThanTheChunkHolds)
{
    // A chunk of about a hundred bytes claiming 0x10000000 vertices, no
    // arrays, and one target whose positions are said to follow: 3 GB of
    // positions from nothing.
    Bytes b;
    // The struct body is 16 bytes of counts, 12 of surface, 16 of sphere and 8 of flags, 52 in
    // all. With its header, the 16-byte material list and the 12-byte extension that makes 92.
    PutHeader(b, rwID_GEOMETRY, 92);
    PutHeader(b, rwID_STRUCT, 52);
    for (RwUInt32 w : {0u, 0u, 0x10000000u, 1u}) Put32(b, w);
    for (int i = 0; i < 3; ++i) PutReal(b, 1.0f);
    for (int i = 0; i < 4; ++i) PutReal(b, 0.0f);
    Put32(b, 1);
    Put32(b, 0);
    PutHeader(b, rwID_MATLIST, 4);
    Put32(b, 0);
    PutHeader(b, rwID_EXTENSION, 0);
    LargestAllocation watch(64u << 20);
    Reader r(b, rwID_GEOMETRY);
    EXPECT_EQ(RpGeometryReadFromStream(*r), nullptr);
    TakeError();
    // The chunk is 104 bytes with its header, so the largest single request must stay under 6656
    // bytes. The count has to be checked against the struct's size before anything is allocated
    // from it.
    EXPECT_LT(LargestAllocation::Largest(), 64 * b.size());

    // Each target's positions and normals take their place in the struct.
    RpGeometry *g = RpGeometryCreate(100, 0, rpGEOMETRYNORMALS);
    RpGeometryAddMorphTargets(g, 3);
    const Bytes whole = Written([&](RwStream *s) { RpGeometryStreamWrite(g, s); });
    RpGeometryDestroy(g);
    // Each target takes 24 bytes plus 2400 for a hundred positions and normals. The struct holds
    // exactly four, so a claim of five already asks for 2424 bytes that are not there.
    for (RwUInt32 targets : {4u, 5u, 40u}) {
        Bytes patched = whole;
        Set32(patched, 36, targets);
        Reader read(patched, rwID_GEOMETRY);
        RpGeometry *back = RpGeometryReadFromStream(*read);
        EXPECT_EQ(back != nullptr, targets == 4) << targets;
        if (back) RpGeometryDestroy(back);
        TakeError();
        EXPECT_LT(LargestAllocation::Largest(), 2 * whole.size()) << targets;
    }
}

TEST_F(Geometries, AChunkWithoutVerticesReadsBackWhateverItsTriangleCount)
{
    // The writer keeps the count of a geometry made without vertices; no
    // triangle data follows it, and the read geometry has no triangles.
    RpGeometry *g = RpGeometryCreate(0, 3, 0);
    ASSERT_NE(g, nullptr);
    const Bytes bytes = Written([&](RwStream *s) { RpGeometryStreamWrite(g, s); });
    RpGeometryDestroy(g);
    // The count sits at 28, after the two headers and the format word. The file keeps the 3, yet
    // the geometry read from it has none.
    EXPECT_EQ(Get32(bytes, 28), 3u);
    Reader r(bytes, rwID_GEOMETRY);
    RpGeometry *read = RpGeometryReadFromStream(*r);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->numVertices, 0);
    EXPECT_EQ(read->numTriangles, 0);
    EXPECT_EQ(read->triangles, nullptr);
    RpGeometryDestroy(read);
}

}  // namespace
