// The skin animation reader on arbitrary bytes, then a skin's state playing
// what was read: advances, rewinds, set times and relative forms chosen by
// the input, each followed by the skin's palette and bone frames.
#include "AnimFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool started = animfuzz::Start();
    if (!started || size < animfuzz::kControlBytes) return 0;
    const animfuzz::Controls c = animfuzz::Decode(data);
    RwMemory memory{const_cast<RwUInt8 *>(data) + animfuzz::kControlBytes,
                    (RwUInt32)(size - animfuzz::kControlBytes)};
    RwStream *stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &memory);
    RpSkinAnim *a = RpSkinAnimReadFromStream(stream);
    RwStreamClose(stream, nullptr);
    if (a != nullptr) {
        // The bones take the input's push and pop flags as they are: the
        // palette's walk must stay inside its stack on its own.
        RpSkin *skin = RpSkinCreate(nullptr, c.nodes, nullptr, nullptr, nullptr, nullptr);
        RpSkinAnimState *state = RpSkinCreateAnimState(skin);
        RwFrame *frame = RwFrameCreate();
        if (skin != nullptr && state != nullptr && frame != nullptr) {
            for (RwInt32 i = 0; i < c.nodes; ++i) skin->bones[i].flags = c.flags[i % 15];
            RpSkinSetBoneFrame(skin, c.nodes - 1, frame);
            RpSkinSetAnimState(skin, state);
            RpSkinAnimStateSetTimeCallBack(state, [](RpSkinAnimState *s, void *) { return s; }, 0.5f, nullptr);
            if (RpSkinSetAnimation(skin, a)) {
                for (const animfuzz::Step &s : c.steps) {
                    switch (s.kind) {
                    case animfuzz::kAdvance: RpSkinAdvanceTime(skin, s.amount); break;
                    case animfuzz::kRewind: RpSkinRewindTime(skin, s.amount); break;
                    case animfuzz::kSetTime:
                        RpSkinAnimStateSetTime(state, s.amount);
                        RpSkinUpdateMatrices(skin);
                        break;
                    case animfuzz::kMakeRelative:
                        RpSkinAnimMakeRelative(a, c.nodes, s.amount);
                        RpSkinSetAnimation(skin, a);
                        break;
                    }
                }
            }
            RwFrameSyncDirty();
        }
        if (skin != nullptr) skin->animState = nullptr;
        RpSkinAnimStateDestroy(state);
        RpSkinDestroy(skin);
        if (frame != nullptr) RwFrameDestroy(frame);
        RpSkinAnimDestroy(a);
    }
    RwError error;
    RwErrorGet(&error);
    return 0;
}
