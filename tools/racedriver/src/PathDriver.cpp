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
// A pod keeps turning after its key is let go: the aim is judged as it will
// be this many seconds on at the nose's present rate of turn.
constexpr float kAnticipation = 0.35f;
// The player's keys turn a pod less the faster it goes: it takes the path
// at this share of the computer pilots' reference speeds, looking for the
// slowest of them this far ahead, and this much farther per metre a second.
constexpr float kSpeedShare = 0.7f, kSpeedWindow = 20, kSpeedWindowPerSpeed = 1.2f;
// Over the speed it aims at by these factors: off the throttle, then the
// air brakes too.
constexpr float kCoast = 1.05f, kBrake = 1.3f;
// A slow pod whose nose stays turned away from its aim (pressed against a
// wall) for kStuckSeconds lets the throttle go for kBackOffSeconds, so that
// it turns free, and steers for the aim.
constexpr float kStuckKmh = 30, kStuckAim = 0.5f, kStuckSeconds = 0.7f, kBackOffSeconds = 0.6f;
// An aim behind the pod (wider than kBehindAim) that the nose does not turn
// towards at kTurnsTowards (radians a second) for kStuckSeconds is sought
// round the other side until it is ahead again: a wall on the side it steers
// to holds the nose, and the pod would slide along it the wrong way. While
// the aim is behind it the throttle stays off, and in the other side's turn
// the air brakes hold it under kStuckKmh: a throttle held there presses the
// nose into the wall, and the pod slides along it the wrong way for good.
constexpr float kBehindAim = 2.0f, kTurnsTowards = 0.2f;
// Aims wider than this take the throttle off above kTurnSpeed km/h.
constexpr float kWideAim = 1.0f, kTurnSpeed = 50;
// A pod slower than kSlowKmh, and than kSlowShare of the driven pod's speed,
// is in the way when the path within reach ahead (kPassReach metres and
// kPassReachPerSpeed more per metre a second of speed) passes within kOffRoad
// of it, until it is kPassBehind behind. The driver then aims beside the path,
// by a multiple of kOffsetStep up to kMaxOffset either side, so that kPassWidth
// separates the pods' centres.
constexpr float kSlowKmh = 40, kSlowShare = 0.5f;
constexpr float kPassReach = 15, kPassReachPerSpeed = 1.2f, kOffRoad = 9, kPassBehind = 4;
constexpr float kPassWidth = 3.2f, kOffsetStep = 0.75f;
constexpr int kOffsetSteps = 6;
// The world is right-handed with y up: with the nose along +z, +x lies to
// the pod's left, and the nose's cross product with an aim to its right is
// positive.
constexpr float kRightSense = 1;

constexpr float kPi = 3.14159265f;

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

// The point of the path `ahead` metres on from the nearest node, the path's
// direction there, and the lowest reference speed of the nodes passed on the
// way.
PathDriver::Ahead PathDriver::Along(float ahead) const
{
    size_t i = nearest_;
    Ahead a{path_[i].x, path_[i].z, path_[i].kmh, 0, 0};
    const auto headFrom = [this, &a](size_t from) {
        const size_t to = (from + 1) % path_.size();
        const float length = std::sqrt(Distance2(path_[from].x, path_[from].z, path_[to].x, path_[to].z));
        if (length > 0) a.dx = (path_[to].x - path_[from].x) / length, a.dz = (path_[to].z - path_[from].z) / length;
    };
    headFrom(i);
    while (ahead > 0) {
        const size_t next = (i + 1) % path_.size();
        const float step = std::sqrt(Distance2(a.x, a.z, path_[next].x, path_[next].z));
        if (step >= ahead) {
            const float f = ahead / step;
            a.x += (path_[next].x - a.x) * f;
            a.z += (path_[next].z - a.z) * f;
            break;
        }
        ahead -= step;
        i = next;
        a.x = path_[i].x;
        a.z = path_[i].z;
        a.kmh = std::min(a.kmh, path_[i].kmh);
        headFrom(i);
        if (i == nearest_) break;
    }
    return a;
}

float PathDriver::ChooseOffset(const PodPose& pose, const std::vector<PodPose>& others) const
{
    const size_t n = path_.size();
    const float reach = kPassReach + kPassReachPerSpeed * pose.kmh / 3.6f;
    std::vector<float> taken;  // where the pods in the way stand across the path, to its right
    for (const PodPose& other : others) {
        if (other.dead || (other.pod == pose.pod && other.owner == pose.owner)) continue;
        if (other.kmh >= kSlowKmh || other.kmh >= kSlowShare * pose.kmh) continue;
        // Its nearest point of the path, from the node behind the driven pod's
        // to the reach.
        float best = kOffRoad * kOffRoad, side = 0, ux = 0, uz = 0;
        bool near = false;
        size_t i = (nearest_ + n - 1) % n;
        float walked = 0;
        for (size_t k = 0; k < n && walked < reach + kPassBehind; ++k, i = (i + 1) % n) {
            const PathPoint& a = path_[i];
            const PathPoint& b = path_[(i + 1) % n];
            const float length = std::sqrt(Distance2(a.x, a.z, b.x, b.z));
            if (length <= 0) continue;
            const float dx = (b.x - a.x) / length, dz = (b.z - a.z) / length;
            const float s = std::clamp((other.x - a.x) * dx + (other.z - a.z) * dz, 0.0f, length);
            const float px = a.x + dx * s, pz = a.z + dz * s;
            if (const float d = Distance2(other.x, other.z, px, pz); d < best) {
                best = d, near = true, ux = dx, uz = dz;
                side = ux * (other.z - pz) - uz * (other.x - px);
            }
            walked += length;
        }
        if (near && (other.x - pose.x) * ux + (other.z - pose.z) * uz >= -kPassBehind) taken.push_back(side);
    }
    if (taken.empty()) return 0;
    // The least offset with room; on a tie the side taken before; with room
    // nowhere, the most.
    float chosen = 0, bestScore = 0;
    for (int k = -kOffsetSteps; k <= kOffsetSteps; ++k) {
        const float offset = kOffsetStep * float(k);
        float room = kPassWidth;
        for (float at : taken) room = std::min(room, std::fabs(offset - at));
        const float score = room < kPassWidth ? 100 + kPassWidth - room
                                              : std::fabs(offset) + (offset * offset_ < 0 ? kOffsetStep / 2 : 0);
        if (k == -kOffsetSteps || score < bestScore) chosen = offset, bestScore = score;
    }
    return chosen;
}

PathPlace PathDriver::Place(const PodPose& pose, float bend) const
{
    PathPlace place;
    const size_t n = path_.size();
    if (n < 2) return place;
    // The nearer of the two stretches at the nearest node, the pod's foot on it.
    const size_t nearest = FindNearest(pose.x, pose.z);
    size_t from = nearest;
    float along = 0, best = -1;
    for (const size_t a : {(nearest + n - 1) % n, nearest}) {
        const PathPoint &p = path_[a], &q = path_[(a + 1) % n];
        const float length = std::sqrt(Distance2(p.x, p.z, q.x, q.z));
        if (length <= 0) continue;
        const float s = std::clamp(((pose.x - p.x) * (q.x - p.x) + (pose.z - p.z) * (q.z - p.z)) / length, 0.0f, length);
        const float d = Distance2(pose.x, pose.z, p.x + (q.x - p.x) * s / length, p.z + (q.z - p.z) * s / length);
        if (best < 0 || d < best) best = d, from = a, along = s;
    }
    const PathPoint &p = path_[from], &q = path_[(from + 1) % n];
    const float length = std::sqrt(Distance2(p.x, p.z, q.x, q.z));
    if (length <= 0) return place;
    const float dx = (q.x - p.x) / length, dz = (q.z - p.z) / length;
    place.across = dx * (pose.z - p.z) - dz * (pose.x - p.x);
    place.nose = kRightSense * std::atan2(dx * pose.hz - dz * pose.hx, dx * pose.hx + dz * pose.hz);
    place.straight = length - along + RunFrom((from + 1) % n, dx, dz, bend, n - 1, INFINITY);
    return place;
}

float PathDriver::RunFrom(size_t first, float dx, float dz, float bend, size_t stretches, float upTo) const
{
    const size_t n = path_.size();
    float run = 0;
    for (size_t k = 0, i = first; k < stretches && run < upTo; ++k, i = (i + 1) % n) {
        const PathPoint &a = path_[i], &b = path_[(i + 1) % n];
        const float l = std::sqrt(Distance2(a.x, a.z, b.x, b.z));
        if (l <= 0) continue;
        if ((dx * (b.x - a.x) + dz * (b.z - a.z)) / l < std::cos(bend)) break;
        run += l;
    }
    return run;
}

float PathDriver::ToStraight(const PodPose& pose, float bend, float length) const
{
    const size_t n = path_.size();
    if (n < 2) return -1;
    if (Place(pose, bend).straight >= length) return 0;
    const size_t nearest = FindNearest(pose.x, pose.z);
    float walked = std::sqrt(Distance2(pose.x, pose.z, path_[(nearest + 1) % n].x, path_[(nearest + 1) % n].z));
    for (size_t k = 1; k < n; ++k) {
        const PathPoint &a = path_[(nearest + k) % n], &b = path_[(nearest + k + 1) % n];
        const float l = std::sqrt(Distance2(a.x, a.z, b.x, b.z));
        if (l <= 0) continue;
        if (RunFrom((nearest + k) % n, (b.x - a.x) / l, (b.z - a.z) / l, bend, n, length) >= length) return walked;
        walked += l;
    }
    return -1;
}

DriverKeys PathDriver::Decide(const PodPose& pose, const std::vector<PodPose>& others)
{
    DriverKeys keys;
    if (path_.size() < 2 || pose.dead) {
        seen_ = false;
        return keys;
    }
    nearest_ = FindNearest(pose.x, pose.z);
    placed_ = true;

    const float speed = pose.kmh / 3.6f;
    offset_ = ChooseOffset(pose, others);
    const float lookAhead = aimFar_ > 0 ? aimFar_ : kLookAhead + kLookAheadPerSpeed * speed;
    const float deadAngle = aimFar_ > 0 ? kDeadAngle * std::min(1.0f, kLookAhead / aimFar_) : kDeadAngle;
    Ahead aim = Along(lookAhead);
    aim.x -= aim.dz * offset_;
    aim.z += aim.dx * offset_;
    const float refKmh = Along(kSpeedWindow + kSpeedWindowPerSpeed * speed).kmh * kSpeedShare;

    // The nose, or the course while the log gives none, and its rate of turn
    // since the last pose.
    float hx = pose.hx, hz = pose.hz;
    if (hx == 0 && hz == 0) {
        hx = pose.vx;
        hz = pose.vz;
    }
    const float heading = kRightSense * std::atan2(hz, hx);
    float turnRate = 0;
    if (seen_ && pose.t > lastT_) {
        float turned = heading - lastHeading_;
        if (turned > kPi) turned -= 2 * kPi;
        if (turned < -kPi) turned += 2 * kPi;
        turnRate = turned * 1000.0f / float(pose.t - lastT_);
    }
    const float dx = aim.x - pose.x, dz = aim.z - pose.z;
    aim_ = kRightSense * std::atan2(hx * dz - hz * dx, hx * dx + hz * dz);
    const float judged = aim_ - turnRate * kAnticipation;

    // Held slow and turned away from the aim: let the throttle go first.
    // (A new race restarts the log's clock.)
    const float since = seen_ && pose.t > lastT_ ? float(pose.t - lastT_) / 1000.0f : 0;
    if (pose.kmh < kStuckKmh && std::fabs(aim_) > kStuckAim)
        stuckFor_ += since;
    else
        stuckFor_ = 0;
    if (stuckFor_ >= kStuckSeconds) {
        backOff_ = kBackOffSeconds;
        stuckFor_ = 0;
    }
    backOff_ -= since;
    lastHeading_ = heading;
    lastT_ = pose.t;
    seen_ = true;
    // The side it steers to (1 right, -1 left); the nose turns that way at a
    // positive rate.
    const float steer = otherWay_ != 0 ? float(otherWay_) : (aim_ > 0 ? 1.0f : -1.0f);
    if (std::fabs(aim_) > kBehindAim && turnRate * steer < kTurnsTowards)
        unturnedFor_ += since;
    else
        unturnedFor_ = 0;
    if (unturnedFor_ >= kStuckSeconds) {
        otherWay_ = steer > 0 ? -1 : 1;
        unturnedFor_ = 0;
    }
    if (std::fabs(aim_) < kPi / 2) otherWay_ = 0;
    if (otherWay_ != 0) {
        keys.right = otherWay_ > 0;
        keys.left = otherWay_ < 0;
        keys.brake = pose.kmh > kStuckKmh;
        return keys;
    }
    if (backOff_ > 0) {
        keys.right = aim_ > 0;
        keys.left = aim_ <= 0;
        return keys;
    }

    keys.right = judged > deadAngle;
    keys.left = judged < -deadAngle;
    const bool wide = std::fabs(aim_) > kWideAim && pose.kmh > kTurnSpeed;
    const bool behind = std::fabs(aim_) > kPi / 2;
    keys.up = !wide && !behind && (refKmh <= 0 || pose.kmh < refKmh * kCoast);
    keys.brake = refKmh > 0 && pose.kmh > refKmh * kBrake;
    return keys;
}

}  // namespace racedriver
