// The light chunk reader on arbitrary bytes; a light read lights a world
// with a lit clump in it, drawn once.
#include "WorldFuzz.h"

namespace {

RpWorld *LitWorld()
{
    // RwBBox takes its upper corner first, so the larger values lead.
    const RwBBox box{{100, 100, 100}, {-100, -100, -100}};
    RpWorld *world = RpWorldCreate(&box);
    RpWorldSetFlags(world, rpWORLDLIGHT);
    RpMaterial *material = RpMaterialCreate();
    RpGeometry *g = RpGeometryCreate(3, 1, rpGEOMETRYLIGHT | rpGEOMETRYNORMALS);
    const RwVector3 corners[3] = {{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}};
    // The triangle lies in the plane z = 0 and all its normals point to -z.
    for (int i = 0; i < 3; ++i) {
        g->morphTarget[0].verts[i] = corners[i];
        g->morphTarget[0].normals[i] = RwVector3{0, 0, -1};
    }
    RpGeometryTriangleSetVertexIndices(g, &g->triangles[0], 0, 1, 2);
    RpGeometryTriangleSetMaterial(g, &g->triangles[0], material);
    // The triangle holds its own reference to the material, so this gives up only the local one;
    // the geometry is released the same way once the atomic has it.
    RpMaterialDestroy(material);
    RpMorphTargetCalcBoundingSphere(&g->morphTarget[0], &g->morphTarget[0].boundingSphere);
    RpGeometryUnlock(g);
    RpClump *clump = RpClumpCreate();
    RwFrame *frame = RwFrameCreate();
    RpClumpSetFrame(clump, frame);
    RpAtomic *atomic = RpAtomicCreate();
    RpAtomicSetGeometry(atomic, g, 0);
    RpGeometryDestroy(g);
    RpAtomicSetFrame(atomic, frame);
    RpClumpAddAtomic(clump, atomic);
    RpWorldAddClump(world, clump);
    return world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool started = fuzzworld::Start();
    if (!started) return 0;
    // Built once, after the engine has started, and kept for all later runs. A run must therefore
    // leave the world as it found it, or one input would change what the next one draws.
    static RpWorld *world = LitWorld();
    fuzzworld::Input input(data, size, rwID_LIGHT);
    if (input.stream() == nullptr) return 0;
    if (RpLight *light = RpLightStreamRead(input.stream())) {
        RwFrame *frame = RwFrameCreate();
        RwObjectSetFrame(&light->object, frame);
        RpWorldAddLight(world, light);
        fuzzworld::Render(world);
        // The light leaves the shared world before it is destroyed, and its frame goes last
        // because the light refers to it until then.
        RpWorldRemoveLight(world, light);
        RpLightDestroy(light);
        RwFrameDestroy(frame);
    }
    RwError error;
    // Reading the error also clears it, so that it does not carry over into the next run.
    RwErrorGet(&error);
    return 0;
}
