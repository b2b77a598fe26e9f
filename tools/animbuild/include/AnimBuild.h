#pragma once
// Animations built from one track of keys per node (or bone): the keys are
// laid out in the block order playback relies on and linked to their
// predecessors. Store them with RpHAnimAnimationSave or
// RpHAnimAnimationWriteToStream, and RpSkinAnimSave or RpSkinAnimWriteToStream.
#include <utility>
#include <vector>

#include "RpHAnim.h"
#include "RpSkin.h"

struct AnimKey {
    RwReal time;
    RtQuaternion rotation;
    RwVector3 translation;
};

// A node's keys in time order: at least two, the first at 0 and the last at
// the animation's duration.
using AnimTrack = std::vector<AnimKey>;

// (node, key) pairs in block order: every node's first key, then every
// node's second key, then the rest ordered by the time of the key each one
// follows, ties by node.
std::vector<std::pair<RwInt32, RwInt32>> AnimBlockOrder(const std::vector<AnimTrack> &tracks);

// A scheme-1 animation of the tracks, or null when a track has fewer than
// two keys or the engine refuses the animation.
RpHAnimAnimation *AnimBuildHAnim(const std::vector<AnimTrack> &tracks, RwReal duration, RwUInt32 flags = 0);
// The same as a skin animation.
RpSkinAnim *AnimBuildSkinAnim(const std::vector<AnimTrack> &tracks, RwReal duration, RwInt32 flags = 0);
