#pragma once
// A driver with a player's four race keys: it holds Up, Left, Right and Left
// Ctrl by where the pod stands and points against the track's path, aiming at
// a point of the path ahead (farther the faster it goes), judging the aim by
// where the nose's turn will take it, keeping under a share of the path's
// reference speeds, letting a wall it is stuck against go, turning round off
// the throttle towards an aim behind (the other way when a wall holds its
// nose), and passing the slow pods in its way (pilots parked past the line
// once they finish). Feed it the pod's poses in order.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "racedriver/RaceLogLine.h"
#include "racedriver/TrackPath.h"

namespace racedriver {

struct DriverKeys {
    bool up = false;
    bool left = false;
    bool right = false;
    bool brake = false;  // Left Ctrl, the air brakes
    bool operator==(const DriverKeys& o) const
    {
        return up == o.up && left == o.left && right == o.right && brake == o.brake;
    }
    bool operator!=(const DriverKeys& o) const { return !(*this == o); }
};

// How a pod lies against the path, by the path's stretch nearest to it.
struct PathPlace {
    float across = 0;    // metres to the path's right
    float nose = 0;      // the nose's angle from the path's direction (radians, positive to the right)
    float straight = 0;  // metres the path runs on from there without turning past the bend asked
};

class PathDriver {
public:
    explicit PathDriver(std::vector<PathPoint> path) : path_(std::move(path)) {}

    // The keys to hold for the pod's latest pose, with the other pods' poses
    // of the same moment.
    DriverKeys Decide(const PodPose& pose, const std::vector<PodPose>& others = {});

    // While `ahead` (metres) is above 0, it aims at the path that far on in
    // place of the look-ahead of its speed, within a dead angle that leaves
    // the same miss there: the nose comes to point where a straight run of
    // that length will take the pod.
    void AimFar(float ahead) { aimFar_ = ahead; }

    // For a look at what it does: the path index it stands by, and the
    // signed angle (radians, positive to the pod's right) of its aim, and
    // how far (metres, to the path's right) it aims beside the path to pass.
    size_t Nearest() const { return nearest_; }
    float LastAim() const { return aim_; }
    float PassingOffset() const { return offset_; }

    // Where the pod lies against the path; `bend` (radians) is how far a
    // stretch ahead may turn from the nearest one's direction and still be
    // straight on.
    PathPlace Place(const PodPose& pose, float bend) const;

    // Metres along the path from the pod to the next stretch that runs at
    // least `length` metres without turning past `bend` (radians): 0 on one,
    // a negative value where the path has none.
    float ToStraight(const PodPose& pose, float bend, float length) const;

private:
    struct Ahead {
        float x, z;
        float kmh;
        float dx, dz;  // the path's direction there
    };
    size_t FindNearest(float x, float z) const;
    // Metres the path runs on from node `first`, over at most `stretches`
    // stretches and up to about `upTo`, each turning less than `bend` from
    // the direction (dx, dz).
    float RunFrom(size_t first, float dx, float dz, float bend, size_t stretches, float upTo) const;
    Ahead Along(float ahead) const;
    // Beside the path by as little as leaves room to pass every slow pod
    // within reach ahead.
    float ChooseOffset(const PodPose& pose, const std::vector<PodPose>& others) const;

    std::vector<PathPoint> path_;
    size_t nearest_ = 0;
    bool placed_ = false;
    float aim_ = 0;
    float offset_ = 0;
    float aimFar_ = 0;
    // The last pose's time and nose, for the rate of turn.
    bool seen_ = false;
    uint64_t lastT_ = 0;
    float lastHeading_ = 0;
    float stuckFor_ = 0;  // seconds held slow and turned away from the aim
    float backOff_ = 0;   // seconds of backing off left
    float unturnedFor_ = 0;  // seconds the nose has not turned towards an aim behind
    int otherWay_ = 0;       // 1 or -1 while it rounds to an aim behind the other way (right, left)
};

}  // namespace racedriver
