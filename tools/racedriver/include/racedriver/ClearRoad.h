#pragma once
// Whether the road along a pod's nose is free for a run of key steps that
// take it on straight from where it stands.
#include <vector>

#include "racedriver/RaceLogLine.h"

namespace racedriver {

// A point on the ground plane: a mine's or a missile's place.
struct Spot {
    float x = 0, z = 0;
};

// Metres along the line of the pod's nose: the reach beside it (the whole
// road), and how far back and on the other pods and the mines are looked for.
struct ClearReach {
    float beside = 0;
    float podsBehind = 0;  // a pod coming up fast would ram it
    float minesBehind = 0;  // a mine just behind still goes off
    float ahead = 0;
};

// No live pod but the posed one, and no mine or missile, within the reach.
bool ClearRoad(const PodPose& pose, const std::vector<PodPose>& others, const std::vector<Spot>& mines,
               const ClearReach& reach);

}  // namespace racedriver
