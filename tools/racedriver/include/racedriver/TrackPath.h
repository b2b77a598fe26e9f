#pragma once
// The track's path as a driver follows it: the computer pilots' path file
// (CIRCUITS\<track>\<track>che.che) read for its nodes' ground positions and
// reference speeds, in driving order from its first node along each node's
// first successor, until the walk comes back round.
#include <cstdint>
#include <vector>

namespace racedriver {

struct PathPoint {
    float x, z;
    float kmh;  // the node's reference speed
};

// Empty for bytes that are not a path file (counts past the end, no
// successors).
std::vector<PathPoint> ReadTrackPath(const std::vector<uint8_t>& file);

}  // namespace racedriver
