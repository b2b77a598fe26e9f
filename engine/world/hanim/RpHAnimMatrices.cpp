// The matrix update: each node's interpolated keyframe turned into its local
// matrix, combined down the tree along the nodes' push and pop flags, and
// handed to the bound frames and the hierarchy's matrix array.
#include "hanim/HAnimInternal.h"

namespace {

// The combined modelling matrices of the parent frame's ancestors, nearest first.
void StartingMatrix(const RpHAnimHierarchy *h, RwMatrix *out)
{
    RwFrame *parent = RwFrameGetParent(h->parentFrame);
    if (parent == nullptr || (h->flags & rpHANIMHIERARCHYLOCALSPACEMATRICES)) {
        RwMatrixSetIdentity(out);
        return;
    }
    *out = parent->modelling;
    for (RwFrame *f = RwFrameGetParent(parent); f != nullptr; f = RwFrameGetParent(f)) {
        RwMatrix product;
        RwMatrixMultiply(&product, out, &f->modelling);
        *out = product;
    }
}

// The root is queued so that the frames' objects hear of their new world
// matrices without those being recomputed from the modelling ones.
void QueueRootForObjects(RwFrame *frame)
{
    RwFrame *root = RwFrameGetRoot(frame);
    if (root->object.privateFlags & rwFRAMEPRIVATEHIERARCHYSYNC) return;
    RwLinkListAddLLLink(&RWSRCGLOBAL(dirtyFrameList), &root->inDirtyListLink);
    root->object.privateFlags |= rwFRAMEPRIVATEHIERARCHYSYNCOBJ;
}

}  // namespace

RwBool RpHAnimHierarchyUpdateMatrices(RpHAnimHierarchy *hierarchy)
{
    if (hierarchy == nullptr || hierarchy->parentFrame == nullptr) return FALSE;
    RpHAnimHierarchy *h = hierarchy;
    const RwUInt32 flags = h->flags;
    RwMatrix stack[rpHANIMSTACKSIZE];
    RwMatrix parent{};
    StartingMatrix(h, &parent);
    stack[0] = parent;
    RwInt32 top = 1;
    if (flags & rpHANIMHIERARCHYUPDATELTMS) QueueRootForObjects(h->parentFrame);
    const bool qt = h->keyFrameToMatrixCB == nullptr || h->keyFrameToMatrixCB == RpHAnimQTKeyFrameToMatrix;
    for (RwInt32 i = 0; i < h->numNodes; ++i) {
        const RpHAnimNode &node = h->pNodeInfo[i];
        // The walk stays inside its stack whatever the flags say.
        if ((node.flags & rpHANIMPUSHPARENTMATRIX) && top < rpHANIMSTACKSIZE) stack[top++] = parent;
        RwMatrix local{};
        if (qt)
            RpHAnimQTKeyFrameToMatrix(&local, rpHAnimSlot(h, 0, i));
        else
            h->keyFrameToMatrixCB(&local, rpHAnimSlot(h, 0, i));
        if (node.frame != nullptr && (flags & rpHANIMHIERARCHYUPDATEMODELLINGMATRICES)) {
            node.frame->modelling = local;
            if (!(flags & rpHANIMHIERARCHYUPDATELTMS)) RwFrameMarkDirty(node.frame);
        }
        RwMatrix global{};
        RwMatrixMultiply(&global, &local, &parent);
        if (node.frame != nullptr && (flags & rpHANIMHIERARCHYUPDATELTMS)) {
            node.frame->ltm = global;
            node.frame->object.privateFlags |= rwFRAMEPRIVATESUBTREESYNCOBJ;
        }
        if (!(flags & rpHANIMHIERARCHYNOMATRICES) && h->pMatrixArray != nullptr) h->pMatrixArray[i] = global;
        if (node.flags & rpHANIMPOPPARENTMATRIX)
            parent = stack[top > 0 ? --top : 0];
        else
            parent = global;
    }
    return TRUE;
}
