// The world library's pipeline slots: the generic pipelines built when the
// world module opens, the defaults chosen from them and the driver's, the
// per-object pipeline accessors, and the right-to-render stream data.
#include "RpWorldPipelines.h"

#include "RpD3D8World.h"
#include "RpWorld.h"
#include "WorldInternal.h"

namespace {

// Plugin id last read from a stream for each kind of owner, indexed by RpRenderOwnerClass, so that
// enum's values must stay within 0 to 2. A later read of the same kind overwrites the entry.
RwUInt32 gRenderOwnerPending[3] = {0, 0, 0};

// Builds a one-fragment pipeline of `nodes`; null when any step fails.
template <size_t N> RxPipeline *Build(RxNodeDefinition *const (&nodes)[N])
{
    // RxPipelineAddFragment takes a variable argument list closed by a null, so the array has to
    // be spelled out element by element for each supported length. The final branch always passes
    // seven nodes: a new pipeline with a length other than 1, 3 or 7 needs its own branch here.
    RxPipeline *pipeline = RxPipelineCreate();
    if (pipeline == nullptr) return nullptr;
    RxPipeline *locked = RxPipelineLock(pipeline);
    bool ok = locked != nullptr;
    if (ok) {
        if constexpr (N == 1) ok = RxPipelineAddFragment(locked, nullptr, nodes[0], nullptr) != nullptr;
        else if constexpr (N == 3) ok = RxPipelineAddFragment(locked, nullptr, nodes[0], nodes[1], nodes[2], nullptr) != nullptr;
        else ok = RxPipelineAddFragment(locked, nullptr, nodes[0], nodes[1], nodes[2], nodes[3], nodes[4], nodes[5],
                                        nodes[6], nullptr) != nullptr;
    }
    // The pipeline becomes usable only once unlocking succeeds, so a failed unlock is handled like
    // a failed fragment and the pipeline is destroyed.
    if (ok) ok = RxPipelineUnlock(locked) != nullptr;
    if (!ok) {
        RxPipelineDestroy(pipeline);
        return nullptr;
    }
    return pipeline;
}

// Takes the result of Build directly, and a null leaves both slots as they were. On success the
// generic slot owns the pipeline and the current slot only aliases it. A pipeline already in the
// generic slot is not released, so run the matching destroy before creating again.
RwBool MakeGeneric(RpWorldPipelineSlot generic, RpWorldPipelineSlot current, RxPipeline *pipeline)
{
    if (pipeline == nullptr) return FALSE;
    rpPipelineSlot(generic) = pipeline;
    rpPipelineSlot(current) = pipeline;
    return TRUE;
}

void DestroyGeneric(RpWorldPipelineSlot generic, RpWorldPipelineSlot current)
{
    // The current slot is cleared first because it may alias the pipeline about to be destroyed.
    // If it holds a different pipeline, set through SetDefault, that one is only forgotten, not
    // destroyed. Calling this with empty slots does nothing.
    rpPipelineSlot(current) = nullptr;
    if (rpPipelineSlot(generic) != nullptr) RxPipelineDestroy(rpPipelineSlot(generic));
    rpPipelineSlot(generic) = nullptr;
}

RxPipeline *SetDefault(RxPipeline *pipeline, RpWorldPipelineSlot current, RpWorldPipelineSlot driver,
                       RpWorldPipelineSlot generic)
{
    // Null means "restore the default": the driver's pipeline wins, and the generic one is used
    // when the driver slot is empty. The caller gets back what was installed, which is null only
    // if both of those slots are empty.
    if (pipeline == nullptr) pipeline = rpPipelineSlot(driver) != nullptr ? rpPipelineSlot(driver) : rpPipelineSlot(generic);
    rpPipelineSlot(current) = pipeline;
    return pipeline;
}

// Four bytes hold the plugin id. A missing pipeline, or one whose pluginId is 0, has no owner to
// record and yields 0.
RwInt32 OwnerSize(const RxPipeline *pipeline) { return pipeline != nullptr && pipeline->pluginId != 0 ? 4 : 0; }

RwStream *ReadOwner(RwStream *stream, RwInt32 length, RpRenderOwnerClass kind)
{
    RwInt32 id = 0;
    // The length is checked before anything is read, so a chunk of the wrong size leaves both the
    // stream position and the pending id unchanged.
    if (length != 4) {
        rpWorldReport(E_RW_READ);
        return nullptr;
    }
    if (!RwStreamReadInt32(stream, &id, 4)) return nullptr;
    // Stored only after a successful read, so a failed one keeps the earlier id.
    gRenderOwnerPending[kind] = (RwUInt32)id;
    return stream;
}

// The pipeline must not be null, since it is dereferenced unchecked. OwnerSize gives 0 in that
// case, so a caller that skips empty chunks never arrives here with one.
RwStream *WriteOwner(RwStream *stream, const RxPipeline *pipeline)
{
    return rpWriteInt32(stream, (RwInt32)pipeline->pluginId) ? stream : nullptr;
}

}  // namespace

// Returns a reference, so the caller can reset the entry as well as read it. Collect the id before
// another object of the same kind is read.
RwUInt32 &rpRenderOwnerPending(RpRenderOwnerClass kind) { return gRenderOwnerPending[kind]; }

RwBool RpWorldPipelinesOpen(void)
{
    // Relies on the slot enum being contiguous from the first name to the last. Slots are emptied
    // without destroying their contents, so close the pipelines before opening them again.
    for (int s = rpPIPESLOTDEFAULTATOMIC; s <= rpPIPESLOTDRIVERMATERIAL; ++s) rpPipelineSlot((RpWorldPipelineSlot)s) = nullptr;
    // Evaluation stops at the first failure, and the close call below then runs every teardown,
    // including those for steps that were never reached. Each teardown must therefore cope with
    // its pipeline not existing.
    if (RpMaterialGenericPipelineCreate() && RpAtomicGenericPipelineCreate() && RpWorldSectorGenericPipelineCreate() &&
        RpWorldDriverPipelinesOpen() && RpD3D8AtomicPipelineCreate() && RpD3D8WorldSectorPipelineCreate())
        return TRUE;
    RpWorldPipelinesClose();
    return FALSE;
}

void RpWorldPipelinesClose(void)
{
    // Teardown runs in the reverse of the order used when opening.
    RpD3D8WorldSectorPipelineDestroy();
    RpD3D8AtomicPipelineDestroy();
    RpWorldDriverPipelinesClose();
    RpWorldSectorGenericPipelineDestroy();
    RpAtomicGenericPipelineDestroy();
    RpMaterialGenericPipelineDestroy();
}

RwBool RpMaterialGenericPipelineCreate(void)
{
    // The array length selects the branch in Build: seven nodes here, added to the fragment in the
    // order listed.
    RxNodeDefinition *const nodes[] = {RxNodeDefinitionGetTransform(),     RxNodeDefinitionGetCullTriangle(),
                                       RxNodeDefinitionGetPreLight(),      RxNodeDefinitionGetLight(),
                                       RxNodeDefinitionGetPostLight(),     RxNodeDefinitionGetClipTriangle(),
                                       RxNodeDefinitionGetSubmitTriangle()};
    return MakeGeneric(rpPIPESLOTGENERICMATERIAL, rpPIPESLOTDEFAULTMATERIAL, Build(nodes));
}

RwBool RpAtomicGenericPipelineCreate(void)
{
    // Three nodes, so Build takes its N == 3 branch. The default slot starts out equal to the
    // generic one.
    RxNodeDefinition *const nodes[] = {RxNodeDefinitionGetAtomicInstance(), RxNodeDefinitionGetAtomicEnumerateLights(),
                                       RxNodeDefinitionGetMaterialScatter()};
    return MakeGeneric(rpPIPESLOTGENERICATOMIC, rpPIPESLOTDEFAULTATOMIC, Build(nodes));
}

RwBool RpWorldSectorGenericPipelineCreate(void)
{
    RxNodeDefinition *const nodes[] = {RxNodeDefinitionGetWorldSectorInstance(),
                                       RxNodeDefinitionGetWorldSectorEnumerateLights(),
                                       RxNodeDefinitionGetMaterialScatter()};
    return MakeGeneric(rpPIPESLOTGENERICSECTOR, rpPIPESLOTDEFAULTSECTOR, Build(nodes));
}

void RpMaterialGenericPipelineDestroy(void) { DestroyGeneric(rpPIPESLOTGENERICMATERIAL, rpPIPESLOTDEFAULTMATERIAL); }
void RpAtomicGenericPipelineDestroy(void) { DestroyGeneric(rpPIPESLOTGENERICATOMIC, rpPIPESLOTDEFAULTATOMIC); }
void RpWorldSectorGenericPipelineDestroy(void) { DestroyGeneric(rpPIPESLOTGENERICSECTOR, rpPIPESLOTDEFAULTSECTOR); }

RwBool RpWorldDriverPluginAttach(void) { return TRUE; }
// Must return TRUE for opening to continue, as it sits in the middle of the && chain in
// RpWorldPipelinesOpen.
RwBool RpWorldDriverPipelinesOpen(void) { return TRUE; }
void RpWorldDriverPipelinesClose(void) {}
RwBool RpWorldObjectDriverPluginAttach(void) { return TRUE; }

// The generic getters are unaffected by the SetDefault calls, while the default getters follow
// them. Both kinds return null once the pipelines are closed.
RxPipeline *RpMaterialGetGenericPipeline(void) { return rpPipelineSlot(rpPIPESLOTGENERICMATERIAL); }
RxPipeline *RpAtomicGetGenericPipeline(void) { return rpPipelineSlot(rpPIPESLOTGENERICATOMIC); }
RxPipeline *RpWorldSectorGetGenericPipeline(void) { return rpPipelineSlot(rpPIPESLOTGENERICSECTOR); }
RxPipeline *RpMaterialGetDefaultPipeline(void) { return rpPipelineSlot(rpPIPESLOTDEFAULTMATERIAL); }
RxPipeline *RpAtomicGetDefaultPipeline(void) { return rpPipelineSlot(rpPIPESLOTDEFAULTATOMIC); }
RxPipeline *RpWorldSectorGetDefaultPipeline(void) { return rpPipelineSlot(rpPIPESLOTDEFAULTSECTOR); }

RxPipeline *RpMaterialSetDefaultPipeline(RxPipeline *pipeline)
{
    return SetDefault(pipeline, rpPIPESLOTDEFAULTMATERIAL, rpPIPESLOTDRIVERMATERIAL, rpPIPESLOTGENERICMATERIAL);
}

RxPipeline *RpAtomicSetDefaultPipeline(RxPipeline *pipeline)
{
    return SetDefault(pipeline, rpPIPESLOTDEFAULTATOMIC, rpPIPESLOTDRIVERATOMIC, rpPIPESLOTGENERICATOMIC);
}

RxPipeline *RpWorldSectorSetDefaultPipeline(RxPipeline *pipeline)
{
    return SetDefault(pipeline, rpPIPESLOTDEFAULTSECTOR, rpPIPESLOTDRIVERSECTOR, rpPIPESLOTGENERICSECTOR);
}

// Generates a setter and getter for any type with a pipeline member. The setter accepts a null
// pipeline and stores the pointer without destroying the one it replaces. The getter leaves the
// output untouched when the object is null, and its output pointer must be valid.
#define rpPIPELINEACCESSORS(Type, Name)                                                                                \
    Type *Name##SetPipeline(Type *object, RxPipeline *pipeline)                                                        \
    {                                                                                                                  \
        if (object == nullptr) {                                                                                       \
            rpWorldReport(E_RW_NULLP);                                                                                 \
            return nullptr;                                                                                            \
        }                                                                                                              \
        object->pipeline = pipeline;                                                                                   \
        return object;                                                                                                 \
    }                                                                                                                  \
    Type *Name##GetPipeline(Type *object, RxPipeline **pipeline)                                                       \
    {                                                                                                                  \
        if (object == nullptr) {                                                                                       \
            rpWorldReport(E_RW_NULLP);                                                                                 \
            return nullptr;                                                                                            \
        }                                                                                                              \
        *pipeline = object->pipeline;                                                                                  \
        return object;                                                                                                 \
    }

rpPIPELINEACCESSORS(RpWorld, RpWorld)
rpPIPELINEACCESSORS(RpWorldSector, RpWorldSector)
rpPIPELINEACCESSORS(RpAtomic, RpAtomic)
rpPIPELINEACCESSORS(RpMaterial, RpMaterial)

RwStream *RpRightToRenderAtomicStreamRead(RwStream *stream, RwInt32 length, void *, RwInt32, RwInt32)
{
    // The object argument is unused: the id goes to the pending entry, not into the atomic.
    return ReadOwner(stream, length, rpRENDEROWNERATOMIC);
}

// The object is cast unchecked, so these callbacks must be registered for atomics only. An atomic
// whose pipeline has pluginId 5 reports size 4 and writes 5, and reading it back leaves 5 pending.
RwStream *RpRightToRenderAtomicStreamWrite(RwStream *stream, RwInt32, const void *object, RwInt32, RwInt32)
{
    return WriteOwner(stream, ((const RpAtomic *)object)->pipeline);
}

RwInt32 RpRightToRenderAtomicStreamGetSize(const void *object, RwInt32, RwInt32)
{
    return OwnerSize(((const RpAtomic *)object)->pipeline);
}

RwStream *RpRightToRenderWorldStreamRead(RwStream *stream, RwInt32 length, void *, RwInt32, RwInt32)
{
    // Worlds and sectors use separate entries, so reading a sector's id does not disturb the
    // world's pending one.
    return ReadOwner(stream, length, rpRENDEROWNERWORLD);
}

RwStream *RpRightToRenderWorldStreamWrite(RwStream *stream, RwInt32, const void *object, RwInt32, RwInt32)
{
    return WriteOwner(stream, ((const RpWorld *)object)->pipeline);
}

RwInt32 RpRightToRenderWorldStreamGetSize(const void *object, RwInt32, RwInt32)
{
    return OwnerSize(((const RpWorld *)object)->pipeline);
}

RwStream *RpRightToRenderSectorStreamRead(RwStream *stream, RwInt32 length, void *, RwInt32, RwInt32)
{
    return ReadOwner(stream, length, rpRENDEROWNERSECTOR);
}

RwStream *RpRightToRenderSectorStreamWrite(RwStream *stream, RwInt32, const void *object, RwInt32, RwInt32)
{
    return WriteOwner(stream, ((const RpWorldSector *)object)->pipeline);
}

// Size and write both look at the sector's current pipeline, so it must not change between the two
// calls.
RwInt32 RpRightToRenderSectorStreamGetSize(const void *object, RwInt32, RwInt32)
{
    return OwnerSize(((const RpWorldSector *)object)->pipeline);
}
