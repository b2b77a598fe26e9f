// The hierarchical-animation plugin: its engine state, the extension every
// frame carries (node id and the hierarchy the frame owns) with its copy and
// destruction, and the extension's stream.
#include "hanim/HAnimInternal.h"
#include "hanim/StreamWords.h"

namespace {

// Counts are in 32-bit words: a frame without a stored hierarchy takes 3 * 4 = 12 bytes, one with
// it (3 + 2) * 4 = 20 bytes plus 3 * 4 = 12 for each node. FrameDataSize and the length check in
// FrameDataRead spell these byte counts out as literals, so they must change together with these
// constants.
constexpr RwUInt32 kHeaderWords = 3;     // version, node id, node count
constexpr RwUInt32 kHierarchyWords = 2;  // flags, max keyframe size
constexpr RwUInt32 kNodeWords = 3;       // id, index, flags

// Returns null when the animation free list could not be created, and the instance otherwise.
void *EngineOpen(void *instance, RwInt32, RwInt32)
{
    RpHAnimModuleState &m = rpHAnimModule();
    m.animationFreeList = RwFreeListCreate((RwInt32)sizeof(RpHAnimAnimation), 20, (RwInt32)alignof(RpHAnimAnimation));
    const RpHAnimKeyFrameScheme qt{rpHANIMSTDKEYFRAMETYPEID,
                                   (RwInt32)sizeof(RpHAnimQTKeyFrame),
                                   RpHAnimQTKeyFrameToMatrix,
                                   RpHAnimQTKeyFrameBlend,
                                   RpHAnimQTKeyFrameInterpolate,
                                   RpHAnimQTKeyFrameCompose,
                                   RpHAnimQTKeyFrameMakeRelative,
                                   RpHAnimQTKeyFrameRead,
                                   RpHAnimQTKeyFrameWrite,
                                   RpHAnimQTKeyFrameStreamSize};
    RpHAnimKeyFrameSchemeRegister(&qt);
    return m.animationFreeList != nullptr ? instance : nullptr;
}

void *EngineClose(void *instance, RwInt32, RwInt32)
{
    RpHAnimModuleState &m = rpHAnimModule();
    // The module state is a static that outlives the engine, so the scheme count goes back to 0
    // and the free list pointer to null; a later EngineOpen then starts from an empty table.
    m.numSchemes = 0;
    if (m.animationFreeList) RwFreeListDestroy(m.animationFreeList);
    m.animationFreeList = nullptr;
    return instance;
}

// An id of -1 stands for a frame without a node id; RpHAnimFrameGetNodeId gives the same value for
// a null frame.
void *FrameConstruct(void *object, RwInt32, RwInt32)
{
    rpHAnimFrameData((RwFrame *)object) = RpHAnimFrameData{-1, nullptr};
    return object;
}

// Unbinds the hierarchy's frames whoever owns it, but destroys it only if its parentFrame is this
// frame. The unbinding comes first because the hierarchy may be gone after the next step.
void *FrameDestruct(void *object, RwInt32, RwInt32)
{
    auto *frame = (RwFrame *)object;
    RpHAnimFrameData &data = rpHAnimFrameData(frame);
    if (RpHAnimHierarchy *h = data.hierarchy) {
        RpHAnimHierarchyUnbindFrames(h);
        if (h->parentFrame == frame) RpHAnimHierarchyDestroy(h);
    }
    data = RpHAnimFrameData{-1, nullptr};
    return object;
}

// The id is copied in every case, the hierarchy only when it is not a subtree hierarchy. The
// destination gets a duplicate with the same flags and keyframe size, never the source's pointer,
// since two frames sharing one hierarchy could not both own it.
void *FrameCopy(void *dst, const void *src, RwInt32, RwInt32)
{
    const RpHAnimFrameData &from = rpHAnimFrameData((const RwFrame *)src);
    RpHAnimFrameData &to = rpHAnimFrameData((const RwFrame *)dst);
    to.id = from.id;
    RpHAnimHierarchy *h = from.hierarchy;
    if (h != nullptr && !(h->flags & rpHANIMHIERARCHYSUBHIERARCHY)) {
        RpHAnimHierarchy *copy = RpHAnimHierarchyDuplicate(h, h->flags, h->maxKeyFrameSize);
        if (copy != nullptr) {
            to.hierarchy = copy;
            // Makes dst the owner, which is what lets FrameDestruct free the duplicate along with
            // that frame.
            copy->parentFrame = (RwFrame *)dst;
        }
    }
    return dst;
}

// The hierarchy a frame writes: none for a subtree hierarchy.
const RpHAnimHierarchy *StoredHierarchy(const RwFrame *frame)
{
    // FrameDataSize and FrameDataWrite both choose through this test, which keeps the announced
    // size equal to the bytes written.
    const RpHAnimHierarchy *h = rpHAnimFrameData(frame).hierarchy;
    return h != nullptr && !(h->flags & rpHANIMHIERARCHYSUBHIERARCHY) ? h : nullptr;
}

RwInt32 FrameDataSize(const void *object, RwInt32, RwInt32)
{
    const RpHAnimHierarchy *h = StoredHierarchy((const RwFrame *)object);
    // A hierarchy of 10 nodes gives 20 + 12 * 10 = 140 bytes.
    return h == nullptr ? 12 : 20 + 12 * h->numNodes;
}

RwStream *FrameDataWrite(RwStream *stream, RwInt32, const void *object, RwInt32, RwInt32)
{
    const auto *frame = (const RwFrame *)object;
    const RpHAnimHierarchy *h = StoredHierarchy(frame);
    // All five words are filled in, but without a hierarchy only the first three go out; the node
    // count of 0 among them tells FrameDataRead to stop there.
    const RwInt32 header[kHeaderWords + kHierarchyWords] = {
        rpHANIMSTREAMVERSION, rpHAnimFrameData(frame).id, h ? h->numNodes : 0, h ? (RwInt32)h->flags : 0,
        h ? h->maxKeyFrameSize : 0};
    if (!rpWriteWords(stream, header, h ? kHeaderWords + kHierarchyWords : kHeaderWords)) return nullptr;
    for (RwInt32 i = 0; h && i < h->numNodes; ++i) {
        const RpHAnimNode &n = h->pNodeInfo[i];
        // The node's frame pointer is not stored. FrameDataRead sets it to null, so a hierarchy
        // that was read has to be bound to frames again.
        const RwInt32 words[kNodeWords] = {n.nodeID, n.nodeIndex, (RwInt32)n.flags};
        if (!rpWriteWords(stream, words, kNodeWords)) return nullptr;
    }
    return stream;
}

RwStream *FrameDataRead(RwStream *stream, RwInt32 length, void *object, RwInt32, RwInt32)
{
    auto *frame = (RwFrame *)object;
    RpHAnimFrameData &data = rpHAnimFrameData(frame);
    RwInt32 version = 0;
    if (!rpReadWords(stream, &version, 1) || version != rpHANIMSTREAMVERSION) return nullptr;
    RwInt32 idAndCount[2];
    if (!rpReadWords(stream, idAndCount, 2)) return nullptr;
    // Set before the hierarchy is read, so the id stays changed even if a later step fails.
    data.id = idAndCount[0];
    const RwInt32 n = idAndCount[1];
    if (n <= 0) return stream;
    // The nodes must fit the sub-chunk, and the room reserved a keyframe must
    // be a size a keyframe can have.
    RwInt32 words[kHierarchyWords];
    // The sum is taken in 64 bits because 12 * n can exceed 32: n = 357913942 gives 4294967304,
    // which would wrap to 8 and make a 28-byte sub-chunk look long enough.
    if ((uint64_t)length < 20 + 12 * (uint64_t)n || !rpReadWords(stream, words, kHierarchyWords)) return nullptr;
    const RwUInt32 flags = (RwUInt32)words[0];
    const RwInt32 maxKeyFrameSize = words[1];
    if (maxKeyFrameSize < 0 || maxKeyFrameSize > rpHANIMMAXKEYFRAMESIZE) {
        RwErrorReport(E_RW_READ);
        return nullptr;
    }
    // Until the end of the function no frame points at h, so every failure from here on has to
    // destroy it.
    RpHAnimHierarchy *h = rpHAnimHierarchyAllocate(n, flags, maxKeyFrameSize);
    if (h == nullptr) return nullptr;
    for (RwInt32 i = 0; i < n; ++i) {
        RwInt32 node[kNodeWords];
        if (!rpReadWords(stream, node, kNodeWords)) {
            RpHAnimHierarchyDestroy(h);
            return nullptr;
        }
        h->pNodeInfo[i] = RpHAnimNode{node[0], node[1], (RwUInt32)node[2], nullptr};
    }
    const RpHAnimNode *nodes = h->pNodeInfo;
    // Runs after the loop because it looks at the flags of the filled node array; a hierarchy that
    // fails the test never reaches the frame.
    if (!rpHAnimWalkFits(n, [nodes](RwInt32 i) { return nodes[i].flags; })) {
        RwErrorReport(E_RW_READ);
        RpHAnimHierarchyDestroy(h);
        return nullptr;
    }
    // A second hierarchy in one extension replaces the first.
    if (data.hierarchy != nullptr && data.hierarchy->parentFrame == frame) RpHAnimHierarchyDestroy(data.hierarchy);
    // Attaching comes last, so a failed read leaves the frame with the hierarchy it had before.
    // With parentFrame set, FrameDestruct takes over freeing it.
    data.hierarchy = h;
    h->parentFrame = frame;
    return stream;
}

}  // namespace

// A function-local static is set up on the first call, so callers do not depend on the
// initialization order of other statics.
RpHAnimModuleState &rpHAnimModule()
{
    static RpHAnimModuleState state;
    return state;
}

// A negative result from a registration means failure. The frame extension is registered before
// its stream callbacks, which are tied to it by the same plugin id.
RwBool RpHAnimPluginAttach(void)
{
    RpHAnimModuleState &m = rpHAnimModule();
    if (RwEngineRegisterPlugin(0, rwID_HANIMPLUGIN, EngineOpen, EngineClose) < 0) return FALSE;
    m.frameOffset = RwFrameRegisterPlugin((RwInt32)sizeof(RpHAnimFrameData), rwID_HANIMPLUGIN, FrameConstruct,
                                          FrameDestruct, FrameCopy);
    if (RwFrameRegisterPluginStream(rwID_HANIMPLUGIN, FrameDataRead, FrameDataWrite, FrameDataSize) < 0) return FALSE;
    return m.frameOffset >= 0;
}

RwBool RpHAnimFrameSetNodeId(RwFrame *frame, RwInt32 id)
{
    if (frame == nullptr) return FALSE;
    rpHAnimFrameData(frame).id = id;
    return TRUE;
}

RwInt32 RpHAnimFrameGetNodeId(RwFrame *frame) { return frame != nullptr ? rpHAnimFrameData(frame).id : -1; }

// The previous hierarchy is detached, not destroyed, so the caller must still hold a pointer to it
// to free it. Clearing the old parentFrame before setting the new one also makes passing the
// current hierarchy again work: it ends with this frame as parent. A null hierarchy just detaches.
RwBool RpHAnimFrameSetHierarchy(RwFrame *frame, RpHAnimHierarchy *hierarchy)
{
    if (frame == nullptr) return FALSE;
    RpHAnimFrameData &data = rpHAnimFrameData(frame);
    if (data.hierarchy != nullptr) data.hierarchy->parentFrame = nullptr;
    data.hierarchy = hierarchy;
    if (hierarchy != nullptr) hierarchy->parentFrame = frame;
    return TRUE;
}

RpHAnimHierarchy *RpHAnimFrameGetHierarchy(RwFrame *frame)
{
    return frame != nullptr ? rpHAnimFrameData(frame).hierarchy : nullptr;
}
