// The animation chunk reader on arbitrary bytes, then a hierarchy playing
// what was read: advances, rewinds, set times and relative forms chosen by
// the input, with its callbacks installed and its matrices updated.
#include "AnimFuzz.h"

namespace {

RpHAnimHierarchy *Count(RpHAnimHierarchy *h, void *data)
{
    // Every third call uninstalls the callback.
    return ++*(int *)data % 3 == 0 ? nullptr : h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool started = animfuzz::Start();
    if (!started || size < animfuzz::kControlBytes) return 0;
    const animfuzz::Controls c = animfuzz::Decode(data);
    RwMemory memory{const_cast<RwUInt8 *>(data) + animfuzz::kControlBytes,
                    (RwUInt32)(size - animfuzz::kControlBytes)};
    RwStream *stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &memory);
    RpHAnimAnimation *a =
        RwStreamFindChunk(stream, rwID_HANIMANIMATION, nullptr, nullptr) ? RpHAnimAnimationReadFromStream(stream) : nullptr;
    RwStreamClose(stream, nullptr);
    if (a != nullptr) {
        // The input's push and pop flags when they fit the matrix stack, a chain otherwise.
        RwUInt32 flags[animfuzz::kMaxNodes];
        for (RwInt32 i = 0; i < c.nodes; ++i) flags[i] = c.flags[i % 15];
        RpHAnimHierarchy *h = RpHAnimHierarchyCreate(c.nodes, flags, nullptr, rpHANIMHIERARCHYUPDATELTMS, 36);
        if (h == nullptr) h = RpHAnimHierarchyCreate(c.nodes, nullptr, nullptr, rpHANIMHIERARCHYUPDATELTMS, 36);
        RwFrame *frame = RwFrameCreate();
        if (frame != nullptr) RpHAnimFrameSetHierarchy(frame, h);
        if (h != nullptr && frame != nullptr && RpHAnimHierarchySetAnimation(h, a)) {
            RpHAnimHierarchyBindFrames(h);
            int calls = 0;
            RpHAnimHierarchySetTimeCallBack(h, Count, 0.5f, &calls);
            RpHAnimHierarchySetWrapCallBack(h, Count, &calls);
            for (const animfuzz::Step &s : c.steps) {
                switch (s.kind) {
                case animfuzz::kAdvance: RpHAnimHierarchyAdvanceTime(h, s.amount); break;
                case animfuzz::kRewind: RpHAnimHierarchyRewindTime(h, s.amount); break;
                case animfuzz::kSetTime: RpHAnimHierarchySetTime(h, s.amount); break;
                case animfuzz::kMakeRelative:
                    RpHAnimAnimationMakeRelative(a, c.nodes, s.amount);
                    RpHAnimHierarchySetAnimation(h, a);
                    break;
                }
                RpHAnimHierarchyUpdateMatrices(h);
            }
            RwFrameSyncDirty();
        }
        if (frame != nullptr) RwFrameDestroy(frame); // and the hierarchy it owns
        else RpHAnimHierarchyDestroy(h);
        RpHAnimAnimationDestroy(a);
    }
    RwError error;
    RwErrorGet(&error);
    return 0;
}
