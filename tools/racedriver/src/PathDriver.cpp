#include "racedriver/PathDriver.h"

#include <algorithm>
#include <cmath>

namespace racedriver {

namespace {

// Where the pod looks ahead: this far at rest, and this much farther per
// metre a second of speed.
constexpr float kLookAhead = 12, kLookAheadPerSpeed = 0.45f;
// How far along the path the nearest node is looked for from the last one;
// a pod farther than kLost from it (put back after a crash) is placed afresh.
constexpr size_t kSearchBack = 4, kSearchAhead = 30;
constexpr float kLost = 25;
// No steering within this angle of the aim (radians).
constexpr float kDeadAngle = 0.05f;
// Over the reference speed by these factors: off the throttle, then the
// air brakes too.
constexpr float kCoast = 1.05f, kBrake = 1.3f;
// Aims wider than this take the throttle off above kTurnSpeed km/h.
constexpr float kWideAim = 1.0f, kTurnSpeed = 50;
// The world is right-handed with y up: with the nose along +z, +x lies to
// the pod's left, and the nose's cross product with an aim to its right is
// positive.
constexpr float kRightSense = 1;

float Distance2(float ax, float az, float bx, float bz) { return (ax - bx) * (ax - bx) + (az - bz) * (az - bz); }

}  // namespace

size_t PathDriver::FindNearest(float x, float z) const
{
    const size_t n = path_.size();
    size_t best = nearest_;
    float bestD = Distance2(x, z, path_[best].x, path_[best].z);
    const auto consider = [&](size_t i) {
        const float d = Distance2(x, z, path_[i].x, path_[i].z);
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    };
    if (placed_) {
        for (size_t k = 1; k <= kSearchAhead; ++k) consider((nearest_ + k) % n);
        for (size_t k = 1; k <= kSearchBack; ++k) consider((nearest_ + n - k) % n);
        if (bestD <= kLost * kLost) return best;
    }
    for (size_t i = 0; i < n; ++i) consider(i);
    return best;
}

DriverKeys PathDriver::Decide(const PodPose& pose)
{
    DriverKeys keys;
    if (path_.size() < 2 || pose.dead) return keys;
    nearest_ = FindNearest(pose.x, pose.z);
    placed_ = true;

    // The aim: the point of the path the look-ahead reaches from the nearest node.
    const float speed = pose.kmh / 3.6f;
    float ahead = kLookAhead + kLookAheadPerSpeed * speed;
    size_t i = nearest_;
    float tx = path_[i].x, tz = path_[i].z;
    float refKmh = path_[i].kmh;
    while (ahead > 0) {
        const size_t next = (i + 1) % path_.size();
        const float step = std::sqrt(Distance2(tx, tz, path_[next].x, path_[next].z));
        if (step >= ahead) {
            const float f = ahead / step;
            tx += (path_[next].x - tx) * f;
            tz += (path_[next].z - tz) * f;
            break;
        }
        ahead -= step;
        i = next;
        tx = path_[i].x;
        tz = path_[i].z;
        refKmh = std::min(refKmh, path_[i].kmh);
        if (i == nearest_) break;
    }

    // The nose, or the course while the log gives none.
    float hx = pose.hx, hz = pose.hz;
    if (hx == 0 && hz == 0) {
        hx = pose.vx;
        hz = pose.vz;
    }
    const float dx = tx - pose.x, dz = tz - pose.z;
    aim_ = kRightSense * std::atan2(hx * dz - hz * dx, hx * dx + hz * dz);
    keys.right = aim_ > kDeadAngle;
    keys.left = aim_ < -kDeadAngle;

    const bool wide = std::fabs(aim_) > kWideAim && pose.kmh > kTurnSpeed;
    keys.up = !wide && (refKmh <= 0 || pose.kmh < refKmh * kCoast);
    keys.brake = refKmh > 0 && pose.kmh > refKmh * kBrake;
    return keys;
}

}  // namespace racedriver
