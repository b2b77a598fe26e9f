// A geometry chunk carrying a collision payload, read and then searched with
// lines, spheres and boxes in its own space and through an atomic (morphing
// when it has several morph targets), before and after its tree is rebuilt.
#include "CollisionFuzz.h"

namespace {

RpCollisionTriangleHit *Hit(RpCollisionQuery *, RpCollisionTriangleHit *hit, RwReal, void *geometry)
{
    collisionfuzz::Touch(hit, ((const RpGeometry *)geometry)->numTriangles);
    return hit;
}

void Search(RpGeometry *g, RpAtomic *atomic)
{
    if (g->numVertices == 0) return;
    RwBBox box;
    RwBBoxCalculate(&box, g->morphTarget[0].verts, g->numVertices);
    for (RpCollisionQuery q : collisionfuzz::QueriesOver(box)) {
        RpCollisionGeometryForEachLocalIntersection(g, &q, Hit, g);
        RpCollisionGeometryForEachIntersection(atomic, &q, Hit, g);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool started = collisionfuzz::Start();
    if (!started) return 0;
    RwMemory memory{const_cast<RwUInt8 *>(data), (RwUInt32)size};
    RwStream *stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &memory);
    if (RwStreamFindChunk(stream, rwID_GEOMETRY, nullptr, nullptr)) {
        if (RpGeometry *g = RpGeometryReadFromStream(stream)) {
            RpAtomic *atomic = RpAtomicCreate();
            if (atomic != nullptr) {
                RpAtomicSetGeometry(atomic, g, 0);
                atomic->interpolator.startMorphTarget = 0;
                atomic->interpolator.endMorphTarget = (RwInt16)(g->numMorphTargets - 1);
                atomic->interpolator.recipTime = 1.0f;
                atomic->interpolator.position = 0.5f;
                Search(g, atomic);
                if (RpCollisionGeometryBuildData(g)) Search(g, atomic);
                RpAtomicDestroy(atomic);
            }
            RpGeometryDestroy(g);
        }
    }
    RwStreamClose(stream, nullptr);
    RwError error;
    RwErrorGet(&error);
    return 0;
}
