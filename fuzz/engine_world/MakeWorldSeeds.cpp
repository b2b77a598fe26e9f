// Writes the seed corpora of the world library's fuzz targets with the
// engine's own writers: engine_world_fuzz_seeds <fuzz/engine_world folder>.
#include <cstdio>
#include <string>

#include "WorldBuild.h"
#include "WorldFuzz.h"

namespace {

// Takes any callable that writes to the stream and returns success, so clumps, worlds, lights and
// geometries share it.
template <class F> bool Save(const std::string &path, F write)
{
    RwStream *stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, nullptr);
    const bool wrote = write(stream);
    RwMemory mem{};
    // Closing hands over the finished memory block, which is then owned here and released with
    // RwFree.
    RwStreamClose(stream, &mem);
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = wrote && std::fwrite(mem.start, 1, mem.length, f) == mem.length;
    std::fclose(f);
    RwFree(mem.start);
    return ok;
}

RpGeometry *Grid(RwInt32 n, RwUInt32 format, RpMaterial *material)
{
    const RwInt32 side = n + 1;
    RpGeometry *g = RpGeometryCreate(side * side, 2 * n * n, format);
    for (RwInt32 i = 0; i < side * side; ++i) {
        g->morphTarget[0].verts[i] = RwVector3{(RwReal)(i % side), (RwReal)(i / side), 0};
        // Normals, vertex colours and coordinate sets exist only when the format asks for them, so
        // each is tested, or counted, before it is filled.
        if (g->morphTarget[0].normals) g->morphTarget[0].normals[i] = RwVector3{0, 0, -1};
        // The largest grid made here has 16 vertices, so red reaches 135 and does not wrap. Alpha
        // falls from 255, which leaves all vertices but the first slightly see-through.
        if (g->preLitLum) g->preLitLum[i] = RwRGBA{(RwUInt8)(i * 9), 80, 160, (RwUInt8)(255 - i)};
        for (RwInt32 s = 0; s < g->numTexCoordSets; ++s) g->texCoords[s][i] = RwTexCoords{(RwReal)i, (RwReal)s};
    }
    for (RwInt32 q = 0, t = 0; q < n * n; ++q) {
        // With n = 3, cell 5 is row 1, column 2, so a = 1 * 4 + 2 = 6 and the other corners are 7,
        // 10 and 11.
        const RwUInt16 a = (RwUInt16)(q / n * side + q % n);
        // Both triangles run round in the direction that faces -z, in agreement with the normals
        // above.
        RpGeometryTriangleSetVertexIndices(g, &g->triangles[t], a, (RwUInt16)(a + side + 1), (RwUInt16)(a + 1));
        RpGeometryTriangleSetMaterial(g, &g->triangles[t++], material);
        RpGeometryTriangleSetVertexIndices(g, &g->triangles[t], a, (RwUInt16)(a + side), (RwUInt16)(a + side + 1));
        RpGeometryTriangleSetMaterial(g, &g->triangles[t++], material);
    }
    RpMorphTargetCalcBoundingSphere(&g->morphTarget[0], &g->morphTarget[0].boundingSphere);
    return RpGeometryUnlock(g);
}

// Two atomics on a two-frame hierarchy, one geometry shared, one morphing.
RpClump *Clump(RpMaterial *material, RwUInt32 format)
{
    RpClump *clump = RpClumpCreate();
    RwFrame *root = RwFrameCreate(), *child = RwFrameCreate();
    RwFrameAddChild(root, child);
    RpClumpSetFrame(clump, root);
    RpGeometry *shared = Grid(2, format, material), *morph = Grid(1, format, material);
    RpGeometryAddMorphTarget(morph);
    // Each frame gets an atomic for each geometry, four in all, so both geometries are shared
    // between the two frames.
    for (RwFrame *f : {root, child})
        for (RpGeometry *g : {shared, morph}) {
            RpAtomic *a = RpAtomicCreate();
            RpAtomicSetGeometry(a, g, 0);
            RpAtomicSetFrame(a, f);
            RpClumpAddAtomic(clump, a);
        }
    // The atomics hold their own references, so the geometries live on until the clump is
    // destroyed.
    RpGeometryDestroy(shared);
    RpGeometryDestroy(morph);
    return clump;
}

RpWorld *World(RpMaterial *material, RwUInt32 flags, RwInt32 perSector)
{
    WorldBuildInput in;
    in.flags = flags;
    in.maxSectorTriangles = perSector;
    // Six cells a side make 49 vertices and 72 triangles, more than either sector limit used
    // below, so the world is divided.
    const int n = 6;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) {
            // The height is 1 only where x and y are both odd: (3, 5) gives 15 % 2 = 1. The sheet
            // is therefore bumpy, not flat.
            in.positions.push_back(RwVector3{(RwReal)x, (RwReal)y, (RwReal)(x * y % 2)});
            in.normals.push_back(RwVector3{0, 0, -1});
            in.preLit.push_back(RwRGBA{(RwUInt8)(x * 30), (RwUInt8)(y * 30), 90, 255});
            in.texCoords[0].push_back(RwTexCoords{(RwReal)x, (RwReal)y});
            in.texCoords[1].push_back(RwTexCoords{(RwReal)y, (RwReal)x});
        }
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Rows have seven vertices, so d is the corner diagonally across from a. For x = 2, y
            // = 1 this gives a = 9 and d = 17, with 10 and 16 between them.
            const RwUInt16 a = (RwUInt16)(y * (n + 1) + x), d = (RwUInt16)(a + n + 2);
            in.triangles.push_back({{a, d, (RwUInt16)(a + 1)}, 0});
            in.triangles.push_back({{a, (RwUInt16)(a + n + 1), d}, 0});
        }
    in.materials = {material};
    RpWorld *world = WorldBuildCreate(in);
    RpWorldSector *first = nullptr;
    // Returning null ends the walk, so only the first sector visited is stored.
    RpWorldForEachWorldSector(world, [](RpWorldSector *s, void *d) {
        *(RpWorldSector **)d = s;
        return (RpWorldSector *)nullptr;
    }, &first);
    // Gives that one sector a collision block of 12 bytes, all zero but the fourth, before the
    // world is written. The other sectors keep what the builder gave them.
    first->colSectorRoot = (RwUInt8 *)RwCalloc(1, 12);
    first->colSectorRoot[3] = 0x80;
    return world;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <fuzz/engine_world folder>\n", argv[0]);
        return 2;
    }
    if (!fuzzworld::Start()) return 1;
    const std::string dir = argv[1];
    RpMaterial *material = RpMaterialCreate();
    // The material is shared by the clumps, worlds and native geometries, so they all take on this
    // half-transparent colour.
    material->color = RwRGBA{200, 200, 255, 128};
    bool ok = true;

    // The two formats complement each other: the first has normals and lighting but no vertex
    // colours, the second has vertex colours, two coordinate sets and strips but no normals.
    const RwUInt32 formats[2] = {rpGEOMETRYTEXTURED | rpGEOMETRYNORMALS | rpGEOMETRYLIGHT,
                                 rpGEOMETRYTEXTURED2 | rpGEOMETRYPRELIT | rpGEOMETRYMODULATEMATERIALCOLOR | rpGEOMETRYTRISTRIP};
    for (int i = 0; i < 2; ++i) {
        RpClump *clump = Clump(material, formats[i]);
        ok &= Save(dir + "/clump_corpus/clump" + std::to_string(i),
                   [&](RwStream *s) { return RpClumpStreamWrite(clump, s) != nullptr; });
        RpClumpDestroy(clump);
    }

    const RwUInt32 worldFlags[2] = {rpWORLDTEXTURED | rpWORLDNORMALS | rpWORLDLIGHT,
                                    rpWORLDTEXTURED2 | rpWORLDPRELIT | rpWORLDTRISTRIP};
    for (int i = 0; i < 2; ++i) {
        // The sector limit is 12 triangles for the first world and 32 for the second, so the first
        // is cut more finely.
        RpWorld *world = World(material, worldFlags[i], 12 + 20 * i);
        ok &= Save(dir + "/world_corpus/world" + std::to_string(i),
                   [&](RwStream *s) { return RpWorldStreamWrite(world, s) != nullptr; });
        RpWorldDestroy(world);
    }

    const RpLightType types[4] = {rpLIGHTAMBIENT, rpLIGHTDIRECTIONAL, rpLIGHTPOINT, rpLIGHTSPOTSOFT};
    for (int i = 0; i < 4; ++i) {
        RpLight *light = RpLightCreate(types[i]);
        RpLightSetRadius(light, 30.0f);
        // The field holds the negated cosine of the cone angle, so -0.8 is an angle of about 37
        // degrees. It is set on every type, as is the radius, whether or not the type uses it.
        light->minusCosAngle = -0.8f;
        ok &= Save(dir + "/light_corpus/light" + std::to_string(i),
                   [&](RwStream *s) { return RpLightStreamWrite(light, s) != nullptr; });
        RpLightDestroy(light);
    }

    for (int i = 0; i < 2; ++i) {
        // The strip bit is masked out, so both native geometries are instanced as triangle lists.
        RpGeometry *g = Grid(3, formats[i] & ~(RwUInt32)rpGEOMETRYTRISTRIP, material);
        RpAtomic *atomic = RpAtomicCreate();
        RpAtomicSetGeometry(atomic, g, 0);
        RwFrame *frame = RwFrameCreate();
        RpAtomicSetFrame(atomic, frame);
        // Instancing needs a camera update in progress, so it is bracketed by one. If the update
        // cannot begin, the geometry is written without having been instanced.
        if (RwCameraBeginUpdate(fuzzworld::Camera()) != nullptr) {
            RpGeometryInstance(g, atomic, TRUE);
            RwCameraEndUpdate(fuzzworld::Camera());
        }
        ok &= Save(dir + "/native_corpus/geometry" + std::to_string(i),
                   [&](RwStream *s) { return RpGeometryStreamWrite(g, s) != nullptr; });
        // The atomic goes before the frame and the geometry that it refers to.
        RpAtomicDestroy(atomic);
        RwFrameDestroy(frame);
        RpGeometryDestroy(g);
    }
    // Released last, since the seeds above were all built while main still held it.
    RpMaterialDestroy(material);
    return ok ? 0 : 1;
}
