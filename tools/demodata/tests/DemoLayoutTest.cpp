// The track's race layout read back with the game's readers: the computer
// pilots' path file (the pilot's reader, a closed loop along the road whose
// nodes carry the keys of their segments) and the Arcade object list (the
// count the loader checks and each record as it parses it).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>

#include "DemoFixture.h"
#include "demodata/Scripts.h"
#include "demodata/Track.h"
#include "demodata/TrackLayout.h"
#include "game/core/NameKey.h"
#include "game/main/GameTick.h"
#include "physics/pilot/TIaPathFile.h"

namespace {

using namespace demotest;

const std::string kFolder = "CIRCUITS\\DEMO1\\";

float Along(const demo::Station& s, RwVector3 p)
{
    return (p.x - s.centre.x) * s.forward.x + (p.z - s.centre.z) * s.forward.z;
}
float Across(const demo::Station& s, RwVector3 p)
{
    return (p.x - s.centre.x) * s.out.x + (p.z - s.centre.z) * s.out.z;
}

TEST_F(DemoFiles, ThePathFileReadsBackAsOneLoopAlongTheRoad)
{
    const Bytes bytes = ReadGameFile(kFolder + "DEMO1che.che");
    const std::vector<demo::PathNodeSpec> specs = demo::TrackPath();
    ASSERT_FALSE(bytes.empty());
    // The segments come from the positions, as the demo's settings ask.
    const int32_t savedCheck = gCheckPodsInSegments;
    gCheckPodsInSegments = 1;
    TIaPathGraph graph;
    EXPECT_EQ(ReadPathFile(&graph, bytes.data(), bytes.size(), "DEMO1\\DEMO1che"), 1u);
    ASSERT_EQ(graph.index.count, specs.size());
    const TIaPathNode* node = graph.first;
    for (const demo::PathNodeSpec& spec : specs) {
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->id, spec.id);
        EXPECT_EQ(node->point.position[0], spec.position.x) << spec.id;
        EXPECT_EQ(node->point.position[1], spec.position.y) << spec.id;
        EXPECT_EQ(node->point.position[2], spec.position.z) << spec.id;
        EXPECT_EQ(node->point.up[1], 1.0f);
        EXPECT_EQ(node->point.speed, spec.speed);
        ASSERT_EQ(node->next.count, 1u) << spec.id;
        ASSERT_EQ(node->previous.count, 1u) << spec.id;
        node = static_cast<const TIaPathNode*>(node->next.head->value);
    }
    EXPECT_EQ(node, graph.first) << "the loop closes";
    // Each node record keeps its segment's key (id, position, up, speed, key).
    constexpr size_t kRecord = 4 + 12 + 12 + 2 + 8;
    ASSERT_GE(bytes.size(), 4 + kRecord * specs.size());
    for (size_t i = 0; i < specs.size(); ++i) {
        uint64_t key;
        std::memcpy(&key, bytes.data() + 4 + kRecord * i + kRecord - 8, 8);
        EXPECT_EQ(key, NameKey(0, specs[i].segment.c_str())) << specs[i].id;
    }
    // The curves are driven slower than the straights; every node is on the
    // road, about 10 m after the one before it as the path recorder spaces them.
    const std::vector<demo::Station> stations = demo::TrackStations();
    std::set<uint16_t> speeds;
    for (size_t i = 0; i < specs.size(); ++i) {
        speeds.insert(specs[i].speed);
        EXPECT_LT(std::fabs(Across(stations[specs[i].station], specs[i].position)), demo::kTrackShape.roadHalfWidth);
        const RwVector3 a = specs[i].position, b = specs[(i + 1) % specs.size()].position;
        const float step = std::hypot(b.x - a.x, b.z - a.z);
        EXPECT_GT(step, 9.5f) << specs[i].id;
        EXPECT_LT(step, 11.0f) << specs[i].id;
    }
    EXPECT_EQ(speeds, (std::set<uint16_t>{demo::kCurveSpeed, demo::kStraightSpeed}));
    // A cut copy is refused and leaves no graph.
    for (size_t length : {size_t(20), bytes.size() / 2, bytes.size() - 3}) {
        EXPECT_EQ(ReadPathFile(&graph, bytes.data(), length, "DEMO1\\DEMO1che"), 0u) << length;
        EXPECT_EQ(graph.index.count, 0u);
    }
    gCheckPodsInSegments = savedCheck;
}

TEST_F(DemoFiles, TheArcadeListHoldsTheGridAndTheCheckpointsInDrivingOrder)
{
    const Bytes bytes = ReadGameFile(kFolder + "DEMO1mgrA.MGR");
    const std::vector<TMgrRecord> written = demo::TrackObjects();
    ASSERT_EQ(bytes.size(), 4 + written.size() * kMgrRecordBytes);
    int32_t count;
    std::memcpy(&count, bytes.data(), 4);
    ASSERT_EQ(count, int32_t(written.size()));

    const std::vector<demo::Station> stations = demo::TrackStations();
    const demo::Station& line = stations[size_t(demo::kTrackShape.startStation)];
    std::vector<int> starts;
    std::vector<float> checkpointDistances;
    for (size_t i = 0; i < written.size(); ++i) {
        const TMgrRecord r = ParseMgrRecord(bytes.data() + 4 + i * kMgrRecordBytes);
        const TMgrRecord& w = written[i];
        EXPECT_EQ(r.kind, w.kind);
        EXPECT_EQ(r.subKind, w.subKind);
        EXPECT_STREQ(r.name, w.name);
        EXPECT_EQ(std::memcmp(&r.position, &w.position, sizeof(RwVector3) * 4), 0) << r.name;
        if (r.kind == kMgrBonus) {
            // On the road, raised along the world's up by the object list,
            // and back a while after each take.
            EXPECT_EQ(r.up.y, 1.0f) << r.name;
            EXPECT_EQ(r.respawnMode, 1u) << r.name;
            EXPECT_EQ(r.respawnParams[0], demo::kBonusRespawnMs) << r.name;
            continue;
        }
        // Upright, one axis along the road, as the pods stand.
        EXPECT_EQ(r.at.y, 1.0f) << r.name;
        if (r.kind == kMgrStartPlace) {
            // The start number takes the size's first word.
            EXPECT_EQ(r.startNumber, w.startNumber);
            starts.push_back(r.startNumber);
            EXPECT_LT(Along(line, r.position), -3) << "behind the line: " << r.startNumber;
            EXPECT_LT(std::fabs(Across(line, r.position)), demo::kTrackShape.roadHalfWidth - 1) << r.startNumber;
            continue;
        }
        ASSERT_EQ(r.kind, kMgrTrigger);
        EXPECT_EQ(std::memcmp(r.size, w.size, sizeof r.size), 0) << r.name;
        if (r.subKind == 1) {
            // The sphere the race scripts find the pods in holds the whole road.
            EXPECT_STREQ(r.name, demo::kWholeTrackTrigger);
            for (const demo::Station& s : stations)
                EXPECT_LT(std::hypot(s.centre.x - r.position.x, s.centre.z - r.position.z) +
                              demo::kTrackShape.roadHalfWidth + demo::kTrackShape.kerbWidth,
                          r.size[0]);
            continue;
        }
        ASSERT_EQ(std::strncmp(r.name, "check_", 6), 0);
        EXPECT_EQ(std::atoi(r.name + 6), int(checkpointDistances.size()) + 1);
        // Wall to wall across the road, over the road.
        EXPECT_GE(r.size[0], 2 * demo::kTrackShape.roadHalfWidth);
        EXPECT_GT(r.position.y - r.size[2] / 2, -demo::kTrackShape.groundDepth - 1);
        const demo::Station* nearest = &stations[0];
        for (const demo::Station& s : stations) {
            const float d = std::hypot(s.centre.x - r.position.x, s.centre.z - r.position.z);
            if (d < std::hypot(nearest->centre.x - r.position.x, nearest->centre.z - r.position.z)) nearest = &s;
        }
        const float length = stations.back().distance + 5;
        checkpointDistances.push_back(std::fmod(nearest->distance - line.distance + length, length));
    }
    EXPECT_EQ(starts, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    ASSERT_EQ(checkpointDistances.size(), size_t(demo::kCheckpoints));
    EXPECT_GT(checkpointDistances.front(), 0);
    EXPECT_TRUE(std::is_sorted(checkpointDistances.begin(), checkpointDistances.end()));
}

}  // namespace
