/*
 * Flattens a frame hierarchy into an array and carries it to and from a stream. A parent stands
 * before its children in the array, so the stream can name parents by index and the reader can
 * attach a frame to one it has already made. Writing puts out fixed-size records first and then
 * the plugin data in the same frame order, and reading follows the same two passes. The array
 * belongs to the list until RwFrameListDeinitialize frees it.
 */
#include "RwFrameList.h"

#include "RwEngine.h"
#include "RwStreamBounds.h"

namespace {

// Twelve reals of 4 bytes, a parent index and a flags word: 48 + 4 + 4.
constexpr RwUInt32 kRecordSize = 56;

// [f], then f's later siblings with their subtrees, then f's children: every
// parent precedes its children.
void Fill(RwFrame *frame, RwFrame **&out)
{
    *out++ = frame;
    // out is a reference, so the recursive calls share one write position. For a root with
    // children A and B, where A has a child C, the array is root, A, B, C.
    if (frame->next) Fill(frame->next, out);
    if (frame->child) Fill(frame->child, out);
}

RwReal Dot(const RwVector3 &a, const RwVector3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A stored matrix is trusted to be orthonormal only when it measurably is.
RwUInt32 DerivedFlags(const RwMatrix &m)
{
    const RwVector3 *rows[3] = {&m.right, &m.up, &m.at};
    // Sums the squared errors of the squared row lengths: one row of length 1.1 gives 0.21,
    // squared 0.0441, which is over the limit of 0.01.
    RwReal lengthError = 0.0f;
    for (const RwVector3 *r : rows) {
        const RwReal e = Dot(*r, *r) - 1.0f;
        lengthError += e * e;
    }
    const RwReal d0 = Dot(m.right, m.up), d1 = Dot(m.up, m.at), d2 = Dot(m.at, m.right);
    const RwReal skew = d0 * d0 + d1 * d1 + d2 * d2;
    const RwReal det = m.right.x * (m.up.y * m.at.z - m.up.z * m.at.y) -
                       m.right.y * (m.up.x * m.at.z - m.up.z * m.at.x) +
                       m.right.z * (m.up.x * m.at.y - m.up.y * m.at.x);
    const RwUInt32 identityFlags = rwMATRIXINTERNALIDENTITY | rwMATRIXTYPEORTHONORMAL;
    // A mirrored matrix can pass both sums, but its determinant is near -1, so the last test is
    // needed to reject it.
    if (lengthError > 0.01f || skew > 0.01f || det < 0.99f) return m.flags & ~identityFlags;
    // The identity bit is dropped in both cases; the orthonormal bit is kept if it was set, never
    // added.
    return m.flags & ~(RwUInt32)rwMATRIXINTERNALIDENTITY;
}

// Destroys every hierarchy the read made: frames [0, made) all hang below the
// ones stored without a parent.
void DestroyMade(RwFrame **frames, const RwInt32 *parents, RwInt32 made)
{
    for (RwInt32 i = 0; i < made; ++i)
        if (parents[i] < 0) RwFrameDestroyHierarchy(frames[i]);
}

}  // namespace

RwFrameList *RwFrameListInitialize(RwFrameList *frameList, RwFrame *frame)
{
    const RwInt32 count = RwFrameCount(frame);
    const size_t bytes = sizeof(RwFrame *) * (size_t)count;
    frameList->frames = (RwFrame **)RwMalloc(bytes);
    if (frameList->frames == nullptr) {
        RwErrorReport(E_RW_NOMEM, bytes);
        return nullptr;
    }
    frameList->numFrames = count;
    // The root's own siblings are not part of its hierarchy.
    RwFrame **out = frameList->frames;
    *out++ = frame;
    if (frame->child) Fill(frame->child, out);
    return frameList;
}

RwFrameList *RwFrameListDeinitialize(RwFrameList *frameList)
{
    // A list read with no frames still holds its (one-byte) block.
    if (frameList->frames != nullptr) RwFree(frameList->frames);
    frameList->frames = nullptr;
    frameList->numFrames = 0;
    return frameList;
}

RwBool RwFrameListFindFrame(const RwFrameList *frameList, const RwFrame *frame, RwInt32 *index)
{
    for (RwInt32 i = 0; i < frameList->numFrames; ++i) {
        if (frameList->frames[i] == frame) {
            *index = i;
            return TRUE;
        }
    }
    return FALSE;
}

RwUInt32 RwFrameListStreamGetSize(const RwFrameList *frameList)
{
    // Covers the struct chunk with its header and the plugin data, but not the list's own header,
    // because the write stores this value as the length in that header.
    RwUInt32 size = rwCHUNKHEADERSIZE + 4 + kRecordSize * (RwUInt32)frameList->numFrames;
    for (RwInt32 i = 0; i < frameList->numFrames; ++i)
        size += rwCHUNKHEADERSIZE + (RwUInt32)RwPluginRegistryGetStreamSize(RwFrameGetPluginRegistry(),
                                                                             frameList->frames[i]);
    return size;
}

const RwFrameList *RwFrameListStreamWrite(const RwFrameList *frameList, RwStream *stream)
{
    const RwInt32 n = frameList->numFrames;
    if (!RwStreamWriteChunkHeader(stream, rwID_FRAMELIST, RwFrameListStreamGetSize(frameList), rwLIBRARYVERSION) ||
        !RwStreamWriteChunkHeader(stream, rwID_STRUCT, 4 + kRecordSize * (RwUInt32)n, rwLIBRARYVERSION) ||
        !RwStreamWriteInt32(stream, &n, 4))
        return nullptr;
    for (RwInt32 i = 0; i < n; ++i) {
        const RwFrame *frame = frameList->frames[i];
        const RwMatrix &m = frame->modelling;
        const RwReal vectors[12] = {m.right.x, m.right.y, m.right.z, m.up.x,  m.up.y,  m.up.z,
                                    m.at.x,    m.at.y,    m.at.z,    m.pos.x, m.pos.y, m.pos.z};
        RwInt32 tail[2] = {-1, (RwInt32)m.flags};
        const RwFrame *parent = (const RwFrame *)frame->object.parent;
        // A frame without a parent keeps -1. A parent outside the list fails the write, so the
        // list must start at a frame that has none.
        if (parent && !RwFrameListFindFrame(frameList, parent, &tail[0])) return nullptr;
        if (!RwStreamWriteReal(stream, vectors, sizeof(vectors)) || !RwStreamWriteInt32(stream, tail, sizeof(tail)))
            return nullptr;
    }
    for (RwInt32 i = 0; i < n; ++i)
        if (!RwPluginRegistryWriteDataChunks(RwFrameGetPluginRegistry(), stream, frameList->frames[i]))
            return nullptr;
    return frameList;
}

RwFrameList *RwFrameListStreamRead(RwStream *stream, RwFrameList *frameList)
{
    RwUInt32 length = 0;
    if (!RwStreamFindChunk(stream, rwID_STRUCT, &length, nullptr)) return nullptr;
    // The check below works in 64 bits because a huge count could wrap: 56 * 76695845 is 24 in 32
    // bits, which a length of 28 would match.
    RwInt32 n = 0;
    if (!RwStreamReadInt32(stream, &n, 4)) return nullptr;
    // The count must be what the struct chunk holds, and the stream must hold it.
    if (n < 0 || length != 4 + kRecordSize * (uint64_t)n || !RwStreamCanSupply(stream, kRecordSize * (uint64_t)n)) {
        RwErrorReport(E_RW_READ);
        return nullptr;
    }
    // One block holds the frame pointers and, behind them, the parent indices. The indices serve
    // only this read but stay allocated until the list is deinitialized.
    const size_t bytes = (sizeof(RwFrame *) + sizeof(RwInt32)) * (size_t)n;
    RwFrame **frames = (RwFrame **)RwMalloc(bytes ? bytes : 1);
    if (frames == nullptr) {
        RwErrorReport(E_RW_NOMEM, bytes);
        return nullptr;
    }
    RwInt32 *parents = (RwInt32 *)(void *)(frames + n);
    RwInt32 made = 0;
    bool ok = true;
    // A break skips the increment, so made counts finished frames and DestroyMade never touches an
    // entry that was not filled.
    for (; ok && made < n; ++made) {
        RwReal vectors[12];
        RwInt32 tail[2];
        if (!RwStreamReadReal(stream, vectors, sizeof(vectors)) || !RwStreamReadInt32(stream, tail, sizeof(tail))) {
            ok = false;
            break;
        }
        // Only an earlier record can be a parent: record 0 must hold -1, and record 3 may hold -1
        // to 2.
        if (tail[0] < -1 || tail[0] >= made) {
            RwErrorReport(E_RW_READ);
            ok = false;
            break;
        }
        RwFrame *frame = RwFrameCreate();
        if (frame == nullptr) {
            ok = false;
            break;
        }
        RwMatrix &m = frame->modelling;
        m.right = {vectors[0], vectors[1], vectors[2]};
        m.up = {vectors[3], vectors[4], vectors[5]};
        m.at = {vectors[6], vectors[7], vectors[8]};
        m.pos = {vectors[9], vectors[10], vectors[11]};
        // At this point m.flags still holds what RwFrameCreate set; the stored word in tail[1]
        // plays no part.
        m.flags = DerivedFlags(m);
        frames[made] = frame;
        parents[made] = tail[0];
        if (tail[0] >= 0)
            RwFrameAddChild(frames[tail[0]], frame);
        else
            RwFrameMarkDirty(frame);
    }
    // Plugin data is read only once the frames are all linked, so the callbacks find the finished
    // tree.
    for (RwInt32 i = 0; ok && i < n; ++i)
        ok = RwPluginRegistryReadDataChunks(RwFrameGetPluginRegistry(), stream, frames[i]) != nullptr;
    if (!ok) {
        DestroyMade(frames, parents, made);
        RwFree(frames);
        return nullptr;
    }
    // The caller's list is written only after the whole read has succeeded.
    frameList->frames = frames;
    frameList->numFrames = n;
    return frameList;
}

RwInt32 RwFrameSetStreamAlwaysCallBack(RwUInt32 pluginID, RwPluginDataChunkAlwaysCallBack alwaysCB)
{
    return RwPluginRegistryAddStreamAlwaysCallBack(RwFrameGetPluginRegistry(), pluginID, alwaysCB);
}
