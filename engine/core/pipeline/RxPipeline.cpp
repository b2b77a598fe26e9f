// Pipeline life cycle and editing. Everything here runs when modules build
// their pipelines, never per frame.
#include <cstdarg>
#include <cstring>
#include <initializer_list>

#include "RwEngine.h"
#include "RwError.h"
#include "RwMemory.h"
#include "RxPipelineInternal.h"

namespace {

// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
RwUInt32 Pad4(size_t n) { return (RwUInt32)((n + 3) & ~(size_t)3); }

// Takes the next part from a block and moves the cursor on by the size rounded up to pointer
// alignment; with 8-byte pointers, 12 bytes advance it by 16. There is no bounds check, so the
// caller's size must cover the rounding as well.
template <class T>
T *Carve(RwUInt8 *&cursor, size_t bytes)
{
    T *p = (T *)(void *)cursor;
    cursor += (bytes + alignof(void *) - 1) & ~(alignof(void *) - 1);
    return p;
}

// Tells whether a node pointer lies in the pipeline's current array and, if so, gives its index.
// On false the index is left unset. Outputs and the entry point store such indices rather than
// pointers, because the array moves when nodes are added.
bool NodeInArray(const RxPipeline *pipeline, const RxPipelineNode *node, RwUInt32 *index = nullptr)
{
    if (pipeline->nodes == nullptr || node < pipeline->nodes || node >= pipeline->nodes + pipeline->numNodes)
        return false;
    if (index != nullptr) *index = (RwUInt32)(node - pipeline->nodes);
    return true;
}

// Static definitions are not editable and so are never freed here. For an editable copy the
// reference count decides, since a clone shares definitions with its source and an unlocked user
// still needs them.
void FreeEditableIfUnused(RxNodeDefinition *def)
{
    if (def != nullptr && def->editable && def->referenceCount == 0) RwFree(def);
}

// An editable copy of `def` with one cluster appended (requirement `req`) or
// with `oldCluster` replaced by `newCluster`: one allocation holding the record,
// names and arrays.
RxNodeDefinition *CopyDefinition(const RxNodeDefinition *def, RxClusterDefinition *append, RxClusterRequirement req,
                                 RxClusterDefinition *oldCluster, RxClusterDefinition *newCluster)
{
    // A replacement keeps the cluster count, while an append adds one. All arrays that run
    // parallel to the clusters are sized with this new count, including those of each output.
    RwUInt32 numClusters = def->numClustersOfInterest + (append != nullptr ? 1 : 0);
    size_t size = sizeof(RxNodeDefinition) + Pad4(strlen(def->name) + 1) + numClusters * sizeof(RxClusterRef) +
                  numClusters * sizeof(RxClusterRequirement) + def->numOutputs * sizeof(RxNodeOutput);
    for (RwUInt32 k = 0; k < def->numOutputs; ++k)
        size += Pad4(strlen(def->outputs[k].name) + 1) + numClusters * sizeof(RxClusterOutputState) + 8;
    size += 64; // alignment gaps between the parts
    auto *block = (RwUInt8 *)RwMalloc(size);
    if (block == nullptr) {
        RwErrorReport(E_RW_NOMEM, (RwUInt32)size);
        return nullptr;
    }
    RwUInt8 *cursor = block;
    // The record is carved first, so its address is that of the whole block and a single RwFree of
    // the definition releases everything. The assignment below brings over the callbacks, but also
    // pointers into the source, which the following lines replace one by one.
    auto *copy = Carve<RxNodeDefinition>(cursor, sizeof(RxNodeDefinition));
    *copy = *def;
    // Names are duplicated because the source may itself be an editable copy that GiveNodeCopy
    // frees right afterwards.
    RwChar *name = Carve<RwChar>(cursor, Pad4(strlen(def->name) + 1));
    strcpy(name, def->name);
    copy->name = name;
    copy->numClustersOfInterest = numClusters;
    copy->clustersOfInterest = Carve<RxClusterRef>(cursor, numClusters * sizeof(RxClusterRef));
    copy->inputRequirements = Carve<RxClusterRequirement>(cursor, numClusters * sizeof(RxClusterRequirement));
    for (RwUInt32 i = 0; i < def->numClustersOfInterest; ++i) {
        copy->clustersOfInterest[i] = def->clustersOfInterest[i];
        // The new cluster takes over the old one's position, requirement and output states, so a
        // node body that uses slot numbers keeps working.
        if (oldCluster != nullptr && copy->clustersOfInterest[i].clusterDef == oldCluster)
            copy->clustersOfInterest[i].clusterDef = newCluster;
        copy->inputRequirements[i] = def->inputRequirements[i];
    }
    if (append != nullptr) {
        // Appending at the end leaves the slot numbers of the existing clusters unchanged.
        copy->clustersOfInterest[numClusters - 1] = RxClusterRef{append, 0, 0};
        copy->inputRequirements[numClusters - 1] = req;
    }
    copy->outputs = Carve<RxNodeOutput>(cursor, def->numOutputs * sizeof(RxNodeOutput));
    for (RwUInt32 k = 0; k < def->numOutputs; ++k) {
        const RxNodeOutput &from = def->outputs[k];
        RxNodeOutput &to = copy->outputs[k];
        RwChar *outName = Carve<RwChar>(cursor, Pad4(strlen(from.name) + 1));
        strcpy(outName, from.name);
        to.name = outName;
        to.allOtherClusters = from.allOtherClusters;
        to.outputClusters = Carve<RxClusterOutputState>(cursor, numClusters * sizeof(RxClusterOutputState));
        for (RwUInt32 i = 0; i < def->numClustersOfInterest; ++i) to.outputClusters[i] = from.outputClusters[i];
        // For a cluster the source did not list, each output's allOtherClusters state applied. The
        // appended entry repeats it, so listing the cluster does not change its validity
        // downstream.
        if (append != nullptr) to.outputClusters[numClusters - 1] = from.allOtherClusters;
    }
    // Both fields came over with the record and must be reset: the copy may be freed, and no
    // initialised node counts on it yet.
    copy->editable = 1;
    copy->referenceCount = 0;
    return copy;
}

// Swaps a node's definition for an edited copy; the old one goes when it was
// an editable copy that nothing counts.
RxNodeDefinition *GiveNodeCopy(RxPipelineNode *node, RxClusterDefinition *append, RxClusterRequirement req,
                               RxClusterDefinition *oldCluster, RxClusterDefinition *newCluster)
{
    // The copy is made before the old definition goes, because it reads from it. On failure the
    // node keeps its old definition.
    RxNodeDefinition *copy = CopyDefinition(node->nodeDef, append, req, oldCluster, newCluster);
    if (copy == nullptr) return nullptr;
    FreeEditableIfUnused(node->nodeDef);
    node->nodeDef = copy;
    return copy;
}

// Compares cluster definitions by address, so two definitions with equal names still count as
// different.
bool Lists(const RxNodeDefinition *def, const RxClusterDefinition *cluster)
{
    for (RwUInt32 i = 0; i < def->numClustersOfInterest; ++i)
        if (def->clustersOfInterest[i].clusterDef == cluster) return true;
    return false;
}

// Outputs and edit record of a new node for `def`; false after recording the error.
bool MakeNodeParts(const RxNodeDefinition *def, RwUInt32 **outputs, RxPipelineNodeEditRecord **edit)
{
    *outputs = nullptr;
    // A definition without outputs leaves the array pointer null.
    if (def->numOutputs > 0) {
        if (def->numOutputs > RXNODEMAXOUTPUTS) {
            RwErrorReport(E_RX_TOOMANYOUTPUTS);
            return false;
        }
        if (def->numClustersOfInterest > RXNODEMAXCLUSTERSOFINTEREST) {
            RwErrorReport(E_RX_TOOMANYCLUSTERSOFINTEREST);
            return false;
        }
        *outputs = (RwUInt32 *)RwMalloc(def->numOutputs * sizeof(RwUInt32));
        if (*outputs == nullptr) {
            RwErrorReport(E_RW_NOMEM, (RwUInt32)(def->numOutputs * sizeof(RwUInt32)));
            return false;
        }
        // The unconnected mark is required, since RxPipelineConnectOutputToInput refuses an output
        // that holds anything else.
        for (RwUInt32 k = 0; k < def->numOutputs; ++k) (*outputs)[k] = RXNODEOUTPUTUNCONNECTED;
    }
    *edit = (RxPipelineNodeEditRecord *)RwMalloc(sizeof(RxPipelineNodeEditRecord));
    if (*edit == nullptr) {
        RwErrorReport(E_RW_NOMEM, (RwUInt32)sizeof(RxPipelineNodeEditRecord));
        // On failure nothing is left for the caller to free.
        RwFree(*outputs);
        *outputs = nullptr;
        return false;
    }
    **edit = RxPipelineNodeEditRecord{};
    return true;
}

// Places the node array at the first 32-byte boundary of a fresh block.
RxPipelineNode *NewNodeBlock(RwUInt32 count, void **block)
{
    // The 31 spare bytes leave room for the shift to the boundary. A block at address 40 puts the
    // nodes at 64, because 40 + 31 = 71 rounds down to 64. The raw block pointer must be kept, as
    // that is the one to pass to RwFree.
    size_t bytes = count * sizeof(RxPipelineNode) + 31;
    *block = RwMalloc(bytes);
    if (*block == nullptr) {
        RwErrorReport(E_RW_NOMEM, (RwUInt32)bytes);
        return nullptr;
    }
    return (RxPipelineNode *)(((uintptr_t)*block + 31) & ~(uintptr_t)31);
}

// Undoes the initialisation made by RxPipelineUnlock for one node, in reverse: first the per-node
// callback, then the definition's own once its last user is gone. The count spans all pipelines
// using the definition. It must run once per successful initialisation, and it frees no memory of
// the node.
void TermNode(RxPipelineNode *node)
{
    RxNodeDefinition *def = node->nodeDef;
    if (def->pipelineNodeTerm != nullptr) def->pipelineNodeTerm(node);
    if (--def->referenceCount == 0 && def->nodeTerm != nullptr) def->nodeTerm(def);
}

}  // namespace

// Frees what a node owns without running any term callback, so an initialised node needs TermNode
// first. nodeDef is left as it was although an editable definition may be gone, so callers must
// overwrite it or drop the node.
void rxPipelineNodeRelease(RxPipelineNode *node)
{
    // The init data hangs off the edit record and has to go before the record does.
    if (node->topSortData != nullptr) RwFree(node->topSortData->initializationData);
    RwFree(node->topSortData);
    RwFree(node->outputs);
    FreeEditableIfUnused(node->nodeDef);
    node->topSortData = nullptr;
    node->outputs = nullptr;
}

// Returns a pipeline without nodes, or null after reporting the error. RxPipelineAddFragment takes
// it only while locked is set.
RxPipeline *RxPipelineCreate(void)
{
    auto *pipeline = (RxPipeline *)RwMalloc(sizeof(RxPipeline));
    if (pipeline == nullptr) {
        RwErrorReport(E_RW_NOMEM, (RwUInt32)sizeof(RxPipeline));
        return nullptr;
    }
    *pipeline = RxPipeline{};
    return pipeline;
}

// Accepts null. Works on locked and unlocked pipelines alike.
void RxPipelineDestroy(RxPipeline *pipeline)
{
    if (pipeline == nullptr) return;
    for (RwUInt32 i = 0; i < pipeline->numNodes; ++i) {
        RxPipelineNode *node = &pipeline->nodes[i];
        if (node->nodeDef == nullptr) continue;
        // Nodes of a locked pipeline were already terminated by RxPipelineLock, or never
        // initialised. Terminating them here would lower the reference counts twice.
        if (!pipeline->locked) TermNode(node);
        rxPipelineNodeRelease(node);
    }
    // The block and not the nodes pointer is freed, because the array starts at an aligned address
    // inside it.
    RwFree(pipeline->nodeBlock);
    RwFree(pipeline->compiledBlock);
    RwFree(pipeline);
}

// Opens a pipeline for editing by undoing what RxPipelineUnlock built. Locking twice is harmless:
// the second call returns at once, so nodes are not terminated again.
RxPipeline *RxPipelineLock(RxPipeline *pipeline)
{
    if (pipeline->locked) return pipeline;
    pipeline->locked = TRUE;
    for (RwUInt32 i = 0; i < pipeline->numNodes; ++i) {
        RxPipelineNode *node = &pipeline->nodes[i];
        if (node->nodeDef == nullptr) continue;
        // Term callbacks run while the compiled block still exists; it is freed only after the
        // loop.
        TermNode(node);
        node->slotClusterRefs = nullptr;
    }
    RwFree(pipeline->compiledBlock);
    pipeline->compiledBlock = nullptr;
    return pipeline;
}

// Turns an edited pipeline into a runnable one: sort, compile, initialise the nodes, then
// configure them. On any failure it returns null and the pipeline stays locked.
RxPipeline *RxPipelineUnlock(RxPipeline *pipeline)
{
    if (pipeline == nullptr) {
        RwErrorReport(E_RW_NULLP);
        return nullptr;
    }
    if (!pipeline->locked) {
        RwErrorReport(E_RX_UNLOCKEDPIPE);
        return nullptr;
    }
    // An empty pipeline has nothing to compile and needs no entry point.
    if (pipeline->numNodes == 0) {
        pipeline->locked = FALSE;
        return pipeline;
    }
    // Also catches an entry node that was deleted, since RxPipelineDeleteNode leaves its slot in
    // place with a null definition.
    if (pipeline->entryPoint >= pipeline->numNodes || pipeline->nodes[pipeline->entryPoint].nodeDef == nullptr) {
        RwErrorReport(E_RX_INVALIDENTRYPOINT);
        return nullptr;
    }
    if (!rxPipelineSortNodes(pipeline) || rxPipelineCompile(pipeline) != 0) {
        RwFree(pipeline->compiledBlock);
        pipeline->compiledBlock = nullptr;
        return nullptr;
    }
    // Inits run from the last node to the first. A failing callback undoes what
    // the earlier ones did, so a pipeline that stays locked holds no counts.
    RwUInt32 n = pipeline->numNodes;
    // Example: with four nodes, if 3 and 2 succeed and 1 fails, done is 2 and the cleanup
    // terminates nodes 2 and 3 only.
    RwUInt32 done = n; // nodes [done, n) are fully initialised
    bool failed = false;
    for (RwUInt32 i = n; i-- > 0 && !failed;) {
        RxPipelineNode *node = &pipeline->nodes[i];
        RxNodeDefinition *def = node->nodeDef;
        if (def == nullptr) {
            // Empty slots still move the mark down, which keeps the range contiguous. The cleanup
            // skips them by their null definition.
            done = i;
            continue;
        }
        // nodeInit runs only when the count rises from zero, so once for all pipelines sharing the
        // definition. If it fails, the count just taken is given back here, because the cleanup
        // below does not reach this node.
        if (def->referenceCount++ == 0 && def->nodeInit != nullptr && !def->nodeInit(def)) {
            --def->referenceCount;
            failed = true;
        } else if (def->pipelineNodeInit != nullptr && !def->pipelineNodeInit(node)) {
            // The node's own init failed, so pipelineNodeTerm is not called for it. Its definition
            // may have been initialised just above, though, and that has to be undone if no one
            // else uses it.
            if (--def->referenceCount == 0 && def->nodeTerm != nullptr) def->nodeTerm(def);
            failed = true;
        } else {
            done = i;
        }
    }
    // Configuration is a second pass so that each callback finds all nodes initialised. By then
    // done is 0, so a failure here terminates every node.
    for (RwUInt32 i = n; i-- > 0 && !failed;) {
        RxPipelineNode *node = &pipeline->nodes[i];
        if (node->nodeDef != nullptr && node->nodeDef->pipelineNodeConfig != nullptr &&
            !node->nodeDef->pipelineNodeConfig(node, pipeline))
            failed = true;
    }
    if (failed) {
        for (RwUInt32 i = done; i < n; ++i)
            if (pipeline->nodes[i].nodeDef != nullptr) TermNode(&pipeline->nodes[i]);
        RwFree(pipeline->compiledBlock);
        pipeline->compiledBlock = nullptr;
        return nullptr;
    }
    // Cleared last, once no step can fail any more.
    pipeline->locked = FALSE;
    return pipeline;
}

// Appends a list of definitions ended by a null pointer and chains them through their first
// outputs. The node array is reallocated, so node pointers obtained earlier become invalid, even
// when the call fails after that point; indices stay good.
RxPipeline *RxPipelineAddFragment(RxPipeline *pipeline, RwUInt32 *firstIndex, RxNodeDefinition *nodeDef0, ...)
{
    if (pipeline == nullptr) {
        RwErrorReport(E_RW_NULLP);
        return nullptr;
    }
    if (!pipeline->locked) {
        RwErrorReport(E_RX_UNLOCKEDPIPE);
        return nullptr;
    }
    RwUInt32 count = 0;
    va_list args;
    va_start(args, nodeDef0);
    // A first pass only counts, as the array has to be allocated in one piece. The arguments are
    // walked again below to build the nodes.
    for (RxNodeDefinition *def = nodeDef0; def != nullptr; def = va_arg(args, RxNodeDefinition *)) ++count;
    va_end(args);
    if (count == 0) return nullptr;

    RwUInt32 oldCount = pipeline->numNodes;
    void *block;
    RxPipelineNode *nodes = NewNodeBlock(oldCount + count, &block);
    if (nodes == nullptr) return nullptr;
    // A plain byte copy is enough: the outputs and edit records are separate allocations and move
    // to the new array by pointer. That is why the old block is freed without releasing its nodes.
    if (oldCount > 0) memcpy(nodes, pipeline->nodes, oldCount * sizeof(RxPipelineNode));
    RwFree(pipeline->nodeBlock);
    pipeline->nodeBlock = block;
    pipeline->nodes = nodes;
    // Raised before the nodes are built, because connecting them checks that the target lies
    // within the array.
    pipeline->numNodes = oldCount + count;

    RwUInt32 added = 0;
    bool stopped = false;
    va_start(args, nodeDef0);
    RxNodeDefinition *def = nodeDef0;
    for (RwUInt32 k = 0; k < count; ++k, def = va_arg(args, RxNodeDefinition *)) {
        RxPipelineNode *node = &nodes[oldCount + k];
        *node = RxPipelineNode{};
        // On failure this has already cleaned up after itself, so the node needs no release here.
        if (!MakeNodeParts(def, &node->outputs, &node->topSortData)) {
            stopped = true;
            break;
        }
        node->numOutputs = def->numOutputs;
        node->nodeDef = def;
        // For definitions A, B and C this links output 0 of A to B and output 0 of B to C. A
        // definition without outputs can therefore only come last.
        if (k > 0) {
            RwUInt32 *prevOut = RxPipelineNodeFindOutputByIndex(node - 1, 0);
            if (prevOut == nullptr || RxPipelineConnectOutputToInput(pipeline, prevOut, node) == nullptr) {
                // This node is not yet counted in added, so the rollback below would miss it.
                rxPipelineNodeRelease(node);
                stopped = true;
                break;
            }
        }
        ++added;
    }
    va_end(args);
    if (stopped) {
        // Restores the old node count. The old nodes remain usable in the new block, and only the
        // nodes completed by this call are released.
        pipeline->numNodes = oldCount;
        for (RwUInt32 k = added; k-- > 0;) rxPipelineNodeRelease(&nodes[oldCount + k]);
        return nullptr;
    }
    if (firstIndex != nullptr) *firstIndex = oldCount;
    return pipeline;
}

// Exchanges a node's definition in place. Its index does not change, so connections leading to it
// stay valid, but its init data is dropped.
RxPipeline *RxPipelineReplaceNode(RxPipeline *pipeline, RxPipelineNode *node, RxNodeDefinition *nodeDef)
{
    if (pipeline == nullptr || !pipeline->locked || node == nullptr || node->nodeDef == nullptr || nodeDef == nullptr)
        return nullptr;
    RwUInt32 *outputs;
    RxPipelineNodeEditRecord *edit;
    // The new parts are made before the old ones are released, so a failed allocation leaves the
    // node untouched.
    if (!MakeNodeParts(nodeDef, &outputs, &edit)) return nullptr;
    // Connections carry over by output index. Going from 3 outputs to 2 keeps outputs 0 and 1;
    // going from 1 to 2 leaves the second unconnected.
    RwUInt32 keep = nodeDef->numOutputs < node->numOutputs ? nodeDef->numOutputs : node->numOutputs;
    for (RwUInt32 k = 0; k < keep; ++k) outputs[k] = node->outputs[k];
    rxPipelineNodeRelease(node);
    *node = RxPipelineNode{};
    node->nodeDef = nodeDef;
    node->numOutputs = nodeDef->numOutputs;
    node->outputs = outputs;
    node->topSortData = edit;
    return pipeline;
}

// Empties the slot but does not close the gap, since moving later nodes would invalidate the
// indices stored in outputs and in the entry point. A null definition marks the slot as deleted.
RxPipeline *RxPipelineDeleteNode(RxPipeline *pipeline, RxPipelineNode *node)
{
    RwUInt32 index;
    if (pipeline == nullptr || !pipeline->locked || node == nullptr || node->nodeDef == nullptr) return nullptr;
    bool inArray = NodeInArray(pipeline, node, &index);
    rxPipelineNodeRelease(node);
    node->nodeDef = nullptr;
    node->numOutputs = 0;
    if (!inArray) return pipeline;
    for (RwUInt32 i = 0; i < pipeline->numNodes; ++i) {
        RxPipelineNode *other = &pipeline->nodes[i];
        if (other->nodeDef == nullptr) continue;
        // The deleted index must not remain as a target in any other node.
        for (RwUInt32 k = 0; k < other->numOutputs; ++k)
            if (other->outputs[k] == index) other->outputs[k] = RXNODEOUTPUTUNCONNECTED;
    }
    return pipeline;
}

// Stores the target's index in the output. An output that is already connected is refused and has
// to be disconnected first.
RxPipeline *RxPipelineConnectOutputToInput(RxPipeline *pipeline, RwUInt32 *output, RxPipelineNode *node)
{
    RwUInt32 index;
    if (pipeline == nullptr || !pipeline->locked || output == nullptr || *output != RXNODEOUTPUTUNCONNECTED ||
        node == nullptr || node->nodeDef == nullptr || !NodeInArray(pipeline, node, &index))
        return nullptr;
    *output = index;
    return pipeline;
}

// The caller names the node it expects at the other end; if the output leads elsewhere, nothing
// changes and null is returned.
RxPipeline *RxPipelineDisconnectOutput(RxPipeline *pipeline, RwUInt32 *output, RxPipelineNode *node)
{
    if (pipeline == nullptr || !pipeline->locked || output == nullptr || node == nullptr) return nullptr;
    RwUInt32 index;
    if (!NodeInArray(pipeline, node, &index) || *output != index) return nullptr;
    *output = RXNODEOUTPUTUNCONNECTED;
    return pipeline;
}

RxPipeline *RxPipelineSetEntryNode(RxPipeline *pipeline, RxPipelineNode *node)
{
    RwUInt32 index;
    if (pipeline == nullptr || !pipeline->locked || node == nullptr || node->nodeDef == nullptr ||
        !NodeInArray(pipeline, node, &index))
        return nullptr;
    // Stored as an index, so it stays correct when RxPipelineAddFragment moves the array.
    pipeline->entryPoint = index;
    return pipeline;
}

// Answers only while the pipeline is locked, and returns null for an unlocked one.
RxPipelineNode *RxPipelineGetEntryNode(RxPipeline *pipeline)
{
    if (pipeline == nullptr || !pipeline->locked || pipeline->entryPoint == RXNODEOUTPUTUNCONNECTED ||
        pipeline->entryPoint >= pipeline->numNodes)
        return nullptr;
    return &pipeline->nodes[pipeline->entryPoint];
}

// Works in either lock state. The result can be a deleted slot, so callers should test its
// nodeDef.
RxPipelineNode *RxPipelineFindNodeByIndex(RxPipeline *pipeline, RwUInt32 index)
{
    if (pipeline == nullptr || index >= pipeline->numNodes) return nullptr;
    return &pipeline->nodes[index];
}

RxPipelineNode *RxPipelineFindNodeByName(RxPipeline *pipeline, const RwChar *name, RxPipelineNode *start,
                                         RwUInt32 *result)
{
    // This value stays in place whenever null is returned.
    if (result != nullptr) *result = 0xFFFFFFFFu;
    if (pipeline == nullptr || name == nullptr || pipeline->numNodes == 0) return nullptr;
    RwUInt32 from = 0;
    if (start != nullptr) {
        RwUInt32 index;
        if (!NodeInArray(pipeline, start, &index)) return nullptr;
        // The search begins behind start, so passing the previous hit finds the next node of the
        // same name.
        from = index + 1;
    }
    for (RwUInt32 i = from; i < pipeline->numNodes; ++i) {
        RxNodeDefinition *def = pipeline->nodes[i].nodeDef;
        if (def != nullptr && RWSRCGLOBAL(stringFuncs).vecStrcmp(def->name, name) == 0) {
            if (result != nullptr) *result = pipeline->numNodes - i;
            return &pipeline->nodes[i];
        }
    }
    return nullptr;
}

// Looks the name up in the definition and returns the node's own connection slot at that position,
// ready for RxPipelineConnectOutputToInput.
RwUInt32 *RxPipelineNodeFindOutputByName(RxPipelineNode *node, const RwChar *name)
{
    if (node == nullptr || node->nodeDef == nullptr || name == nullptr) return nullptr;
    for (RwUInt32 k = 0; k < node->nodeDef->numOutputs; ++k)
        if (RWSRCGLOBAL(stringFuncs).vecStrcmp(node->nodeDef->outputs[k].name, name) == 0) return &node->outputs[k];
    return nullptr;
}

// The returned pointer leads into the node's separate outputs array. It therefore survives a move
// of the node array, but not a release or replacement of the node.
RwUInt32 *RxPipelineNodeFindOutputByIndex(RxPipelineNode *node, RwUInt32 index)
{
    if (node == nullptr || node->nodeDef == nullptr || index >= node->numOutputs) return nullptr;
    return &node->outputs[index];
}

// A connection stores nothing but the target's index, so the node itself serves as its input.
RxPipelineNode *RxPipelineNodeGetInput(RxPipelineNode *node)
{
    return node != nullptr && node->nodeDef != nullptr ? node : nullptr;
}

// Gives the node its own definition with the cluster added as optional. Other nodes using the
// former definition are not affected. A cluster already listed is refused with null.
RxPipeline *RxPipelineNodeRequestCluster(RxPipeline *pipeline, RxPipelineNode *node, RxClusterDefinition *cluster)
{
    if (pipeline == nullptr || !pipeline->locked || node == nullptr || node->nodeDef == nullptr ||
        cluster == nullptr || Lists(node->nodeDef, cluster))
        return nullptr;
    return GiveNodeCopy(node, cluster, rxCLREQ_OPTIONAL, nullptr, nullptr) != nullptr ? pipeline : nullptr;
}

RxPipeline *RxPipelineNodeReplaceCluster(RxPipeline *pipeline, RxPipelineNode *node, RxClusterDefinition *oldCluster,
                                         RxClusterDefinition *newCluster)
{
    if (pipeline == nullptr || !pipeline->locked || node == nullptr || node->nodeDef == nullptr ||
        oldCluster == nullptr || newCluster == nullptr || !Lists(node->nodeDef, oldCluster))
        return nullptr;
    return GiveNodeCopy(node, nullptr, 0, oldCluster, newCluster) != nullptr ? pipeline : nullptr;
}

// Unlike RxPipelineNodeRequestCluster this adds the cluster as not wanted on input and returns the
// new definition. It gets no pipeline to check, so the caller must make sure it is locked: the
// copy starts with a count of zero, while an initialised node is expected to hold one.
RxNodeDefinition *RxPipelineNodeAddClusterOfInterest(RxPipelineNode *node, RxClusterDefinition *cluster)
{
    if (node == nullptr || node->nodeDef == nullptr || cluster == nullptr || Lists(node->nodeDef, cluster))
        return nullptr;
    return GiveNodeCopy(node, cluster, rxCLREQ_DONTWANT, nullptr, nullptr);
}

// Replaces any earlier init data, so pointers to the old data become invalid. The new memory is
// not filled in. If the allocation fails, the size is set to 0 to match the null pointer.
void *RxPipelineNodeCreateInitData(RxPipelineNode *node, RwUInt32 size)
{
    RxPipelineNodeEditRecord *edit = node->topSortData;
    RwFree(edit->initializationData);
    edit->initializationData = RwMalloc(size);
    edit->initializationDataSize = edit->initializationData != nullptr ? size : 0;
    if (edit->initializationData == nullptr) RwErrorReport(E_RW_NOMEM, size);
    return edit->initializationData;
}

void *RxPipelineNodeGetInitData(RxPipelineNode *node) { return node->topSortData->initializationData; }

// Returns 0xFFFFFFFF for a null node but 0 for one without a handler; otherwise the handler's own
// result.
RwUInt32 RxPipelineNodeSendConfigMsg(RxPipelineNode *node, RwUInt32 msg, RwUInt32 intParam, void *ptrParam)
{
    if (node == nullptr) return 0xFFFFFFFFu;
    if (node->nodeDef == nullptr || node->nodeDef->configMsgHandler == nullptr) return 0;
    return node->nodeDef->configMsgHandler(node, msg, intParam, ptrParam);
}

RxPipelineNode *RxPipelineNodeForAllConnectedOutputs(RxPipelineNode *node, RxPipeline *pipeline,
                                                     RxPipelineNodeOutputCallBack callBack, void *data)
{
    if (pipeline == nullptr || node == nullptr || callBack == nullptr || !NodeInArray(pipeline, node)) return nullptr;
    for (RwUInt32 k = 0; k < node->numOutputs; ++k) {
        // Skips unconnected outputs, as their marker is no valid index.
        if (node->outputs[k] >= pipeline->numNodes) continue;
        // A null result from the callback only ends the walk early; the function still returns the
        // node.
        if (callBack(node, &pipeline->nodes[node->outputs[k]], data) == nullptr) break;
    }
    return node;
}

// Copies an unlocked pipeline node by node and unlocks the copy, which sorts, compiles and
// initialises it on its own. Definitions are shared with the source, while outputs and init data
// are duplicated.
RxPipeline *RxPipelineClone(RxPipeline *pipeline)
{
    if (pipeline == nullptr || pipeline->locked) return nullptr;
    RxPipeline *clone = RxPipelineCreate();
    if (clone == nullptr || pipeline->numNodes == 0) return clone;
    // The copy is built in the locked state. RxPipelineUnlock demands it, and it makes
    // RxPipelineDestroy skip the term callbacks if a step below fails.
    clone->locked = TRUE;
    RxPipelineNode *nodes = NewNodeBlock(pipeline->numNodes, &clone->nodeBlock);
    if (nodes == nullptr) {
        RxPipelineDestroy(clone);
        return nullptr;
    }
    clone->nodes = nodes;
    for (RwUInt32 i = 0; i < pipeline->numNodes; ++i) {
        const RxPipelineNode &from = pipeline->nodes[i];
        RxPipelineNode &to = nodes[i];
        to = RxPipelineNode{};
        if (from.nodeDef == nullptr || !MakeNodeParts(from.nodeDef, &to.outputs, &to.topSortData)) {
            // Limits the destruction to nodes 0 to i - 1, which are complete.
            clone->numNodes = i;
            RxPipelineDestroy(clone);
            return nullptr;
        }
        // From here on node i owns memory, so it must be counted before the init data can fail.
        clone->numNodes = i + 1;
        to.nodeDef = from.nodeDef;
        to.numOutputs = from.numOutputs;
        // The indices can be taken over as they are, because both arrays have the same order.
        if (from.numOutputs > 0) memcpy(to.outputs, from.outputs, from.numOutputs * sizeof(RwUInt32));
        const RxPipelineNodeEditRecord *edit = from.topSortData;
        if (edit->initializationData != nullptr) {
            if (RxPipelineNodeCreateInitData(&to, edit->initializationDataSize) == nullptr) {
                RxPipelineDestroy(clone);
                return nullptr;
            }
            // Copied byte by byte, so any pointer inside the init data leads to the same object in
            // both pipelines.
            memcpy(to.topSortData->initializationData, edit->initializationData, edit->initializationDataSize);
        }
    }
    if (RxPipelineUnlock(clone) == nullptr) {
        RxPipelineDestroy(clone);
        return nullptr;
    }
    return clone;
}

RxPipeline *RxPipelineInsertNodeBetween(RxPipeline *pipeline, RxPipelineNode *from, RxPipelineNode *to,
                                        RxNodeDefinition *nodeDef)
{
    if (pipeline == nullptr || (from == nullptr && to == nullptr) || nodeDef == nullptr) return nullptr;
    // Positions are noted as indices because adding the new node moves the array and invalidates
    // from and to.
    RwUInt32 fromIndex = 0, toIndex = 0, reroute = RXNODEOUTPUTUNCONNECTED;
    if (from != nullptr && !NodeInArray(pipeline, from, &fromIndex)) return nullptr;
    if (to != nullptr && !NodeInArray(pipeline, to, &toIndex)) return nullptr;
    if (from != nullptr && to != nullptr) {
        // Finds the first output of from that leads to to. Without such a connection there is no
        // place between them and the call fails before anything is changed.
        for (RwUInt32 k = 0; k < from->numOutputs && reroute == RXNODEOUTPUTUNCONNECTED; ++k)
            if (from->outputs[k] == toIndex) reroute = k;
        if (reroute == RXNODEOUTPUTUNCONNECTED) return nullptr;
    } else if (from != nullptr) {
        if (from->numOutputs != 0) return nullptr;
    } else if (toIndex != 0) {
        return nullptr;
    }
    // The clusters the neighbours hold must reach the new node too.
    RwUInt32 slots = pipeline->packetNumClusterSlots;
    RxClusterDefinition **seen = nullptr;
    RwUInt32 numSeen = 0;
    if (slots > 0) {
        // Each of the two neighbours contributes at most one cluster per slot, so twice the slot
        // count is always enough: 5 slots make room for 10.
        seen = (RxClusterDefinition **)RwMalloc(2 * slots * sizeof(RxClusterDefinition *));
        if (seen == nullptr) {
            RwErrorReport(E_RW_NOMEM, (RwUInt32)(2 * slots * sizeof(RxClusterDefinition *)));
            return nullptr;
        }
    }
    for (RxPipelineNode *neighbour : {from, to}) {
        if (neighbour == nullptr || neighbour->slotClusterRefs == nullptr) continue;
        for (RwUInt32 s = 0; s < slots; ++s) {
            RxPipelineCluster *pc = neighbour->slotClusterRefs[s];
            if (pc == nullptr) continue;
            bool repeat = false;
            // Clusters held by both neighbours are recorded once, since the new node may list each
            // only once.
            for (RwUInt32 j = 0; j < numSeen; ++j) repeat |= seen[j] == pc->clusterDef;
            if (!repeat) seen[numSeen++] = pc->clusterDef;
        }
    }
    // Locking has to wait until the clusters are collected, because it clears slotClusterRefs.
    RxPipelineLock(pipeline);
    RwUInt32 newIndex;
    // The terminator is cast because a variable argument list needs a real pointer there.
    bool ok = RxPipelineAddFragment(pipeline, &newIndex, nodeDef, (RxNodeDefinition *)nullptr) != nullptr;
    RxPipelineNode *node = ok ? &pipeline->nodes[newIndex] : nullptr;
    // Clusters the definition does not list yet are added as optional. Each addition makes a new
    // copy, and GiveNodeCopy frees the previous one.
    for (RwUInt32 j = 0; ok && j < numSeen; ++j)
        if (!Lists(node->nodeDef, seen[j]))
            ok = GiveNodeCopy(node, seen[j], rxCLREQ_OPTIONAL, nullptr, nullptr) != nullptr;
    RwFree(seen);
    // The pipeline remains locked on this path as well.
    if (!ok) return nullptr;
    if (from != nullptr && to != nullptr) {
        // Fetched again by index, as the old pointer refers to the freed array.
        from = &pipeline->nodes[fromIndex];
        from->outputs[reroute] = newIndex;
    }
    if (to != nullptr) {
        RwUInt32 *out = RxPipelineNodeFindOutputByIndex(node, 0);
        if (out != nullptr) *out = toIndex;
    }
    // A failed unlock leaves the pipeline locked for its owner to mend or destroy.
    return RxPipelineUnlock(pipeline);
}
