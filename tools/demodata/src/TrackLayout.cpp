// The path graph and the object list of the demo track.
#include "demodata/TrackLayout.h"

#include <algorithm>
#include <memory>

#include "Mesh.h"
#include "demodata/Scripts.h"
#include "demodata/Track.h"
#include "demodata/Weapons.h"
#include "game/core/NameKey.h"
#include "game/track/TSegment.h"
#include "mgrwriter/MgrWriter.h"
#include "physics/pilot/TIaPathFile.h"

namespace demo {

namespace {

// The pod's frame on the grid, as the physics hold a pod: its -y along the
// road, its +z up.
void FaceAlong(TMgrRecord& record, const Station& s)
{
    record.right = {s.forward.z, 0, -s.forward.x};
    record.up = {-s.forward.x, 0, -s.forward.z};
    record.at = {0, 1, 0};
}

}  // namespace

std::vector<PathNodeSpec> TrackPath()
{
    const TrackShape& t = kTrackShape;
    const std::vector<Station> stations = TrackStations();
    const std::vector<SegmentSpec> segments = TrackSegments();
    std::vector<PathNodeSpec> nodes;
    // Segments start on even stations.
    static_assert(kTrackShape.intervalsPerSegment % 2 == 0);
    for (size_t i = 1; i < stations.size(); i += 2) {
        const Station& s = stations[i];
        // The straights come first in each half of the loop, then the curves.
        const bool straight = int(i) % (t.intervalsPerStraight + t.intervalsPerCurve) < t.intervalsPerStraight;
        const SegmentSpec& segment = segments[i / size_t(t.intervalsPerSegment) % segments.size()];
        nodes.push_back({uint32_t(nodes.size() + 1), i, {s.centre.x, s.centre.y + kPathHeight, s.centre.z},
                         straight ? kStraightSpeed : kCurveSpeed, segment.name});
    }
    return nodes;
}

std::vector<uint8_t> TrackPathFile()
{
    const std::vector<PathNodeSpec> nodes = TrackPath();
    // The file keeps a node's segment as the key of its name.
    std::vector<std::unique_ptr<TSegmentNode>> segments;
    TIaPathGraph graph;
    for (const PathNodeSpec& n : nodes) {
        segments.push_back(std::make_unique<TSegmentNode>(NameKey(0, n.segment.c_str()), nullptr));
        TIaPathPoint point{};
        point.position[0] = n.position.x, point.position[1] = n.position.y, point.position[2] = n.position.z;
        point.up[1] = 1;
        point.speed = n.speed;
        point.segment = segments.back().get();
        point.label = -1;
        if (!(graph.first ? graph.AddNodeAfter(n.id, point, n.id - 1) : graph.AddFirstNode(n.id, point))) return {};
    }
    // The loop closes from the last node back to the first.
    if (!graph.first || !graph.lastAdded->next.Append(graph.first) ||
        !graph.first->previous.Append(graph.lastAdded))
        return {};
    return WritePathFile(graph);
}

std::vector<TMgrRecord> TrackObjects()
{
    const TrackShape& t = kTrackShape;
    const std::vector<Station> stations = TrackStations();
    const size_t count = stations.size();
    std::vector<TMgrRecord> records;
    // The grid: staggered pairs of places behind the line, 1 on the left.
    const Station& line = stations[size_t(t.startStation)];
    for (int n = 1; n <= kStartPlaces; ++n) {
        const float back = 6.0f + 4.5f * float(n - 1), side = (n % 2 ? -1.0f : 1.0f) * t.roadHalfWidth * 0.45f;
        TMgrRecord place = mgr::Record(kMgrStartPlace, 0, "start",
                                       line.centre - line.forward * back + line.out * side + RwVector3{0, 1, 0});
        FaceAlong(place, line);
        place.startNumber = n;
        records.push_back(place);
    }
    // Boxes across the road and its kerbs, wall to wall, in driving order from
    // the line, splitting the loop into equal parts.
    for (int k = 1; k <= kCheckpoints; ++k) {
        const size_t at = (size_t(t.startStation) + count * size_t(k) / (kCheckpoints + 1)) % count;
        const Station& s = stations[at];
        TMgrRecord box =
            mgr::Record(kMgrTrigger, 0, ("check_" + std::to_string(k)).c_str(), s.centre + RwVector3{0, 2, 0});
        FaceAlong(box, s);
        // Along the box's axes: across the road (x), along it (y), up (z).
        box.size[0] = 2 * (t.roadHalfWidth + t.kerbWidth);
        box.size[1] = 4;
        box.size[2] = 6;
        records.push_back(box);
    }
    // A row of each bonus across the road, wall to wall, between the
    // checkpoints: the first on the far straight, the next in the curve after it.
    for (size_t b = 0; b < kBonuses.size(); ++b) {
        const size_t at = (size_t(t.startStation) + count * (3 + 2 * b) / (2 * (kCheckpoints + 1))) % count;
        const Station& s = stations[at];
        for (int lane = -1; lane <= 1; ++lane) {
            const std::string name = std::string(kBonuses[b].name) + "_" + std::to_string(lane + 2);
            TMgrRecord bonus = mgr::Record(kMgrBonus, uint32_t(kBonuses[b].kind + 1), name.c_str(),
                                           s.centre + s.out * (0.6f * t.roadHalfWidth * float(lane)));
            bonus.respawnMode = 1;
            bonus.respawnParams[0] = kBonusRespawnMs;
            records.push_back(bonus);
        }
    }
    // A sphere round the whole track, through which the race scripts find the pods.
    float reach = 0;
    for (const Station& s : stations) reach = std::max(reach, std::sqrt(Dot(s.centre, s.centre)));
    TMgrRecord whole = mgr::Record(kMgrTrigger, 1, kWholeTrackTrigger, {0, 0, 0});
    whole.right = {1, 0, 0};
    whole.up = {0, 0, -1};
    whole.at = {0, 1, 0};
    whole.size[0] = reach + t.roadHalfWidth + t.kerbWidth + 50;
    records.push_back(whole);
    return records;
}

void AddTrackLayout(DataSet& data)
{
    const std::string folder = std::string("CIRCUITS\\") + kTrackName + "\\";
    data.Add(folder + kTrackName + "che.che", TrackPathFile());
    data.Add(folder + kTrackName + "mgrA.MGR", mgr::ListBytes(TrackObjects()));
}

}  // namespace demo
