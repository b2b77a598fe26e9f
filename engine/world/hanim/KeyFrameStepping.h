#pragma once
// Playback steps shared by hierarchies and skin animation states: each node
// (or bone) keeps the two keyframes that bracket the current time, moved on
// through the animation's block or back along the keyframes' links.
#include <cmath>

#include "rwcore.h"

// What a player gives the steps. Slots: A (earlier bracket), B (later
// bracket), I (interpolated).
//   RwInt32 Count();
//   RwReal ATime(i), BTime(i), ITime(i);
//   bool HasNext();          the block still has a keyframe to take
//   void TakeNext(i);        A[i] := B[i], B[i] := the next keyframe
//   bool StepBack(i);        B[i] := A[i], A[i] := its previous keyframe;
//                            false (nothing moved) when the link does not
//                            lead back in time
//   void Interpolate(i, t);

// Forward: while some B keyframe ends before t, the one ending first (the
// lowest index among equal times) takes the block's next keyframe; the block
// is never read past its end.
template <class Player> void rpStepForward(Player &p, RwReal t)
{
    const RwInt32 n = p.Count();
    for (;;) {
        RwInt32 best = -1;
        RwReal bestTime = 0.0f;
        for (RwInt32 i = 0; i < n; ++i) {
            const RwReal b = p.BTime(i);
            if (b < t && (best < 0 || b < bestTime)) {
                best = i;
                bestTime = b;
            }
        }
        if (best < 0 || !p.HasNext()) break;
        p.TakeNext(best);
    }
    for (RwInt32 i = 0; i < n; ++i)
        if (p.ITime(i) != t) p.Interpolate(i, t);
}

// Backward: each node whose A keyframe starts after t steps back along its
// links; every step goes back in time, so the walk ends.
template <class Player> void rpStepBackward(Player &p, RwReal t)
{
    const RwInt32 n = p.Count();
    for (RwInt32 i = 0; i < n; ++i) {
        while (t < p.ATime(i) && p.StepBack(i)) {
        }
        if (p.ITime(i) != t) p.Interpolate(i, t);
    }
}

// A time past the end of an animation brought back into (0, duration], as
// taking whole durations off one at a time would; 0 for an animation without
// length.
inline RwReal rpWrapPastEnd(RwReal t, RwReal duration)
{
    if (!(duration > 0.0f)) return 0.0f;
    const RwReal r = std::fmod(t, duration);
    return r > 0.0f ? r : duration;
}

// A time before the start brought into [0, duration], as adding whole
// durations one at a time would.
inline RwReal rpWrapBeforeStart(RwReal t, RwReal duration)
{
    if (!(duration > 0.0f)) return 0.0f;
    RwReal r = std::fmod(t, duration);
    if (r < 0.0f) r += duration;
    return r + 0.0f; // no negative zero
}

// Calls an installed callback; a NULL result uninstalls it.
template <class Owner, class CallBack> void rpCallBack(Owner *owner, CallBack &callBack, void *data)
{
    if (callBack != nullptr && callBack(owner, data) == nullptr) callBack = nullptr;
}
