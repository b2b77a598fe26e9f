// Skin animations: keyframes of one fixed layout, their file form, and the
// animation states that play them and make a skin's palette directly.
#include <cmath>
#include <cstring>

#include "RwStreamBounds.h"
#include "hanim/KeyFrameStepping.h"
#include "hanim/QuatLerp.h"
#include "hanim/StreamWords.h"
#include "skin/SkinInternal.h"

namespace {

// Rotations at least this close are interpolated linearly.
constexpr RwReal kLinearFrom = 0.984375f;
constexpr RwReal kFlagsTolerance = 0.00390625f;
// Rotation, translation and time: the floats of a stored keyframe before its link.
constexpr RwUInt32 kStoredReals = 8;

// Scales by the inverse length: (0, 0, 0, 2) has s = 4 and k = 0.5 and becomes (0, 0, 0, 1). A
// zero or NaN quaternion fails the test and stays as it is, which avoids a division by zero.
void MakeUnit(RtQuaternion &q)
{
    const RwReal s = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (!(s > 0.0f)) return;
    const RwReal k = std::sqrt(1.0f / s);
    q = RtQuaternion{q.x * k, q.y * k, q.z * k, q.w * k};
}

// Reads the count, flags and duration, then the keyframes in the order RpSkinAnimWriteToStream
// stores them. Rotations are kept as stored; only RpSkinAnimLoad makes them unit length. Any
// failure frees the partly filled animation and gives null.
RpSkinAnim *ReadAnim(RwStream *stream)
{
    RwInt32 words[2];
    RwReal duration = 0;
    if (!rpReadWords(stream, words, 2) || !rpReadReals(stream, &duration, 1)) return nullptr;
    const RwInt32 n = words[0];
    // The count comes from the stream, so it is checked against what the stream can still supply
    // before it sizes an allocation. The product is taken in 64 bits so that a large count cannot
    // wrap.
    if (n < 0 || !RwStreamCanSupply(stream, rpSKINKEYFRAMESTREAMSIZE * (uint64_t)n)) {
        RwErrorReport(E_RW_READ);
        return nullptr;
    }
    RpSkinAnim *a = RpSkinAnimCreate(n, words[1], duration);
    if (a == nullptr) return nullptr;
    for (RwInt32 i = 0; i < n; ++i) {
        RwReal r[kStoredReals];
        RwUInt32 previous = 0;
        if (!rpReadReals(stream, r, kStoredReals) || !rpReadWords(stream, &previous, 1)) return RpSkinAnimDestroy(a);
        // A link must name a keyframe of this block.
        const RwUInt32 index = previous / rpSKINKEYFRAMESTREAMSIZE;
        if (index >= (RwUInt32)n) {
            RwErrorReport(E_RW_READ);
            return RpSkinAnimDestroy(a);
        }
        // The file holds a link as a byte offset into the stored keyframes; here it becomes a
        // pointer into this block. It may name a keyframe not read yet, since the whole array
        // already exists.
        a->keyFrames[i] = RpSkinKeyFrame{{r[0], r[1], r[2], r[3]}, {r[4], r[5], r[6]}, r[7], &a->keyFrames[index]};
    }
    return a;
}

// The steps' view of a state.
struct StatePlayer {
    RpSkinAnimState *s;

    // A state keeps three arrays of one keyframe per bone: 0 is the interpolated pose, 1 the
    // keyframe at or before the current time, 2 the one after it.
    RpSkinKeyFrame &I(RwInt32 i) const { return RpSkinAnimStateGetKeyFrames(s, 0)[i]; }
    RpSkinKeyFrame &A(RwInt32 i) const { return RpSkinAnimStateGetKeyFrames(s, 1)[i]; }
    RpSkinKeyFrame &B(RwInt32 i) const { return RpSkinAnimStateGetKeyFrames(s, 2)[i]; }
    RwInt32 Count() const { return s->numBones; }
    RwReal ITime(RwInt32 i) const { return I(i).time; }
    RwReal ATime(RwInt32 i) const { return A(i).time; }
    RwReal BTime(RwInt32 i) const { return B(i).time; }
    bool HasNext() const
    {
        const RpSkinKeyFrame *first = s->animation->keyFrames, *next = s->nextFrame;
        return next != nullptr && next >= first && next < first + s->animation->numFrames;
    }
    // Moves bone i one keyframe on. Keyframes are consumed strictly in block order, so the caller
    // must pick the bone the next one belongs to, and must have seen HasNext succeed. The copies
    // keep their prevFrame pointers into the animation's block, so the animation must outlive its
    // use by the state.
    void TakeNext(RwInt32 i)
    {
        A(i) = B(i);
        B(i) = *s->nextFrame++;
    }
    bool StepBack(RwInt32 i)
    {
        const RpSkinKeyFrame *previous = A(i).prevFrame;
        // A link has to lead to a strictly earlier time. A keyframe linked to itself, or to one of
        // equal time, ends the walk back instead of repeating it forever.
        if (previous == nullptr || !(previous->time < A(i).time)) return false;
        B(i) = A(i);
        A(i) = *previous;
        return true;
    }
    void Interpolate(RwInt32 i, RwReal t) { RpSkinKeyFrameInterpolate(&I(i), &A(i), &B(i), t); }
};

bool Playing(const RpSkinAnimState *s) { return s != nullptr && s->animation != nullptr; }

// Forward by dt > 0 from a valid next keyframe.
RwBool Forward(RpSkinAnimState *s, RwReal dt)
{
    RpSkinAnim *a = s->animation;
    const RwReal T = s->timeCallBackTime, t0 = s->time;
    RwReal t = t0 + dt;
    // The callback time counts when it lies after the old time and up to and including the new
    // one, so stopping exactly on it fires once and moving on from it does not fire again.
    bool fire = T > t0 && T <= t;
    bool wrapped = false;
    s->time = t;
    if (t > a->duration) {
        // Past the end, times at the start of the next round were crossed too. With duration 2,
        // moving from 1.5 by 1 gives t = 2.5, and a callback time of 0.25 is within the 0.5 left
        // over.
        fire = fire || T <= t - a->duration;
        t = rpWrapPastEnd(t, a->duration);
        wrapped = true;
        // Keyframes can only be taken forward from the block's start, so a new round reloads the
        // first two per bone. This sets the time to 0, which is why the wrapped time is stored
        // after it.
        RpSkinAnimStateSetAnimation(s, a);
        s->time = t;
    }
    StatePlayer player{s};
    rpStepForward(player, s->time);
    // The callbacks come last, so they find the state with its new time and pose; the time
    // callback goes before the wrap callback.
    if (fire) rpCallBack(s, s->timeCallBack, s->timeCallBackData);
    if (wrapped) rpCallBack(s, s->wrapCallBack, s->wrapCallBackData);
    return TRUE;
}

}  // namespace

RpSkinAnim *RpSkinAnimCreate(RwInt32 numFrames, RwInt32 flags, RwReal duration)
{
    if (numFrames < 0) {
        RwErrorReport(E_RW_INVALIDPARAM);
        return nullptr;
    }
    // Header and keyframes share one allocation, with keyFrames pointing just past the header, so
    // a single RwFree releases both. The keyframes start zeroed, with null links.
    auto *a = (RpSkinAnim *)RwCalloc(1, sizeof(RpSkinAnim) + sizeof(RpSkinKeyFrame) * (size_t)numFrames);
    if (a == nullptr) {
        RwErrorReport(E_RW_NOMEM);
        return nullptr;
    }
    *a = RpSkinAnim{numFrames, flags, duration, (RpSkinKeyFrame *)(void *)(a + 1)};
    return a;
}

// Always gives null, so a caller can clear its pointer or leave a failed read in the same
// statement.
RpSkinAnim *RpSkinAnimDestroy(RpSkinAnim *animation)
{
    if (animation != nullptr) RwFree(animation);
    return nullptr;
}

RpSkinAnim *RpSkinAnimReadFromStream(RwStream *stream) { return ReadAnim(stream); }

RwBool RpSkinAnimWriteToStream(RpSkinAnim *animation, RwStream *stream)
{
    const RwInt32 words[2] = {animation->numFrames, animation->flags};
    if (!rpWriteWords(stream, words, 2) || !rpWriteReals(stream, &animation->duration, 1)) return FALSE;
    const RpSkinKeyFrame *first = animation->keyFrames;
    for (RwInt32 i = 0; i < animation->numFrames; ++i) {
        const RpSkinKeyFrame &k = first[i];
        const RwReal r[kStoredReals] = {k.q.x, k.q.y, k.q.z, k.q.w, k.t.x, k.t.y, k.t.z, k.time};
        // A keyframe without a link into the block stores keyframe 0.
        const uintptr_t at = (uintptr_t)k.prevFrame, start = (uintptr_t)first;
        // Addresses are compared as integers because prevFrame may be null or lie outside this
        // block. A link to keyframe 3 gives index 3 and is stored as three times the stored
        // keyframe size, which ReadAnim divides back.
        const uintptr_t index = at >= start ? (at - start) / sizeof(RpSkinKeyFrame) : 0;
        const RwUInt32 previous =
            index < (uintptr_t)animation->numFrames ? (RwUInt32)index * rpSKINKEYFRAMESTREAMSIZE : 0;
        if (!rpWriteReals(stream, r, kStoredReals) || !rpWriteWords(stream, &previous, 1)) return FALSE;
    }
    return TRUE;
}

RpSkinAnim *RpSkinAnimLoad(const RwChar *fileName)
{
    RwStream *stream = RwStreamOpen(rwSTREAMFILENAME, rwSTREAMREAD, fileName);
    if (stream == nullptr) return nullptr;
    RpSkinAnim *a = ReadAnim(stream);
    RwStreamClose(stream, nullptr);
    // Unit rotations are made here once, on the block itself, so keyframes taken later in playback
    // are already normalised. A failed read leaves a null and skips the loop.
    for (RwInt32 i = 0; a != nullptr && i < a->numFrames; ++i) MakeUnit(a->keyFrames[i].q);
    return a;
}

RwBool RpSkinAnimSave(RpSkinAnim *animation, const RwChar *fileName)
{
    return rpWriteFile(fileName, [animation](RwStream *stream) { return RpSkinAnimWriteToStream(animation, stream); });
}

RpSkinAnimState *RpSkinAnimStateCreate(RwInt32 numBones)
{
    if (numBones <= 0) return nullptr;
    // The state and its three keyframe arrays are one allocation; the matrices have their own
    // because they need alignment.
    auto *s = (RpSkinAnimState *)RwCalloc(1, sizeof(RpSkinAnimState) + 3 * sizeof(RpSkinKeyFrame) * (size_t)numBones);
    if (s == nullptr) {
        RwErrorReport(E_RW_NOMEM);
        return nullptr;
    }
    s->numBones = numBones;
    s->timeCallBackTime = -1.0f;
    // The 15 spare bytes leave room to round the address up to a multiple of 16: 0x1004 becomes
    // 0x1010. matrixBlock keeps the address as allocated, which is the one to free.
    s->matrixBlock = RwCalloc(1, sizeof(RwMatrix) * (size_t)numBones + 15);
    if (s->matrixBlock == nullptr) {
        RwErrorReport(E_RW_NOMEM);
        RwFree(s);
        return nullptr;
    }
    s->matrices = (RwMatrix *)(((uintptr_t)s->matrixBlock + 15) & ~(uintptr_t)15);
    return s;
}

RpSkinAnimState *RpSkinAnimStateDestroy(RpSkinAnimState *state)
{
    if (state != nullptr) {
        RwFree(state->matrixBlock);
        RwFree(state);
    }
    return nullptr;
}

// Starts an animation at time 0. The block holds the first keyframe of each bone, then the second
// of each, then the rest in the order playback needs them. With 3 bones, bone 1 starts between
// keyframes 1 and 4, and nextFrame is keyframe 6. A refused animation leaves the state as it was;
// callbacks are kept either way.
RwBool RpSkinAnimStateSetAnimation(RpSkinAnimState *state, RpSkinAnim *animation)
{
    if (state == nullptr) return FALSE;
    const RwInt32 n = state->numBones;
    // Every bone needs two keyframes.
    if (animation == nullptr || animation->numFrames < 2 * (int64_t)n) return FALSE;
    state->time = 0.0f;
    state->animation = animation;
    RpSkinKeyFrame *I = RpSkinAnimStateGetKeyFrames(state, 0), *A = RpSkinAnimStateGetKeyFrames(state, 1),
                   *B = RpSkinAnimStateGetKeyFrames(state, 2);
    for (RwInt32 i = 0; i < n; ++i) {
        I[i] = A[i] = animation->keyFrames[i];
        B[i] = animation->keyFrames[n + i];
        // Only the state's copies are normalised; the animation may be shared and is not changed.
        MakeUnit(I[i].q);
        MakeUnit(A[i].q);
        MakeUnit(B[i].q);
    }
    state->nextFrame = animation->keyFrames + 2 * n;
    return TRUE;
}

// Moves the state by seconds in either direction, negative values going to
// RpSkinAnimStateRewindTime with the sign turned. A time that is not finite changes nothing yet
// gives TRUE; FALSE means there is no state or animation.
RwBool RpSkinAnimStateAdvanceTime(RpSkinAnimState *state, RwReal seconds)
{
    if (!Playing(state)) return FALSE;
    if (!std::isfinite(seconds)) return TRUE;
    if (seconds < 0.0f) return RpSkinAnimStateRewindTime(state, -seconds);
    if (seconds == 0.0f) return TRUE;
    if (state->nextFrame == nullptr) {
        // After a backwards move the block is played again from its start.
        const RwReal target = state->time + seconds;
        // Setting the animation again puts the time at 0 and gives a valid nextFrame, so the call
        // below covers the whole way to the target and comes here no second time.
        if (!RpSkinAnimStateSetAnimation(state, state->animation)) return FALSE;
        return RpSkinAnimStateAdvanceTime(state, target - state->time);
    }
    return Forward(state, seconds);
}

RwBool RpSkinAnimStateRewindTime(RpSkinAnimState *state, RwReal seconds)
{
    if (!Playing(state)) return FALSE;
    if (!std::isfinite(seconds)) return TRUE;
    if (seconds < 0.0f) return RpSkinAnimStateAdvanceTime(state, -seconds);
    RpSkinAnim *a = state->animation;
    const RwReal T = state->timeCallBackTime, t0 = state->time, t = t0 - seconds;
    // The mirror of the forward test: the callback time counts from the new time up to, but not
    // including, the old one.
    bool fire = T < t0 && t <= T;
    bool wrapped = false;
    state->time = t;
    if (t < 0.0f) {
        RpSkinAnimStateSetAnimation(state, a);
        // Before the start, the pose is rebuilt by playing forward from 0 to the wrapped time. If
        // that is 1.5 in an animation of duration 2, a callback time of 1.75 was crossed on the
        // way back and fires.
        RpSkinAnimStateAdvanceTime(state, rpWrapBeforeStart(t, a->duration));
        fire = fire || T > state->time;
        wrapped = true;
    }
    StatePlayer player{state};
    rpStepBackward(player, state->time);
    // Stepping back follows each bone's links and leaves the block position behind, so nextFrame
    // no longer fits the keyframes held. Null makes the next forward move replay from the start.
    state->nextFrame = nullptr;
    if (fire) rpCallBack(state, state->timeCallBack, state->timeCallBackData);
    if (wrapped) rpCallBack(state, state->wrapCallBack, state->wrapCallBackData);
    return TRUE;
}

RwBool RpSkinAnimStateSetTime(RpSkinAnimState *state, RwReal time)
{
    if (!Playing(state)) return FALSE;
    // The sign of the difference picks the direction, and times outside the animation wrap as they
    // do there.
    return RpSkinAnimStateAdvanceTime(state, time - state->time);
}

RpSkinAnimState *RpSkinAnimStateSetTimeCallBack(RpSkinAnimState *state, RpSkinAnimStateCallBack callBack,
                                                RwReal time, void *data)
{
    state->timeCallBack = callBack;
    state->timeCallBackTime = time;
    state->timeCallBackData = data;
    return state;
}

RpSkinAnimState *RpSkinAnimStateSetWrapCallBack(RpSkinAnimState *state, RpSkinAnimStateCallBack callBack,
                                                void *data)
{
    state->wrapCallBack = callBack;
    state->wrapCallBackData = data;
    return state;
}

// Mixes only the interpolated poses, bone by bone. Both inputs need at least as many bones as out.
// The out state's time, its held keyframes and its matrices stay as they were, so a skin using it
// needs RpSkinUpdateMatrices afterwards.
RwBool RpSkinAnimStateBlend(RpSkinAnimState *out, RpSkinAnimState *in1, RpSkinAnimState *in2, RwReal factor)
{
    RpSkinKeyFrame *o = RpSkinAnimStateGetKeyFrames(out, 0), *a = RpSkinAnimStateGetKeyFrames(in1, 0),
                   *b = RpSkinAnimStateGetKeyFrames(in2, 0);
    for (RwInt32 i = 0; i < out->numBones; ++i) RpSkinKeyFrameBlend(&o[i], &a[i], &b[i], factor);
    return TRUE;
}

void RpSkinKeyFrameInterpolate(RpSkinKeyFrame *out, RpSkinKeyFrame *a, RpSkinKeyFrame *b, RwReal time)
{
    rpHAnimQuatLerp(&out->q, &out->t, &a->q, &b->q, &a->t, &b->t, rpHAnimFraction(time, a->time, b->time),
                    kLinearFrom);
    out->time = time;
}

void RpSkinKeyFrameBlend(RpSkinKeyFrame *out, RpSkinKeyFrame *a, RpSkinKeyFrame *b, RwReal factor)
{
    rpHAnimQuatLerp(&out->q, &out->t, &a->q, &b->q, &a->t, &b->t, factor, kLinearFrom);
}

// Rewrites the animation in place so that its keyframes are relative to its own pose at the given
// time. With a base translation of (1, 0, 0), a keyframe at (3, 0, 0) becomes (2, 0, 0).
RwBool RpSkinAnimMakeRelative(RpSkinAnim *animation, RwInt32 numBones, RwReal time)
{
    if (animation == nullptr || numBones <= 0) return FALSE;
    RpSkinAnimState *pose = RpSkinAnimStateCreate(numBones);
    if (pose == nullptr) return FALSE;
    if (!RpSkinAnimStateSetAnimation(pose, animation)) {
        RpSkinAnimStateDestroy(pose);
        return FALSE;
    }
    // The pose is taken before any keyframe changes, and the state holds copies, so the edits
    // below cannot alter the base.
    RpSkinAnimStateAdvanceTime(pose, time);
    RpSkinKeyFrame *frames = animation->keyFrames;
    for (RwInt32 i = 0; i < numBones; ++i) {
        const RpSkinKeyFrame &base = RpSkinAnimStateGetKeyFrames(pose, 0)[i];
        const RtQuaternion inverse = rpHAnimQuatInverse(base.q);
        // Keyframe i is bone i's first; the loop follows the bone from there until a keyframe at
        // the exact duration.
        RwInt32 k = i;
        for (;;) {
            RpSkinKeyFrame &frame = frames[k];
            frame.q = rpHAnimQuatMultiply(inverse, frame.q);
            frame.t = RwVector3{frame.t.x - base.t.x, frame.t.y - base.t.y, frame.t.z - base.t.z};
            if (frame.time == animation->duration) break;
            // The bone's next keyframe: the first later one linking back
            // here; a chain that never reaches the duration ends with the block.
            RwInt32 next = k + 1;
            while (next < animation->numFrames && frames[next].prevFrame != &frame) ++next;
            if (next >= animation->numFrames) break;
            k = next;
        }
    }
    RpSkinAnimStateDestroy(pose);
    return TRUE;
}

RpSkinAnimState *RpSkinCreateAnimState(RpSkin *skin)
{
    return skin != nullptr ? RpSkinAnimStateCreate(skin->numBones) : nullptr;
}

// RpSkinDestroy does not free the state, so one that belongs to the skin alone has to be released
// through here first. The result is null, not the skin.
RpSkin *RpSkinDestroyAnimState(RpSkin *skin)
{
    if (skin != nullptr) skin->animState = RpSkinAnimStateDestroy(skin->animState);
    return nullptr;
}

// Null detaches the state. The one attached before is not destroyed and stays with the caller.
RwBool RpSkinSetAnimState(RpSkin *skin, RpSkinAnimState *state)
{
    // The state must have a palette entry for every bone of the skin.
    if (skin == nullptr || (state != nullptr && state->numBones < skin->numBones)) return FALSE;
    skin->animState = state;
    RpSkinUpdateMatrices(skin);
    return TRUE;
}

RpSkinAnimState *RpSkinGetAnimState(RpSkin *skin) { return skin != nullptr ? skin->animState : nullptr; }

RwBool RpSkinSetAnimation(RpSkin *skin, RpSkinAnim *animation)
{
    if (skin == nullptr || skin->animState == nullptr) return FALSE;
    if (!RpSkinAnimStateSetAnimation(skin->animState, animation)) return FALSE;
    RpSkinUpdateMatrices(skin);
    return TRUE;
}

RwBool RpSkinAdvanceTime(RpSkin *skin, RwReal seconds)
{
    if (skin == nullptr || skin->animState == nullptr) return FALSE;
    const RwBool result = RpSkinAnimStateAdvanceTime(skin->animState, seconds);
    // Matrices are derived from the pose, so they are made again after each successful move.
    if (result) RpSkinUpdateMatrices(skin);
    return result;
}

RwBool RpSkinRewindTime(RpSkin *skin, RwReal seconds)
{
    if (skin == nullptr || skin->animState == nullptr) return FALSE;
    const RwBool result = RpSkinAnimStateRewindTime(skin->animState, seconds);
    if (result) RpSkinUpdateMatrices(skin);
    return result;
}

// Turns the state's pose into the skin's matrix palette, and moves the frames tied to bones. Bones
// are walked in array order, parents before children, with the flags telling when to save and
// restore the parent matrix.
RwBool RpSkinUpdateMatrices(RpSkin *skin)
{
    if (skin == nullptr || skin->animState == nullptr) return FALSE;
    RpSkinAnimState *s = skin->animState;
    const RpSkinKeyFrame *pose = RpSkinAnimStateGetKeyFrames(s, 0);
    // Slot 0 holds the identity the walk starts from; pops never go below it
    // and pushes never past the top, whatever the bones' flags say.
    RwMatrix stack[rpHANIMSTACKSIZE];
    RwMatrix parent{};
    RwMatrixSetIdentity(&parent);
    stack[0] = parent;
    RwInt32 top = 1;
    const RwInt32 count = skin->numBones < s->numBones ? skin->numBones : s->numBones;
    for (RwInt32 i = 0; i < count; ++i) {
        const RpSkinBone &bone = skin->bones[i];
        const RpSkinKeyFrame &k = pose[i];
        // Say bone 0 has no flags, bone 1 has both and bone 2 only the pop. Bone 1 saves bone 0's
        // matrix and restores it, so bone 2 also hangs from bone 0, and its pop brings back the
        // identity.
        if ((bone.flags & rpSKINPUSHPARENTMATRIX) && top < rpHANIMSTACKSIZE) stack[top++] = parent;
        const RwReal r = RwInvSqrt(k.q.x * k.q.x + k.q.y * k.q.y + k.q.z * k.q.z + k.q.w * k.q.w);
        // The vector part is negated, so the matrix holds the inverse of the usual row vector
        // rotation. For (0, 0, 0.7071, 0.7071), right becomes (0, -1, 0) and up (1, 0, 0).
        const RwReal X = -k.q.x * r, Y = -k.q.y * r, Z = -k.q.z * r, W = k.q.w * r;
        RwMatrix local{};
        local.right = {1 - 2 * (Y * Y + Z * Z), 2 * (X * Y + Z * W), 2 * (X * Z - Y * W)};
        local.up = {2 * (X * Y - Z * W), 1 - 2 * (X * X + Z * Z), 2 * (Y * Z + X * W)};
        local.at = {2 * (X * Z + Y * W), 2 * (Y * Z - X * W), 1 - 2 * (X * X + Y * Y)};
        local.pos = k.t;
        local.flags = rwMATRIXTYPEORTHONORMAL;
        RwMatrix global{};
        RwMatrixMultiply(&global, &local, &parent);
        if (RwFrame *frame = bone.frame) {
            // The frame receives the matrix accumulated over all parents, not the one relative to
            // its parent bone. Its flags are worked out from the new values, and it is marked
            // dirty so that the change is noticed.
            RwMatrix &m = frame->modelling;
            m.right = global.right;
            m.up = global.up;
            m.at = global.at;
            m.pos = global.pos;
            RwMatrixUpdateFlags(&m, kFlagsTolerance);
            RwFrameMarkDirty(frame);
        }
        // The inverse bind matrix comes first: it takes a vertex from the bind pose into the
        // bone's space, and the global matrix takes it to the posed place.
        RwMatrixMultiply(&s->matrices[i], &bone.inverseBindMatrix, &global);
        if (bone.flags & rpSKINPOPPARENTMATRIX)
            parent = stack[top > 0 ? --top : 0];
        else
            parent = global;
    }
    return TRUE;
}
