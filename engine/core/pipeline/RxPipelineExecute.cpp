// The pipeline module, the execution context and the packet and cluster
// operations that node bodies use on the per-frame path.
#include <cstring>

#include "RwEngine.h"
#include "RwError.h"
#include "RxPipeline.h"

namespace {

// Size in bytes, 2,097,152, handed to RxHeapCreate when the module opens.
constexpr RwUInt32 kDefaultHeapSize = 2 * 1024 * 1024;

// State of the run in progress. There is a single instance, gContext, so code that runs one
// pipeline inside another has to swap the pipeline pointer and put it back, as RxPacketRunPipeline
// does.
struct ExecutionContext {
    RxPipeline *pipeline;
    // TRUE while the run is good. A node body that returns FALSE clears it, and so can a node
    // through RxPipelineSetExitCode; from then on RxPacketDispatchAndRun and RxPacketRunPipeline
    // start no further node.
    RwBool exitCode;
    RxExecutionParams params;
};

RwInt32 gModuleOffset = 0;
// Source of the cluster data blocks that this code allocates and frees; null while the module is
// closed.
RxHeap *gHeap = nullptr;
RwBool gModuleOpen = FALSE;
ExecutionContext gContext = {};

// Frees a cluster's owned data and empties it; cursor and attributes stay.
void ClearCluster(RxCluster *cluster)
{
    // External data belongs to whoever supplied it, so the pointer is dropped without a free.
    if (cluster->data != nullptr && !(cluster->flags & rxCLFLAGS_EXTERNAL)) RxHeapFree(gHeap, cluster->data);
    cluster->flags = 0;
    cluster->stride = 0;
    cluster->data = nullptr;
    cluster->numAlloced = 0;
    cluster->numUsed = 0;
    // A null clusterRef marks the slot as empty: RxPacketDestroy and RxPacketDispatch skip it, and
    // RxPacketOpenClusterForWrite binds it afresh.
    cluster->clusterRef = nullptr;
}

// Points the packet at the tables of the node about to work on it. They are borrowed, not copied,
// so cluster indices resolve through that node's layout until the next dispatch.
void TakeTables(RxPacket *packet, const RxPipelineNode *node)
{
    packet->inputToClusterSlot = node->inputToClusterSlot;
    packet->slotsContinue = node->slotsContinue;
    packet->slotClusterRefs = node->slotClusterRefs;
}

}  // namespace

void *RxPipelineModuleOpen(void *instance, RwInt32 offset, RwInt32)
{
    // The heap, the offset and the open flag exist once, so a second open is refused instead of
    // replacing a live heap.
    if (gModuleOpen) return nullptr;
    // Must be stored before RxPipelineModuleGetData is called, which finds the module's data
    // through it.
    gModuleOffset = offset;
    gHeap = RxHeapCreate(kDefaultHeapSize);
    RxPipelineModuleData *data = RxPipelineModuleGetData();
    // Until the engine has started, the module's own vector is the one argument this function
    // accepts, and it fills it with the built-in defaults.
    RxRenderStateVectorSetDefaultRenderStateVector(&data->defaultRenderStateVector);
    data->defaultPipelines[1] = nullptr;
    data->defaultPipelines[2] = nullptr;
    gModuleOpen = TRUE;
    return instance;
}

void *RxPipelineModuleClose(void *instance, RwInt32, RwInt32)
{
    if (gModuleOpen) {
        RxHeapDestroy(gHeap);
        gHeap = nullptr;
        gModuleOpen = FALSE;
    }
    return instance;
}

RwInt32 RwPipelineModuleGetOpenCount(void) { return gModuleOpen ? 1 : 0; }

RxHeap *RxHeapGetGlobalHeap(void) { return gHeap; }

RxPipelineModuleData *RxPipelineModuleGetData(void)
{
    return RWENGINEMODULE(gModuleOffset, RxPipelineModuleData);
}

RxPipeline *RxPipelineGetCurrent(void) { return gContext.pipeline; }
RwBool RxPipelineGetExitCode(void) { return gContext.exitCode; }
void RxPipelineSetExitCode(RwBool code) { gContext.exitCode = code; }

// Runs a pipeline by calling the body of its first node. Bodies pass their packet on through
// RxPacketDispatchAndRun, so the later nodes run nested inside this one call. Returns the pipeline
// if the exit code is still TRUE at the end, else null.
RxPipeline *RxPipelineExecute(RxPipeline *pipeline, void *data, RwBool heapReset)
{
    // Done before the first node runs, so nothing this run allocates is lost to the reset.
    if (heapReset && gHeap != nullptr) RxHeapReset(gHeap);
    gContext.pipeline = pipeline;
    gContext.exitCode = TRUE;
    gContext.params = RxExecutionParams{data, gHeap};
    // The entry node starts without a packet and makes one with RxPacketCreate. States above
    // rxPKST_UNUSED, in use or pending, mean a live packet.
    pipeline->packetState = rxPKST_PACKETLESS;
    RxPipelineNode *entry = &pipeline->nodes[0];
    if (!entry->nodeDef->nodeBody(entry, &gContext.params)) gContext.exitCode = FALSE;
    // A packet that was created but not consumed is still live here; destroying it returns its
    // owned data to the heap.
    if (pipeline->packetState > rxPKST_UNUSED) {
        pipeline->packetState = rxPKST_INUSE;
        RxPacketDestroy(pipeline->packet);
    }
    RwBool ok = gContext.exitCode;
    // The pipeline pointer and parameters are cleared but the exit code stays, so
    // RxPipelineGetExitCode still answers for this run afterwards.
    gContext.pipeline = nullptr;
    gContext.params = RxExecutionParams{};
    return ok ? pipeline : nullptr;
}

// Allocates nothing: a pipeline has one packet, which is marked in use and given the node's
// tables. Needs a current pipeline, so it may be called only during a run.
RxPacket *RxPacketCreate(RxPipelineNode *node)
{
    RxPipeline *pipeline = gContext.pipeline;
    pipeline->packetState = rxPKST_INUSE;
    TakeTables(pipeline->packet, node);
    return pipeline->packet;
}

// Hands over a packet that a dispatch left pending. Marking it in use makes a second fetch return
// null until the next dispatch.
RxPacket *RxPacketFetch(RxPipelineNode *)
{
    RxPipeline *pipeline = gContext.pipeline;
    if (pipeline == nullptr || pipeline->packetState != rxPKST_PENDING) return nullptr;
    pipeline->packetState = rxPKST_INUSE;
    return pipeline->packet;
}

RxPipelineNode *RxPacketDispatch(RxPipeline *pipeline, RxPipelineNode *node, RwUInt32 output)
{
    // Turns the output number into an index into the pipeline's nodes. A missing table or an
    // output past its end counts as unconnected.
    RwUInt32 target = node->outputs != nullptr && output < node->numOutputs ? node->outputs[output]
                                                                             : RXNODEOUTPUTUNCONNECTED;
    // The packet is left as it was; RxPacketDispatchAndRun destroys it afterwards.
    if (target == RXNODEOUTPUTUNCONNECTED) return nullptr;
    RxPipelineNode *next = &pipeline->nodes[target];
    if (pipeline->packetState > rxPKST_UNUSED) {
        RxPacket *packet = pipeline->packet;
        // One bit per output: output 2 is tested with 4.
        RwUInt32 bit = 1u << output;
        // Word 0 is a summary for the whole packet: with the output's bit set, the slots need no
        // scan. Word 1 + s belongs to slot s, so for output 1 slot 3 survives if slotsContinue[4]
        // has bit 2 set.
        if (!(packet->slotsContinue[0] & bit)) {
            for (RwUInt32 s = packet->numClusters; s-- > 0;) {
                RxCluster *cluster = RxPacketGetCluster(packet, s);
                if (!(packet->slotsContinue[1 + s] & bit) && cluster->clusterRef != nullptr) ClearCluster(cluster);
            }
        }
        // Has to follow the clearing above, which reads the sending node's masks through the
        // packet.
        TakeTables(packet, next);
        pipeline->packetState = rxPKST_PENDING;
    }
    return next;
}

// Moves clusters from the current pipeline's packet into the other pipeline's packet, pairing them
// by cluster definition because slot numbers differ between pipelines. The source comes from the
// execution context, not from the first argument.
void RxPacketDispatchToPipeline(RxPipeline *, RxPipeline *other)
{
    RxPipeline *current = gContext.pipeline;
    if (current->packetState <= rxPKST_UNUSED) return;
    RxPacket *from = current->packet;
    RxPacket *to = other->packet;
    const RxPipelineNode *entry = &other->nodes[0];
    for (RwUInt32 r = 0; r < other->numInputRequirements; ++r) {
        const RxPipelineInputRequirement &req = other->inputRequirements[r];
        for (RwUInt32 s = 0; s < from->numClusters; ++s) {
            RxCluster *cluster = RxPacketGetCluster(from, s);
            if (cluster->clusterRef == nullptr || cluster->clusterRef->clusterDef != req.clusterDef) continue;
            if (cluster->data != nullptr) {
                // The whole record moves, flags and counts included, so an external block stays
                // external and an owned block changes hands.
                RxCluster *dest = RxPacketGetCluster(to, req.slotIndex);
                *dest = *cluster;
                // The copied reference belongs to the old pipeline; the slot needs the one the new
                // entry node lists for it.
                dest->clusterRef = entry->slotClusterRefs[req.slotIndex];
                // Keeps RxPacketDestroy below from freeing the block that has just been handed
                // over.
                cluster->data = nullptr;
            }
            // The first slot with the wanted definition settles the requirement, even if it held
            // no data.
            break;
        }
    }
    RxPacketDestroy(from);
    TakeTables(to, entry);
    other->packetState = rxPKST_PENDING;
}

// Empties the packet for reuse; the packet object itself stays with its pipeline.
void RxPacketDestroy(RxPacket *packet)
{
    packet->pipeline->packetState = rxPKST_UNUSED;
    for (RwUInt32 s = 0; s < packet->numClusters; ++s) {
        RxCluster *cluster = RxPacketGetCluster(packet, s);
        if (cluster->clusterRef != nullptr) ClearCluster(cluster);
    }
    packet->flags = 0;
}

// Sends the packet through an output and runs the receiving node before returning. The result is
// TRUE even after a failure, which travels in the exit code instead.
RwBool RxPacketDispatchAndRun(RxPipelineNode *self, const RxExecutionParams *params, RwUInt32 output)
{
    RxPipeline *pipeline = gContext.pipeline;
    if (gContext.exitCode) {
        RxPipelineNode *next = RxPacketDispatch(pipeline, self, output);
        if (next != nullptr && !next->nodeDef->nodeBody(next, params)) gContext.exitCode = FALSE;
    }
    // Whatever the next node left over is destroyed, so a node wanting to dispatch again must
    // first create a new packet.
    if (pipeline->packetState > rxPKST_UNUSED) {
        pipeline->packetState = rxPKST_INUSE;
        RxPacketDestroy(pipeline->packet);
    }
    return TRUE;
}

RwBool RxPacketRunPipeline(RxPipeline *other, const RxExecutionParams *params)
{
    RxPipeline *current = gContext.pipeline;
    if (!gContext.exitCode) return TRUE;
    // Must come before the context switches to the other pipeline, since the source packet is
    // looked up through gContext.pipeline.
    RxPacketDispatchToPipeline(current, other);
    gContext.pipeline = other;
    RxPipelineNode *entry = &other->nodes[0];
    if (!entry->nodeDef->nodeBody(entry, params)) gContext.exitCode = FALSE;
    // Restored so that the remaining nodes of the outer pipeline find their own packet again.
    gContext.pipeline = current;
    if (other->packetState > rxPKST_UNUSED) {
        other->packetState = rxPKST_INUSE;
        RxPacketDestroy(other->packet);
    }
    return TRUE;
}

// Readies a cluster for writing and rewinds its cursor. The index counts the node's clusters of
// interest and is not range-checked. Null means that the node has no slot for it or that copying
// external data failed.
RxCluster *RxPacketOpenClusterForWrite(RxPacket *packet, RwUInt32 clusterIndex, RxPipelineNode *)
{
    RwUInt32 slot = packet->inputToClusterSlot[clusterIndex];
    if (slot == RXNOSLOT) return nullptr;
    RxCluster *cluster = RxPacketGetCluster(packet, slot);
    // First use of the slot in this packet: bind it and take the attributes it is created with.
    if (cluster->clusterRef == nullptr) {
        cluster->clusterRef = packet->slotClusterRefs[slot];
        cluster->attributes = cluster->clusterRef->creationAttributes;
    }
    cluster->flags |= rxCLFLAGS_MODIFIED;
    // Writes must not reach memory owned by someone else, so external data is first copied to the
    // heap. With 100 elements allocated, 40 used and a stride of 16, a block of 1600 bytes is made
    // and 640 are copied.
    if (cluster->flags & rxCLFLAGS_EXTERNAL) {
        void *external = cluster->data;
        // Saved because RxClusterInitializeData sets numUsed to 0.
        RwUInt32 used = cluster->numUsed;
        cluster->data = nullptr;
        // Without this the new heap block would still count as external and would not be freed
        // later.
        cluster->flags &= (RwUInt16)~rxCLFLAGS_EXTERNAL;
        if (RxClusterInitializeData(cluster, cluster->numAlloced, cluster->stride) == nullptr) {
            // Puts the external data back, so a failed open loses nothing.
            cluster->data = cluster->currentData = external;
            cluster->flags |= rxCLFLAGS_EXTERNAL | rxCLFLAGS_CLUSTERVALID;
            return nullptr;
        }
        memcpy(cluster->data, external, (size_t)used * cluster->stride);
        cluster->numUsed = used;
    }
    cluster->currentData = cluster->data;
    return cluster;
}

// Gives the cluster a new, empty block. An owned old block is freed first, so after a failure the
// old contents are gone and data is null.
RxCluster *RxClusterInitializeData(RxCluster *cluster, RwUInt32 numElements, RwUInt16 stride)
{
    if (cluster->data != nullptr && !(cluster->flags & rxCLFLAGS_EXTERNAL)) RxHeapFree(gHeap, cluster->data);
    cluster->data = cluster->currentData = nullptr;
    // The heap takes 32-bit sizes: a product beyond them must not wrap small.
    const uint64_t bytes = (uint64_t)numElements * stride;
    // For example, 70,000 elements of 65,535 bytes make 4,587,450,000, which cut to 32 bits would
    // ask for a mere 292,482,704.
    if (bytes > UINT32_MAX) {
        RwErrorReport(E_RW_NOMEM, bytes);
        return nullptr;
    }
    void *data = RxHeapAlloc(gHeap, (RwUInt32)bytes);
    if (data == nullptr) return nullptr;
    cluster->flags |= rxCLFLAGS_CLUSTERVALID;
    cluster->data = cluster->currentData = data;
    cluster->numAlloced = numElements;
    cluster->stride = stride;
    cluster->numUsed = 0;
    return cluster;
}

// Changes the element count at the present stride, which must be set beforehand. On failure the
// cluster's fields are left as they were.
RxCluster *RxClusterResizeData(RxCluster *cluster, RwUInt32 numElements)
{
    const uint64_t bytes = (uint64_t)numElements * cluster->stride;
    if (bytes > UINT32_MAX) {
        RwErrorReport(E_RW_NOMEM, bytes);
        return nullptr;
    }
    void *data = RxHeapRealloc(gHeap, cluster->data, (RwUInt32)bytes, TRUE);
    if (data == nullptr) return nullptr;
    cluster->data = cluster->currentData = data;
    cluster->flags |= rxCLFLAGS_CLUSTERVALID;
    // Shrinking from 50 used elements to 30 leaves 30; growing keeps the used count.
    if (cluster->numUsed > numElements) cluster->numUsed = numElements;
    cluster->numAlloced = numElements;
    return cluster;
}

RxCluster *RxClusterSetExternalData(RxCluster *cluster, void *data, RwUInt16 stride, RwUInt32 numElements)
{
    // Setting the same block again must not free it first.
    if (cluster->data != nullptr && cluster->data != data && !(cluster->flags & rxCLFLAGS_EXTERNAL))
        RxHeapFree(gHeap, cluster->data);
    cluster->flags |= rxCLFLAGS_CLUSTERVALID | rxCLFLAGS_EXTERNAL;
    cluster->data = cluster->currentData = data;
    cluster->stride = stride;
    cluster->numAlloced = cluster->numUsed = numElements;
    return cluster;
}

// Unlike RxClusterSetExternalData, this does not mark the block external. It must come from the
// pipeline heap, because later cleanup passes it to RxHeapFree. The elements count as both
// allocated and used.
RxCluster *RxClusterSetData(RxCluster *cluster, void *data, RwUInt16 stride, RwUInt32 numElements)
{
    if (cluster->data != nullptr && cluster->data != data && !(cluster->flags & rxCLFLAGS_EXTERNAL))
        RxHeapFree(gHeap, cluster->data);
    cluster->flags |= rxCLFLAGS_CLUSTERVALID;
    cluster->data = cluster->currentData = data;
    cluster->stride = stride;
    cluster->numAlloced = cluster->numUsed = numElements;
    return cluster;
}

// Drops the data but keeps clusterRef and stride, so the slot stays bound, unlike after
// ClearCluster.
RwUInt32 RxClusterDestroyData(RxCluster *cluster)
{
    if (cluster->data != nullptr && !(cluster->flags & rxCLFLAGS_EXTERNAL)) RxHeapFree(gHeap, cluster->data);
    cluster->flags = 0;
    cluster->numUsed = cluster->numAlloced = 0;
    cluster->data = nullptr;
    return 0;
}

// Changes the number alone; elements already stored are not rearranged.
RxCluster *RxClusterSetStride(RxCluster *cluster, RwUInt16 stride)
{
    cluster->stride = stride;
    return cluster;
}

RwUInt32 RxClusterGetAttributes(RxCluster *cluster) { return cluster != nullptr ? cluster->attributes : 0xFFFFFFFFu; }

RxCluster *RxClusterSetAttributes(RxCluster *cluster, RwUInt32 attributes)
{
    if (cluster != nullptr) cluster->attributes = attributes;
    return cluster;
}

// Finds the pipeline-wide record behind one of a node's clusters by way of its slot. Null if the
// index is out of range, the node has no slot table yet or the cluster has no slot.
RxPipelineCluster *RxPipelineNodeGetPipelineCluster(RxPipelineNode *node, RwUInt32 clusterIndex)
{
    if (node == nullptr || node->nodeDef == nullptr || clusterIndex >= node->nodeDef->numClustersOfInterest ||
        node->inputToClusterSlot == nullptr)
        return nullptr;
    RwUInt32 slot = node->inputToClusterSlot[clusterIndex];
    return slot == RXNOSLOT ? nullptr : node->slotClusterRefs[slot];
}

RwUInt32 RxPipelineClusterGetCreationAttributes(RxPipelineCluster *cluster)
{
    return cluster != nullptr ? cluster->creationAttributes : 0xFFFFFFFFu;
}

RxPipelineCluster *RxPipelineClusterSetCreationAttributes(RxPipelineCluster *cluster, RwUInt32 attributes)
{
    if (cluster != nullptr) cluster->creationAttributes = attributes;
    return cluster;
}
