// A world chunk whose sectors carry collision payloads and compact collision
// blocks, read and then searched for triangles, sectors and atomics: first
// through the trees read, then through the compact blocks, then through
// trees built anew.
#include "CollisionFuzz.h"

namespace {

// The index in a hit counts within its own sector, so the bound is that sector's polygon count,
// not the world's total.
RpCollisionTriangleHit *Hit(RpCollisionQuery *, RpWorldSector *sector, RpCollisionTriangleHit *hit, RwReal, void *)
{
    collisionfuzz::Touch(hit, sector->numPolygons);
    return hit;
}

// Handing back the pointer received lets the search go on; a null return would end it at the first
// match.
RpWorldSector *Sector(RpCollisionQuery *, RpWorldSector *sector, void *) { return sector; }
RpAtomic *Atomic(RpCollisionQuery *, RpWorldSector *, RpAtomic *atomic, RwReal, void *) { return atomic; }

void Search(RpWorld *world, RpAtomic *atomic)
{
    // QueriesOver gives 12 queries (7 lines, 2 spheres, 2 boxes, 1 point); the atomic one makes
    // 13, each run for triangles, sectors and atomics: 39 searches a call.
    std::vector<RpCollisionQuery> queries = collisionfuzz::QueriesOver(*RpWorldGetBoundingBox(world));
    RpCollisionQuery byAtomic{};
    byAtomic.type = rpCOLLISIONQUERYATOMIC;
    byAtomic.t.atomic = atomic;
    queries.push_back(byAtomic);
    for (RpCollisionQuery q : queries) {
        RpCollisionWorldForEachIntersection(world, &q, Hit, nullptr);
        RpCollisionWorldForEachSectorIntersection(world, &q, Sector, nullptr);
        RpCollisionWorldForEachAtomicIntersection(world, &q, Atomic, nullptr);
    }
}

// An atomic with the world's bounding sphere, tied to the sectors it reaches.
RpAtomic *WorldAtomic(RpWorld *world, RwFrame *frame)
{
    const RwBBox &box = *RpWorldGetBoundingBox(world);
    RpGeometry *g = RpGeometryCreate(2, 0, 0);
    RpAtomic *atomic = RpAtomicCreate();
    // Either creation may fail alone, so whichever succeeded is released here.
    if (g == nullptr || atomic == nullptr) {
        if (g) RpGeometryDestroy(g);
        if (atomic) RpAtomicDestroy(atomic);
        return nullptr;
    }
    // Two opposite corners and no triangles are enough, as only the bounding sphere worked out
    // from them is needed.
    g->morphTarget[0].verts[0] = box.inf;
    g->morphTarget[0].verts[1] = box.sup;
    RpMorphTargetCalcBoundingSphere(&g->morphTarget[0], &g->morphTarget[0].boundingSphere);
    RpAtomicSetFrame(atomic, frame);
    RpAtomicSetGeometry(atomic, g, 0);
    // The atomic holds its own reference to the geometry, so this drops only the one from
    // creation.
    RpGeometryDestroy(g);
    atomic->object.object.flags = rpATOMICCOLLISIONTEST;
    RpWorldAddAtomic(world, atomic);
    // Tying comes last because it depends on the frame, the sphere and the world set above.
    RpAtomicTieSectors(world, atomic);
    return atomic;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Started once per process; if that fails, every later input returns at once.
    static const bool started = collisionfuzz::Start();
    if (!started) return 0;
    RwMemory memory{const_cast<RwUInt8 *>(data), (RwUInt32)size};
    RwStream *stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &memory);
    if (RwStreamFindChunk(stream, rwID_WORLD, nullptr, nullptr)) {
        if (RpWorld *world = RpWorldReadFromStream(stream)) {
            RwFrame *frame = RwFrameCreate();
            RpAtomic *atomic = frame != nullptr ? WorldAtomic(world, frame) : nullptr;
            if (atomic != nullptr) {
                Search(world, atomic);
                RpCollisionWorldDestroyData(world);
                Search(world, atomic);
                // A failed build skips the third search but not the cleanup.
                if (RpCollisionWorldBuildData(world, nullptr)) Search(world, atomic);
                // The atomic leaves the world and is destroyed before the frame and world it
                // refers to.
                RpWorldRemoveAtomic(world, atomic);
                RpAtomicDestroy(atomic);
            }
            if (frame != nullptr) RwFrameDestroy(frame);
            RpWorldDestroy(world);
        }
    }
    RwStreamClose(stream, nullptr);
    RwError error;
    RwErrorGet(&error);
    return 0;
}
