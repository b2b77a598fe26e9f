// The world-object module: which world each camera, atomic, clump and light is
// in, the ties between atomics or positioned lights and the atomic sectors they
// reach, the sectors a camera's frustum reaches, and the walks over them.
#include "RpWorldObject.h"

#include <initializer_list>

#include "RpD3D8World.h"
#include "RpWorldPipelines.h"
#include "WorldInternal.h"
#include "world/WorldTree.h"

namespace {

// Plugin data appended to cameras, atomics, clumps and lights records their world, and hooks
// installed over each object's sync keep the spatial data current. Adding an object to a world
// mostly just stores the pointer and marks its frame dirty; the ties, or a camera's sector array,
// are built when the sync hook next runs. A tie sits in two lists at once, one headed in the
// sector and one in the object, so either side can walk or drop it. Ties come from two free lists
// that live between module open and close. A 16-bit render frame counter stops an object reached
// through several sectors from being handled twice.
struct EngineData {
    RwFreeList *atomicTies;
    RwFreeList *lightTies;
};

// The camera owns sectors, an array with room for space pointers of which the first numSectors are
// valid. The saved functions are those found on the camera at construction; the hooks of this
// module call on to them.
struct CameraData {
    RpWorldSector **sectors;
    RwInt32 space;
    RwInt32 numSectors;
    RpWorld *world;
    RwCameraBeginUpdateFunc savedBeginUpdate;
    RwCameraEndUpdateFunc savedEndUpdate;
    RwObjectWithFrameSyncFunction savedSync;
};

struct AtomicData {
    RpWorld *world;
    RwObjectWithFrameSyncFunction savedSync;
};

struct ClumpData {
    RpWorld *world;
};

struct LightData {
    RpWorld *world;
    RwObjectWithFrameSyncFunction savedSync;
};

// Each offset stays -1 until its plugin is registered, and the data accessors below may not be
// used before that. RpAtomicGetWorld tests for this case itself.
RwInt32 gEngineOffset = -1, gCameraOffset = -1, gAtomicOffset = -1, gClumpOffset = -1, gLightOffset = -1;
// Rises when the module opens and falls when it closes. Code that frees ties checks it first,
// because their free lists exist only while it is above zero.
RwInt32 gOpens = 0;
constexpr RwInt32 kSectorGrowth = 50;

EngineData &Engine() { return *RWENGINEMODULE(gEngineOffset, EngineData); }
// Finds the plugin data by adding a byte offset to the object's address. The cast drops const, so
// the same accessor serves getters that take const objects and code that writes the fields.
template <class T> T &Data(const void *object, RwInt32 offset) { return *(T *)(void *)((RwUInt8 *)object + offset); }
CameraData &Of(const RwCamera *c) { return Data<CameraData>(c, gCameraOffset); }
AtomicData &Of(const RpAtomic *a) { return Data<AtomicData>(a, gAtomicOffset); }
ClumpData &Of(const RpClump *c) { return Data<ClumpData>(c, gClumpOffset); }
LightData &Of(const RpLight *l) { return Data<LightData>(l, gLightOffset); }

// The link is embedded in the tie, so the tie's address is worked back from the link's. The two
// helpers are not interchangeable: links from a sector's list need this one, links from an
// object's list the next.
RpSectorTie *TieOfSectorLink(RwLLLink *l) { return rwLLLinkGetData(l, RpSectorTie, sectorLink); }
RpSectorTie *TieOfObjectLink(RwLLLink *l) { return rwLLLinkGetData(l, RpSectorTie, objectLink); }

// A plane sector's type doubles as the byte offset of its axis within a vector of 4-byte reals: 0
// is x, 4 is y and anything else is read as z.
RwReal Axis(const RwVector3 &v, RwInt32 offset) { return offset == 0 ? v.x : offset == 4 ? v.y : v.z; }

// Calls f(atomic sector) for every atomic sector a box reaches on the world's
// tree; the comparisons with the extents are strict.
template <class F> void ForEachSectorInBox(RpWorld *world, const RwBBox &box, F f)
{
    RpSector *stack[rpWORLDWALKSTACK];
    int top = 0;
    RpSector *s = world->rootSector;
    for (;;) {
        while (s != nullptr && rpSectorIsPlane(s)) {
            auto *p = (RpPlaneSector *)s;
            // The left subtree reaches up to leftValue and the right one starts at rightValue, and
            // the two may overlap. With leftValue 10 and rightValue 8, a box from 9 to 12 enters
            // both sides, while one from 10 to 12 enters only the right, since 10 > 10 fails. A
            // box lying in a gap between them enters neither, and the walk goes on with the stack.
            const bool left = p->leftValue > Axis(box.inf, p->type);
            const bool right = p->rightValue < Axis(box.sup, p->type);
            if (left && right && top < rpWORLDWALKSTACK - 1) stack[top++] = p->rightSubTree;
            s = left ? p->leftSubTree : right ? p->rightSubTree : nullptr;
        }
        if (s != nullptr && s->type == rpWORLDSECTORATOMIC) f((RpWorldSector *)s);
        if (top == 0) return;
        s = stack[--top];
    }
}

// Links a new tie into both lists, or returns null with neither list touched when the allocation
// fails. The callers here ignore that result, so the object simply goes without a tie to that
// sector.
RpSectorTie *NewTie(RwFreeList *list, void *object, RpWorldSector *sector, RwLinkList *sectorList,
                    RwLinkList *objectList)
{
    auto *tie = (RpSectorTie *)RwFreeListAllocEntry(list);
    if (tie == nullptr) return nullptr;
    tie->object = object;
    tie->sector = sector;
    RwLinkListAddLLLink(sectorList, &tie->sectorLink);
    RwLinkListAddLLLink(objectList, &tie->objectLink);
    return tie;
}

// Both links must come out before the entry is released, or the sector or the object would keep a
// link into freed memory. The list has to be the one the tie was allocated from.
void FreeTie(RwFreeList *list, RpSectorTie *tie)
{
    RwLLLinkRemove(&tie->sectorLink);
    RwLLLinkRemove(&tie->objectLink);
    RwFreeListFreeEntry(list, tie);
}

// Every tie of an object's list, freed; the ties' memory is gone with the
// module once it has closed, and then only the list head is reset.
void UntieAll(RwLinkList &ties, RwFreeList *list, bool atomics)
{
    if (list != nullptr) {
        for (RwLLLink *l = ties.link.next; l != &ties.link;) {
            // The next link is read first because FreeTie gives back the memory that holds l.
            RwLLLink *next = l->next;
            RpSectorTie *tie = TieOfObjectLink(l);
            if (!atomics || (tie->object != nullptr && tie->sector != nullptr)) FreeTie(list, tie);
            l = next;
        }
    }
    RwLinkListInitialize(&ties);
}

// Walks a sector's tie list with a marker tie after the current one, so that
// the callback may unlink the current tie or move its object.
template <class F> bool WalkTies(RwLinkList &list, F f)
{
    // The marker lives on the stack and its object is null. That null is how another walk over the
    // same list, started from inside a callback, recognises the marker and steps over it.
    RpSectorTie marker{};
    for (RwLLLink *l = list.link.next; l != &list.link;) {
        RpSectorTie *tie = TieOfSectorLink(l);
        if (tie->object == nullptr) {
            l = l->next;
            continue;
        }
        marker.sectorLink.prev = l;
        marker.sectorLink.next = l->next;
        l->next->prev = &marker.sectorLink;
        l->next = &marker.sectorLink;
        const bool go = f(tie);
        // The successor is taken from the marker only after the callback. With ties A and B the
        // list is A, marker, B during the call; if the callback frees A the marker still leads to
        // B, and if it frees B the marker already points past it. The marker is unlinked before
        // any return, as its memory ends with this function.
        RwLLLink *next = marker.sectorLink.next;
        RwLLLinkRemove(&marker.sectorLink);
        if (!go) return false;
        l = next;
    }
    return true;
}

// Constructors, destructors and copies.
void *CameraConstruct(void *object, RwInt32, RwInt32)
{
    auto *camera = (RwCamera *)object;
    CameraData &d = Of(camera);
    d.sectors = nullptr;
    d.space = d.numSectors = 0;
    d.world = nullptr;
    // The old functions have to be saved before the hooks replace them; in the other order the
    // hooks would call themselves.
    d.savedBeginUpdate = camera->beginUpdate;
    d.savedEndUpdate = camera->endUpdate;
    d.savedSync = camera->object.sync;
    camera->beginUpdate = RwCameraWorldBeginUpdate;
    camera->endUpdate = RwCameraWorldEndUpdate;
    camera->object.sync = RwCameraWorldSync;
    return object;
}

void *CameraDestruct(void *object, RwInt32, RwInt32)
{
    auto *camera = (RwCamera *)object;
    CameraData &d = Of(camera);
    if (d.sectors != nullptr) RwFree(d.sectors);
    d.sectors = nullptr;
    d.space = d.numSectors = 0;
    camera->beginUpdate = d.savedBeginUpdate;
    camera->endUpdate = d.savedEndUpdate;
    camera->object.sync = d.savedSync;
    return object;
}

// The copy starts without a sector array, as sharing the source's would free it twice. It joins
// the source's world, and its own sync then fills a new array.
void *RwCameraWorldCopy(void *dst, const void *src, RwInt32, RwInt32)
{
    CameraData &d = Of((const RwCamera *)dst);
    d.sectors = nullptr;
    d.space = d.numSectors = 0;
    if (RpWorld *world = Of((const RwCamera *)src).world) RpWorldAddCamera(world, (RwCamera *)dst);
    return dst;
}

void *AtomicConstruct(void *object, RwInt32, RwInt32)
{
    auto *atomic = (RpAtomic *)object;
    AtomicData &d = Of(atomic);
    d.world = nullptr;
    // One less than the current frame, so that a new atomic does not look already drawn. If the
    // current frame is 0 the cast wraps the value to 65535, which still differs.
    atomic->renderFrame = (RwUInt16)(rpRenderFrame() - 1);
    d.savedSync = atomic->object.sync;
    atomic->object.sync = RpAtomicWorldSync;
    return object;
}

// The ties go first, so that no sector is left pointing at an atomic that is about to disappear.
void *AtomicDestruct(void *object, RwInt32, RwInt32)
{
    auto *atomic = (RpAtomic *)object;
    RpAtomicUntieSectors(atomic);
    atomic->object.sync = Of(atomic).savedSync;
    return object;
}

// The world is not carried over to a copied atomic, unlike a copied camera, clump or light.
// Atomics of a copied clump get theirs from RpWorldAddClump.
void *AtomicCopy(void *dst, const void *, RwInt32, RwInt32) { return dst; }

void *ClumpConstruct(void *object, RwInt32, RwInt32)
{
    Of((RpClump *)object).world = nullptr;
    return object;
}

void *ClumpDestruct(void *object, RwInt32, RwInt32) { return object; }

// The destination's own world must still be null, as ClumpConstruct leaves it, because
// RpWorldAddClump refuses a clump that is already in a world.
void *RpClumpWorldCopy(void *dst, const void *src, RwInt32, RwInt32)
{
    if (RpWorld *world = Of((const RpClump *)src).world) RpWorldAddClump(world, (RpClump *)dst);
    return dst;
}

void *LightConstruct(void *object, RwInt32, RwInt32)
{
    auto *light = (RpLight *)object;
    LightData &d = Of(light);
    d.world = nullptr;
    d.savedSync = light->object.sync;
    light->object.sync = RpLightWorldSync;
    return object;
}

void *LightDestruct(void *object, RwInt32, RwInt32)
{
    RpLightUntieSectors((RpLight *)object);
    return object;
}

void *RpLightWorldCopy(void *dst, const void *src, RwInt32, RwInt32)
{
    if (RpWorld *world = Of((const RpLight *)src).world) RpWorldAddLight(world, (RpLight *)dst);
    return dst;
}

// The stream hooks of the mesh data of geometries and sectors, whose meshes
// index the geometry's own materials and the sector's world's.
const RpMaterialTable *MeshMaterials(const RpGeometry *g) { return &g->matList; }

// A sector has no material list of its own, so it needs its world. Without one the result is null,
// and both MeshRead and MeshWrite then fail by returning null.
const RpMaterialTable *MeshMaterials(const RpWorldSector *s)
{
    const RpWorld *world = RpWorldSectorGetWorld(s);
    return world != nullptr ? &world->matList : nullptr;
}

template <class T> RwStream *MeshRead(RwStream *stream, RwInt32, void *object, RwInt32, RwInt32)
{
    auto *o = (T *)object;
    const RpMaterialTable *materials = MeshMaterials(o);
    if (materials == nullptr) return nullptr;
    // The new header is read in full before the old one is destroyed, so a failed read leaves the
    // object with the mesh it had.
    RpMeshHeader *header = RpBinMeshReadFromStream(stream, o, materials);
    if (header == nullptr) return nullptr;
    if (o->mesh != nullptr) RpMeshHeaderDestroy(o->mesh);
    o->mesh = header;
    return stream;
}

template <class T> RwStream *MeshWrite(RwStream *stream, RwInt32, const void *object, RwInt32, RwInt32)
{
    const auto *o = (const T *)object;
    const RpMaterialTable *materials = MeshMaterials(o);
    return materials != nullptr ? RpBinMeshStreamWrite(o->mesh, o, stream, materials) : nullptr;
}

template <class T> RwInt32 MeshSize(const void *object, RwInt32, RwInt32)
{
    const auto *o = (const T *)object;
    return o->mesh != nullptr ? RpBinMeshStreamGetSize(o->mesh) : 0;
}

RwStream *NativeRead(RwStream *stream, RwInt32, void *object, RwInt32, RwInt32)
{
    return RpD3D8NativeDataReadFromStream(stream, (RpGeometry *)object) != nullptr ? stream : nullptr;
}

RwStream *NativeWrite(RwStream *stream, RwInt32, const void *object, RwInt32, RwInt32)
{
    return RpD3D8NativeDataStreamWrite(stream, (const RpGeometry *)object);
}

RwInt32 NativeSize(const void *object, RwInt32, RwInt32) { return RpD3D8NativeDataStreamGetSize((const RpGeometry *)object); }

void *EngineOpen(void *instance, RwInt32 offset, RwInt32 size) { return RpWorldObjectModuleOpen(instance, offset, size); }
void *EngineClose(void *instance, RwInt32 offset, RwInt32 size) { return RpWorldObjectModuleClose(instance, offset, size); }

}  // namespace

RwBool RpWorldAttachFinish(void) { return TRUE; }

// The first five registrations reserve space in the engine and in each object type, and must
// succeed before the offsets are used. The chain that follows registers plugins of size 0: they
// take no space in the object, but give the stream hooks an identifier to attach to. The chain
// stops at the first failure, and nothing registered earlier is undone.
RwBool RpWorldObjectPluginAttach(void)
{
    gEngineOffset = RwEngineRegisterPlugin((RwInt32)sizeof(EngineData), rwID_WORLDOBJPLUGIN, EngineOpen, EngineClose);
    if (gEngineOffset < 0) return FALSE;
    gCameraOffset = RwCameraRegisterPlugin((RwInt32)sizeof(CameraData), rwID_WORLDOBJPLUGIN, CameraConstruct,
                                           CameraDestruct, RwCameraWorldCopy);
    if (gCameraOffset < 0) return FALSE;
    gAtomicOffset = RpAtomicRegisterPlugin((RwInt32)sizeof(AtomicData), rwID_WORLDOBJPLUGIN, AtomicConstruct,
                                           AtomicDestruct, AtomicCopy);
    if (gAtomicOffset < 0) return FALSE;
    gClumpOffset = RpClumpRegisterPlugin((RwInt32)sizeof(ClumpData), rwID_WORLDOBJPLUGIN, ClumpConstruct,
                                         ClumpDestruct, RpClumpWorldCopy);
    if (gClumpOffset < 0) return FALSE;
    gLightOffset = RpLightRegisterPlugin((RwInt32)sizeof(LightData), rwID_WORLDOBJPLUGIN, LightConstruct,
                                         LightDestruct, RpLightWorldCopy);
    if (gLightOffset < 0) return FALSE;
    const bool ok =
        RpGeometryRegisterPlugin(0, rwID_BINMESHPLUGIN, nullptr, nullptr, nullptr) >= 0 &&
        RpGeometryRegisterPluginStream(rwID_BINMESHPLUGIN, MeshRead<RpGeometry>, MeshWrite<RpGeometry>,
                                       MeshSize<RpGeometry>) >= 0 &&
        RpWorldSectorRegisterPlugin(0, rwID_BINMESHPLUGIN, nullptr, nullptr, nullptr) >= 0 &&
        RpWorldSectorRegisterPluginStream(rwID_BINMESHPLUGIN, MeshRead<RpWorldSector>, MeshWrite<RpWorldSector>,
                                          MeshSize<RpWorldSector>) >= 0 &&
        RpGeometryRegisterPlugin(0, rwID_NATIVEDATAPLUGIN, nullptr, nullptr, nullptr) >= 0 &&
        RpGeometryRegisterPluginStream(rwID_NATIVEDATAPLUGIN, NativeRead, NativeWrite, NativeSize) >= 0 &&
        RpAtomicRegisterPlugin(0, rwID_RIGHTTORENDER, nullptr, nullptr, nullptr) >= 0 &&
        RpAtomicRegisterPluginStream(rwID_RIGHTTORENDER, RpRightToRenderAtomicStreamRead,
                                     RpRightToRenderAtomicStreamWrite, RpRightToRenderAtomicStreamGetSize) >= 0 &&
        RpWorldRegisterPlugin(0, rwID_RIGHTTORENDER, nullptr, nullptr, nullptr) >= 0 &&
        RpWorldRegisterPluginStream(rwID_RIGHTTORENDER, RpRightToRenderWorldStreamRead, RpRightToRenderWorldStreamWrite,
                                    RpRightToRenderWorldStreamGetSize) >= 0 &&
        RpWorldSectorRegisterPlugin(0, rwID_RIGHTTORENDER, nullptr, nullptr, nullptr) >= 0 &&
        RpWorldSectorRegisterPluginStream(rwID_RIGHTTORENDER, RpRightToRenderSectorStreamRead,
                                          RpRightToRenderSectorStreamWrite, RpRightToRenderSectorStreamGetSize) >= 0;
    return ok && RpWorldObjectDriverPluginAttach() && RpWorldAttachFinish();
}

// Creates one free list for atomic ties and one for light ties. If the second fails, the first is
// destroyed again, and gOpens is raised only after both exist, so a failed open does not count.
void *RpWorldObjectModuleOpen(void *instance, RwInt32 offset, RwInt32)
{
    gEngineOffset = offset;
    EngineData &d = Engine();
    d.atomicTies = RwFreeListCreate(sizeof(RpSectorTie), 100, 0);
    if (d.atomicTies == nullptr) return nullptr;
    d.lightTies = RwFreeListCreate(sizeof(RpSectorTie), 20, 0);
    if (d.lightTies == nullptr) {
        RwFreeListDestroy(d.atomicTies);
        d.atomicTies = nullptr;
        return nullptr;
    }
    RWSRCGLOBAL(renderFrame) = 1;
    ++gOpens;
    return instance;
}

void *RpWorldObjectModuleClose(void *instance, RwInt32, RwInt32)
{
    EngineData &d = Engine();
    if (d.lightTies != nullptr) RwFreeListDestroy(d.lightTies);
    if (d.atomicTies != nullptr) RwFreeListDestroy(d.atomicTies);
    d.lightTies = d.atomicTies = nullptr;
    // From here on RpAtomicUntieSectors and RpLightUntieSectors pass a null free list, so objects
    // destroyed after the close only reset their list heads and do not touch the released ties.
    --gOpens;
    return instance;
}

// Camera hooks.
RwCamera *RwCameraWorldBeginUpdate(RwCamera *camera)
{
    RWSRCGLOBAL(curWorld) = Of(camera).world;
    RWSRCGLOBAL(renderFrame) = (RwUInt16)(rpRenderFrame() + 1);
    return Of(camera).savedBeginUpdate(camera);
}

RwCamera *RwCameraWorldEndUpdate(RwCamera *camera)
{
    RWSRCGLOBAL(curWorld) = nullptr;
    return Of(camera).savedEndUpdate(camera);
}

// The saved sync runs first because the sector search reads the camera's frustum box and planes,
// which have to match the new frame position. A null from it ends the sync with the old sector
// array kept.
RwObjectWithFrame *RwCameraWorldSync(RwObjectWithFrame *object)
{
    auto *camera = (RwCamera *)object;
    CameraData &d = Of(camera);
    if (d.savedSync != nullptr && d.savedSync(object) == nullptr) return nullptr;
    if (d.world != nullptr) {
        RwCameraFindVisibleSectors(d.world, camera);
        RWSRCGLOBAL(stdFunc).slot[22](nullptr, nullptr, d.world->renderOrder == rpWORLDRENDERFRONT2BACK ? 1 : 0);
    }
    return object;
}

RwCamera *RwCameraFindVisibleSectors(RpWorld *world, RwCamera *camera)
{
    CameraData &d = Of(camera);
    // Only the count is reset. The array and its capacity are reused from one sync to the next.
    d.numSectors = 0;
    RwFrame *frame = RwCameraGetFrame(camera);
    const RwVector3 eye = frame != nullptr ? RwFrameGetWorldMatrix(frame)->pos : RwVector3{0, 0, 0};
    const RwBBox &box = camera->frustumBoundBox;
    RpSector *stack[rpWORLDWALKSTACK];
    int top = 0;
    RpSector *s = world->rootSector;
    for (;;) {
        while (s != nullptr && rpSectorIsPlane(s)) {
            auto *p = (RpPlaneSector *)s;
            // d1 >= 0 means the box lies wholly past the left subtree, d2 >= 0 that it lies wholly
            // before the right one; with both negative it reaches both. For leftValue 10 and
            // rightValue 8, a box from 9 to 12 gives -1 and -4 and takes both sides, and one from
            // 10 to 12 gives d1 = 0 and takes the right only. A box in a gap still goes right,
            // unlike in ForEachSectorInBox.
            const RwReal d1 = Axis(box.inf, p->type) - p->leftValue;
            const RwReal d2 = p->rightValue - Axis(box.sup, p->type);
            if (d1 >= 0) {
                s = p->rightSubTree;
            } else if (d2 >= 0) {
                s = p->leftSubTree;
            } else {
                // The side holding the eye is walked first, which puts nearer sectors earlier in
                // the array; back-to-front order swaps the sides. The other side waits on the
                // stack until the first is finished, so the array ends up in render order.
                bool leftFirst = Axis(eye, p->type) <= p->value;
                if (world->renderOrder == rpWORLDRENDERBACK2FRONT) leftFirst = !leftFirst;
                if (top < rpWORLDWALKSTACK - 1) stack[top++] = leftFirst ? p->rightSubTree : p->leftSubTree;
                s = leftFirst ? p->leftSubTree : p->rightSubTree;
            }
        }
        if (s != nullptr && s->type == rpWORLDSECTORATOMIC) {
            auto *sector = (RpWorldSector *)s;
            const RwBBox &b = sector->boundingBox;
            bool inside = true;
            for (const RwFrustumPlane &fp : camera->frustumPlanes) {
                // Picks the one corner of the sector's box that lies deepest on the inner side of
                // the plane. If even that corner is outside, the whole box is. With normal (1, 0,
                // 0), distance 10 and closestX set, a box from x = 12 to 15 gives 2 and is
                // rejected, while one from 9 to 15 gives -1 and is kept. A result of exactly 0
                // also counts as inside.
                const RwVector3 corner{fp.closestX ? b.inf.x : b.sup.x, fp.closestY ? b.inf.y : b.sup.y,
                                       fp.closestZ ? b.inf.z : b.sup.z};
                const RwVector3 &n = fp.plane.normal;
                if (n.x * corner.x + n.y * corner.y + n.z * corner.z - fp.plane.distance > 0) {
                    inside = false;
                    break;
                }
            }
            if (inside) {
                if (d.numSectors == d.space) {
                    const size_t bytes = sizeof(RpWorldSector *) * (size_t)(d.space + kSectorGrowth);
                    auto *grown = (RpWorldSector **)(d.sectors ? RwRealloc(d.sectors, bytes) : RwMalloc(bytes));
                    // A failed reallocation leaves the old block intact, and neither sectors nor
                    // space has changed yet. The camera therefore keeps a valid but shortened list
                    // of the sectors found so far.
                    if (grown == nullptr) {
                        rpWorldReport(E_RW_NOMEM);
                        return camera;
                    }
                    d.sectors = grown;
                    d.space += kSectorGrowth;
                }
                d.sectors[d.numSectors++] = sector;
            }
        }
        if (top == 0) return camera;
        s = stack[--top];
    }
}

// Atomic and light ties.
RwObjectWithFrame *RpAtomicWorldSync(RwObjectWithFrame *object)
{
    auto *atomic = (RpAtomic *)object;
    AtomicData &d = Of(atomic);
    if (d.savedSync != nullptr && d.savedSync(object) == nullptr) return nullptr;
    if (d.world != nullptr) {
        // The old ties must go before new ones are made, or a sector the atomic still reaches
        // would hold it twice.
        RpAtomicUntieSectors(atomic);
        RpAtomicTieSectors(d.world, atomic);
    }
    return object;
}

RpAtomic *RpAtomicTieSectors(RpWorld *world, RpAtomic *atomic)
{
    const RwSphere &sphere = *RpAtomicGetWorldBoundingSphere(atomic);
    const RwVector3 &c = sphere.center;
    const RwReal r = sphere.radius;
    // The upper corner comes first in RwBBox, then the lower. A sphere at x = 10 with radius 3
    // gives 13 and 7. The box encloses the sphere, so an atomic may be tied to a sector that only
    // the box's corner reaches.
    const RwBBox box{{c.x + r, c.y + r, c.z + r}, {c.x - r, c.y - r, c.z - r}};
    // The flag is read when the ties are made and decides which of the sector's two lists gets the
    // atomic. A flag changed later takes effect at the next tying.
    const bool collides = atomic->object.object.flags & rpATOMICCOLLISIONTEST;
    RwFreeList *ties = Engine().atomicTies;
    ForEachSectorInBox(world, box, [&](RpWorldSector *sector) {
        NewTie(ties, atomic, sector, collides ? &sector->collAtomicsInWorldSector : &sector->noCollAtomicsInWorldSector,
               &atomic->llWorldSectorsInAtomic);
    });
    return atomic;
}

RpAtomic *RpAtomicUntieSectors(RpAtomic *atomic)
{
    UntieAll(atomic->llWorldSectorsInAtomic, gOpens > 0 ? Engine().atomicTies : nullptr, true);
    return atomic;
}

RpLight *RpLightUntieSectors(RpLight *light)
{
    UntieAll(light->WorldSectorsInLight, gOpens > 0 ? Engine().lightTies : nullptr, false);
    return light;
}

RwObjectWithFrame *RpLightWorldSync(RwObjectWithFrame *object)
{
    auto *light = (RpLight *)object;
    LightData &d = Of(light);
    if (d.savedSync == nullptr || d.savedSync(object) == nullptr) {
        rpWorldReport(E_RW_NULLP);
        return object;
    }
    RwFrame *frame = RpLightGetFrame(light);
    // Types below rpLIGHTPOSITIONINGSTART have no position and get no ties; they are found through
    // the world's directionalLightList instead.
    if (RpLightGetType(light) >= rpLIGHTPOSITIONINGSTART && d.world != nullptr && frame != nullptr) {
        RpLightUntieSectors(light);
        const RwVector3 &c = RwFrameGetWorldMatrix(frame)->pos;
        const RwReal r = light->radius;
        const RwBBox box{{c.x + r, c.y + r, c.z + r}, {c.x - r, c.y - r, c.z - r}};
        RwFreeList *ties = Engine().lightTies;
        ForEachSectorInBox(d.world, box, [&](RpWorldSector *sector) {
            NewTie(ties, light, sector, &sector->lightsInWorldSector, &light->WorldSectorsInLight);
        });
    }
    return object;
}

// Membership.
RpWorld *RpWorldAddCamera(RpWorld *world, RwCamera *camera)
{
    if (RwFrame *frame = RwCameraGetFrame(camera)) RwFrameMarkDirty(frame);
    Of(camera).world = world;
    return world;
}

// The sector array is released along with the membership, since its pointers lead into the world
// being left. A camera that is in no world gives null.
RpWorld *RpWorldRemoveCamera(RpWorld *world, RwCamera *camera)
{
    CameraData &d = Of(camera);
    if (d.world == nullptr) return nullptr;
    if (d.sectors != nullptr) RwFree(d.sectors);
    d.sectors = nullptr;
    d.space = d.numSectors = 0;
    d.world = nullptr;
    return world;
}

RpWorld *RwCameraGetWorld(const RwCamera *camera) { return Of(camera).world; }

// No tie exists yet when this returns. The dirty frame leads to RpAtomicWorldSync, which makes the
// ties, so an atomic without a frame stays untied until it has one that is synced.
RpWorld *RpWorldAddAtomic(RpWorld *world, RpAtomic *atomic)
{
    if (RwFrame *frame = RpAtomicGetFrame(atomic)) RwFrameMarkDirty(frame);
    Of(atomic).world = world;
    return world;
}

RpWorld *RpWorldRemoveAtomic(RpWorld *world, RpAtomic *atomic)
{
    if (atomic->repEntry != nullptr) RwResourcesFreeEntry(atomic->repEntry);
    RpAtomicUntieSectors(atomic);
    Of(atomic).world = nullptr;
    return world;
}

RpWorld *RpAtomicGetWorld(const RpAtomic *atomic) { return gAtomicOffset >= 0 ? Of(atomic).world : nullptr; }

// Refuses a clump that is already in a world, this one included, since linking it twice would
// corrupt the list. The count has to change together with clumpList, because the walk outside the
// frustum uses it as its limit.
RpWorld *RpWorldAddClump(RpWorld *world, RpClump *clump)
{
    ClumpData &d = Of(clump);
    if (d.world != nullptr) {
        rpWorldReport(E_RP_WORLD_CLUMPINWORLD);
        return nullptr;
    }
    RwLinkListAddLLLink(&world->clumpList, &clump->inWorldLink);
    ++world->numClumpsInWorld;
    d.world = world;
    RpClumpForEachAtomic(clump, [](RpAtomic *atomic, void *w) {
        RpWorldAddAtomic((RpWorld *)w, atomic);
        return atomic;
    }, world);
    if (RwFrame *frame = RpClumpGetFrame(clump)) {
        RwMatrixUpdateFlags(&frame->modelling, 0.00390625f);
        RwFrameMarkDirty(frame);
    }
    return world;
}

RpWorld *RpWorldRemoveClump(RpWorld *world, RpClump *clump)
{
    ClumpData &d = Of(clump);
    if (d.world == nullptr) {
        rpWorldReport(E_RP_WORLD_CLUMPNOTINWORLD);
        return nullptr;
    }
    RpWorld *in = d.world;
    --in->numClumpsInWorld;
    // The walk cursor must leave this clump before its link is removed. It may land on the list
    // head, which RwCameraForEachClumpOutsideFrustum accepts and steps over.
    if (in->currentClumpLink == &clump->inWorldLink) in->currentClumpLink = clump->inWorldLink.next;
    RwLLLinkRemove(&clump->inWorldLink);
    clump->inWorldLink.next = clump->inWorldLink.prev = nullptr;
    RpClumpForEachAtomic(clump, [](RpAtomic *atomic, void *w) {
        // An atomic of the clump that has since been put in another world, or in none, is left as
        // it is.
        if (RpAtomicGetWorld(atomic) == (RpWorld *)w) RpWorldRemoveAtomic((RpWorld *)w, atomic);
        return atomic;
    }, world);
    d.world = nullptr;
    return world;
}

RpWorld *RpClumpGetWorld(const RpClump *clump) { return Of(clump).world; }

// Only positioned lights have their frame marked dirty, because only they need a sync to build
// sector ties. The two kinds go into separate lists of the world.
RpWorld *RpWorldAddLight(RpWorld *world, RpLight *light)
{
    Of(light).world = world;
    if (RpLightGetType(light) >= rpLIGHTPOSITIONINGSTART) {
        if (RwFrame *frame = RpLightGetFrame(light)) RwFrameMarkDirty(frame);
        RwLinkListAddLLLink(&world->lightList, &light->inWorld);
    } else {
        RwLinkListAddLLLink(&world->directionalLightList, &light->inWorld);
    }
    return world;
}

RpWorld *RpWorldRemoveLight(RpWorld *world, RpLight *light)
{
    Of(light).world = nullptr;
    RpLightUntieSectors(light);
    // The links are nulled after the removal, so a second call finds next null and does not unlink
    // again.
    if (light->inWorld.next != nullptr) RwLLLinkRemove(&light->inWorld);
    light->inWorld.next = light->inWorld.prev = nullptr;
    return world;
}

RpWorld *RpLightGetWorld(const RpLight *light) { return Of(light).world; }

// Walks.
RpAtomic *RpAtomicForEachWorldSector(RpAtomic *atomic, RpWorldSectorCallBack callBack, void *data)
{
    RwLLLink *head = &atomic->llWorldSectorsInAtomic.link;
    for (RwLLLink *l = head->next; l != head;) {
        // The next link is saved before the call, so the callback may free the current tie. It
        // must not free the following one, as this walk has no marker.
        RwLLLink *next = l->next;
        if (callBack(TieOfObjectLink(l)->sector, data) == nullptr) break;
        l = next;
    }
    return atomic;
}

// Visits only atomics whose collision flag was set when they were tied.
// RpWorldSectorForEachTiedAtomic covers both lists, and there a stop in the first also skips the
// second.
RpWorldSector *RpWorldSectorForEachAtomic(RpWorldSector *sector, RpAtomicCallBack callBack, void *data)
{
    WalkTies(sector->collAtomicsInWorldSector,
             [&](RpSectorTie *tie) { return callBack((RpAtomic *)tie->object, data) != nullptr; });
    return sector;
}

RpWorldSector *RpWorldSectorForEachTiedAtomic(RpWorldSector *sector, RpAtomicCallBack callBack, void *data)
{
    auto call = [&](RpSectorTie *tie) { return callBack((RpAtomic *)tie->object, data) != nullptr; };
    if (WalkTies(sector->collAtomicsInWorldSector, call)) WalkTies(sector->noCollAtomicsInWorldSector, call);
    return sector;
}

RpWorldSector *RpWorldSectorForEachLight(RpWorldSector *sector, RpLightCallBack callBack, void *data)
{
    WalkTies(sector->lightsInWorldSector, [&](RpSectorTie *tie) { return callBack((RpLight *)tie->object, data) != nullptr; });
    return sector;
}

// Goes through the array built by the last camera sync, in its render order, without testing the
// frustum again. A null from the callback ends the walk.
RwCamera *RwCameraForEachVisibleSector(RwCamera *camera, RpWorldSectorCallBack callBack, void *data)
{
    CameraData &d = Of(camera);
    for (RwInt32 i = 0; i < d.numSectors; ++i)
        if (callBack(d.sectors[i], data) == nullptr) break;
    return camera;
}

// Takes a fresh tag and stores it in the camera and in each clump it calls.
// RwCameraForEachClumpOutsideFrustum compares those two tags, so it has to run after this walk.
RwCamera *RwCameraForEachClumpInFrustum(RwCamera *camera, void *data)
{
    CameraData &d = Of(camera);
    if (d.world == nullptr) return camera;
    const RwUInt16 tag = (RwUInt16)(rpRenderFrame() + 1);
    RWSRCGLOBAL(renderFrame) = tag;
    camera->renderFrame = tag;
    auto visit = [&](RpSectorTie *tie) {
        RpClump *clump = ((RpAtomic *)tie->object)->clump;
        // A clump is tied through each of its atomics in each sector they reach, yet is called
        // once: with 3 atomics in 2 visible sectors it may turn up 6 times, and 5 of them end
        // here. Returning true lets the walk carry on.
        if (clump == nullptr || clump->renderFrame == tag) return true;
        clump->renderFrame = tag;
        return clump->callback(clump, data) != nullptr;
    };
    for (RwInt32 i = 0; i < d.numSectors; ++i) {
        RpWorldSector *s = d.sectors[i];
        if (!WalkTies(s->collAtomicsInWorldSector, visit) || !WalkTies(s->noCollAtomicsInWorldSector, visit)) break;
    }
    return camera;
}

// Spreads the work over several calls by resuming at the world's cursor. A step is spent on every
// link, also on the list head and on clumps tagged as inside. With clumps A, B, C, the cursor at C
// and numClumps 2, the first step handles C, the second passes the head, and the cursor is left at
// A.
RwCamera *RwCameraForEachClumpOutsideFrustum(RwCamera *camera, RwInt32 numClumps, void *data)
{
    RpWorld *world = Of(camera).world;
    if (world == nullptr) return camera;
    if (numClumps > world->numClumpsInWorld) numClumps = world->numClumpsInWorld;
    RwLLLink *head = &world->clumpList.link;
    RwLLLink *l = world->currentClumpLink;
    for (RwInt32 i = 0; i < numClumps; ++i) {
        if (l != head) {
            RpClump *clump = rwLLLinkGetData(l, RpClump, inWorldLink);
            if (clump->renderFrame != camera->renderFrame) {
                // Stored before the call, so that when the callback stops the walk the next one
                // begins with this same clump.
                world->currentClumpLink = l;
                if (clump->callback(clump, data) == nullptr) return camera;
            }
        }
        l = l->next;
    }
    world->currentClumpLink = l;
    return camera;
}

void RpWorldSectorRenderAtomics(RpWorldSector *sector)
{
    const RwUInt16 tag = rpRenderFrame();
    const RwCamera *camera = RWSRCGLOBAL(curCamera);
    for (RwLinkList *list : {&sector->collAtomicsInWorldSector, &sector->noCollAtomicsInWorldSector}) {
        for (RwLLLink *l = list->link.next; l != &list->link;) {
            RwLLLink *next = l->next;
            auto *atomic = (RpAtomic *)TieOfSectorLink(l)->object;
            // An atomic tied to several sectors is drawn from the first one rendered and skipped
            // in the rest. The tag is also set when the sphere test fails, which saves repeating
            // that test for every other sector. Ties with a null object are walk markers.
            if (atomic != nullptr && (atomic->object.object.flags & rpATOMICRENDER) && atomic->renderFrame != tag) {
                if (RwCameraFrustumTestSphere(camera, RpAtomicGetWorldBoundingSphere(atomic)) != rwSPHEREOUTSIDE)
                    atomic->renderCallBack(atomic);
                atomic->renderFrame = tag;
            }
            l = next;
        }
    }
}

// Has the callback signature that RwCameraForEachVisibleSector expects, and returns the sector in
// every case so that the walk continues. A null from the world's callback skips only this sector's
// atomics.
RpWorldSector *RpWorldSectorRenderVisible(RpWorldSector *sector, void *)
{
    if (RpWorldGetCurrent()->renderCallBack(sector) != nullptr) RpWorldSectorRenderAtomics(sector);
    return sector;
}

RwBool RpSectorTieFreeAtomic(RpSectorTie *tie)
{
    FreeTie(Engine().atomicTies, tie);
    return TRUE;
}

RwBool RpSectorTieFreeLight(RpSectorTie *tie)
{
    FreeTie(Engine().lightTies, tie);
    return TRUE;
}

namespace {

void DeInitSector(RpWorldSector *s)
{
    if (s->repEntry != nullptr) RwResourcesFreeEntry(s->repEntry);
    // After the module has closed, the ties' memory is already released, so the lists may not be
    // followed any more.
    if (gOpens > 0) {
        for (RwLinkList *list : {&s->collAtomicsInWorldSector, &s->noCollAtomicsInWorldSector}) {
            for (RwLLLink *l = list->link.next; l != &list->link;) {
                RwLLLink *next = l->next;
                RpSectorTieFreeAtomic(TieOfSectorLink(l));
                l = next;
            }
        }
        for (RwLLLink *l = s->lightsInWorldSector.link.next; l != &s->lightsInWorldSector.link;) {
            RwLLLink *next = l->next;
            RpSectorTieFreeLight(TieOfSectorLink(l));
            l = next;
        }
    }
    RwPluginRegistryDeInitObject(RpWorldSectorGetPluginRegistry(), s);
}

}  // namespace

// Releases what the sectors refer to but frees no sector memory. RpWorldSectorTreeDestroy does the
// same release itself, so a tree should go through one or the other, not both.
void RpWorldSectorTreeDeInit(RpSector *sector)
{
    if (sector == nullptr) return;
    if (sector->type == rpWORLDSECTORATOMIC) {
        DeInitSector((RpWorldSector *)sector);
    } else if (rpSectorIsPlane(sector)) {
        RpWorldSectorTreeDeInit(((RpPlaneSector *)sector)->leftSubTree);
        RpWorldSectorTreeDeInit(((RpPlaneSector *)sector)->rightSubTree);
    }
}

// Works from the leaves up, since a plane's child pointers are needed until both subtrees are
// gone. Each sector's own block is freed last, after its arrays, which may be null.
void RpWorldSectorTreeDestroy(RpSector *sector)
{
    if (sector == nullptr) return;
    if (sector->type == rpWORLDSECTORATOMIC) {
        auto *s = (RpWorldSector *)sector;
        DeInitSector(s);
        void *arrays[] = {s->vertices, s->normals, s->preLitLum, s->polygons, s->colSectorRoot, s->texCoords[0],
                          s->texCoords[1]};
        for (void *a : arrays)
            if (a != nullptr) RwFree(a);
    } else if (rpSectorIsPlane(sector)) {
        auto *p = (RpPlaneSector *)sector;
        RpWorldSectorTreeDestroy(p->leftSubTree);
        p->leftSubTree = nullptr;
        RpWorldSectorTreeDestroy(p->rightSubTree);
        p->rightSubTree = nullptr;
    }
    RwFree(sector);
}

// Callback for RpAtomicForEachWorldSector that ends the walk at a match by returning null. It only
// ever sets found to TRUE, so the caller has to clear it beforehand.
RpWorldSector *RpSectorTieFindSector(RpWorldSector *sector, void *search)
{
    auto *s = (RpSectorTieSearch *)search;
    if (sector == s->sector) {
        s->found = TRUE;
        return nullptr;
    }
    return sector;
}
