// The immediate-mode 3D module: its batch, its pipeline slots and the generic
// pipelines built from the immediate-mode and generic triangle nodes.
#include "RwIm3D.h"

#include <cstring>
#include <initializer_list>

#include "RwEngine.h"
#include "RwD3D8ImmPipelines.h"
#include "RwError.h"
#include "RxGenericNodes.h"

namespace {

RwInt32 gIm3DOffset = 0;
RwInt32 gIm3DOpens = 0;

// The batch and the pipeline tables live in the engine instance, at the offset that
// RwImm3DModuleOpen records, so this works only after that offset is set.
RwImm3DModuleData &Data() { return *RWENGINEMODULE(gIm3DOffset, RwImm3DModuleData); }

// Slot of a primitive type in the pipeline tables; -1 outside 1 to 6.
RwInt32 SlotOf(RwInt32 type)
{
    switch (type) {
    case rwPRIMTYPETRILIST: return 0;
    case rwPRIMTYPETRIFAN: return 1;
    case rwPRIMTYPETRISTRIP: return 2;
    case rwPRIMTYPELINELIST: return 3;
    case rwPRIMTYPEPOLYLINE: return 4;
    case rwPRIMTYPEPOINTLIST: return 5;
    default: return -1;
    }
}

RxPipeline *Connect(RxPipeline *p, RwUInt32 from, const char *output, RwUInt32 to)
{
    return RxPipelineConnectOutputToInput(p, RxPipelineNodeFindOutputByName(&p->nodes[from], output), &p->nodes[to]);
}

// Builds a pipeline from a chain of nodes plus extra edges; a pipeline whose
// building fails is destroyed.
template <class Extra>
RxPipeline *Build(std::initializer_list<RxNodeDefinition *> chain, Extra extra)
{
    RxPipeline *p = RxPipelineCreate();
    if (p == nullptr) return nullptr;
    const auto *d = chain.begin();
    // Nodes and edges have to be added between lock and unlock. The chained conditions skip the
    // remaining steps once one has failed.
    bool ok = RxPipelineLock(p) != nullptr;
    // RxPipelineAddFragment takes a null-terminated argument list, so each chain length needs its
    // own call. A length other than 3 to 5 fails the build.
    switch (chain.size()) {
    case 3: ok = ok && RxPipelineAddFragment(p, nullptr, d[0], d[1], d[2], nullptr); break;
    case 4: ok = ok && RxPipelineAddFragment(p, nullptr, d[0], d[1], d[2], d[3], nullptr); break;
    case 5: ok = ok && RxPipelineAddFragment(p, nullptr, d[0], d[1], d[2], d[3], d[4], nullptr); break;
    default: ok = false;
    }
    ok = ok && extra(p) && RxPipelineUnlock(p) != nullptr;
    if (!ok) {
        RxPipelineDestroy(p);
        return nullptr;
    }
    return p;
}

bool BuildGenericPipelines(RwImm3DModuleData &d)
{
    d.genericTransform = Build({RxNodeDefinitionGetImmInstance(), RxNodeDefinitionGetTransform(),
                                RxNodeDefinitionGetImmStash()},
                               [](RxPipeline *) { return true; });
    if (d.genericTransform == nullptr) return false;
    d.currentTransform = d.genericTransform;

    RxPipeline *triangles = Build({RxNodeDefinitionGetImmRenderSetup(), RxNodeDefinitionGetImmMangleTriangleIndices(),
                                   RxNodeDefinitionGetCullTriangle(), RxNodeDefinitionGetClipTriangle(),
                                   RxNodeDefinitionGetSubmitTriangle()},
                                  [](RxPipeline *p) {
                                      // The numbers are places in the chain: 0 is the render
                                      // setup, 1 the index mangler, 2 the culler. The edges lead
                                      // the setup's unindexed output into the mangler and the
                                      // mangler's named output into the culler.
                                      return Connect(p, 0, "ImmRenderSetupOutUnindexed", 1) &&
                                             Connect(p, 1, "ImmRenderSetupInvalidOut", 2);
                                  });
    RxPipeline *lines = Build({RxNodeDefinitionGetImmRenderSetup(), RxNodeDefinitionGetImmMangleLineIndices(),
                               RxNodeDefinitionGetClipLine(), RxNodeDefinitionGetSubmitLine()},
                              [](RxPipeline *p) {
                                  // Here node 2 is the clipper, as the line chain has no cull
                                  // step.
                                  return Connect(p, 0, "ImmRenderSetupOutUnindexed", 1) &&
                                         Connect(p, 1, "ImmRenderSetupInvalidOut", 2);
                              });
    // Neither pipeline is in the tables yet, so RwImm3DModuleClose could not find them. The
    // transform pipeline already is in d and is left to it.
    if (triangles == nullptr || lines == nullptr) {
        RxPipelineDestroy(triangles);
        RxPipelineDestroy(lines);
        return false;
    }
    // One pipeline fills several slots, three for triangles and two for lines, which
    // RwImm3DModuleClose has to allow for when it destroys them.
    for (RwInt32 type : {rwPRIMTYPETRILIST, rwPRIMTYPETRIFAN, rwPRIMTYPETRISTRIP})
        d.genericRender[SlotOf(type)] = d.currentRender[SlotOf(type)] = triangles;
    for (RwInt32 type : {rwPRIMTYPELINELIST, rwPRIMTYPEPOLYLINE})
        d.genericRender[SlotOf(type)] = d.currentRender[SlotOf(type)] = lines;
    return true;
}

RwBool RunRender(RwInt32 type, RxVertexIndex *indices, RwUInt32 numIndices)
{
    RwImm3DState &s = Data().state;
    // A non-null vertex pointer is the sign of an active batch: RwImm3DTransform sets it and
    // RwImm3DEnd clears it.
    if (s.vertices == nullptr) {
        RwErrorReport(E_RW_IM3DNOTACTIVE);
        return FALSE;
    }
    // Cleared first, so that a rejected type does not leave the pipeline of an earlier render in
    // the state.
    s.pipeline = nullptr;
    s.primType = type;
    s.indices = indices;
    s.numIndices = numIndices;
    if (type < rwPRIMTYPELINELIST || type > rwPRIMTYPETRIFAN) {
        RwErrorReport(E_RW_INVALIDPRIMTYPE, type);
        return FALSE;
    }
    s.pipeline = Data().currentRender[SlotOf(type)];
    // The pipeline's data is the address of flags, whereas the transform passes the whole state.
    // FALSE keeps the heap from being reset, which would discard the index blocks that
    // RwImm3DRenderTriangle and RwImm3DRenderLine allocate there.
    return RxPipelineExecute(s.pipeline, &s.flags, FALSE) != nullptr;
}

}  // namespace

void *RwImm3DModuleOpen(void *instance, RwInt32 offset, RwInt32)
{
    gIm3DOffset = offset;
    // Counted before anything can fail, because the failure path runs RwImm3DModuleClose, which
    // counts down.
    ++gIm3DOpens;
    RwImm3DModuleData &d = *(RwImm3DModuleData *)(void *)((RwUInt8 *)instance + offset);
    // Zeroed so that RwImm3DModuleClose can tell by null which pipelines were never built.
    std::memset(&d, 0, sizeof d);
    // The driver's own pipelines go over the generic ones when it is the device.
    if (!BuildGenericPipelines(d) ||
        (RwD3D8DriverInUse() &&
         (!RwD3D8ImmCreateTransformPipeline(&d.platformTransform) || !RwD3D8ImmCreateRenderPipelines(d.platformRender)))) {
        RwImm3DModuleClose(instance, offset, 0);
        return nullptr;
    }
    return instance;
}

void *RwImm3DModuleClose(void *instance, RwInt32 offset, RwInt32)
{
    RwImm3DModuleData &d = *(RwImm3DModuleData *)(void *)((RwUInt8 *)instance + offset);
    // Slot 0 stands for the whole set, as one call creates the render pipelines and one call
    // destroys them.
    if (d.platformRender[0] != nullptr) RwD3D8ImmDestroyRenderPipelines(d.platformRender);
    if (d.platformTransform != nullptr) RwD3D8ImmDestroyTransformPipeline(&d.platformTransform);
    // A pipeline that a caller has set is only forgotten here, not destroyed.
    for (RwInt32 slot = 0; slot < 5; ++slot) d.currentRender[slot] = nullptr;
    for (RxPipeline *&p : d.genericRender) {
        if (p == nullptr) continue;
        // p refers to a slot that the inner loop clears, so the pointer is kept in gone. Clearing
        // every slot that shares it ensures a single destruction: the triangle pipeline sits in
        // slots 0, 1 and 2.
        RxPipeline *gone = p;
        for (RxPipeline *&q : d.genericRender)
            if (q == gone) q = nullptr;
        RxPipelineDestroy(gone);
    }
    if (d.genericTransform != nullptr) {
        d.currentTransform = nullptr;
        RxPipelineDestroy(d.genericTransform);
        d.genericTransform = nullptr;
    }
    --gIm3DOpens;
    return instance;
}

RwInt32 RwIm3DModuleGetOpenCount(void) { return gIm3DOpens; }

RwImm3DModuleData *RwImm3DGetModuleData(void) { return &Data(); }

void *RwImm3DTransform(RwImm3DVertex *vertices, RwUInt32 count, RwMatrix *matrix, RwUInt32 flags)
{
    if (count > rwIM3DMAXVERTICES) {
        RwErrorReport(E_RW_TOOMANYVERTICES);
        return nullptr;
    }
    RwImm3DState &s = Data().state;
    // The state refers to the caller's vertices and matrix through their pointers; nothing is
    // copied here.
    s.numVertices = count;
    s.vertices = vertices;
    s.stride = sizeof(RwImm3DVertex);
    s.matrix = matrix;
    s.flags = flags | rwIM3D_VERTEXXYZ | rwIM3D_VERTEXRGBA;
    return RxPipelineExecute(Data().currentTransform, &s, TRUE) != nullptr ? vertices : nullptr;
}

RwBool RwImm3DRenderIndexedPrimitive(RwPrimitiveType primType, RxVertexIndex *indices, RwInt32 numIndices)
{
    // A negative count becomes 0, and an incomplete last primitive is dropped: 7 line-list indices
    // become 6, and 8 triangle-list indices also become 6.
    RwUInt32 n = numIndices > 0 ? (RwUInt32)numIndices : 0;
    if (primType == rwPRIMTYPELINELIST) n &= ~1u;
    if (primType == rwPRIMTYPETRILIST) n -= n % 3;
    return RunRender(primType, indices, n);
}

RwBool RwImm3DRenderPrimitive(RwPrimitiveType primType)
{
    // A null index pointer marks an unindexed render, which takes its count from the last
    // transform and is not trimmed here.
    return RunRender(primType, nullptr, Data().state.numVertices);
}

RwBool RwImm3DRenderTriangle(RxVertexIndex vert1, RxVertexIndex vert2, RxVertexIndex vert3)
{
    // RunRender makes the same test, but doing it here avoids allocating indices for a batch that
    // is not active.
    if (Data().state.vertices == nullptr) {
        RwErrorReport(E_RW_IM3DNOTACTIVE);
        return FALSE;
    }
    auto *indices = (RxVertexIndex *)RxHeapAlloc(RxHeapGetGlobalHeap(), 3 * sizeof(RxVertexIndex));
    if (indices == nullptr) return FALSE;
    indices[0] = vert1, indices[1] = vert2, indices[2] = vert3;
    RwBool ok = RunRender(rwPRIMTYPETRILIST, indices, 3);
    RxHeapFree(RxHeapGetGlobalHeap(), indices);
    return ok;
}

RwBool RwImm3DRenderLine(RxVertexIndex vert1, RxVertexIndex vert2)
{
    if (Data().state.vertices == nullptr) {
        RwErrorReport(E_RW_IM3DNOTACTIVE);
        return FALSE;
    }
    auto *indices = (RxVertexIndex *)RxHeapAlloc(RxHeapGetGlobalHeap(), 2 * sizeof(RxVertexIndex));
    if (indices == nullptr) return FALSE;
    indices[0] = vert1, indices[1] = vert2;
    RwBool ok = RunRender(rwPRIMTYPELINELIST, indices, 2);
    RxHeapFree(RxHeapGetGlobalHeap(), indices);
    return ok;
}

RwBool RwImm3DEnd(void)
{
    RwImm3DState &s = Data().state;
    // Without an active batch there is nothing to end. Otherwise zeroing the state makes vertices
    // null, so renders are refused until the next transform.
    if (s.vertices == nullptr) return FALSE;
    std::memset(&s, 0, sizeof s);
    return TRUE;
}

RxPipeline *RwImm3DGetTransformPipeline(void) { return Data().currentTransform; }

RxPipeline *RwImm3DSetTransformPipeline(RxPipeline *pipeline)
{
    RwImm3DModuleData &d = Data();
    // Null brings back the default: the driver's pipeline if one was created, otherwise the
    // generic one. A pipeline passed in stays the caller's to destroy.
    d.currentTransform = pipeline != nullptr         ? pipeline
                         : d.platformTransform != nullptr ? d.platformTransform
                                                          : d.genericTransform;
    return d.currentTransform;
}

RxPipeline *RwImm3DGetGenericTransformPipeline(void) { return Data().genericTransform; }

RxPipeline *RwImm3DSetRenderPipeline(RxPipeline *pipeline, RwPrimitiveType primType)
{
    RwInt32 slot = SlotOf(primType);
    if (slot < 0) {
        RwErrorReport(E_RW_INVALIDPRIMTYPE, (RwInt32)primType);
        return nullptr;
    }
    RwImm3DModuleData &d = Data();
    // Falls back in the same order as the transform pipeline, but for this slot alone: resetting
    // triangle lists leaves a pipeline set for triangle fans in place.
    d.currentRender[slot] = pipeline != nullptr               ? pipeline
                            : d.platformRender[slot] != nullptr ? d.platformRender[slot]
                                                                : d.genericRender[slot];
    return d.currentRender[slot];
}

RxPipeline *RwImm3DGetGenericRenderPipeline(RwPrimitiveType primType)
{
    if (primType < rwPRIMTYPELINELIST || primType > rwPRIMTYPETRIFAN) {
        RwErrorReport(E_RW_INVALIDPRIMTYPE, (RwInt32)primType);
        return nullptr;
    }
    return Data().genericRender[SlotOf(primType)];
}

RwImm3DState *RwImm3DGetTransformState(void) { return &Data().state; }
