/*
 * Projects each pod and mine onto the pod's nose line and its perpendicular, and reports the road
 * taken at the first one inside the reach.
 */
#include "racedriver/ClearRoad.h"

#include <cmath>

namespace racedriver {

bool ClearRoad(const PodPose& pose, const std::vector<PodPose>& others, const std::vector<Spot>& mines,
               const ClearReach& reach)
{
    const float nose = std::hypot(pose.hx, pose.hz);
    // Without a nose direction there is no line to check, so the road counts as not free.
    if (nose <= 0) return false;
    const auto within = [&](float x, float z, float behind) {
        const float dx = x - pose.x, dz = z - pose.z;
        // Dividing by the nose's length gives metres even when (hx, hz) is not a unit vector.
        const float ahead = (dx * pose.hx + dz * pose.hz) / nose, beside = (dx * pose.hz - dz * pose.hx) / nose;
        return ahead > -behind && ahead < reach.ahead && std::fabs(beside) < reach.beside;
    };
    for (const PodPose& other : others)
        if (!other.dead && !(other.pod == pose.pod && other.owner == pose.owner) &&
            within(other.x, other.z, reach.podsBehind))
            return false;
    for (const Spot& mine : mines)
        if (within(mine.x, mine.z, reach.minesBehind)) return false;
    return true;
}

}  // namespace racedriver
