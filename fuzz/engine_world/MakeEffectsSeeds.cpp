// Writes the seed corpus of the effects fuzz targets with the engine's own
// writers: engine_world_effects_seeds <fuzz/engine_world folder>.
#include <cstdio>
#include <string>

#include "EffectsFuzz.h"

namespace {

using fuzzeffects::Named;

// Streams the clump into memory first and then copies the finished block to the file. Closing the
// stream hands the block over in mem, to be released with RwFree.
bool Save(const std::string &path, const RpClump *clump)
{
    RwStream *stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, nullptr);
    const bool wrote = RpClumpStreamWrite(clump, stream) != nullptr;
    RwMemory mem{};
    RwStreamClose(stream, &mem);
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = wrote && std::fwrite(mem.start, 1, mem.length, f) == mem.length;
    std::fclose(f);
    RwFree(mem.start);
    return ok;
}

// A grid of n x n cells facing -z, each cell in the next material in turn.
RpGeometry *Grid(RwInt32 n, RwUInt32 format, const std::vector<RpMaterial *> &materials)
{
    // A row of n cells needs n + 1 vertices: n = 4 gives 25 vertices and 32 triangles.
    const RwInt32 side = n + 1;
    RpGeometry *g = RpGeometryCreate(side * side, 2 * n * n, format | rpGEOMETRYNORMALS | rpGEOMETRYPRELIT);
    for (RwInt32 i = 0; i < side * side; ++i) {
        g->morphTarget[0].verts[i] = RwVector3{(RwReal)(i % side), (RwReal)(i / side), 0};
        // The x part runs through 0, 0.1 and 0.2, so neighbouring normals are not parallel, and
        // they are not brought to unit length.
        g->morphTarget[0].normals[i] = RwVector3{0.1f * (RwReal)(i % 3), 0, -1};
        // The red value wraps in its byte once i passes 12: i = 13 gives 260, stored as 4. Alpha
        // alternates between 255 and 200.
        g->preLitLum[i] = RwRGBA{(RwUInt8)(i * 20), 200, 100, (RwUInt8)(i % 2 ? 255 : 200)};
        // Each further coordinate set is shifted by one in v, so the sets differ. With n = 4,
        // vertex 7 is in column 2 of row 1 and gets (0.5, 0.25) in set 0 and (0.5, 1.25) in set 1.
        for (RwInt32 s = 0; s < g->numTexCoordSets; ++s)
            g->texCoords[s][i] = RwTexCoords{(RwReal)(i % side) / n, (RwReal)(i / side) / n + (RwReal)s};
    }
    for (RwInt32 q = 0, t = 0; q < n * n; ++q) {
        // The cell's first corner, skipping the extra vertex that ends each row. With n = 4, cell
        // 6 is row 1, column 2, so a = 1 * 5 + 2 = 7 and the other corners are 8, 12 and 13.
        const auto a = (RwUInt16)(q / n * side + q % n);
        // The list must not be empty, because its size is the divisor. With six materials, cell 6
        // starts again at the first.
        RpMaterial *m = materials[(size_t)q % materials.size()];
        RpGeometryTriangleSetVertexIndices(g, &g->triangles[t], a, (RwUInt16)(a + 1), (RwUInt16)(a + side));
        // The index moves on only here, so the vertex and material calls before it address the
        // same triangle.
        RpGeometryTriangleSetMaterial(g, &g->triangles[t++], m);
        RpGeometryTriangleSetVertexIndices(g, &g->triangles[t], (RwUInt16)(a + 1), (RwUInt16)(a + side + 1),
                                           (RwUInt16)(a + side));
        RpGeometryTriangleSetMaterial(g, &g->triangles[t++], m);
    }
    RpMorphTargetCalcBoundingSphere(&g->morphTarget[0], &g->morphTarget[0].boundingSphere);
    return RpGeometryUnlock(g);
}

// Kinds 1 and 2 act as bits, so 3 sets up both a bump map and an environment map; 4 is compared
// whole and stands alone. Kind 4 ignores coef and env, which is why its callers pass 0 and null to
// reach the blend arguments.
RpMaterial *Effect(RwUInt32 kind, RwTexture *own, RwReal coef = 0.5f, RwTexture *env = nullptr, RwUInt32 src = 2,
                   RwUInt32 dst = 2)
{
    RpMaterial *m = RpMaterialCreate();
    RpMaterialSetTexture(m, own);
    // The effect kind comes first, since the setup calls below fill in the data that it creates.
    RpMatFXMaterialSetEffects(m, kind);
    if (kind & 1) RpMatFXMaterialSetupBumpMap(m, Named().bump, nullptr, 4.0f);
    if (kind & 2) RpMatFXMaterialSetupEnvMap(m, env != nullptr ? env : Named().sky, nullptr, FALSE, coef);
    if (kind == 4) RpMatFXMaterialSetupDualTexture(m, Named().dual, src, dst);
    return m;
}

// Takes over the caller's reference to the geometry: the atomic holds its own and the passed one
// is dropped. A grid can therefore be handed in straight from the call that made it.
void AddAtomic(RpClump *clump, RpGeometry *g, bool enabled)
{
    RpAtomic *a = RpAtomicCreate();
    RpAtomicSetGeometry(a, g, 0);
    RpGeometryDestroy(g);
    RpAtomicSetFrame(a, RpClumpGetFrame(clump));
    RpClumpAddAtomic(clump, a);
    if (enabled) RpMatFXAtomicEnable(a);
}

RpClump *NewClump()
{
    RpClump *clump = RpClumpCreate();
    // The frame needs no separate release, because destroying the clump destroys its frame
    // hierarchy too.
    RpClumpSetFrame(clump, RwFrameCreate());
    return clump;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <fuzz/engine_world folder>\n", argv[0]);
        return 2;
    }
    if (!fuzzeffects::Start(false)) return 1;
    const std::string dir = std::string(argv[1]) + "/effects_corpus/";
    // Results are gathered with &=, so the later seeds are still written after one has failed.
    bool ok = true;

    // Every kind on one lit-by-colour grid, list meshes.
    std::vector<RpMaterial *> kinds = {Effect(1, Named().base), Effect(3, Named().base), Effect(2, Named().base, 0.5f, Named().glass),
                                       Effect(4, Named().base, 0, nullptr, 5, 6), Effect(4, Named().base, 0, nullptr, 9, 1),
                                       Effect(4, Named().base)};
    RpClump *clump = NewClump();
    AddAtomic(clump, Grid(4, rpGEOMETRYTEXTURED2, kinds), true);
    ok &= Save(dir + "kinds", clump);
    // The materials outlive this clump because main keeps a reference to each; one of them is used
    // again beside the fountain.
    RpClumpDestroy(clump);

    // Strips: a bump map over no texture, a full environment alone, a dual.
    std::vector<RpMaterial *> strips = {Effect(1, nullptr), Effect(2, nullptr, 1.0f), Effect(4, Named().base, 0, nullptr, 1, 3)};
    clump = NewClump();
    AddAtomic(clump, Grid(3, rpGEOMETRYTEXTURED | rpGEOMETRYTRISTRIP, strips), true);
    // A bump map stored with its source only: rebuilt when read.
    auto *record = *(RpMatFXMaterialData **)(void *)((RwUInt8 *)strips[0] +
                                                     RpMaterialGetPluginOffset(rwID_MATERIALEFFECTSPLUGIN));
    // The combined texture is set aside only while the clump is written. It is put back straight
    // after, so that the material owns it again and releases it when destroyed.
    RwTexture *combined = record->data[0].data.bumpMap.bumpedTexture;
    record->data[0].data.bumpMap.bumpedTexture = nullptr;
    ok &= Save(dir + "strips", clump);
    record->data[0].data.bumpMap.bumpedTexture = combined;
    RpClumpDestroy(clump);

    // A fountain beside an enabled atomic.
    clump = NewClump();
    RpMaterial *spark = RpMaterialCreate();
    RpAtomic *fountain = RpParticlesAtomicCreate(40, spark);
    RpParticlesAtomicSetEmitterSize(fountain, 2, 1);
    RpParticlesAtomicSetEmitterAngle(fountain, 20);
    RpParticlesAtomicSetSpeed(fountain, 1, 4, 0.3f);
    RpParticlesAtomicSetParticleSize(fountain, 0.2f, 3, 1);
    RpParticlesAtomicSetLifeTime(fountain, 1.5f);
    const RwVector3 pull{0, 0, -3};
    RpParticlesAtomicSetForce(fountain, &pull);
    const RwRGBA start{255, 200, 0, 255}, end{255, 0, 0, 0};
    RpParticlesAtomicSetColors(fountain, &start, &end);
    // The fountain comes with a frame of its own. It is moved to the clump's frame before the old
    // one is destroyed, so it never points at a freed frame.
    RwFrame *own = RpAtomicGetFrame(fountain);
    RpAtomicSetFrame(fountain, RpClumpGetFrame(clump));
    RwFrameDestroy(own);
    RpClumpAddAtomic(clump, fountain);
    // The grid is a single cell, in the material that has both a bump map and an environment map.
    AddAtomic(clump, Grid(1, rpGEOMETRYTEXTURED, {kinds[1]}), true);
    ok &= Save(dir + "fountain", clump);
    RpClumpDestroy(clump);
    RpMaterialDestroy(spark);

    // These drop main's own references, after all clumps that used the materials are gone.
    for (RpMaterial *m : kinds) RpMaterialDestroy(m);
    for (RpMaterial *m : strips) RpMaterialDestroy(m);
    return ok ? 0 : 1;
}
