// On the second demo track, pods thrown off the road as they come to each
// checkpoint (over the inner wall into the field inside the loop, beyond the
// checkpoint, as a blast or a jump would throw them) and put back on the
// track: one by a crash, one by the race's watch over pods that stand still,
// and a third thrown across the whole field. None counts a checkpoint it did
// not go through, nor a lap shorter than the track allows; each is put back
// where it left the road and races on through the checkpoint. And pods that
// stand still on the road, where the force field pushes them and in the
// tube: each crashes once it has stood for four seconds of the race, a pause
// not counted, and the crash puts it back a second later.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ArcadeRace.h"
#include "LuaChunk.h"
#include "demodata/SecondTrack.h"
#include "demodata/TrackLayout.h"
#include "game/engine/FrameHelpers.h"
#include "script/calls/Physics.h"

namespace {

using namespace arcaderace;

// How far beyond the checkpoint, in stations (some 60 m along the road), and
// how far inside the road's centre line the pods land.
constexpr int kThrownStations = 12;
constexpr float kThrownInside = 20;
// The race's first lap and the put-backs take some 1 400 ticks; the limit
// only catches a pod that never comes round.
constexpr int kPutBackTickLimit = 3000;

// A pod's way through one checkpoint: coming to it, thrown over the wall
// beside the road, carried along the field beyond the checkpoint, put back
// (and seen by the pilot once more), and through it (or only through it,
// where it is not thrown).
enum class Stage { Coming, Beside, Thrown, Replaced, PutBack };

struct TestedPod {
    size_t index;
    bool byCrash;         // else by the watch
    int first, last;      // the checkpoints it is thrown at
    size_t before;        // stations before the checkpoint where it leaves the road
    int checkpoint = 1;   // the next it comes to
    Stage stage = Stage::PutBack;
    RwMatrix landing{};
    std::vector<int64_t> counters{1};
};

// A pose `inside` metres inside the road's centre at the station, facing
// along the road.
RwMatrix AtStation(const demo::Station& s, float inside)
{
    RwMatrix m{};
    m.right = {s.forward.z, 0, -s.forward.x};
    m.up = {-s.forward.x, 0, -s.forward.z};
    m.at = {0, 1, 0};
    m.pos = {s.centre.x - s.out.x * inside, s.centre.y + 2, s.centre.z - s.out.z * inside};
    return m;
}

// A pose in the field inside the loop, kThrownInside metres from the road's
// centre at the station.
RwMatrix InTheField(const demo::Station& s) { return AtStation(s, kThrownInside); }

void Place(TEntityPod* pod, const RwMatrix& pose)
{
    PhyObjectSetMatrix(pod->phys, &pose);
    pod->SyncFromPhysics();
}

TEST_F(InProcessRace, APodThrownOffTheRoadAtEachCheckpointAndPutBackCountsNoCheckpointItMissedNorALapShort)
{
    ASSERT_NO_FATAL_FAILURE(StartRace(demo::kSecondTrackName));
    // The watch puts a pod back once it has stood still for a second.
    ASSERT_EQ(RunLuaChunk(gTScriptHost->State(), "GlobalTracks.kStillSeconds = 1"), "nil");
    const demo::TrackPlan plan = demo::Demo2Plan();
    const std::vector<demo::Station>& stations = plan.stations;
    const size_t count = stations.size();
    // At each checkpoint, thrown from just before it: the first player's pod
    // put back by a crash, the second pod by the watch. The third, coming
    // out of the first curve, is thrown across the whole field into the tube's
    // curve, beyond the third checkpoint (a node found there lies within a
    // long step's reach along the road).
    std::vector<TestedPod> tested{{0, true, 1, 4, 1}, {1, false, 1, 4, 1}, {2, false, 3, 3, 38}};
    for (TestedPod& t : tested)
        if (t.first == 1) t.stage = Stage::Coming;
    float fastest = 0;
    // Every lap any pod completed, and each pod's laps seen so far.
    std::vector<uint32_t> laps;
    std::vector<int> lapsSeen(pods.size(), 0);

    for (int tick = 1; tick <= kPutBackTickLimit; ++tick) {
        for (TestedPod& t : tested)
            if (t.stage == Stage::Thrown && !t.byCrash && pods[t.index]->respawnState == kRacing)
                Place(pods[t.index], t.landing);
        RaceTick();
        for (size_t i = 0; i < pods.size(); ++i) {
            fastest = std::max(fastest, PhyGetSpeedKmh(pods[i]));
            if (pods[i]->lap > lapsSeen[i]) laps.push_back(pods[i]->stat.lastLap);
            lapsSeen[i] = pods[i]->lap;
        }
        bool done = true;
        for (TestedPod& t : tested) {
            TEntityPod* pod = pods[t.index];
            const int64_t counter = pod->pilot.checkpointCounter;
            // The first lap's, up to the line.
            if (counter != t.counters.back() && (pod->lap == 0 || t.counters.back() == 5)) t.counters.push_back(counter);
            done = done && pod->lap >= 1;
            if (t.checkpoint > demo::kCheckpoints) continue;
            const size_t at = size_t(&NearestStation(stations, GetFrameLTM(pod->GetFrame())->pos) - stations.data());
            const size_t box = size_t(plan.checkpoints[size_t(t.checkpoint - 1)]);
            const std::string where = names[t.index] + (t.byCrash ? " (crash)" : " (watch)") + " at checkpoint " +
                                      std::to_string(t.checkpoint) + ", tick " + std::to_string(tick);
            switch (t.stage) {
            case Stage::Coming: {
                // A few metres before the checkpoint, racing: over the wall
                // into the field beside it (a step that misses the checkpoint).
                if (pod->respawnState != kRacing || counter != t.checkpoint || (box + count - at) % count != t.before)
                    break;
                Place(pod, InTheField(stations[at]));
                t.landing = InTheField(stations[(box + kThrownStations) % count]);
                t.stage = Stage::Beside;
                break;
            }
            case Stage::Beside:
                // Along the field, beyond the checkpoint.
                Place(pod, t.landing);
                if (t.byCrash) PhySignalCrash(pod);
                t.stage = Stage::Thrown;
                break;
            case Stage::Thrown:
                if (pod->respawnState == kRespawned) t.stage = Stage::Replaced;
                break;
            case Stage::Replaced:
                // Back on the road where it left it, before the checkpoint,
                // which it has not gone through: not in the field, nor by the
                // put-back's jump, which the pilot has seen since.
                EXPECT_EQ(counter, t.checkpoint) << where << ": counted off the road or by the put-back";
                EXPECT_GE((box + count - at) % count, 1u) << where << ": put back at station " << at;
                EXPECT_LE((box + count - at) % count, t.before + 2) << where << ": put back at station " << at;
                t.stage = Stage::PutBack;
                break;
            case Stage::PutBack:
                if (counter > t.checkpoint) {
                    t.checkpoint += 1;
                    if (t.checkpoint >= t.first && t.checkpoint <= t.last) t.stage = Stage::Coming;
                }
                break;
            }
        }
        if (done) break;
    }

    // Every checkpoint in order, then the line.
    for (const TestedPod& t : tested) {
        EXPECT_GT(t.checkpoint, t.last) << names[t.index] << " was not thrown at every checkpoint it was to be";
        EXPECT_EQ(t.counters, (std::vector<int64_t>{1, 2, 3, 4, 5, 1})) << names[t.index] << " in its first lap";
    }
    // The shortest lap the track allows: once round at the fastest speed any
    // pod reached.
    ASSERT_GT(fastest, 0);
    const float shortestMs = demo::LoopLength(stations) / (fastest / 3.6f) * 1000;
    ASSERT_FALSE(laps.empty());
    for (uint32_t lap : laps) EXPECT_GE(float(lap), shortestMs) << "a lap of " << lap << " ms";
    // The best laps the race would save.
    for (TEntityPod* pod : pods) EXPECT_GE(float(pod->stat.bestLap), shortestMs) << pod->name;
}

TEST_F(InProcessRace, APodStandingStillOnTheSecondTrackCrashesAfterFourSecondsAndIsPutBackASecondLater)
{
    ASSERT_NO_FATAL_FAILURE(StartRace(demo::kSecondTrackName));
    const demo::TrackPlan plan = demo::Demo2Plan();
    const demo::ZoneSpec& field = plan.zones.front();
    ASSERT_EQ(field.name, demo::kBoostZone);
    // One after the other, each once the pods have raced for a while. A pause
    // comes a second after the pod began to stand.
    const struct {
        const char* where;
        size_t pod;
        int station;
        int pausedTicks;
    } held[] = {
        {"in the force field", 1, (field.first + field.last) / 2, 0},
        {"in the tube", 2, (plan.tubeFirst + plan.tubeLast) / 2, 0},
        {"in the force field, the race paused for three seconds", 1, (field.first + field.last) / 2, 150},
    };
    constexpr int kRaceOn = 100, kPauseAfter = 50, kLimit = 1000;
    for (const auto& h : held) {
        SCOPED_TRACE(h.where);
        TEntityPod* pod = pods[h.pod];
        for (int tick = 0; tick < kRaceOn || (pod->respawnState != kRacing && tick < kLimit); ++tick) RaceTick();
        ASSERT_EQ(pod->respawnState, kRacing);
        const RwMatrix pose = AtStation(plan.stations[size_t(h.station)], 0);
        int crashed = -1, back = -1;
        for (int tick = 0; tick < kLimit && back < 0; ++tick) {
            if (h.pausedTicks && (tick == kPauseAfter || tick == kPauseAfter + h.pausedTicks)) {
                ASSERT_NO_FATAL_FAILURE(Pause(tick == kPauseAfter));
            }
            if (crashed < 0) Place(pod, pose);
            RaceTick();
            if (crashed < 0 && pod->respawnState != kRacing) crashed = tick;
            if (crashed >= 0 && pod->respawnState == kRespawned) back = tick;
        }
        ASSERT_GE(crashed, 0) << "never crashed";
        ASSERT_GE(back, 0) << "never put back";
        // The race's seconds it stood, and those from the crash to its put-back.
        const float stood = float((crashed + 1 - h.pausedTicks) * int(kTickMs)) / 1000;
        const float then = float((back - crashed) * int(kTickMs)) / 1000;
        EXPECT_GE(stood, 4.0f);
        EXPECT_LE(stood, 4.5f);
        EXPECT_GE(then, 1.0f);
        EXPECT_LE(then, 1.1f);
    }
}

}  // namespace
