// Hierarchies: creation (whole, for a subtree, or as a copy), destruction,
// node lookup and the binding of nodes to the frames that carry their ids.
#include "hanim/HAnimInternal.h"

#include <cstring>

namespace {

// Rounds up to the next multiple of 16, so 0x1009 becomes 0x1010 and 0x1010 stays. The block needs
// 15 spare bytes for this.
RwUInt8 *Aligned16(void *block) { return (RwUInt8 *)(((uintptr_t)block + 15) & ~(uintptr_t)15); }

bool KeyFrameSizeFits(RwInt32 size)
{
    if (size <= rpHANIMMAXKEYFRAMESIZE) return true;
    RwErrorReport(E_RW_INVALIDPARAM);
    return false;
}

// The record with room for three arrays of `numNodes` slots, zeroed, and the
// fields every hierarchy starts with.
RpHAnimHierarchy *AllocateRecord(RwInt32 numNodes, RwUInt32 flags, RwInt32 maxKeyFrameSize)
{
    // The record and its three keyframe arrays are one block, so a single RwFree releases them
    // all. The size is fixed here for the largest keyframe the hierarchy may ever play.
    const size_t bytes = sizeof(RpHAnimHierarchy) +
                         3 * (size_t)numNodes * (size_t)RpHAnimKeyFrameSlotSize(maxKeyFrameSize);
    auto *h = (RpHAnimHierarchy *)RwMalloc(bytes);
    if (h == nullptr) {
        rpHAnimReportNoMemory();
        return nullptr;
    }
    std::memset(h, 0, bytes);
    h->flags = flags;
    h->numNodes = numNodes;
    h->timeCallBackTime = -1.0f;
    h->maxKeyFrameSize = maxKeyFrameSize;
    // Until an animation is set, slots are stepped by the whole slot.
    h->currentKeyFrameSize = RpHAnimKeyFrameSlotSize(maxKeyFrameSize);
    // A whole hierarchy is its own parent at offset 0, which lets code that subtracts the offset
    // treat wholes and subtrees alike.
    h->parentHierarchy = h;
    return h;
}

// What BindFrame needs on its way down the frame tree, passed through the frame iterator's untyped
// data pointer.
struct BindWalk {
    RpHAnimHierarchy *hierarchy;
    RwInt32 onlyID; // bind only nodes of this id when `single`
    bool single;
};

RwFrame *BindFrame(RwFrame *frame, void *data)
{
    const BindWalk &walk = *(const BindWalk *)data;
    const RwInt32 id = rpHAnimFrameData(frame).id;
    if (!walk.single || id == walk.onlyID) {
        RpHAnimHierarchy *h = walk.hierarchy;
        // The search does not stop at the first match, so nodes that share an id all get this
        // frame. If several frames carry one id, the frame visited last wins.
        for (RwInt32 i = 0; i < h->numNodes; ++i)
            if (h->pNodeInfo[i].nodeID == id) h->pNodeInfo[i].frame = frame;
    }
    // Every visited frame is marked, also one that matched no node.
    RwFrameMarkDirty(frame);
    RwFrameForEachChild(frame, BindFrame, data);
    // A null result would end the iteration over the siblings, so the frame is handed back.
    return frame;
}

}  // namespace

RpHAnimHierarchy *rpHAnimHierarchyAllocate(RwInt32 numNodes, RwUInt32 flags, RwInt32 maxKeyFrameSize)
{
    // A hierarchy made here owns its nodes, whatever bit 0 said.
    flags &= ~(RwUInt32)rpHANIMHIERARCHYSUBHIERARCHY;
    if (!KeyFrameSizeFits(maxKeyFrameSize)) return nullptr;
    RpHAnimHierarchy *h = AllocateRecord(numNodes, flags, maxKeyFrameSize);
    if (h == nullptr) return nullptr;
    if (!(flags & rpHANIMHIERARCHYNOMATRICES)) {
        // The extra 15 bytes are what Aligned16 may skip. The original pointer is kept because
        // only that one can be freed.
        h->pMatrixArrayUnaligned = RwMalloc(sizeof(RwMatrix) * (size_t)numNodes + 15);
        if (h->pMatrixArrayUnaligned == nullptr) {
            rpHAnimReportNoMemory();
            RwFree(h);
            return nullptr;
        }
        h->pMatrixArray = (RwMatrix *)(void *)Aligned16(h->pMatrixArrayUnaligned);
        std::memset(h->pMatrixArray, 0, sizeof(RwMatrix) * (size_t)numNodes);
    }
    h->pNodeInfo = (RpHAnimNode *)RwMalloc(sizeof(RpHAnimNode) * (size_t)numNodes);
    if (h->pNodeInfo == nullptr) {
        rpHAnimReportNoMemory();
        if (h->pMatrixArrayUnaligned) RwFree(h->pMatrixArrayUnaligned);
        RwFree(h);
        return nullptr;
    }
    // Until the caller fills them in, nodes have id 0, no flags and no frame; the index is the
    // position in this hierarchy.
    for (RwInt32 i = 0; i < numNodes; ++i) h->pNodeInfo[i] = RpHAnimNode{0, i, 0, nullptr};
    return h;
}

RpHAnimHierarchy *RpHAnimHierarchyCreate(RwInt32 numNodes, const RwUInt32 *nodeFlags, const RwInt32 *nodeIDs,
                                         RwUInt32 flags, RwInt32 maxKeyFrameSize)
{
    if (numNodes <= 0) return nullptr;
    // The flags are checked before anything is allocated. Either array may be null, which leaves
    // the defaults of the allocation in place.
    if (nodeFlags && !rpHAnimWalkFits(numNodes, [nodeFlags](RwInt32 i) { return nodeFlags[i]; })) {
        RwErrorReport(E_RW_INVALIDPARAM);
        return nullptr;
    }
    RpHAnimHierarchy *h = rpHAnimHierarchyAllocate(numNodes, flags, maxKeyFrameSize);
    if (h == nullptr) return nullptr;
    for (RwInt32 i = 0; i < numNodes; ++i) {
        if (nodeIDs) h->pNodeInfo[i].nodeID = nodeIDs[i];
        if (nodeFlags) h->pNodeInfo[i].flags = nodeFlags[i];
    }
    return h;
}

RpHAnimHierarchy *RpHAnimHierarchyDestroy(RpHAnimHierarchy *hierarchy)
{
    if (hierarchy == nullptr) return nullptr;
    // Only the frame that owns this hierarchy forgets it: a subtree's parent
    // frame may own the hierarchy the subtree was made from.
    if (RwFrame *frame = hierarchy->parentFrame) {
        RpHAnimFrameData &data = rpHAnimFrameData(frame);
        if (data.hierarchy == hierarchy) data.hierarchy = nullptr;
    }
    // A subtree only borrows its matrices and nodes from the hierarchy it was made from. That
    // hierarchy must therefore outlive the use of its subtrees, since destroying it frees the
    // arrays they point into.
    if (!(hierarchy->flags & rpHANIMHIERARCHYSUBHIERARCHY)) {
        if (hierarchy->pMatrixArrayUnaligned) RwFree(hierarchy->pMatrixArrayUnaligned);
        RwFree(hierarchy->pNodeInfo);
    }
    RwFree(hierarchy);
    return nullptr;
}

RpHAnimHierarchy *RpHAnimHierarchyCreateForSubtree(RpHAnimHierarchy *hierarchy, RwInt32 startNode, RwUInt32 flags,
                                                   RwInt32 maxKeyFrameSize)
{
    if (hierarchy == nullptr || startNode < 0 || startNode >= hierarchy->numNodes) {
        RwErrorReport(E_RW_INVALIDPARAM);
        return nullptr;
    }
    const RpHAnimNode *nodes = hierarchy->pNodeInfo;
    RwInt32 count = 1;
    // A start node that pops has nothing below it, so the subtree is that node alone.
    if (!(nodes[startNode].flags & rpHANIMPOPPARENTMATRIX)) {
        // The walk ends after the node that closes the subtree, or at the last node.
        RwInt32 depth = 1;
        // With flags none, push, pop, pop on nodes 0 to 3, starting at 0 takes the depth through
        // 2, 1 and 0 and counts four nodes; starting at 1 ends at node 2 and counts two. A node
        // that both pushes and pops leaves the depth as it was.
        for (RwInt32 i = startNode + 1; depth > 0 && i < hierarchy->numNodes; ++i) {
            ++count;
            if (nodes[i].flags & rpHANIMPUSHPARENTMATRIX) ++depth;
            if (nodes[i].flags & rpHANIMPOPPARENTMATRIX) --depth;
        }
    }
    // A size of -1 asks for the size of the hierarchy the subtree is cut from.
    const bool inherit = maxKeyFrameSize == -1;
    const RwInt32 size = inherit ? hierarchy->maxKeyFrameSize : maxKeyFrameSize;
    if (!KeyFrameSizeFits(size)) return nullptr;
    RpHAnimHierarchy *h = AllocateRecord(count, flags | rpHANIMHIERARCHYSUBHIERARCHY, size);
    if (h == nullptr) return nullptr;
    // This is null while the start node is unbound, and then the subtree can neither bind frames
    // nor update matrices.
    h->parentFrame = nodes[startNode].frame;
    // Both arrays are shared, not copied: matrices the subtree computes appear in the parent's
    // array, and a frame bound through one is seen by the other.
    if (hierarchy->pMatrixArray) h->pMatrixArray = hierarchy->pMatrixArray + startNode;
    h->pNodeInfo = hierarchy->pNodeInfo + startNode;
    h->parentHierarchy = hierarchy;
    h->offsetInParent = startNode;
    // Slots are then stepped alike in both, even before the subtree gets an animation. The scheme
    // callbacks are not inherited and stay null until an animation or a scheme is set.
    if (inherit) h->currentKeyFrameSize = hierarchy->currentKeyFrameSize;
    return h;
}

RpHAnimHierarchy *RpHAnimHierarchyDuplicate(RpHAnimHierarchy *hierarchy, RwUInt32 flags, RwInt32 maxKeyFrameSize)
{
    if (hierarchy == nullptr || hierarchy->pNodeInfo == nullptr) return nullptr;
    const RpHAnimNode *nodes = hierarchy->pNodeInfo;
    // The source's flags are checked again, since its nodes can have been changed after it was
    // created.
    if (!rpHAnimWalkFits(hierarchy->numNodes, [nodes](RwInt32 i) { return nodes[i].flags; })) {
        RwErrorReport(E_RW_INVALIDPARAM);
        return nullptr;
    }
    RpHAnimHierarchy *h = rpHAnimHierarchyAllocate(hierarchy->numNodes, flags, maxKeyFrameSize);
    if (h == nullptr) return nullptr;
    for (RwInt32 i = 0; i < h->numNodes; ++i) {
        const RpHAnimNode &n = hierarchy->pNodeInfo[i];
        // Ids, indices and flags are copied, but not the frame. The copy also starts without
        // parent frame, animation or pose, so it has to be attached and bound on its own.
        h->pNodeInfo[i] = RpHAnimNode{n.nodeID, n.nodeIndex, n.flags, nullptr};
    }
    return h;
}

RwMatrix *RpHAnimHierarchyGetMatrices(RpHAnimHierarchy *hierarchy)
{
    return hierarchy != nullptr ? hierarchy->pMatrixArray : nullptr;
}

// Returns the first match, counted from this hierarchy's own first node: in a subtree starting at
// node 3, the parent's node 5 is index 2.
RwInt32 RpHAnimHierarchyFindNodeIndex(RpHAnimHierarchy *hierarchy, RwInt32 nodeID)
{
    if (hierarchy == nullptr) return -1;
    for (RwInt32 i = 0; i < hierarchy->numNodes; ++i)
        if (hierarchy->pNodeInfo[i].nodeID == nodeID) return i;
    return -1;
}

RpHAnimHierarchy *RpHAnimHierarchyBindFrames(RpHAnimHierarchy *hierarchy)
{
    // Without a parent frame there is no tree to search, and existing bindings stay as they are.
    if (hierarchy == nullptr || hierarchy->parentFrame == nullptr) return hierarchy;
    BindWalk walk{hierarchy, 0, false};
    BindFrame(hierarchy->parentFrame, &walk);
    return hierarchy;
}

RpHAnimHierarchy *RpHAnimHierarchyBindNodeFrame(RpHAnimHierarchy *hierarchy, RwInt32 nodeIndex)
{
    if (hierarchy == nullptr || hierarchy->parentFrame == nullptr || nodeIndex < 0 || nodeIndex >= hierarchy->numNodes) return hierarchy;
    // The walk matches by id and not by index, so other nodes with the same id are bound again
    // too. If no frame carries the id, the old binding remains.
    BindWalk walk{hierarchy, hierarchy->pNodeInfo[nodeIndex].nodeID, true};
    BindFrame(hierarchy->parentFrame, &walk);
    return hierarchy;
}

void RpHAnimHierarchyUnbindNodeFrame(RpHAnimHierarchy *hierarchy, RwInt32 nodeIndex)
{
    if (hierarchy != nullptr && nodeIndex >= 0 && nodeIndex < hierarchy->numNodes) hierarchy->pNodeInfo[nodeIndex].frame = nullptr;
}

RpHAnimHierarchy *RpHAnimHierarchyUnbindFrames(RpHAnimHierarchy *hierarchy)
{
    if (hierarchy == nullptr) return nullptr;
    // For a subtree this also clears the bindings in the hierarchy it was made from, because the
    // nodes are shared.
    for (RwInt32 i = 0; i < hierarchy->numNodes; ++i) hierarchy->pNodeInfo[i].frame = nullptr;
    return hierarchy;
}
