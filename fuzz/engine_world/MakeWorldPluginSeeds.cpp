// Writes the seed corpora of the world plugins' fuzz targets with the
// engine's own writers and the table builder:
// engine_world_plugin_seeds <fuzz/engine_world folder>.
#include <cmath>
#include <cstdio>
#include <string>

#include "PvsBuild.h"
#include "PvsTwin.h"
#include "WorldBuild.h"
#include "WorldPluginsFuzz.h"

namespace {

using pvstwin::Bytes;

// Runs the writer on a memory stream and copies the result out before the stream's buffer is
// freed. A failed write gives an empty result, which Save turns into a failure.
Bytes Written(const std::function<bool(RwStream *)> &write)
{
    RwStream *stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, nullptr);
    const bool wrote = write(stream);
    RwMemory mem{};
    RwStreamClose(stream, &mem);
    Bytes bytes = wrote ? Bytes(mem.start, mem.start + mem.length) : Bytes();
    RwFree(mem.start);
    return bytes;
}

void PutReal(Bytes &b, RwReal r)
{
    RwUInt32 bits;
    // Copies the bit pattern rather than converting the value: 1.0 becomes 0x3F800000, not 1.
    std::memcpy(&bits, &r, 4);
    pvstwin::Put32(b, bits);
}

bool Save(const std::string &path, const Bytes &head, const Bytes &body)
{
    // An empty body marks a failed build or write. It is refused before the file is opened, so no
    // file is made for it.
    if (body.empty()) return false;
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size() &&
                    std::fwrite(body.data(), 1, body.size(), f) == body.size();
    // The close comes first in the expression so that the file is closed even when a write fell
    // short.
    return std::fclose(f) == 0 && ok;
}

// A 4 x 4 floor of unit quads in sectors of one quad each, a table of 2 x 2
// cells per sector, a user-data array on one sector.
Bytes PvsWorld(RpMaterial *material)
{
    WorldBuildInput in;
    in.flags = 0;
    for (int y = 0; y <= 4; ++y)
        for (int x = 0; x <= 4; ++x) in.positions.push_back(RwVector3{(RwReal)x, (RwReal)y, 0});
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // Each row has five vertices. For x = 2, y = 1 this gives a = 7, b = 8, c = 12 and d =
            // 13, and both triangles share the diagonal from a to d.
            const RwUInt16 a = (RwUInt16)(y * 5 + x), b = (RwUInt16)(a + 1), c = (RwUInt16)(a + 5), d = (RwUInt16)(c + 1);
            in.triangles.push_back({{a, b, d}, 0});
            in.triangles.push_back({{a, d, c}, 0});
        }
    in.materials = {material};
    in.maxSectorTriangles = 2;
    RpWorld *world = WorldBuildCreate(in);
    // Null leads to empty bytes, so the first save in main fails.
    if (world == nullptr) return {};
    // The test marks a target sector t as hidden when the sum is a multiple of 3. From sector 1,
    // cell (1, 0), target 1 gives 1 + 1 + 0 + 1 = 3 and is hidden, while target 2 gives 4 and is
    // visible.
    PvsBuildTable(world, 2.0f, [](const PvsBuildCell &c, RwInt32 t) { return (c.sector + c.x + 2 * c.y + t) % 3 != 0; });
    // Index 1 exists because 32 triangles at two per sector need at least 16 sectors.
    RpWorldSector *sector = PvsBuildSectors(world)[1];
    // Adding an array returns its index, which is then turned into a pointer to fill it.
    RpUserDataArray *a = RpUserDataWorldSectorGetArray(sector, RpUserDataWorldSectorAddArray(sector, "zone", rpSTRINGUSERDATA, 2));
    // Only the first of the two strings is set, so the seed also carries an entry without a value.
    RpUserDataArraySetString(a, 0, "pit");
    const Bytes bytes = Written([&](RwStream *s) { return RpWorldStreamWrite(world, s) != nullptr; });
    RpWorldDestroy(world);
    return bytes;
}

// Morph target t is the same flat grid moved to z = t. The triangles are given no material.
RpGeometry *Grid(RwInt32 n, RwInt32 targets)
{
    const RwInt32 side = n + 1;
    RpGeometry *g = RpGeometryCreate(side * side, 2 * n * n, rpGEOMETRYPOSITIONS);
    RpGeometryAddMorphTargets(g, targets - 1);
    for (RwInt32 t = 0; t < targets; ++t)
        for (RwInt32 i = 0; i < side * side; ++i)
            g->morphTarget[t].verts[i] = RwVector3{(RwReal)(i % side), (RwReal)(i / side), (RwReal)t};
    for (RwInt32 q = 0, k = 0; q < n * n; ++q) {
        // With n = 2, cell 3 is row 1, column 1, so a = 1 * 3 + 1 = 4 and the other corners are 5,
        // 7 and 8.
        const RwUInt16 a = (RwUInt16)(q / n * side + q % n);
        RpGeometryTriangleSetVertexIndices(g, &g->triangles[k++], a, (RwUInt16)(a + side + 1), (RwUInt16)(a + 1));
        RpGeometryTriangleSetVertexIndices(g, &g->triangles[k++], a, (RwUInt16)(a + side), (RwUInt16)(a + side + 1));
    }
    // Each target lies at its own height, so each needs its own sphere.
    for (RwInt32 t = 0; t < targets; ++t) RpMorphTargetCalcBoundingSphere(&g->morphTarget[t], &g->morphTarget[t].boundingSphere);
    return RpGeometryUnlock(g);
}

// One morphing atomic and one level-of-detail atomic showing level 1, with
// user data on the frames and a geometry.
Bytes PluginClump()
{
    RpClump *clump = RpClumpCreate();
    RwFrame *root = RwFrameCreate(), *child = RwFrameCreate();
    const RwVector3 step{0, 0, 30};
    // The child frame, which carries the level-of-detail atomic, sits 30 units along z from the
    // root.
    RwFrameTranslate(child, &step, rwCOMBINEREPLACE);
    RwFrameAddChild(root, child);
    RpClumpSetFrame(clump, root);
    // The levels get coarser, with 18, 8 and 2 triangles. The morphing grid has three targets, so
    // the segments below may name targets 0 to 2.
    RpGeometry *morph = Grid(1, 3), *levels[3] = {Grid(3, 1), Grid(2, 1), Grid(1, 1)};
    RpMorphGeometryCreateSegments(morph, 3);
    // The segments run from 0 to 1, from 1 to 2 and from 2 back to 0, which closes the loop. The
    // last value is tiny but not zero.
    RpMorphGeometrySetSegment(morph, 0, 0, 1, 0.5f);
    RpMorphGeometrySetSegment(morph, 1, 1, 2, 0.5f);
    RpMorphGeometrySetSegment(morph, 2, 2, 0, 0.0001f);
    RpAtomic *morphing = RpAtomicCreate(), *lod = RpAtomicCreate();
    RpAtomicSetGeometry(morphing, morph, 0);
    RpAtomicSetFrame(morphing, root);
    RpAtomicSetGeometry(lod, levels[0], 0);
    RpAtomicSetFrame(lod, child);
    // All three levels are in place before level 1 is chosen and the atomic is enabled.
    for (RwInt32 i = 0; i < 3; ++i) RpLODAtomicSetGeometry(lod, i, levels[i]);
    RpLODAtomicSetRange(lod, 100.0f);
    RpLODAtomicSetCurrentLOD(lod, 1);
    RpLODAtomicEnable(lod);
    for (RpAtomic *a : {morphing, lod}) RpClumpAddAtomic(clump, a);
    RpUserDataArray *ints = RpUserDataFrameGetArray(child, RpUserDataFrameAddArray(child, "ids", rpINTUSERDATA, 2));
    RpUserDataArraySetInt(ints, 1, 42);
    // This array has no name, unlike the others, so the seed also covers a null name.
    RpUserDataArray *texts = RpUserDataGeometryGetArray(morph, RpUserDataGeometryAddArray(morph, nullptr, rpSTRINGUSERDATA, 1));
    RpUserDataArraySetString(texts, 0, "door");
    RpUserDataGeometryAddArray(morph, "weights", rpREALUSERDATA, 3);
    const Bytes bytes = Written([&](RwStream *s) { return RpClumpStreamWrite(clump, s) != nullptr; });
    // The atomics hold their own references, so these calls only give up the local ones; the clump
    // goes last.
    RpGeometryDestroy(morph);
    for (RpGeometry *g : levels) RpGeometryDestroy(g);
    RpClumpDestroy(clump);
    return bytes;
}

Bytes SplineChunk(RwInt32 type, RwInt32 n)
{
    std::vector<RwVector3> points;
    // The points advance by one in x, follow a sine in y and repeat 0, 1, 2 in z. Point 4 is about
    // (4, -0.76, 1).
    for (RwInt32 i = 0; i < n; ++i) points.push_back(RwVector3{(RwReal)i, (RwReal)std::sin(i), (RwReal)(i % 3)});
    RpSpline *spline = RpSplineCreate(n, type, points.data());
    if (spline == nullptr) return {};
    // The name comes out as "jump12" or "jump5" for the two seeds, and the size argument keeps it
    // within the field.
    std::snprintf(spline->name, sizeof spline->name, "jump%d", (int)n);
    const Bytes bytes = Written([&](RwStream *s) { return RpSplineStreamWrite(spline, s) != nullptr; });
    RpSplineDestroy(spline);
    return bytes;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2 || !fuzzplugins::Start()) return 2;
    const std::string dir = argv[1];
    RpMaterial *material = RpMaterialCreate();
    const Bytes world = PvsWorld(material);
    RpMaterialDestroy(material);
    Bytes positions;
    // The head is a count followed by that many points of three reals, 40 bytes in all. The count
    // must match the list below. The first two points lie over the floor, which spans 0 to 4; the
    // third, at x = -5, lies outside it.
    pvstwin::Put32(positions, 3);
    for (RwReal v : {1.25f, 0.25f, 0.0f, 3.75f, 3.75f, 0.0f, -5.0f, 2.0f, 0.0f}) PutReal(positions, v);
    // These heads have no count: two reals for the clump and four for the spline, so their lengths
    // are fixed at 8 and 16 bytes.
    Bytes clumpHead, splineHead;
    for (RwReal v : {0.7f, 40.0f}) PutReal(clumpHead, v);
    for (RwReal v : {0.3f, 0.0f, 0.0f, 1.0f}) PutReal(splineHead, v);
    // The chain stops at the first failure and the later seeds are then not even built. The
    // conversion to format 2 thus runs only once the world bytes are known not to be empty.
    const bool ok = Save(dir + "/pvs_world_corpus/format3.bin", positions, world) &&
                    Save(dir + "/pvs_world_corpus/format2.bin", positions, pvstwin::ToFormat2(world)) &&
                    Save(dir + "/plugin_clump_corpus/clump.bin", clumpHead, PluginClump()) &&
                    Save(dir + "/spline_corpus/open.bin", splineHead, SplineChunk(rpSPLINETYPEOPENLOOPBSPLINE, 12)) &&
                    Save(dir + "/spline_corpus/closed.bin", splineHead, SplineChunk(rpSPLINETYPECLOSEDLOOPBSPLINE, 5));
    RwEngineStop();
    RwEngineClose();
    RwEngineTerm();
    return ok ? 0 : 1;
}
