// Atomics and clumps: the clump module's two free lists, creation, cloning and
// destruction, membership, rendering, bounding spheres and the two registries.
#include <cmath>

#include "ClumpInternal.h"
#include "RpWorldObject.h"
#include "RpWorldPipelines.h"
#include "WorldInternal.h"

namespace {

// Allocates atomics and clumps from two free lists held in the engine's module data, and ties them
// to frames, geometries and plugin data. An atomic joins a clump through a link embedded in it,
// and the clump owns both its atomics and its frame hierarchy, so destroying the clump takes them
// along. Spheres are cached in two steps: the local one follows the morph state, the world one
// follows the local one and the frame, and dirty flags put the work off until a sphere is asked
// for. Plugins must be registered before the module opens, because the entry sizes are read from
// the registries then.
RwPluginRegistry gAtomicRegistry = rwPLUGINREGISTRYINIT(sizeof(RpAtomic));
RwPluginRegistry gClumpRegistry = rwPLUGINREGISTRYINIT(sizeof(RpClump));
// Set by RpClumpModuleOpen; Module() gives the right address only after that.
RwInt32 gClumpOffset = 0;
// Raised by an open that succeeds and lowered by each close, so a failed open leaves it unchanged.
RwInt32 gClumpOpens = 0;

struct ClumpModuleData {
    RwFreeList *atomicFreeList;
    RwFreeList *clumpFreeList;
};

ClumpModuleData &Module() { return *RWENGINEMODULE(gClumpOffset, ClumpModuleData); }

// Stands in for "no callback", so code calling clump->callback needs no null test.
// RpClumpGetCallBack turns it back into null.
RpClump *DefaultClumpCallBack(RpClump *clump, void *) { return clump; }

RwBool DestroyClumpEntry(void *clump, void *)
{
    RpClumpDestroy((RpClump *)clump);
    return TRUE;
}

RwBool DestroyAtomicEntry(void *atomic, void *)
{
    RpAtomicDestroy((RpAtomic *)atomic);
    return TRUE;
}

// Steps back from the embedded link to the atomic around it. Don't pass the list head: it lies in
// the clump, not in an atomic.
RpAtomic *AtomicOf(RwLLLink *link) { return rwLLLinkGetData(link, RpAtomic, inClumpLink); }

}  // namespace

RwPluginRegistry *RpAtomicGetPluginRegistry(void) { return &gAtomicRegistry; }

void *RpClumpModuleOpen(void *instance, RwInt32 offset, RwInt32)
{
    // Must come before Module(), which finds the module data through this offset.
    gClumpOffset = offset;
    ClumpModuleData &d = Module();
    // The size covers the struct and the plugin data registered so far. A plugin added later would
    // have no room in these entries.
    d.atomicFreeList = RwFreeListCreate(gAtomicRegistry.sizeOfStruct, 20, 0);
    if (d.atomicFreeList == nullptr) return nullptr;
    d.clumpFreeList = RwFreeListCreate(gClumpRegistry.sizeOfStruct, 10, 0);
    if (d.clumpFreeList == nullptr) {
        // A failed open keeps nothing: the first list is released, and its pointer is cleared so
        // that a close would skip it.
        RwFreeListDestroy(d.atomicFreeList);
        d.atomicFreeList = nullptr;
        return nullptr;
    }
    ++gClumpOpens;
    return instance;
}

void *RpClumpModuleClose(void *instance, RwInt32, RwInt32)
{
    ClumpModuleData &d = Module();
    // Clumps go first, because destroying one also destroys its atomics and returns them to the
    // atomic list, which must still exist. The second walk then meets just the atomics left
    // outside a clump.
    if (d.clumpFreeList != nullptr) {
        RwFreeListForEachUsed(d.clumpFreeList, DestroyClumpEntry, nullptr);
        RwFreeListDestroy(d.clumpFreeList);
        d.clumpFreeList = nullptr;
    }
    if (d.atomicFreeList != nullptr) {
        RwFreeListForEachUsed(d.atomicFreeList, DestroyAtomicEntry, nullptr);
        RwFreeListDestroy(d.atomicFreeList);
        d.atomicFreeList = nullptr;
    }
    --gClumpOpens;
    return instance;
}

RwInt32 RpClumpModuleGetOpenCount(void) { return gClumpOpens; }

RpAtomic *RpAtomicCreate(void)
{
    auto *atomic = (RpAtomic *)RwFreeListAllocEntry(Module().atomicFreeList);
    if (atomic == nullptr) return nullptr;
    // A new atomic can be rendered and collision tested, has no frame, and starts with its world
    // sphere marked stale.
    atomic->object.object = RwObject{rpATOMIC, 0, rpATOMICCOLLISIONTEST | rpATOMICRENDER,
                                     rpATOMICPRIVATEWORLDBOUNDDIRTY, nullptr};
    atomic->object.lFrame.next = atomic->object.lFrame.prev = nullptr;
    atomic->object.sync = RpAtomicFrameSyncCallBack;
    atomic->repEntry = nullptr;
    atomic->geometry = nullptr;
    atomic->boundingSphere = RwSphere{{0, 0, 0}, 0};
    atomic->worldBoundingSphere = RwSphere{{0, 0, 0}, 0};
    atomic->clump = nullptr;
    atomic->inClumpLink.next = atomic->inClumpLink.prev = nullptr;
    atomic->renderCallBack = RpAtomicRenderDefault;
    // Both dirty flags start set and both morph targets are 0, so the first sphere update takes
    // target 0 without blending.
    atomic->interpolator = RpMorphInterpolation{rpINTERPOLATORDIRTYINSTANCE | rpINTERPOLATORDIRTYSPHERE, 0, 0, 1.0f,
                                                1.0f, 0.0f};
    atomic->renderFrame = 0;
    atomic->pad = 0;
    RwLinkListInitialize(&atomic->llWorldSectorsInAtomic);
    atomic->pipeline = nullptr;
    // Plugin constructors run last, when the fields above already hold valid values.
    RwPluginRegistryInitObject(&gAtomicRegistry, atomic);
    return atomic;
}

RwBool RpAtomicDestroy(RpAtomic *atomic)
{
    // Plugin destructors run first, while the geometry and the frame are still attached.
    RwPluginRegistryDeInitObject(&gAtomicRegistry, atomic);
    if (atomic->repEntry != nullptr) RwResourcesFreeEntry(atomic->repEntry);
    // Setting null gives up the atomic's reference to its geometry.
    RpAtomicSetGeometry(atomic, nullptr, 0);
    // The frame must let go of the atomic before the entry goes back to the free list, or it would
    // keep a pointer to recycled memory.
    RwObjectReleaseFrame(&atomic->object);
    RwFreeListFreeEntry(Module().atomicFreeList, atomic);
    return TRUE;
}

// The clone shares the source's geometry through a reference of its own. It gets no frame and
// joins no clump; the caller does both, as RpClumpClone shows.
RpAtomic *RpAtomicClone(RpAtomic *atomic)
{
    RpAtomic *clone = RpAtomicCreate();
    if (clone == nullptr) return nullptr;
    clone->object.object.type = atomic->object.object.type;
    clone->object.object.subType = atomic->object.object.subType;
    clone->object.object.flags = atomic->object.object.flags;
    clone->object.object.privateFlags = atomic->object.object.privateFlags;
    // Done after the private flags are copied, so that a non-null geometry marks the world sphere
    // stale again, and before the sphere is copied, because this call overwrites it with that of
    // morph target 0.
    RpAtomicSetGeometry(clone, atomic->geometry, 0);
    clone->boundingSphere = atomic->boundingSphere;
    clone->renderCallBack = atomic->renderCallBack;
    clone->pipeline = atomic->pipeline;
    clone->interpolator = atomic->interpolator;
    RwPluginRegistryCopyObject(&gAtomicRegistry, clone, atomic);
    return clone;
}

RpClump *RpClumpCreate(void)
{
    auto *clump = (RpClump *)RwFreeListAllocEntry(Module().clumpFreeList);
    if (clump == nullptr) return nullptr;
    clump->object = RwObject{rpCLUMP, 0, 0, 0, nullptr};
    RwLinkListInitialize(&clump->atomicList);
    clump->inWorldLink.next = clump->inWorldLink.prev = nullptr;
    clump->callback = DefaultClumpCallBack;
    clump->renderFrame = 0;
    clump->pad = 0;
    RwPluginRegistryInitObject(&gClumpRegistry, clump);
    return clump;
}

RwBool RpClumpDestroy(RpClump *clump)
{
    // Plugin destructors still see the clump with its atomics and frame.
    RwPluginRegistryDeInitObject(&gClumpRegistry, clump);
    RwLLLink *head = &clump->atomicList.link;
    for (RwLLLink *l = head->next; l != head;) {
        // Read before the destroy, which hands the entry holding this link back to the free list.
        RwLLLink *next = l->next;
        RpAtomicDestroy(AtomicOf(l));
        l = next;
    }
    RwLinkListInitialize(&clump->atomicList);
    // The frames go after the atomics, which have to detach from them first. The whole hierarchy
    // below the clump's frame is freed, so nothing else may still use it.
    if (RwFrame *frame = RpClumpGetFrame(clump)) RwFrameDestroyHierarchy(frame);
    RwFreeListFreeEntry(Module().clumpFreeList, clump);
    return TRUE;
}

RpClump *RpClumpClone(RpClump *clump)
{
    RpClump *clone = RpClumpCreate();
    if (clone == nullptr) return nullptr;
    RwFrame *root = RpClumpGetFrame(clump);
    if (root != nullptr) {
        RwFrame *copy = RwFrameCloneHierarchy(root);
        if (copy == nullptr) {
            // The clone has no frame or atomics yet, so this frees just the clump.
            RpClumpDestroy(clone);
            return nullptr;
        }
        RpClumpSetFrame(clone, copy);
    }
    bool ok = true;
    RwLLLink *head = &clump->atomicList.link;
    for (RwLLLink *l = head->next; ok && l != head; l = l->next) {
        RpAtomic *source = AtomicOf(l);
        RwFrame *frame = RpAtomicGetFrame(source);
        // An atomic without a frame has no counterpart in the copied hierarchy, so the whole clone
        // is given up.
        if (frame == nullptr) {
            rpWorldReport(E_RP_WORLD_ATOMICNOFRAME);
            ok = false;
            break;
        }
        // The copied atomic is then put on the matching copied frame. If the source clump has no
        // frame, it shares the source atomic's frame instead.
        RpAtomic *atomic = RpAtomicClone(source);
        if (atomic == nullptr) {
            ok = false;
            break;
        }
        // During the copy each source frame's root names its copy.
        RpAtomicSetFrame(atomic, root != nullptr ? frame->root : frame);
        RpClumpAddAtomic(clone, atomic);
    }
    // Puts the source's root pointers right again after the copy. It stands before the test of ok
    // so that a failed atomic doesn't leave them naming the copies.
    if (root != nullptr) RwFrameUpdateHierarchyRoot(root);
    if (!ok) {
        // Frees the atomics added so far and the copied frames, since the clone already owns both.
        RpClumpDestroy(clone);
        return nullptr;
    }
    clone->callback = clump->callback;
    RwPluginRegistryCopyObject(&gClumpRegistry, clone, clump);
    return clone;
}

RpClump *RpClumpCreateVolume(const RwVector3 *position, RwReal radius)
{
    RwFrame *frame = RwFrameCreate();
    RpGeometry *geometry = RpGeometryCreateVolume(radius);
    RpAtomic *atomic = RpAtomicCreate();
    RpClump *clump = RpClumpCreate();
    // The four objects are made before the test and are not yet linked together, so on failure
    // each one that exists can be freed alone.
    if (frame == nullptr || geometry == nullptr || atomic == nullptr || clump == nullptr) {
        if (clump) RpClumpDestroy(clump);
        if (atomic) RpAtomicDestroy(atomic);
        if (geometry) RpGeometryDestroy(geometry);
        if (frame) RwFrameDestroy(frame);
        return nullptr;
    }
    RwFrameTranslate(frame, position, rwCOMBINEREPLACE);
    RpAtomicSetGeometry(atomic, geometry, 0);
    // Drops the creator's reference. The atomic's own one keeps the geometry alive until the
    // atomic is destroyed.
    RpGeometryDestroy(geometry);
    RpAtomicSetFrame(atomic, frame);
    // Clump and atomic share one frame, which RpClumpDestroy frees after the atomic has left it.
    RpClumpSetFrame(clump, frame);
    RpClumpAddAtomic(clump, atomic);
    return clump;
}

RpClump *RpClumpAddAtomic(RpClump *clump, RpAtomic *atomic)
{
    // An atomic has one link for this list, so it must not be in a clump already.
    RwLinkListAddLLLink(&clump->atomicList, &atomic->inClumpLink);
    atomic->clump = clump;
    return clump;
}

RpAtomic *RpAtomicSetFrame(RpAtomic *atomic, RwFrame *frame)
{
    RwObjectSetFrame(&atomic->object, frame);
    // The new frame may itself be clean, so this flag is what forces the world sphere to be worked
    // out again.
    atomic->object.object.privateFlags |= rpATOMICPRIVATEWORLDBOUNDDIRTY;
    return atomic;
}

RpAtomic *RpAtomicSetGeometry(RpAtomic *atomic, RpGeometry *geometry, RwUInt32 flags)
{
    // Setting the same geometry changes nothing, not even the sphere, whatever the flags say.
    if (geometry == atomic->geometry) return atomic;
    if (geometry != nullptr) RpGeometryAddRef(geometry);
    if (atomic->geometry != nullptr) RpGeometryDestroy(atomic->geometry);
    atomic->geometry = geometry;
    // Bit 0 of flags keeps the present sphere and leaves the frame alone. Without it the sphere
    // comes from morph target 0; a null geometry leaves the old sphere in place.
    if (!(flags & 1)) {
        if (geometry != nullptr) {
            atomic->boundingSphere = geometry->morphTarget[0].boundingSphere;
            // The world sphere follows the new local one.
            atomic->object.object.privateFlags |= rpATOMICPRIVATEWORLDBOUNDDIRTY;
        }
        RwFrame *frame = RpAtomicGetFrame(atomic);
        if (frame != nullptr && RpAtomicGetWorld(atomic) != nullptr) RwFrameMarkDirty(frame);
    }
    return atomic;
}

RwInt32 RpClumpCountAtomics(RpClump *clump)
{
    RwInt32 n = 0;
    for (RwLLLink *l = clump->atomicList.link.next; l != &clump->atomicList.link; l = l->next) ++n;
    return n;
}

RpClump *RpClumpForEachAtomic(RpClump *clump, RpAtomicCallBack callBack, void *data)
{
    RwLLLink *head = &clump->atomicList.link;
    for (RwLLLink *l = head->next; l != head;) {
        // Taken before the call, so the callback may destroy the atomic it is given. A null result
        // ends the walk early, but the clump is returned either way.
        RwLLLink *next = l->next;
        if (callBack(AtomicOf(l), data) == nullptr) break;
        l = next;
    }
    return clump;
}

RpClump *RpClumpSetCallBack(RpClump *clump, RpClumpCallBack callBack)
{
    clump->callback = callBack != nullptr ? callBack : DefaultClumpCallBack;
    return clump;
}

RpClumpCallBack RpClumpGetCallBack(const RpClump *clump)
{
    return clump->callback == DefaultClumpCallBack ? nullptr : clump->callback;
}

RpClump *RpClumpRender(RpClump *clump)
{
    RwLLLink *head = &clump->atomicList.link;
    for (RwLLLink *l = head->next; l != head; l = l->next) {
        RpAtomic *atomic = AtomicOf(l);
        if (!(atomic->object.object.flags & rpATOMICRENDER)) continue;
        // The result is dropped; the call is there to bring the world matrix up to date before the
        // callback draws.
        if (RwFrame *frame = RpAtomicGetFrame(atomic)) RwFrameGetWorldMatrix(frame);
        // The result is ignored, so one failed atomic doesn't stop the rest. The next link is read
        // afterwards, so the callback must not destroy or unlink the atomic.
        atomic->renderCallBack(atomic);
    }
    return clump;
}

RpAtomic *RpAtomicRenderDefault(RpAtomic *atomic)
{
    RxPipeline *pipeline = atomic->pipeline != nullptr ? atomic->pipeline : RpAtomicGetDefaultPipeline();
    return RxPipelineExecute(pipeline, atomic, TRUE) != nullptr ? atomic : nullptr;
}

void RpAtomicUpdateBoundingSphere(RpAtomic *atomic)
{
    const RpGeometry *g = atomic->geometry;
    // The dirty flag stays set, so the sphere is worked out once a geometry is there.
    if (g == nullptr) return;
    const RpMorphInterpolation &m = atomic->interpolator;
    const RwInt32 n = g->numMorphTargets, s = m.startMorphTarget, e = m.endMorphTarget;
    // With equal targets no blend is needed. An index out of range falls back to target 0: with 3
    // targets, start and end both 7 use target 0.
    if (s == e) {
        atomic->boundingSphere = g->morphTarget[s >= 0 && s < n ? s : 0].boundingSphere;
    } else if (s >= 0 && e >= 0 && s < n && e < n) {
        // The time must not be zero, and t isn't clamped. Position 0.5 with time 2 gives t = 0.25,
        // so radii 4 and 8 blend to 5.
        const RwReal t = m.position * (1.0f / m.time);
        const RwSphere &a = g->morphTarget[s].boundingSphere, &b = g->morphTarget[e].boundingSphere;
        atomic->boundingSphere.center = {a.center.x + (b.center.x - a.center.x) * t,
                                         a.center.y + (b.center.y - a.center.y) * t,
                                         a.center.z + (b.center.z - a.center.z) * t};
        atomic->boundingSphere.radius = a.radius + (b.radius - a.radius) * t;
    } else {
        atomic->boundingSphere = g->morphTarget[0].boundingSphere;
    }
    atomic->interpolator.flags &= ~(RwUInt32)rpINTERPOLATORDIRTYSPHERE;
    atomic->object.object.privateFlags |= rpATOMICPRIVATEWORLDBOUNDDIRTY;
}

const RwSphere *RpAtomicGetWorldBoundingSphere(RpAtomic *atomic)
{
    // The local sphere must be current first, as the world sphere is derived from it.
    if (atomic->interpolator.flags & rpINTERPOLATORDIRTYSPHERE) RpAtomicUpdateBoundingSphere(atomic);
    RwFrame *frame = RpAtomicGetFrame(atomic);
    if (frame == nullptr) {
        // Without a frame there is no transform, so local space serves as world space.
        atomic->worldBoundingSphere = atomic->boundingSphere;
        return &atomic->worldBoundingSphere;
    }
    if (RwFrameIsDirty(frame) || (atomic->object.object.privateFlags & rpATOMICPRIVATEWORLDBOUNDDIRTY)) {
        const RwMatrix *m = RwFrameGetWorldMatrix(frame);
        RwVector3TransformPoints(&atomic->worldBoundingSphere.center, &atomic->boundingSphere.center, 1, m);
        // Comparing with the full mask demands that all its bits are set; a test for non-zero
        // would accept a partial match. An orthonormal matrix keeps the radius.
        if ((m->flags & rwMATRIXTYPEORTHONORMAL) == rwMATRIXTYPEORTHONORMAL) {
            atomic->worldBoundingSphere.radius = atomic->boundingSphere.radius;
        } else {
            auto sq = [](const RwVector3 &v) { return v.x * v.x + v.y * v.y + v.z * v.z; };
            // The radius grows by the longest axis, so the sphere still encloses the atomic under
            // uneven scaling. Squares are compared so that one root is enough: axis lengths 1, 2
            // and 3 give 9, and a radius of 2 becomes 6.
            RwReal largest = sq(m->right);
            if (sq(m->up) > largest) largest = sq(m->up);
            if (sq(m->at) > largest) largest = sq(m->at);
            atomic->worldBoundingSphere.radius = atomic->boundingSphere.radius * std::sqrt(largest);
        }
        // The cached sphere now holds until a frame sync, a new frame, a new geometry or a changed
        // local sphere marks it stale.
        atomic->object.object.privateFlags &= (RwUInt8)~rpATOMICPRIVATEWORLDBOUNDDIRTY;
    }
    return &atomic->worldBoundingSphere;
}

// Marks the world sphere stale and leaves the transform to RpAtomicGetWorldBoundingSphere. The
// cast relies on the object with its frame being the first member of RpAtomic.
RwObjectWithFrame *RpAtomicFrameSyncCallBack(RwObjectWithFrame *object)
{
    auto *atomic = (RpAtomic *)object;
    if (atomic->interpolator.flags & rpINTERPOLATORDIRTYSPHERE) RpAtomicUpdateBoundingSphere(atomic);
    atomic->object.object.privateFlags |= rpATOMICPRIVATEWORLDBOUNDDIRTY;
    return object;
}

RwInt32 RpAtomicRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                               RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB)
{
    return RwPluginRegistryAddPlugin(&gAtomicRegistry, size, pluginID, constructCB, destructCB, copyCB);
}

RwInt32 RpAtomicRegisterPluginStream(RwUInt32 pluginID, RwPluginDataChunkReadCallBack readCB,
                                     RwPluginDataChunkWriteCallBack writeCB,
                                     RwPluginDataChunkGetSizeCallBack getSizeCB)
{
    return RwPluginRegistryAddPluginStream(&gAtomicRegistry, pluginID, readCB, writeCB, getSizeCB);
}

RwInt32 RpAtomicSetStreamAlwaysCallBack(RwUInt32 pluginID, RwPluginDataChunkAlwaysCallBack alwaysCB)
{
    return RwPluginRegistryAddStreamAlwaysCallBack(&gAtomicRegistry, pluginID, alwaysCB);
}

// RpAtomicStreamReadChunk invokes this callback, after the plugin data is read, when an owner ID
// has been left pending.
RwInt32 RpAtomicSetStreamRenderOwnerCallBack(RwUInt32 pluginID, RwPluginDataChunkRightsCallBack rightsCB)
{
    return RwPluginRegistryAddRenderOwnerCallBack(&gAtomicRegistry, pluginID, rightsCB);
}

RwInt32 RpAtomicGetPluginOffset(RwUInt32 pluginID) { return RwPluginRegistryGetPluginOffset(&gAtomicRegistry, pluginID); }

RwBool RpAtomicValidatePlugins(void) { return TRUE; }

RwInt32 RpClumpRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                              RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB)
{
    return RwPluginRegistryAddPlugin(&gClumpRegistry, size, pluginID, constructCB, destructCB, copyCB);
}

RwInt32 RpClumpRegisterPluginStream(RwUInt32 pluginID, RwPluginDataChunkReadCallBack readCB,
                                    RwPluginDataChunkWriteCallBack writeCB,
                                    RwPluginDataChunkGetSizeCallBack getSizeCB)
{
    return RwPluginRegistryAddPluginStream(&gClumpRegistry, pluginID, readCB, writeCB, getSizeCB);
}

RwInt32 RpClumpSetStreamAlwaysCallBack(RwUInt32 pluginID, RwPluginDataChunkAlwaysCallBack alwaysCB)
{
    return RwPluginRegistryAddStreamAlwaysCallBack(&gClumpRegistry, pluginID, alwaysCB);
}

RwInt32 RpClumpGetPluginOffset(RwUInt32 pluginID) { return RwPluginRegistryGetPluginOffset(&gClumpRegistry, pluginID); }

RwBool RpClumpValidatePlugins(void) { return TRUE; }

// Gives the stream code the same registry that creation and destruction use, so plugin data is
// read and written for the same set of plugins.
RwPluginRegistry *rpClumpRegistry(void) { return &gClumpRegistry; }
