// The demo track as a race start loads it, on the demo data set the demodata
// program lays down: the game core's track with its worlds, segments and
// physics, the Arcade object list, the computer pilots' path (each node in
// the segment whose key it carries) and the checkpoints, the start node and
// the track length the ranking measures by.
#include <cmath>
#include <string>

#include "ProgramFixture.h"
#include "ProgramRun.h"
#include "demodata/Track.h"
#include "demodata/TrackLayout.h"
#include "game/calls/Physics.h"
#include "game/core/NameKey.h"
#include "game/entity/TEntityManager.h"
#include "game/main/GameTick.h"
#include "game/track/TSegment.h"
#include "game/track/TTrack.h"

namespace {

using namespace pt;

// The demo set laid into the test's folder and the game started on it.
void StartOnTheDemoSet()
{
    const ProgramRun made = RunProgram({DEMODATA_PROGRAM, "."});
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    ASSERT_EQ(::StartUp(GetModuleHandleA(nullptr)), 1);
}

TEST_F(Program, TheDemoTrackLoadsAsARaceStartLoadsIt)
{
    ASSERT_NO_FATAL_FAILURE(StartOnTheDemoSet());
    Ticks(1);
    EXPECT_EQ(gCheckPodsInSegments, 1) << "the demo's Game.ini";

    gTEntityManager = new TEntityManager;
    ASSERT_NE(CreateRaceTrack(demo::kTrackName), nullptr);
    EXPECT_EQ(gTrack->loaded, 1);
    EXPECT_NE(gTrack->phys, nullptr);
    EXPECT_NE(gTrack->collisionWorld, nullptr);
    EXPECT_EQ(gTrack->segmentGraph.count, demo::TrackSegments().size());

    ASSERT_EQ(gTEntityManager->LoadObj("DEMO1\\DEMO1mgrA"), 1);
    EXPECT_EQ(gTrack->startPositions.count, uint32_t(demo::kStartPlaces));

    // The nodes find their segments by position; each is the one the file names.
    ASSERT_EQ(IaPilotLoadPaths("DEMO1\\DEMO1che"), 1u);
    const std::vector<demo::PathNodeSpec> specs = demo::TrackPath();
    ASSERT_EQ(gTrack->pathGraph.index.count, specs.size());
    size_t i = 0;
    for (const TIaPathIndexEntry* e = gTrack->pathGraph.index.head; e; e = e->next, ++i) {
        const TSegmentNode* segment = e->node->point.segment;
        ASSERT_NE(segment, nullptr) << "node " << e->id;
        EXPECT_EQ(segment->key, NameKey(0, specs[i].segment.c_str())) << "node " << e->id;
    }

    ASSERT_EQ(gTrack->InitCheckpoints(), 1);
    EXPECT_EQ(gTrack->checkpoints.count, uint32_t(demo::kCheckpoints));
    for (int k = 1; k <= demo::kCheckpoints; ++k) EXPECT_NE(gTrack->checkpoints.Find(uint16_t(k)), nullptr) << k;
    // The start node lies just behind the line, the first grid place's nearest.
    ASSERT_NE(gTrack->startPathNode, nullptr);
    const std::vector<demo::Station> stations = demo::TrackStations();
    const demo::Station& line = stations[size_t(demo::kTrackShape.startStation)];
    const float* at = gTrack->startPathNode->point.position;
    const float behind = (line.centre.x - at[0]) * line.forward.x + (line.centre.z - at[2]) * line.forward.z;
    EXPECT_GE(behind, 0);
    EXPECT_LT(behind, 12);
    // The labels run once round the loop.
    const float loop = stations.back().distance + 5;
    EXPECT_NEAR(float(gTrack->trackLength), loop, loop * 0.1f);
}

}  // namespace
