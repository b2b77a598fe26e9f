#pragma once
// What a demo track holds for a race beside its geometry: the computer
// pilots' path graph (CIRCUITS\<t>\<t>che.che, a closed loop of nodes along
// the centre line) and the Arcade object list (CIRCUITS\<t>\<t>mgrA.MGR:
// eight start places on the grid behind the start line, the checkpoints
// check_1 ... check_n across the road in driving order, a row of each bonus
// across the road, and the zones of the track's events). The functions
// without a plan are DEMO1's.
#include <cstdint>
#include <string>
#include <vector>

#include "demodata/DataSet.h"
#include "demodata/Track.h"
#include "game/entity/TObjectList.h"

namespace demo {

// The path's nodes in driving order, on every second centre-line station:
// about 10 m apart, as the path recorder spaces them (the race labels a node
// 10 further than the one before it), and never on a boundary between two
// segments (which start on even stations).
struct PathNodeSpec {
    uint32_t id;
    size_t station;
    RwVector3 position;
    uint16_t speed;       // km/h
    std::string segment;  // the segment holding it
};
std::vector<PathNodeSpec> TrackPath(const TrackPlan& plan);
std::vector<PathNodeSpec> TrackPath();
// The reference speeds the pilots drive at, in km/h.
constexpr uint16_t kStraightSpeed = 150, kCurveSpeed = 90;
// The path lies this far over the road, where a hovering pod is.
constexpr float kPathHeight = 1;

// The path file, written by the pilot's own writer.
std::vector<uint8_t> TrackPathFile(const TrackPlan& plan);

// Eight places on the grid: the three demo pods, and a full field for the
// race benchmark.
constexpr int kStartPlaces = 8;
constexpr int kCheckpoints = 4;
// A bonus taken comes back after this many milliseconds.
constexpr uint32_t kBonusRespawnMs = 4000;
// The Arcade object list's records.
std::vector<TMgrRecord> TrackObjects(const TrackPlan& plan);
std::vector<TMgrRecord> TrackObjects();

void AddTrackLayout(DataSet& data, const TrackPlan& plan);

}  // namespace demo
