// Animations: creation and destruction, and the animation chunk (0x1B) read
// from and written to streams and files.
#include "RwStreamBounds.h"
#include "hanim/HAnimInternal.h"
#include "hanim/StreamWords.h"

namespace {

constexpr RwInt32 kHeaderSize = 20; // version, scheme id, count, flags, duration

// The record starts without keyframes, so Release can take it back at any later stage of a failed
// creation or read.
RpHAnimAnimation *NewRecord(RpHAnimKeyFrameScheme *scheme, RwInt32 numFrames, RwUInt32 flags, RwReal duration)
{
    RwFreeList *list = rpHAnimModule().animationFreeList;
    auto *a = list != nullptr ? (RpHAnimAnimation *)RwFreeListAllocEntry(list) : nullptr;
    if (a != nullptr) *a = RpHAnimAnimation{scheme, numFrames, flags, duration, nullptr};
    return a;
}

// The keyframe block goes first, while the record that points to it is still ours. It is given to
// RwFree, so a scheme's reader must allocate the block with the matching allocator.
void Release(RpHAnimAnimation *animation)
{
    if (animation->keyFrames) RwFree(animation->keyFrames);
    RwFreeListFreeEntry(rpHAnimModule().animationFreeList, animation);
}

// The chunk body after its header; `bodyLength` is the chunk's length when
// the caller knows it. The keyframes must fit both it and the stream.
RpHAnimAnimation *ReadBody(RwStream *stream, uint64_t bodyLength)
{
    RwInt32 version = 0, schemeID = 0;
    if (!rpReadWords(stream, &version, 1) || version != rpHANIMSTREAMVERSION) return nullptr;
    if (!rpReadWords(stream, &schemeID, 1)) return nullptr;
    RpHAnimKeyFrameScheme *scheme = RpHAnimKeyFrameSchemeFind(schemeID);
    if (scheme == nullptr) return nullptr;
    // The record is made before the remaining header words are read because the scheme's size
    // callback takes an animation, not a count. From here on every failure has to release it.
    RpHAnimAnimation *a = NewRecord(scheme, 0, 0, 0.0f);
    if (a == nullptr) return nullptr;
    RwInt32 words[2];
    RwReal duration = 0;
    if (!rpReadWords(stream, words, 2) || !rpReadReals(stream, &duration, 1)) {
        Release(a);
        return nullptr;
    }
    a->numFrames = words[0];
    a->flags = (RwUInt32)words[1];
    a->duration = duration;
    // A negative count never reaches the callback and becomes -1, which the next test refuses
    // before the size is cast to unsigned.
    const RwInt32 stored = a->numFrames >= 0 ? scheme->streamGetSizeCB(a) : -1;
    if (stored < 0 || (uint64_t)stored + kHeaderSize > bodyLength || !RwStreamCanSupply(stream, (uint64_t)stored)) {
        RwErrorReport(E_RW_READ);
        Release(a);
        return nullptr;
    }
    // The reader may fail halfway with its block already attached, as scheme 1's does; Release
    // frees that block along with the record.
    if (scheme->streamReadCB(stream, a) == nullptr) {
        Release(a);
        return nullptr;
    }
    return a;
}

}  // namespace

RpHAnimAnimation *RpHAnimAnimationCreate(RwInt32 schemeID, RwInt32 numFrames, RwUInt32 flags, RwReal duration)
{
    RpHAnimKeyFrameScheme *scheme = RpHAnimKeyFrameSchemeFind(schemeID);
    if (scheme == nullptr) return nullptr;
    if (numFrames < 0) {
        RwErrorReport(E_RW_INVALIDPARAM);
        return nullptr;
    }
    RpHAnimAnimation *a = NewRecord(scheme, numFrames, flags, duration);
    if (a == nullptr) return nullptr;
    // An animation of no keyframes is valid and keeps a null block.
    if (numFrames > 0) {
        // Zeroed, so that links not yet filled in read as none.
        a->keyFrames = RwCalloc((size_t)numFrames, (size_t)scheme->keyFrameSize);
        if (a->keyFrames == nullptr) {
            rpHAnimReportNoMemory();
            Release(a);
            return nullptr;
        }
    }
    return a;
}

// The returned pointer only tells that something was destroyed; the record is already back in the
// free list and must not be read.
RpHAnimAnimation *RpHAnimAnimationDestroy(RpHAnimAnimation *animation)
{
    if (animation == nullptr) return nullptr;
    Release(animation);
    return animation;
}

// The caller has already consumed the chunk header and passes no length, so only the stream itself
// limits the keyframes here.
RpHAnimAnimation *RpHAnimAnimationReadFromStream(RwStream *stream) { return ReadBody(stream, UINT64_MAX); }

RwInt32 RpHAnimAnimationStreamSize(RpHAnimAnimation *animation)
{
    // Counts the body without its chunk header: ten scheme 1 keyframes of 36 bytes give 20 + 360 =
    // 380.
    return kHeaderSize + animation->scheme->streamGetSizeCB(animation);
}

RwBool RpHAnimAnimationWriteToStream(RpHAnimAnimation *animation, RwStream *stream)
{
    // The order must stay that of ReadBody: version, scheme id, count, flags, then the duration
    // and the scheme's keyframes.
    const RwInt32 words[4] = {rpHANIMSTREAMVERSION, animation->scheme->id, animation->numFrames,
                              (RwInt32)animation->flags};
    if (!RwStreamWriteChunkHeader(stream, rwID_HANIMANIMATION, (RwUInt32)RpHAnimAnimationStreamSize(animation),
                                  rwLIBRARYVERSION) ||
        !rpWriteWords(stream, words, 4) || !rpWriteReals(stream, &animation->duration, 1))
        return FALSE;
    return animation->scheme->streamWriteCB(animation, stream);
}

RpHAnimAnimation *RpHAnimAnimationLoad(const RwChar *fileName)
{
    RwStream *stream = RwStreamOpen(rwSTREAMFILENAME, rwSTREAMREAD, fileName);
    if (stream == nullptr) return nullptr;
    RwUInt32 length = 0;
    RpHAnimAnimation *a = nullptr;
    // Without such a chunk the result stays null, and the stream is closed either way.
    if (RwStreamFindChunk(stream, rwID_HANIMANIMATION, &length, nullptr)) a = ReadBody(stream, length);
    RwStreamClose(stream, nullptr);
    return a;
}

RwBool RpHAnimAnimationSave(RpHAnimAnimation *animation, const RwChar *fileName)
{
    return rpWriteFile(fileName, [animation](RwStream *stream) { return RpHAnimAnimationWriteToStream(animation, stream); });
}
