#include "game/anim/TAnimPlayer.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "RpSkin.h"
#include "game/core/NameKey.h"
#include "game/engine/MorphSegments.h"

namespace {

constexpr RwReal kMorphReturn = 0.0001f; // seconds from the last target back to the first

RwFrame *FindHierarchyBelow(RwFrame *frame, void *data)
{
    auto *found = (RpHAnimHierarchy **)data;
    *found = RpHAnimFrameGetHierarchy(frame);
    if (*found == nullptr) RwFrameForEachChild(frame, FindHierarchyBelow, data);
    return *found != nullptr ? nullptr : frame;
}

// The root frame's hierarchy, else the first below it depth first.
RpHAnimHierarchy *FindHierarchy(RpClump *clump)
{
    RwFrame *root = RpClumpGetFrame(clump);
    if (root == nullptr) return nullptr;
    RpHAnimHierarchy *found = RpHAnimFrameGetHierarchy(root);
    if (found == nullptr) RwFrameForEachChild(root, FindHierarchyBelow, &found);
    return found;
}

// The morph plugin does nothing for a step of 0 or less.
void AdvanceMorph(RpAtomic *atomic, RwReal step)
{
    if (step > 0.0f) gMorphSegments->advanceTime(atomic, step);
}

bool IsMorphing(const RpAtomic *atomic)
{
    return atomic->geometry != nullptr && atomic->geometry->numMorphTargets >= 2;
}

std::vector<RpAtomic *> MorphingAtomics(RpClump *clump)
{
    std::vector<RpAtomic *> out;
    RpClumpForEachAtomic(
        clump,
        [](RpAtomic *atomic, void *data) {
            if (IsMorphing(atomic)) ((std::vector<RpAtomic *> *)data)->push_back(atomic);
            return atomic;
        },
        &out);
    return out;
}

RpAtomic *BindSkin(RpAtomic *atomic, void *hierarchy)
{
    if (RpSkin *skin = RpSkinAtomicGetSkin(atomic)) RpSkinSetHierarchy(skin, (RpHAnimHierarchy *)hierarchy);
    return atomic;
}

RpHAnimAnimation *ReadAnimation(const char *fileBase)
{
    const std::string path = std::string(fileBase) + ".anm";
    RwStream *stream = RwStreamOpen(rwSTREAMFILENAME, rwSTREAMREAD, path.c_str());
    if (stream == nullptr) return nullptr;
    RpHAnimAnimation *animation = nullptr;
    if (RwStreamFindChunk(stream, rwID_HANIMANIMATION, nullptr, nullptr))
        animation = RpHAnimAnimationReadFromStream(stream);
    RwStreamClose(stream, nullptr);
    return animation;
}

}  // namespace

TAnimPlayer::~TAnimPlayer()
{
    for (TKeyListNode *n = animations.head; n != nullptr; n = n->next)
        RpHAnimAnimationDestroy((RpHAnimAnimation *)n->value);
}

RwInt32 TAnimPlayer::Load(const char *name, const char *fileBase, RwInt32 keepMorph)
{
    if (name == nullptr || fileBase == nullptr || clump == nullptr) return 0;
    const uint64_t key = NameKey(0, name);
    if (animations.Find(key) != nullptr) return 1;
    hierarchy = FindHierarchy(clump);
    if (hierarchy == nullptr) return 0;
    RpHAnimAnimation *animation = ReadAnimation(fileBase);
    if (animation == nullptr) return 0;
    if (animations.Add(key, animation) == nullptr) {
        RpHAnimAnimationDestroy(animation);
        return 0;
    }
    RpClumpForEachAtomic(clump, BindSkin, hierarchy);
    hierarchy->flags |= rpHANIMHIERARCHYUPDATEMODELLINGMATRICES;
    hasMorph = MorphingAtomics(clump).empty() ? 0 : 1;
    if (hasMorph) {
        if (keepMorph)
            SelectMorphSegments(false);
        else
            LayMorphTargets(animation->duration);
    }
    return 1;
}

void TAnimPlayer::Play(const char *name, RwReal playSpeed, RwInt32 plays)
{
    TKeyListNode *n = name != nullptr ? animations.Find(NameKey(0, name)) : nullptr;
    current = n != nullptr ? (RpHAnimAnimation *)n->value : nullptr;
    if (current == nullptr) return;
    RpHAnimHierarchySetAnimation(hierarchy, current);
    RpHAnimHierarchyBindFrames(hierarchy);
    speed = playSpeed;
    playCount = plays;
    duration = current->duration;
    time = 0.0f;
}

void TAnimPlayer::PlayTimed(const char *name, RwReal wanted, RwInt32 plays)
{
    Play(name, 0.0f, plays);
    if (current == nullptr) return;
    RpHAnimHierarchyUpdateMatrices(hierarchy);
    if (wanted > 0.0f) {
        speed = duration / wanted;
    } else {
        // No time at all for the play: the next update finds it over.
        speed = std::numeric_limits<RwReal>::infinity();
        playCount = 1;
    }
}

RwInt32 TAnimPlayer::Update(RwReal elapsed)
{
    if (current == nullptr || paused) return 0;
    const RwReal step = elapsed * speed;
    bool finished = false;
    if (duration >= std::fabs(time) + step) {
        time += step;
    } else {
        finished = true;
        if (playCount > 1 || playCount == -1)
            time = time + step - duration;
        else
            time = finishMode != 0 ? 0.0f : duration;
    }
    if (finished && playCount != -1) {
        // A count of 1 or less (other than -1) was the last play.
        if (playCount-- <= 1) {
            RpHAnimHierarchySetTime(hierarchy, time);
            RpHAnimHierarchyUpdateMatrices(hierarchy);
            if (hasMorph) SelectMorphSegments(time != 0.0f);
            current = nullptr;
            return 1;
        }
        RpHAnimHierarchyAdvanceTime(hierarchy, step);
        RpHAnimHierarchyUpdateMatrices(hierarchy);
        if (hasMorph) AdvanceMorphs(step);
        return 0;
    }
    RpHAnimHierarchyAdvanceTime(hierarchy, step);
    RpHAnimHierarchyUpdateMatrices(hierarchy);
    if (hasMorph && !AdvanceMorphs(step)) {
        // An atomic lost its segment: start them all again at the animation's time.
        SelectMorphSegments(false);
        for (RpAtomic *atomic : MorphingAtomics(clump)) AdvanceMorph(atomic, time);
    }
    return 0;
}

// Each morphing geometry of n targets gets n segments: target i to i + 1 in
// an equal share of the time, then the last target back to the first at once.
void TAnimPlayer::LayMorphTargets(RwReal over)
{
    for (RpAtomic *atomic : MorphingAtomics(clump)) {
        RpGeometry *g = atomic->geometry;
        const RwInt32 n = g->numMorphTargets;
        gMorphSegments->createSegments(g, n);
        for (RwInt32 i = 0; i + 1 < n; ++i) gMorphSegments->setSegment(g, i, i, i + 1, over / (RwReal)(n - 1));
        gMorphSegments->setSegment(g, n - 1, n - 1, 0, kMorphReturn);
        gMorphSegments->selectSegment(atomic, 0);
    }
}

// Every morphing atomic starts its first segment, or its last one.
void TAnimPlayer::SelectMorphSegments(bool last)
{
    for (RpAtomic *atomic : MorphingAtomics(clump))
        gMorphSegments->selectSegment(atomic, last ? atomic->geometry->numMorphTargets - 1 : 0);
}

// Advances each morphing atomic in turn; false, stopping there, at one that
// has no current segment.
bool TAnimPlayer::AdvanceMorphs(RwReal step)
{
    for (RpAtomic *atomic : MorphingAtomics(clump)) {
        if (gMorphSegments->getSegmentIndex(atomic) == -1) return false;
        AdvanceMorph(atomic, step);
    }
    return true;
}
