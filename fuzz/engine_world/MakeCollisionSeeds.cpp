// Writes the seed corpora of the collision fuzz targets with the engine's
// geometry and world writers, the collision tree builder and the world
// builder's compact blocks:
// engine_world_collision_seeds <geometry corpus dir> <world corpus dir>.
#include <cmath>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "CollisionBlockBuild.h"
#include "CollisionFuzz.h"
#include "WorldBuild.h"

namespace {

// The object is passed untyped so that one function can save both kinds. The caller must pair it
// with the matching writer below, because the cast there is not checked.
bool Save(const std::string &path, void (*write)(const void *, RwStream *), const void *object)
{
    RwStream *s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, nullptr);
    write(object, s);
    RwMemory m{};
    // Closing a memory stream opened for writing hands its buffer to the caller in m, which is why
    // the buffer is released with RwFree at the end.
    RwStreamClose(s, &m);
    std::FILE *f = std::fopen(path.c_str(), "wb");
    const bool ok = f != nullptr && std::fwrite(m.start, 1, m.length, f) == m.length;
    if (f != nullptr) std::fclose(f);
    RwFree(m.start);
    return ok;
}

void WriteGeometry(const void *g, RwStream *s) { RpGeometryStreamWrite((const RpGeometry *)g, s); }
void WriteWorld(const void *w, RwStream *s) { RpWorldStreamWrite((const RpWorld *)w, s); }

// Small triangles on a wavy sheet: x and z spread, y follows them.
struct Sheet {
    // Triangles share no corners: triangle i owns positions 3i, 3i + 1 and 3i + 2.
    std::vector<RwVector3> positions;
    std::vector<WorldBuildTriangle> triangles;
};

// Lays the triangles out eight to a row. For i = 11 the corner is at x = 3, z = 1. The legs are
// 0.8 long, so a gap of 0.2 stays between neighbours. A count of 40 gives 120 positions, well
// within the 16-bit indices.
Sheet MakeSheet(int count)
{
    Sheet s;
    for (int i = 0; i < count; ++i) {
        const RwReal x = (RwReal)(i % 8), z = (RwReal)(i / 8);
        // Taken before the three positions are added, so it is the index of the first of them.
        const RwUInt16 v = (RwUInt16)s.positions.size();
        s.positions.push_back({x, std::sin(x + z), z});
        s.positions.push_back({x + 0.8f, std::sin(x + z + 0.8f), z});
        s.positions.push_back({x, std::sin(x + z + 0.8f), z + 0.8f});
        s.triangles.push_back({{v, (RwUInt16)(v + 1), (RwUInt16)(v + 2)}, 0});
    }
    return s;
}

RpGeometry *SheetGeometry(const Sheet &s, RwInt32 targets)
{
    RpGeometry *g = RpGeometryCreate((RwInt32)s.positions.size(), (RwInt32)s.triangles.size(), 0);
    // A new geometry already has one morph target, so only the rest are added. Target t is the
    // sheet raised by t.
    if (targets > 1) RpGeometryAddMorphTargets(g, targets - 1);
    for (RwInt32 t = 0; t < targets; ++t)
        for (size_t i = 0; i < s.positions.size(); ++i)
            g->morphTarget[t].verts[i] = {s.positions[i].x, s.positions[i].y + t, s.positions[i].z};
    for (size_t i = 0; i < s.triangles.size(); ++i) {
        const RwUInt16 *v = s.triangles[i].v;
        RpGeometryTriangleSetVertexIndices(g, &g->triangles[i], v[0], v[1], v[2]);
    }
    // The tree is built from the positions and triangles, so this has to come after both have been
    // filled in.
    RpCollisionGeometryBuildData(g);
    return RpGeometryUnlock(g);
}

RpWorld *SheetWorld(const Sheet &s, bool trees, bool blocks)
{
    WorldBuildInput in;
    in.flags = 0;
    in.positions = s.positions;
    in.triangles = s.triangles;
    // The full sheet has 40 triangles, so it cannot fit into one sector under this limit and the
    // world gets several.
    in.maxSectorTriangles = 16;
    RpMaterial *material = RpMaterialCreate();
    in.materials = {material};
    RpWorld *world = WorldBuildCreate(in);
    // The material is released only after the world has been built from it. The input still holds
    // the pointer but is not used again.
    RpMaterialDestroy(material);
    if (blocks) WorldBuildCollisionBlocks(world);
    if (trees) RpCollisionWorldBuildData(world, nullptr);
    return world;
}

}  // namespace

int main(int argc, char **argv)
{
    // A wrong argument count exits with 2, a failed start or save with 1.
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <geometry corpus dir> <world corpus dir>\n", argv[0]);
        return 2;
    }
    const std::string geometries = argv[1], worlds = argv[2];
    if (!collisionfuzz::Start()) return 1;
    bool ok = true;
    const Sheet sheet = MakeSheet(40), few = MakeSheet(3);
    // The shapes go in by address, so the sheets are not copied. The three cases are 40 triangles,
    // 3 triangles, and 40 triangles with two morph targets.
    for (auto [name, shape, targets] : {std::tuple{"sheet.bin", &sheet, 1}, std::tuple{"oneleaf.bin", &few, 1},
                                        std::tuple{"morph.bin", &sheet, 2}}) {
        RpGeometry *g = SheetGeometry(*shape, targets);
        ok = ok && Save(geometries + "/" + name, WriteGeometry, g);
        // Destroyed whether or not the save succeeded, since the save is skipped once an earlier
        // one has failed.
        RpGeometryDestroy(g);
    }
    for (auto [name, trees, blocks] : {std::tuple{"trees.bin", true, false}, std::tuple{"blocks.bin", false, true},
                                       std::tuple{"both.bin", true, true}}) {
        RpWorld *w = SheetWorld(sheet, trees, blocks);
        ok = ok && Save(worlds + "/" + name, WriteWorld, w);
        RpWorldDestroy(w);
    }
    return ok ? 0 : 1;
}
