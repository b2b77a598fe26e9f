#pragma once
// A driver with a player's four race keys: it holds Up, Left, Right and Left
// Ctrl by where the pod stands and points against the track's path, aiming at
// a point of the path ahead (farther the faster it goes) and keeping under the
// path's reference speeds.
#include <cstddef>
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

class PathDriver {
public:
    explicit PathDriver(std::vector<PathPoint> path) : path_(std::move(path)) {}

    // The keys to hold for the pod's latest pose.
    DriverKeys Decide(const PodPose& pose);

    // For a look at what it does: the path index it stands by, and the
    // signed angle (radians, positive to the pod's right) of its aim.
    size_t Nearest() const { return nearest_; }
    float LastAim() const { return aim_; }

private:
    size_t FindNearest(float x, float z) const;

    std::vector<PathPoint> path_;
    size_t nearest_ = 0;
    bool placed_ = false;
    float aim_ = 0;
};

}  // namespace racedriver
