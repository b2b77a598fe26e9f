// The path graph and the object list of a demo track.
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

std::vector<PathNodeSpec> TrackPath() { return TrackPath(Demo1Plan()); }

std::vector<PathNodeSpec> TrackPath(const TrackPlan& plan)
{
    std::vector<PathNodeSpec> nodes;
    for (size_t i = 1; i < plan.stations.size(); i += 2) {
        const Station& s = plan.stations[i];
        const SegmentSpec* segment = &plan.segments.front();
        for (const SegmentSpec& spec : plan.segments)
            if (int(i) >= spec.firstStation && int(i) < spec.lastStation) segment = &spec;
        nodes.push_back({uint32_t(nodes.size() + 1), i, {s.centre.x, s.centre.y + kPathHeight, s.centre.z}, s.speed,
                         segment->name});
    }
    return nodes;
}

std::vector<uint8_t> TrackPathFile(const TrackPlan& plan)
{
    const std::vector<PathNodeSpec> nodes = TrackPath(plan);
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

std::vector<TMgrRecord> TrackObjects() { return TrackObjects(Demo1Plan()); }

std::vector<TMgrRecord> TrackObjects(const TrackPlan& plan)
{
    const TrackShape& t = kTrackShape;
    const std::vector<Station>& stations = plan.stations;
    std::vector<TMgrRecord> records;
    // The grid: staggered pairs of places behind the line, 1 on the left.
    const Station& line = stations[size_t(plan.startStation)];
    for (int n = 1; n <= kStartPlaces; ++n) {
        const float back = 6.0f + 4.5f * float(n - 1), side = (n % 2 ? -1.0f : 1.0f) * t.roadHalfWidth * 0.45f;
        TMgrRecord place = mgr::Record(kMgrStartPlace, 0, "start",
                                       line.centre - line.forward * back + line.out * side + RwVector3{0, 1, 0});
        FaceAlong(place, line);
        place.startNumber = n;
        records.push_back(place);
    }
    // Boxes across the road and its kerbs, wall to wall, in driving order from
    // the line.
    for (size_t k = 1; k <= plan.checkpoints.size(); ++k) {
        const Station& s = stations[size_t(plan.checkpoints[k - 1])];
        TMgrRecord box =
            mgr::Record(kMgrTrigger, 0, ("check_" + std::to_string(k)).c_str(), s.centre + RwVector3{0, 2, 0});
        FaceAlong(box, s);
        // Along the box's axes: across the road (x), along it (y), up (z).
        box.size[0] = 2 * (t.roadHalfWidth + t.kerbWidth);
        box.size[1] = 4;
        box.size[2] = 6;
        records.push_back(box);
    }
    // A row of each bonus across the road, wall to wall.
    for (size_t b = 0; b < kBonuses.size() && b < plan.bonusRows.size(); ++b) {
        const Station& s = stations[size_t(plan.bonusRows[b])];
        for (int lane = -1; lane <= 1; ++lane) {
            const std::string name = std::string(kBonuses[b].name) + "_" + std::to_string(lane + 2);
            TMgrRecord bonus = mgr::Record(kMgrBonus, uint32_t(kBonuses[b].kind + 1), name.c_str(),
                                           s.centre + s.out * (0.6f * t.roadHalfWidth * float(lane)));
            bonus.respawnMode = 1;
            bonus.respawnParams[0] = kBonusRespawnMs;
            records.push_back(bonus);
        }
    }
    // The zones of the track's events: boxes along a straight, wall to wall.
    for (const ZoneSpec& zone : plan.zones) {
        const Station& a = stations[size_t(zone.first)];
        const Station& b = stations[size_t(zone.last) % stations.size()];
        const RwVector3 middle = (a.centre + b.centre) * 0.5f;
        TMgrRecord box = mgr::Record(kMgrTrigger, 0, zone.name.c_str(),
                                     {middle.x, (zone.bottom + zone.top) / 2, middle.z});
        FaceAlong(box, a);
        box.size[0] = 2 * (t.roadHalfWidth + t.kerbWidth);
        box.size[1] = std::sqrt(Dot(b.centre - a.centre, b.centre - a.centre));
        box.size[2] = zone.top - zone.bottom;
        records.push_back(box);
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

void AddTrackLayout(DataSet& data, const TrackPlan& plan)
{
    const std::string folder = "CIRCUITS\\" + plan.name + "\\";
    data.Add(folder + plan.name + "che.che", TrackPathFile(plan));
    data.Add(folder + plan.name + "mgrA.MGR", mgr::ListBytes(TrackObjects(plan)));
}

}  // namespace demo
