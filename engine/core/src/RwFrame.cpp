/*
 * Keeps trees of frames whose world matrices are worked out late. A change to a modelling matrix
 * goes through RwFrameMarkDirty, which flags the frame and puts its root on the dirty list once.
 * RwFrameSyncDirty later walks that list, multiplies the flagged subtrees down from the root and
 * calls the sync functions of attached objects, while RwFrameGetWorldMatrix brings one hierarchy's
 * matrices up to date on demand and leaves the objects for later. The dirty list relies on correct
 * root pointers, so adding and detaching frames resets them before anything is marked.
 */
#include "RwFrame.h"

#include "RwCoreModules.h"
#include "RwEngine.h"

namespace {

RwInt32 gFrameOffset = 0;
RwInt32 gFrameOpenCount = 0;
RwPluginRegistry gFrameRegistry = rwPLUGINREGISTRYINIT(sizeof(RwFrame));

// kQueued belongs to roots: while one of its bits is set, the root is on the dirty list.
// kSubtreeSync goes on the changed frame itself and covers everything below it.
constexpr RwUInt8 kQueued = rwFRAMEPRIVATEHIERARCHYSYNC;
constexpr RwUInt8 kSubtreeSync = rwFRAMEPRIVATESUBTREESYNCLTM | rwFRAMEPRIVATESUBTREESYNCOBJ;

RwFreeList *FrameFreeList() { return *RWENGINEMODULE(gFrameOffset, RwFreeList *); }
RwLinkList &DirtyList() { return RWSRCGLOBAL(dirtyFrameList); }

void SetRoots(RwFrame *frame, RwFrame *root)
{
    frame->root = root;
    for (RwFrame *c = frame->child; c; c = c->next) SetRoots(c, root);
}

void UnlinkFromParent(RwFrame *frame)
{
    RwFrame *parent = (RwFrame *)frame->object.parent;
    // Following the address of each link lets a first child and a later one be removed the same
    // way. The frame must be in its parent's list, as finding it is what ends the loop.
    RwFrame **link = &parent->child;
    while (*link != frame) link = &(*link)->next;
    *link = frame->next;
    frame->next = nullptr;
    frame->object.parent = nullptr;
}

void UnlinkFromDirtyList(RwFrame *frame)
{
    // RwFrameSyncHierarchy clears the matrix bit of a queued root but leaves it on the list, so
    // the object bit is the one that tells membership.
    if (frame->object.privateFlags & rwFRAMEPRIVATEHIERARCHYSYNCOBJ) {
        RwLLLinkRemove(&frame->inDirtyListLink);
        frame->object.privateFlags &= (RwUInt8)~kQueued;
    }
}

// Detaches a frame from its parent and makes it the root of its own subtree.
void MakeRoot(RwFrame *frame)
{
    UnlinkFromParent(frame);
    // The root must be reset first: RwFrameMarkDirty queues whatever root points to, which until
    // here is the old tree's root.
    SetRoots(frame, frame);
    RwFrameMarkDirty(frame);
}

void Initialise(RwFrame *frame)
{
    frame->object.type = 0;
    frame->object.subType = 0;
    frame->object.flags = 0;
    frame->object.privateFlags = 0;
    frame->object.parent = nullptr;
    frame->inDirtyListLink.next = frame->inDirtyListLink.prev = nullptr;
    RwLinkListInitialize(&frame->objectList);
    RwMatrixSetIdentity(&frame->modelling);
    RwMatrixSetIdentity(&frame->ltm);
    frame->modelling.pad1 = frame->modelling.pad2 = frame->modelling.pad3 = 0;
    frame->ltm.pad1 = frame->ltm.pad2 = frame->ltm.pad3 = 0;
    frame->child = nullptr;
    frame->next = nullptr;
    frame->root = frame;
    RwPluginRegistryInitObject(&gFrameRegistry, frame);
}

// Plugin data destructed, the frame off the dirty list and back in the free list.
void DestroyOne(RwFrame *frame)
{
    RwPluginRegistryDeInitObject(&gFrameRegistry, frame);
    UnlinkFromDirtyList(frame);
    if (!(frame->object.privateFlags & rwFRAMEPRIVATESTATIC)) RwFreeListFreeEntry(FrameFreeList(), frame);
}

void DestroyTree(RwFrame *frame)
{
    for (RwFrame *c = frame->child; c;) {
        RwFrame *next = c->next;
        DestroyTree(c);
        c = next;
    }
    DestroyOne(frame);
}

void TellObjects(RwFrame *frame) { RwFrameForAllObjects(frame, RwFrameSyncObject, nullptr); }

void SyncMatrices(RwFrame *parent, RwUInt8 inherited)
{
    for (RwFrame *c = parent->child; c; c = c->next) {
        // Flags flow downwards: a clean child under a dirty frame inherits the bit and is
        // recomputed, while a clean branch beside it is only walked through. Going from parent to
        // child means the parent's ltm is final before it is used.
        const RwUInt8 g = inherited | c->object.privateFlags;
        if (g & rwFRAMEPRIVATESUBTREESYNCLTM) {
            RwMatrixMultiply(&c->ltm, &c->modelling, &parent->ltm);
            // The object bit stays set, because attached objects have not been told yet;
            // RwFrameSyncDirty does that later.
            c->object.privateFlags &= (RwUInt8)~rwFRAMEPRIVATESUBTREESYNCLTM;
        }
        SyncMatrices(c, g);
    }
}

void SyncMatricesAndObjects(RwFrame *parent, RwUInt8 inherited)
{
    for (RwFrame *c = parent->child; c; c = c->next) {
        const RwUInt8 g = inherited | c->object.privateFlags;
        if (g & rwFRAMEPRIVATESUBTREESYNCLTM) RwMatrixMultiply(&c->ltm, &c->modelling, &parent->ltm);
        // Objects are told even where no matrix changed, and only after this frame's ltm is up to
        // date.
        TellObjects(c);
        c->object.privateFlags &= (RwUInt8)~kSubtreeSync;
        SyncMatricesAndObjects(c, g);
    }
}

// Serves roots whose matrices RwFrameSyncHierarchy has already computed, so that only the objects
// remain to be told.
void SyncObjects(RwFrame *parent)
{
    for (RwFrame *c = parent->child; c; c = c->next) {
        TellObjects(c);
        c->object.privateFlags &= (RwUInt8)~rwFRAMEPRIVATESUBTREESYNCOBJ;
        SyncObjects(c);
    }
}

RwFrame *CloneFrame(RwFrame *src, RwFrame *newRoot)
{
    RwFrame *clone = (RwFrame *)RwFreeListAllocEntry(FrameFreeList());
    if (clone == nullptr) return nullptr;
    clone->object = src->object;
    // The source's queue membership and memory ownership are not the clone's.
    clone->object.privateFlags &= (RwUInt8) ~(kQueued | rwFRAMEPRIVATESTATIC);
    clone->object.parent = nullptr;
    clone->inDirtyListLink.next = clone->inDirtyListLink.prev = nullptr;
    clone->modelling = src->modelling;
    // The ltm is not copied; the mark set by RwFrameCloneHierarchy gets it computed. Attached
    // objects are not cloned either, so the object list starts empty.
    RwMatrixSetIdentity(&clone->ltm);
    clone->ltm.pad1 = clone->ltm.pad2 = clone->ltm.pad3 = 0;
    RwLinkListInitialize(&clone->objectList);
    clone->child = nullptr;
    clone->next = nullptr;
    clone->root = newRoot ? newRoot : clone;
    RwPluginRegistryInitObject(&gFrameRegistry, clone);
    RwPluginRegistryCopyObject(&gFrameRegistry, clone, src);
    // Until the roots are restored, a source frame's root leads to its clone, which lets a caller
    // map old frames to new ones. RwFrameUpdateHierarchyRoot undoes this.
    src->root = clone;

    for (RwFrame *c = src->child; c; c = c->next) {
        RwFrame *childClone = CloneFrame(c, clone->root);
        // The failed call has already destroyed its own partial copy, so only the frames linked so
        // far are left to destroy.
        if (childClone == nullptr) {
            RwFrameDestroyHierarchy(clone);
            return nullptr;
        }
        // Adding at the head reverses the siblings: children A, B, C of the source become C, B, A.
        childClone->next = clone->child;
        clone->child = childClone;
        childClone->object.parent = clone;
    }
    return clone;
}

}  // namespace

void *RwFrameModuleOpen(void *instance, RwInt32 offset, RwInt32 /*size*/)
{
    gFrameOffset = offset;
    // The entry size is fixed here, so plugins that enlarge the frame must be registered before
    // the module opens.
    RwFreeList *fl = RwFreeListCreate(gFrameRegistry.sizeOfStruct, 50, 4);
    if (fl == nullptr) return nullptr;
    *(RwFreeList **)(void *)((RwUInt8 *)instance + offset) = fl;
    RwLinkListInitialize(&((RwEngineInstance *)instance)->dirtyFrameList);
    ++gFrameOpenCount;
    return instance;
}

void *RwFrameModuleClose(void *instance, RwInt32 offset, RwInt32 /*size*/)
{
    RwFreeList **fl = (RwFreeList **)(void *)((RwUInt8 *)instance + offset);
    if (*fl) RwFreeListDestroy(*fl);
    *fl = nullptr;
    --gFrameOpenCount;
    return instance;
}

RwFrame *RwFrameCreate(void)
{
    RwFrame *frame = (RwFrame *)RwFreeListAllocEntry(FrameFreeList());
    if (frame) Initialise(frame);
    return frame;
}

RwBool RwFrameInit(RwFrame *frame)
{
    Initialise(frame);
    // Set after Initialise, which clears the flags. It marks memory the caller owns, which
    // destruction must not hand to the free list.
    frame->object.privateFlags |= rwFRAMEPRIVATESTATIC;
    return TRUE;
}

RwBool RwFrameDeInit(RwFrame *frame)
{
    RwPluginRegistryDeInitObject(&gFrameRegistry, frame);
    // Removing the frame from its parent makes it a root and queues it, so it can leave the dirty
    // list only afterwards.
    if (frame->object.parent) RwFrameRemoveChild(frame);
    UnlinkFromDirtyList(frame);
    for (RwFrame *c = frame->child; c;) {
        RwFrame *next = c->next;
        // The children survive as roots of their own trees, each queued under its new root.
        c->object.parent = nullptr;
        c->next = nullptr;
        SetRoots(c, c);
        RwFrameMarkDirty(c);
        c = next;
    }
    frame->child = nullptr;
    return TRUE;
}

RwBool RwFrameDestroy(RwFrame *frame)
{
    RwFrameDeInit(frame);
    if (!(frame->object.privateFlags & rwFRAMEPRIVATESTATIC)) RwFreeListFreeEntry(FrameFreeList(), frame);
    return TRUE;
}

RwBool RwFrameDestroyHierarchy(RwFrame *frame)
{
    // A plain unlink is enough; making the frame a root would queue a tree that is about to be
    // freed.
    if (frame->object.parent) UnlinkFromParent(frame);
    DestroyTree(frame);
    return TRUE;
}

RwFrame *RwFrameCloneHierarchy(RwFrame *root)
{
    RwFrame *clone = CloneFrame(root, nullptr);
    if (clone == nullptr) {
        // Leave no source root pointer on a clone that no longer exists.
        RwFrameUpdateHierarchyRoot(root);
        return nullptr;
    }
    RwFrameMarkDirty(clone);
    return clone;
}

RwFrame *RwFrameCloneHierarchyRestoringRoots(RwFrame *root)
{
    RwFrame *clone = RwFrameCloneHierarchy(root);
    RwFrameUpdateHierarchyRoot(root);
    return clone;
}

RwFrame *RwFrameAddChild(RwFrame *parent, RwFrame *child)
{
    if (child->object.parent) MakeRoot(child);
    child->next = parent->child;
    parent->child = child;
    child->object.parent = parent;
    SetRoots(child, parent->root);
    // The child may have been queued as a root. Left on the list, it would be synced as one, with
    // its ltm overwritten by its modelling matrix and the parent's placement lost.
    UnlinkFromDirtyList(child);
    RwFrameMarkDirty(child);
    return parent;
}

RwFrame *RwFrameRemoveChild(RwFrame *child)
{
    if (child->object.parent) MakeRoot(child);
    return child;
}

RwFrame *RwFrameForEachChild(RwFrame *frame, RwFrameCallBack callBack, void *data)
{
    for (RwFrame *c = frame->child; c;) {
        // Read before the call, so the callback may detach or destroy c. A null result ends the
        // loop.
        RwFrame *next = c->next;
        if (callBack(c, data) == nullptr) break;
        c = next;
    }
    return frame;
}

RwFrame *RwFrameForAllObjects(RwFrame *frame, RwObjectCallBack callBack, void *data)
{
    RwLLLink *head = &frame->objectList.link;
    for (RwLLLink *l = head->next; l != head;) {
        RwLLLink *next = l->next;
        RwObjectWithFrame *object = rwLLLinkGetData(l, RwObjectWithFrame, lFrame);
        if (callBack(&object->object, data) == nullptr) break;
        l = next;
    }
    return frame;
}

RwFrame *RwFrameGetRoot(const RwFrame *frame) { return frame->root; }
RwFrame *RwFrameGetParent(const RwFrame *frame) { return (RwFrame *)frame->object.parent; }
// Writes through this pointer go unnoticed, so RwFrameMarkDirty has to follow them.
RwMatrix *RwFrameGetMatrix(RwFrame *frame) { return &frame->modelling; }

RwInt32 RwFrameCount(RwFrame *frame)
{
    RwInt32 count = 1;
    for (RwFrame *c = frame->child; c; c = c->next) count += RwFrameCount(c);
    return count;
}

RwFrame *RwFrameUpdateHierarchyRoot(RwFrame *frame)
{
    RwFrame *parent = (RwFrame *)frame->object.parent;
    SetRoots(frame, parent ? parent->root : frame);
    return frame;
}

RwFrame *RwFrameTranslate(RwFrame *frame, const RwVector3 *v, RwOpCombineType op)
{
    RwMatrixTranslate(&frame->modelling, v, op);
    return RwFrameMarkDirty(frame);
}

RwFrame *RwFrameScale(RwFrame *frame, const RwVector3 *v, RwOpCombineType op)
{
    RwMatrixScale(&frame->modelling, v, op);
    return RwFrameMarkDirty(frame);
}

RwFrame *RwFrameRotate(RwFrame *frame, const RwVector3 *axis, RwReal angle, RwOpCombineType op)
{
    RwMatrixRotate(&frame->modelling, axis, angle, op);
    return RwFrameMarkDirty(frame);
}

RwFrame *RwFrameTransform(RwFrame *frame, const RwMatrix *m, RwOpCombineType op)
{
    RwMatrixTransform(&frame->modelling, m, op);
    return RwFrameMarkDirty(frame);
}

RwFrame *RwFrameOrthoNormalize(RwFrame *frame)
{
    RwMatrixOrthoNormalize(&frame->modelling, &frame->modelling);
    return RwFrameMarkDirty(frame);
}

RwFrame *RwFrameSetIdentity(RwFrame *frame)
{
    RwMatrix &m = frame->modelling;
    m.right = {1, 0, 0};
    m.up = {0, 1, 0};
    m.at = {0, 0, 1};
    m.pos = {0, 0, 0};
    m.flags |= rwMATRIXINTERNALIDENTITY | rwMATRIXTYPEORTHONORMAL;
    return RwFrameMarkDirty(frame);
}

RwFrame *RwFrameMarkDirty(RwFrame *frame)
{
    RwFrame *root = frame->root;
    // Several marks under one root must insert its link only once, or the list would be corrupted.
    // Descendants of the frame get no bits here; they inherit them during the sync.
    if (!(root->object.privateFlags & kQueued)) RwLinkListAddLLLink(&DirtyList(), &root->inDirtyListLink);
    root->object.privateFlags |= kQueued;
    frame->object.privateFlags |= kSubtreeSync;
    return frame;
}

// Answers for the whole hierarchy: a mark in another branch makes it nonzero too, and
// RwFrameSyncHierarchy alone does not bring it back to zero.
RwUInt32 RwFrameIsDirty(const RwFrame *frame) { return frame->root->object.privateFlags & kQueued; }

RwMatrix *RwFrameGetWorldMatrix(RwFrame *frame)
{
    if (frame->root->object.privateFlags & rwFRAMEPRIVATEHIERARCHYSYNCLTM) RwFrameSyncHierarchy(frame->root);
    return &frame->ltm;
}

void RwFrameSyncHierarchy(RwFrame *root)
{
    const RwUInt8 f = root->object.privateFlags;
    // A root has no parent to multiply by, so its modelling matrix is its ltm. If only a
    // descendant was marked, the root's ltm is still right.
    if (f & rwFRAMEPRIVATESUBTREESYNCLTM) root->ltm = root->modelling;
    SyncMatrices(root, f);
    root->object.privateFlags &= (RwUInt8) ~(rwFRAMEPRIVATEHIERARCHYSYNCLTM | rwFRAMEPRIVATESUBTREESYNCLTM);
}

RwBool RwFrameSyncDirty(void)
{
    RwLinkList &list = DirtyList();
    for (RwLLLink *l = list.link.next; l != &list.link; l = l->next) {
        RwFrame *root = rwLLLinkGetData(l, RwFrame, inDirtyListLink);
        const RwUInt8 f = root->object.privateFlags;
        // If this bit is already clear, RwFrameSyncHierarchy has computed the matrices since the
        // last mark.
        if (f & rwFRAMEPRIVATEHIERARCHYSYNCLTM) {
            if (f & rwFRAMEPRIVATESUBTREESYNCLTM) root->ltm = root->modelling;
            TellObjects(root);
            SyncMatricesAndObjects(root, f);
        } else {
            TellObjects(root);
            SyncObjects(root);
        }
        // Cleared only after the walk, so a sync function that marks a frame of this tree cannot
        // queue the root a second time. The links are not removed one by one; the list is emptied
        // after the loop.
        root->object.privateFlags &= (RwUInt8) ~(kQueued | kSubtreeSync);
    }
    RwLinkListInitialize(&list);
    return TRUE;
}

RwObject *RwFrameSyncObject(RwObject *object, void *)
{
    RwObjectWithFrame *o = (RwObjectWithFrame *)object;
    if (o->sync) o->sync(o);
    return object;
}

void RwObjectSetFrame(RwObjectWithFrame *object, RwFrame *frame)
{
    // A non-null parent means the object is linked into that frame's list, so it must be null
    // before the first call. Marking the new frame makes the object's sync function run at the
    // next RwFrameSyncDirty.
    if (object->object.parent) RwLLLinkRemove(&object->lFrame);
    object->object.parent = frame;
    if (frame) {
        RwLinkListAddLLLink(&frame->objectList, &object->lFrame);
        RwFrameMarkDirty(frame);
    }
}

void RwObjectReleaseFrame(RwObjectWithFrame *object)
{
    if (object->object.parent) RwLLLinkRemove(&object->lFrame);
}

RwInt32 RwFrameRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                              RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB)
{
    return RwPluginRegistryAddPlugin(&gFrameRegistry, size, pluginID, constructCB, destructCB, copyCB);
}

RwInt32 RwFrameRegisterPluginStream(RwUInt32 pluginID, RwPluginDataChunkReadCallBack readCB,
                                    RwPluginDataChunkWriteCallBack writeCB,
                                    RwPluginDataChunkGetSizeCallBack getSizeCB)
{
    return RwPluginRegistryAddPluginStream(&gFrameRegistry, pluginID, readCB, writeCB, getSizeCB);
}

RwInt32 RwFrameGetPluginOffset(RwUInt32 pluginID)
{
    return RwPluginRegistryGetPluginOffset(&gFrameRegistry, pluginID);
}

RwBool RwFrameSetStaticPluginsSize(RwInt32 size)
{
    // Rounds up to a multiple of four: 5 becomes 8, and 8 stays 8.
    return RwPluginRegistrySetStaticPluginsSize(&gFrameRegistry, (size + 3) & ~3);
}

RwPluginRegistry *RwFrameGetPluginRegistry(void) { return &gFrameRegistry; }
