// Playback: the current animation, time moved forwards, backwards or to a
// given time with the callbacks it crosses, poses combined between
// hierarchies, and animations made relative to a pose.
#include <cmath>
#include <cstring>

#include "hanim/HAnimInternal.h"
#include "hanim/KeyFrameStepping.h"

namespace {

// The steps' view of a hierarchy, for keyframes of `size` bytes.
struct HierarchyPlayer {
    RpHAnimHierarchy *h;
    // Slots and the block are stepped by this size, so it must equal the keyframe size of the
    // current animation's scheme.
    RwInt32 size;
    RpHAnimKeyFrameInterpolateCallBack interpolate;

    RpHAnimKeyFrameHeader *Slot(RwInt32 array, RwInt32 i) const
    {
        return rpHAnimKeyFrame(RpHAnimHierarchyGetKeyFrames(h, array), i, size);
    }
    RwInt32 Count() const { return h->numNodes; }
    RwReal ITime(RwInt32 i) const { return Slot(0, i)->time; }
    RwReal ATime(RwInt32 i) const { return Slot(1, i)->time; }
    RwReal BTime(RwInt32 i) const { return Slot(2, i)->time; }
    bool HasNext() const
    {
        const RpHAnimAnimation *a = h->currentAnim;
        // Rewinding clears the read position, and then there is nothing to take until the
        // animation is set again.
        if (h->nextFrame == nullptr) return false;
        const uintptr_t next = (uintptr_t)h->nextFrame, first = (uintptr_t)a->keyFrames;
        // A whole keyframe must still fit. With ten keyframes of 40 bytes, offset 360 passes
        // because 400 <= 400, and offset 400 does not.
        return next >= first && next - first + (uintptr_t)size <= (uintptr_t)a->numFrames * (uintptr_t)a->scheme->keyFrameSize;
    }
    void TakeNext(RwInt32 i)
    {
        // B must move to A before it is overwritten; the other order would lose the earlier
        // bracket.
        std::memcpy(Slot(1, i), Slot(2, i), (size_t)size);
        std::memcpy(Slot(2, i), h->nextFrame, (size_t)size);
        h->nextFrame = (RwUInt8 *)h->nextFrame + size;
    }
    bool StepBack(RwInt32 i)
    {
        RpHAnimKeyFrameHeader *a = Slot(1, i);
        const auto *previous = (const RpHAnimKeyFrameHeader *)a->prevFrame;
        // Besides a missing link this stops at a link that does not go back in time, such as a
        // first keyframe linked to itself, which would otherwise keep the backward walk going
        // forever.
        if (previous == nullptr || !(previous->time < a->time)) return false;
        // A is saved to B before its previous keyframe replaces it. The previous one is read from
        // the animation's block, so the slots need no history.
        std::memcpy(Slot(2, i), a, (size_t)size);
        std::memcpy(a, previous, (size_t)size);
        return true;
    }
    void Interpolate(RwInt32 i, RwReal t) { interpolate(Slot(0, i), Slot(1, i), Slot(2, i), t); }
};

HierarchyPlayer PlayerOf(RpHAnimHierarchy *h) { return HierarchyPlayer{h, h->currentKeyFrameSize, h->interpolateCB}; }

bool Playing(const RpHAnimHierarchy *h) { return h != nullptr && h->currentAnim != nullptr; }

// Forward by dt > 0; `qt` plays scheme-1 keyframes with the built-in size
// and interpolation and takes the next keyframe as valid.
RwBool Advance(RpHAnimHierarchy *h, RwReal dt, bool qt)
{
    RpHAnimAnimation *a = h->currentAnim;
    const RwReal T = h->timeCallBackTime, t0 = h->currentTime;
    RwReal t = t0 + dt;
    // The interval excludes its start and includes its end, so a callback time met exactly fires
    // once and not again on the next step.
    bool fire = T > t0 && T <= t;
    bool wrapped = false;
    h->currentTime = t;
    // With duration 2, a step from 1.9 by 0.3 reaches 2.2 and wraps to 0.2. A callback at 1.95 is
    // caught by the first test, one at 0.1 by the test below. Time exactly at the duration does
    // not wrap.
    if (t > a->duration) {
        // The first whole duration taken off leaves the latest time passed.
        fire = fire || T <= t - a->duration;
        t = rpWrapPastEnd(t, a->duration);
        wrapped = true;
        // Setting the animation again restores the first brackets and the read position, but also
        // resets the time to 0, so the wrapped time is stored after it.
        RpHAnimHierarchySetAnimation(h, a);
        h->currentTime = t;
    }
    // After a rewind the brackets no longer match a read position in the block, so the animation
    // is replayed from its start up to t. Setting it first gives a position again, which keeps the
    // nested advance from coming back here.
    if (!qt && h->nextFrame == nullptr) {
        RpHAnimHierarchySetAnimation(h, a);
        RpHAnimHierarchySetTime(h, t);
    }
    HierarchyPlayer player =
        qt ? HierarchyPlayer{h, (RwInt32)sizeof(RpHAnimQTKeyFrame), RpHAnimQTKeyFrameInterpolate} : PlayerOf(h);
    rpStepForward(player, h->currentTime);
    // Callbacks run after the step, so they find the pose of the new time, the time callback
    // before the wrap callback.
    if (fire) rpCallBack(h, h->timeCallBack, h->timeCallBackData);
    if (wrapped) rpCallBack(h, h->wrapCallBack, h->wrapCallBackData);
    return TRUE;
}

// Slot j (an index of the nodes' owner) of a hierarchy's interpolated array.
void *PartSlot(const RpHAnimHierarchy *h, RwInt32 j)
{
    // With an offset of 3, the owner's node 5 is slot 2; a whole hierarchy has offset 0 and uses j
    // as it is.
    return rpHAnimKeyFrame(RpHAnimHierarchyGetKeyFrames(h, 0), j - h->offsetInParent, h->currentKeyFrameSize);
}
void *Interpolated(const RpHAnimHierarchy *h, RwInt32 i) { return rpHAnimSlot(h, 0, i); }

// Copies the half-open range from `from` to `to`, nothing when it is empty. The size is taken from
// `out`, so both must hold keyframes of the same scheme.
void CopySlots(RpHAnimHierarchy *out, const RpHAnimHierarchy *in, RwInt32 from, RwInt32 to)
{
    for (RwInt32 j = from; j < to; ++j) std::memcpy(Interpolated(out, j), Interpolated(in, j), (size_t)out->currentKeyFrameSize);
}

}  // namespace

RwBool RpHAnimHierarchySetAnimation(RpHAnimHierarchy *hierarchy, RpHAnimAnimation *animation)
{
    // All refusals come before the first change, so a failed call leaves the current animation
    // playing.
    if (hierarchy == nullptr || animation == nullptr) return FALSE;
    const RpHAnimKeyFrameScheme *s = animation->scheme;
    const RwInt32 n = hierarchy->numNodes, k = s->keyFrameSize;
    // The keyframes must fit the slots, and every node needs two of them.
    if (k > RpHAnimKeyFrameSlotSize(hierarchy->maxKeyFrameSize) || animation->numFrames < 2 * (int64_t)n) return FALSE;
    hierarchy->currentAnim = animation;
    hierarchy->currentTime = 0.0f;
    hierarchy->currentKeyFrameSize = k;
    hierarchy->keyFrameToMatrixCB = s->keyFrameToMatrixCB;
    hierarchy->blendCB = s->blendCB;
    hierarchy->interpolateCB = s->interpolateCB;
    hierarchy->composeCB = s->composeCB;
    const size_t bytes = (size_t)n * (size_t)k;
    // The block opens with one first keyframe per node and then one second keyframe per node. For
    // three nodes, keyframes 0 to 2 fill the interpolated and earlier slots, 3 to 5 the later
    // ones, and reading goes on at keyframe 6.
    std::memcpy(RpHAnimHierarchyGetKeyFrames(hierarchy, 0), animation->keyFrames, bytes);
    std::memcpy(RpHAnimHierarchyGetKeyFrames(hierarchy, 1), animation->keyFrames, bytes);
    std::memcpy(RpHAnimHierarchyGetKeyFrames(hierarchy, 2), (RwUInt8 *)animation->keyFrames + bytes, bytes);
    hierarchy->nextFrame = (RwUInt8 *)animation->keyFrames + 2 * bytes;
    return TRUE;
}

RwBool RpHAnimHierarchyAdvanceTime(RpHAnimHierarchy *hierarchy, RwReal seconds)
{
    if (!Playing(hierarchy)) return FALSE;
    // No time, time backwards and times without end leave the pose as it is.
    if (!(seconds > 0.0f) || !std::isfinite(seconds)) return TRUE;
    return Advance(hierarchy, seconds, false);
}

RwBool RpHAnimHierarchyAdvanceTimeQT(RpHAnimHierarchy *hierarchy, RwReal seconds)
{
    // Only the size is compared, so the caller must know that the animation uses scheme 1
    // keyframes.
    if (!Playing(hierarchy) || hierarchy->currentKeyFrameSize != (RwInt32)sizeof(RpHAnimQTKeyFrame)) return FALSE;
    if (!(seconds > 0.0f) || !std::isfinite(seconds)) return TRUE;
    return Advance(hierarchy, seconds, true);
}

RwBool RpHAnimHierarchyRewindTime(RpHAnimHierarchy *hierarchy, RwReal seconds)
{
    if (!Playing(hierarchy)) return FALSE;
    if (!std::isfinite(seconds)) return TRUE;
    RpHAnimHierarchy *h = hierarchy;
    RpHAnimAnimation *a = h->currentAnim;
    const RwReal T = h->timeCallBackTime, t0 = h->currentTime, t = t0 - seconds;
    // The mirror of the forward test: the new time is included and the old one is not. Going from
    // 1 back to 0.5 fires a callback at 0.5 but not one at 1.
    bool fire = T < t0 && t <= T;
    bool wrapped = false;
    h->currentTime = t;
    if (t < 0.0f) {
        // A time before the start is reached from the front: with duration 2, going back 1 from
        // 0.5 gives -0.5, and the animation is set again and advanced to 1.5. A callback time
        // above 1.5 then counts as passed.
        RpHAnimHierarchySetAnimation(h, a);
        RpHAnimHierarchyAdvanceTime(h, rpWrapBeforeStart(t, a->duration));
        fire = fire || T > h->currentTime;
        wrapped = true;
    }
    HierarchyPlayer player = PlayerOf(h);
    rpStepBackward(player, h->currentTime);
    // Stepping back does not move the read position, so it no longer follows from the brackets.
    // Null makes the next forward move through SetTime or AdvanceTime start over from the block's
    // beginning.
    h->nextFrame = nullptr;
    if (fire) rpCallBack(h, h->timeCallBack, h->timeCallBackData);
    if (wrapped) rpCallBack(h, h->wrapCallBack, h->wrapCallBackData);
    return TRUE;
}

RwBool RpHAnimHierarchySetTime(RpHAnimHierarchy *hierarchy, RwReal time)
{
    if (!Playing(hierarchy)) return FALSE;
    // The target is turned into a step from the current time, so callbacks between the two can
    // fire as in ordinary playback.
    const RwReal d = time - hierarchy->currentTime;
    if (d >= 0.0f) {
        // Once the animation is set again the time is 0, so the step is the whole target time and
        // not the difference.
        if (hierarchy->nextFrame == nullptr) {
            RpHAnimHierarchySetAnimation(hierarchy, hierarchy->currentAnim);
            return RpHAnimHierarchyAdvanceTime(hierarchy, time);
        }
        return RpHAnimHierarchyAdvanceTime(hierarchy, d);
    }
    if (d < 0.0f) return RpHAnimHierarchyRewindTime(hierarchy, -d);
    return TRUE;
}

RpHAnimHierarchy *RpHAnimHierarchySetTimeCallBack(RpHAnimHierarchy *hierarchy, RpHAnimHierarchyCallBack callBack,
                                                  RwReal time, void *data)
{
    // There is one time callback per hierarchy: a new one replaces the old, and one that returns
    // null is removed after its call.
    hierarchy->timeCallBack = callBack;
    hierarchy->timeCallBackTime = time;
    hierarchy->timeCallBackData = data;
    return hierarchy;
}

RpHAnimHierarchy *RpHAnimHierarchySetWrapCallBack(RpHAnimHierarchy *hierarchy, RpHAnimHierarchyCallBack callBack,
                                                  void *data)
{
    // Runs for wraps in both directions, and is removed in the same way when it returns null.
    hierarchy->wrapCallBack = callBack;
    hierarchy->wrapCallBackData = data;
    return hierarchy;
}

RwBool RpHAnimHierarchyBlend(RpHAnimHierarchy *out, RpHAnimHierarchy *in1, RpHAnimHierarchy *in2, RwReal factor)
{
    // The callback comes from `out`, so it needs a scheme or an animation of its own, and both
    // inputs must use the same scheme and have at least as many nodes.
    if (out->blendCB == nullptr) return FALSE;
    for (RwInt32 i = 0; i < out->numNodes; ++i)
        out->blendCB(Interpolated(out, i), Interpolated(in1, i), Interpolated(in2, i), factor);
    return TRUE;
}

RwBool RpHAnimHierarchyCompose(RpHAnimHierarchy *out, RpHAnimHierarchy *in1, RpHAnimHierarchy *in2)
{
    if (out->composeCB == nullptr) return FALSE;
    for (RwInt32 i = 0; i < out->numNodes; ++i)
        out->composeCB(Interpolated(out, i), Interpolated(in1, i), Interpolated(in2, i));
    return TRUE;
}

RwBool RpHAnimHierarchyBlendPart(RpHAnimHierarchy *out, RpHAnimHierarchy *in1, RpHAnimHierarchy *in2, RwReal factor)
{
    if (out->blendCB == nullptr) return FALSE;
    // When the output is a subtree, only its nodes are written. They are counted in the owner's
    // indices, so each input may be a whole hierarchy or a subtree covering the same nodes.
    if (out->flags & rpHANIMHIERARCHYSUBHIERARCHY) {
        for (RwInt32 j = out->offsetInParent; j < out->offsetInParent + out->numNodes; ++j)
            out->blendCB(PartSlot(out, j), PartSlot(in1, j), PartSlot(in2, j), factor);
        return TRUE;
    }
    // The whole comes from the hierarchy that is not the subtree; the
    // subtree's nodes are blended.
    const bool firstIsPart = (in1->flags & rpHANIMHIERARCHYSUBHIERARCHY) != 0;
    // If neither input is a subtree, in2 is taken as a part at offset 0 covering all its nodes.
    // For a whole output, at least one input has to be whole.
    RpHAnimHierarchy *part = firstIsPart ? in1 : in2, *whole = firstIsPart ? in2 : in1;
    const RwInt32 s = part->offsetInParent, m = part->numNodes;
    // With ten nodes and a part of four at offset 3, nodes 0 to 2 and 7 to 9 are copied and 3 to 6
    // are blended.
    CopySlots(out, whole, 0, s);
    for (RwInt32 j = s; j < s + m; ++j) {
        void *p = Interpolated(part, j - s), *w = Interpolated(whole, j);
        // The inputs keep the caller's order whichever of them is the part, so with scheme 1 a
        // factor of 0 still gives in1 and 1 gives in2.
        out->blendCB(Interpolated(out, j), firstIsPart ? p : w, firstIsPart ? w : p, factor);
    }
    CopySlots(out, whole, s + m, out->numNodes);
    return TRUE;
}

RwBool RpHAnimHierarchyComposePart(RpHAnimHierarchy *out, RpHAnimHierarchy *in1, RpHAnimHierarchy *in2)
{
    if (out->composeCB == nullptr) return FALSE;
    // Here in2 sets the range and in1 is read at the owner's indices, so in1 must be whole. A
    // subtree output has to start at the same node as in2.
    const RwInt32 s = in2->offsetInParent;
    if (out->flags & rpHANIMHIERARCHYSUBHIERARCHY) {
        for (RwInt32 j = 0; j < out->numNodes; ++j)
            out->composeCB(Interpolated(out, j), Interpolated(in1, j + s), Interpolated(in2, j));
    } else {
        // Nodes outside the part are not written, unlike in BlendPart, so `out` must already hold
        // the pose wanted there.
        for (RwInt32 j = 0; j < in2->numNodes; ++j)
            out->composeCB(Interpolated(out, j + s), Interpolated(in1, j + s), Interpolated(in2, j));
    }
    return TRUE;
}

RwBool RpHAnimHierarchyCopyPose(RpHAnimHierarchy *dst, RpHAnimHierarchy *src)
{
    // Only the interpolated keyframes are copied, their times included; the brackets and current
    // time of `dst` stay. The source needs the same keyframe size and at least as many nodes.
    std::memcpy(RpHAnimHierarchyGetKeyFrames(dst, 0), RpHAnimHierarchyGetKeyFrames(src, 0),
                (size_t)dst->numNodes * (size_t)dst->currentKeyFrameSize);
    return TRUE;
}

RwBool RpHAnimAnimationMakeRelative(RpHAnimAnimation *animation, RwInt32 numNodes, RwReal time)
{
    if (animation == nullptr || numNodes <= 0) return FALSE;
    const RpHAnimKeyFrameScheme *s = animation->scheme;
    // A temporary hierarchy plays the animation to the given time, and its interpolated slots
    // become the base pose, one per node.
    RpHAnimHierarchy *pose = RpHAnimHierarchyCreate(numNodes, nullptr, nullptr, 0, s->keyFrameSize);
    if (pose == nullptr) return FALSE;
    if (!RpHAnimHierarchySetAnimation(pose, animation)) {
        RpHAnimHierarchyDestroy(pose);
        return FALSE;
    }
    // The pose has to be complete before the loop, which rewrites the animation's keyframes in
    // place. The slots are copies, so the base does not change under it.
    RpHAnimHierarchySetTime(pose, time);
    const RwInt32 count = animation->numFrames, size = s->keyFrameSize;
    for (RwInt32 i = 0; i < numNodes; ++i) {
        // The block's first numNodes keyframes are the nodes' first ones, so each chain starts at
        // the node's own index.
        RwInt32 k = i;
        for (;;) {
            RpHAnimKeyFrameHeader *frame = rpHAnimKeyFrame(animation->keyFrames, k, size);
            // With scheme 1 this multiplies by the inverse of the base rotation and subtracts the
            // base translation, so a keyframe equal to the base becomes no rotation and no
            // movement.
            s->makeRelativeCB(frame, Interpolated(pose, i));
            if (frame->time == animation->duration) break;
            // The node's next keyframe: the first later one that links back
            // here; a chain that never reaches the duration ends with the block.
            RwInt32 next = k + 1;
            while (next < count && rpHAnimKeyFrame(animation->keyFrames, next, size)->prevFrame != frame) ++next;
            if (next >= count) break;
            k = next;
        }
    }
    // The pose was made without a parent frame, so destroying it frees only its own memory and
    // leaves the animation in place.
    RpHAnimHierarchyDestroy(pose);
    return TRUE;
}
