#pragma once
// The demo track DEMO2: a longer loop of two straights and two half circles
// that shows what DEMO1 does not. After the start line a painted stretch of
// the first straight is the zone of a force field that pushes the pods along
// (boost_zone); the far straight climbs a ramp to a lip from which the pods
// jump, over the zone of a jump event that gives them its own gravity in the
// air (jump_zone); and most of the second curve runs inside a tube (its
// collision part is of the tube-inside kind, so the pods drive it with their
// tube dynamics). The track script CIRCUITS\DEMO2\DEMO2lua.lua creates the
// two events and moves the pods in and out of them.
#include "demodata/Track.h"

namespace demo {

constexpr const char* kSecondTrackName = "DEMO2";
constexpr const char* kBoostZone = "boost_zone";
constexpr const char* kJumpZone = "jump_zone";

// The measures that differ from DEMO1's, in metres and stations.
struct SecondTrackShape {
    float straight = 160;
    float radius = 45;
    int intervalsPerStraight = 32;
    int intervalsPerCurve = 24;
    int startStation = 10;
    // On the far straight, counted from its first station: the ramp rises
    // from rampFirst to the lip at rampLip, rampHeight over the ground.
    int rampFirst = 4;
    int rampLip = 12;
    float rampHeight = 5;
    // The stations of the first straight painted as the force field's zone,
    // the jump's zone from the lip on, and the second curve's stations the
    // tube covers, each counted from the first station of its piece.
    int boostFirst = 12, boostLast = 20;
    int jumpLength = 16;
    int tubeFirst = 4, tubeLast = 20;
};
constexpr SecondTrackShape kSecondTrackShape{};

TrackPlan Demo2Plan();

}  // namespace demo
