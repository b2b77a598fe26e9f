// A frame of a second or more in the race on the demo track (the machine
// stalled: a swap, a window drag, a slow disk), at the start and at speed
// into the first curve: the pods race on as they would have, along the road.
#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "ArcadeRace.h"
#include "demodata/TrackLayout.h"
#include "game/engine/FrameHelpers.h"
#include "script/calls/Physics.h"

namespace {

using namespace arcaderace;

// The angle in degrees, on the ground, between a pod's nose and the road's
// direction where it is.
float AngleToTheRoad(const std::vector<demo::Station>& stations, TEntityPod* pod)
{
    const RwMatrix* m = GetFrameLTM(pod->GetFrame());
    const RwVector3& road = NearestStation(stations, m->pos).forward;
    // The pod models carry their nose along their -up axis.
    const float x = -m->up.x, z = -m->up.z;
    const float along = (x * road.x + z * road.z) / std::max(std::hypot(x, z), 1e-6f);
    return std::acos(std::clamp(along, -1.0f, 1.0f)) * 57.29578f;
}

// The stalled frames of one race: at the first race frame after the
// countdown, and at the race frame kMidRaceTick, when the pods come into the
// first curve at speed.
struct Stalls {
    uint32_t atGoMs;
    uint32_t midRaceMs;
};

void PrintTo(const Stalls& stalls, std::ostream* out)
{
    *out << stalls.atGoMs << " ms at the start, " << stalls.midRaceMs << " ms into the first curve";
}

class InProcessRaceStall : public InProcessRace, public testing::WithParamInterface<Stalls> {};

constexpr int kMidRaceTick = 150;
// How long after a stall the pods are watched: a pod turned across the road
// by it stood there for seconds.
constexpr int kWatchTicks = 100;
// No pod turns further from the road's direction in a race of normal frames
// (some 20 degrees at most, in the curves and when pods touch).
constexpr float kMostAngle = 30;
// What a second of normal racing allows a pod's speed: from the grid to the
// straights' speed, or a missile's hit stopping it; slower than kCrawlKmh,
// a pod has stopped, which it does not for longer than a second.
constexpr float kSecondsSpeedChange = demo::kStraightSpeed;
constexpr float kCrawlKmh = 30;
constexpr int kSecondTicks = 1000 / int(kTickMs);

TEST_P(InProcessRaceStall, EveryPodRacesOnAlongTheRoadAfterALongFrame)
{
    ASSERT_NO_FATAL_FAILURE(StartRace());
    const std::vector<demo::Station> stations = demo::TrackStations();
    int raced = 0;
    for (const auto& [at, ms] : {std::pair{0, GetParam().atGoMs}, std::pair{kMidRaceTick, GetParam().midRaceMs}}) {
        for (; raced < at; ++raced) RaceTick();
        std::vector<float> before;
        for (TEntityPod* pod : pods) before.push_back(PhyGetSpeedKmh(pod));
        RaceTick(ms);
        std::vector<int> crawling(pods.size(), 0);
        for (int tick = 0; tick < kWatchTicks; ++tick, ++raced) {
            for (size_t i = 0; i < pods.size(); ++i) {
                const float angle = AngleToTheRoad(stations, pods[i]), kmh = PhyGetSpeedKmh(pods[i]);
                const std::string where = names[i] + " after the frame of " + std::to_string(ms) + " ms at tick " +
                                          std::to_string(at) + ", " + std::to_string(tick) + " ticks on";
                ASSERT_LT(angle, kMostAngle) << where;
                if (tick == 0) {
                    EXPECT_NEAR(kmh, before[i], kSecondsSpeedChange) << where;
                }
                crawling[i] = kmh < kCrawlKmh ? crawling[i] + 1 : 0;
                ASSERT_LE(crawling[i], kSecondTicks) << where << ": standing";
            }
            RaceTick();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Stalls, InProcessRaceStall, testing::Values(Stalls{1200, 2500}, Stalls{2500, 1200}),
                         [](const testing::TestParamInfo<Stalls>& info) {
                             return std::to_string(info.param.atGoMs) + "msAtGo" +
                                    std::to_string(info.param.midRaceMs) + "msMidRace";
                         });

}  // namespace
