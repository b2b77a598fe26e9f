// Clumps read with the animation and skin plugins attached, from arbitrary
// bytes: every hierarchy the frames carry is bound, plays a short way and
// updates its matrices, and every skinned atomic is skinned once; the same
// again on a clone of the clump.
#include <vector>

#include "AnimBuild.h"
#include "AnimFuzz.h"

namespace {

RpAtomic *NoDraw(RpAtomic *atomic) { return atomic; }

// A three-key animation for each node count, made when first needed.
RpHAnimAnimation *AnimationFor(RwInt32 nodes)
{
    static RpHAnimAnimation *made[animfuzz::kMaxNodes + 1] = {};
    if (made[nodes] == nullptr) {
        std::vector<AnimTrack> tracks;
        for (RwInt32 i = 0; i < nodes; ++i) {
            const RwReal s = 0.2f * (RwReal)(i % 5);
            tracks.push_back({{0, {0, 0, 0, 1}, {0, 0, 0}}, {0.5f, {s, 0, 0, 1}, {1, 0, 0}}, {1, {0, s, 0, 1}, {0, 1, 0}}});
        }
        made[nodes] = AnimBuildHAnim(tracks, 1.0f);
    }
    return made[nodes];
}

void Hierarchies(RwFrame *frame, std::vector<RpHAnimHierarchy *> &out)
{
    if (RpHAnimHierarchy *h = RpHAnimFrameGetHierarchy(frame)) out.push_back(h);
    for (RwFrame *c = frame->child; c != nullptr; c = c->next) Hierarchies(c, out);
}

void Play(RpClump *clump)
{
    std::vector<RpHAnimHierarchy *> hierarchies;
    if (RwFrame *root = RpClumpGetFrame(clump)) Hierarchies(root, hierarchies);
    for (RpHAnimHierarchy *h : hierarchies) {
        RpHAnimHierarchyBindFrames(h);
        if (h->numNodes <= animfuzz::kMaxNodes && RpHAnimHierarchySetAnimation(h, AnimationFor(h->numNodes))) {
            RpHAnimHierarchyAdvanceTime(h, 0.3f);
            RpHAnimHierarchyUpdateMatrices(h);
        }
    }
    RpHAnimHierarchy *first = hierarchies.empty() ? nullptr : hierarchies.front();
    RpClumpForEachAtomic(
        clump,
        [](RpAtomic *a, void *data) {
            if (RpSkin *skin = RpSkinAtomicGetSkin(a)) {
                if (data != nullptr) RpSkinSetHierarchy(skin, (RpHAnimHierarchy *)data);
                RpSkinAtomicRender(a);
            }
            return a;
        },
        first);
    RwFrameSyncDirty();
}

// The skinned render draws with the callback of the first atomic installed:
// one that draws nothing, so that only the skinning runs.
bool Prepare()
{
    if (!animfuzz::Start()) return false;
    static RpAtomic *first = RpAtomicCreate();
    first->renderCallBack = NoDraw;
    return RpSkinCreate(first, 0, nullptr, nullptr, nullptr, nullptr) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool started = Prepare();
    if (!started) return 0;
    RwMemory memory{const_cast<RwUInt8 *>(data), (RwUInt32)size};
    RwStream *stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &memory);
    RpClump *clump = RwStreamFindChunk(stream, rwID_CLUMP, nullptr, nullptr) ? RpClumpReadFromStream(stream) : nullptr;
    RwStreamClose(stream, nullptr);
    if (clump != nullptr) {
        Play(clump);
        if (RpClump *clone = RpClumpClone(clump)) {
            Play(clone);
            RpClumpDestroy(clone);
        }
        RpClumpDestroy(clump);
    }
    RwError error;
    RwErrorGet(&error);
    return 0;
}
