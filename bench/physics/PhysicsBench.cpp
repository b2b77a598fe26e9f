// Eight pods at full throttle on a 20 000-triangle track, beside eight plain
// boxes on the same track, in frames of 1/60 s: through the kit's rays, and
// through the track probe over an engine collision world of 20 000 triangles.
// The counter sim_rate gives simulated seconds per wall second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "NullEngine.h"
#include "PodIni.h"
#include "RpCollision.h"
#include "ScratchFolder.h"
#include "WorldBuild.h"
#include "colwriter/ColWriter.h"
#include "game/engine/NamePlugins.h"
#include "game/engine/RayQuery.h"
#include "game/engine/Trigonometry.h"
#include "physics/calls/GameCore.h"
#include "physics/calls/NetPlay.h"
#include "physics/calls/Presentation.h"
#include "physics/calls/Scripting.h"
#include "physics/objects/TPhyManager.h"
#include "physics/pod/TPhyPod.h"
#include "physics/track/TPhyTrack.h"
#include "rpworld.h"

namespace {

using physkit::Vec3;

// 100 x 100 cells of 4 m, two triangles a cell, gently waving.
constexpr int kCellsX = 100, kCellsZ = 100;
// 100 cells of 4 make a square of 400, centred on the origin: from -200 to 200 both ways.
constexpr float kCell = 4;
constexpr float kFrame = 1.0f / 60;
constexpr int kPods = 8, kBoxes = 8;
// The pods go back to their start before they reach the end of the track.
constexpr int kFramesPerLap = 240;

// Stays within 0.9 of zero. The track file, the collision world and the start positions all take
// their heights from here, so they agree on where the ground is.
float Height(float x, float z) { return 0.5f * std::sin(x * 0.05f) + 0.4f * std::cos(z * 0.03f); }
// The corner of cell (i, k), for indices from 0 to 100. Corner (50, 50) lies at x = 0, z = 0,
// where the height is 0.4.
Vec3 Ground(int i, int k)
{
    float x = float(i) * kCell - kCellsX * kCell / 2, z = float(k) * kCell - kCellsZ * kCell / 2;
    return {x, Height(x, z), z};
}

RpWorld* gWorld = nullptr;  // the collision world while the probe path runs
// What CurrentTrackPhysics answers: null until the track is built and again before it is
// destroyed.
TPhyTrack* gTrackObject = nullptr;

// The race: a track, eight pods and eight boxes in a scratch folder.
class Race {
public:
    // The files must be written before the objects that load them, and the manager must exist
    // before anything is created in it. The world is built before the pods because it is offered
    // to them while they are constructed.
    Race()
    {
        // Run by StartNullEngine, since RenderWare takes plugins before the engine is opened. The
        // name plugin must be there for BuildWorld to store a material name.
        phytest::StartNullEngine([] { return RpWorldPluginAttach() && RpCollisionPluginAttach() && RpMaterialNamePluginAttach() && RpWorldRayQueryPluginAttach(); });
        BuildCosineTable();

        gTPhyManager = new TPhyManager;
        gTPhyManager->CreateEnvironment(0, -9.81f, 0);
        WriteTrack();
        BuildWorld();
        TPhyObjectParams still{};
        still.FlagDImmobilite = 1;
        std::strcpy(still.name, "track");
        track_ = std::make_unique<TPhyTrack>(still, "track.col", gTPhyManager, nullptr);
        track_->EnableCollision(1);
        gTrackObject = track_.get();

        WritePod();
        // The pods' probes keep the collision world; the frames choose the path.
        gWorld = world_;
        // Seven equal sets for each pod. The name is written into the first set before it is
        // copied to the rest, so all seven carry it.
        TPhyPodParams sets[7];
        ReadPodParams("pod.ini", &sets[0]);
        for (int n = 0; n < kPods; ++n) {
            std::snprintf(sets[0].object.name, sizeof sets[0].object.name, "POD%d", n);
            for (int k = 1; k < 7; ++k) sets[k] = sets[0];
            RwMatrix m = PodStart(n);
            pods_.push_back(std::make_unique<TPhyPod>("pod.col", sets, &m, gTPhyManager, nullptr));
            pods_.back()->EnableCollision(1);
        }
        // Back to null, so that outside a probe run CurrentTrackCollisionWorld reports no world.
        gWorld = nullptr;
        col::ColWriter box;
        col::Part part;
        part.name = "box";
        part.ledges = {col::Box({}, {0.5f, 0.5f, 0.5f})};
        box.Add(part);
        box.WriteFile("box.col");
        for (int n = 0; n < kBoxes; ++n) {
            TPhyObjectParams p{};
            p.Masse = 20;
            p.Friction = 0.4f;
            std::snprintf(p.name, sizeof p.name, "box%d", n);
            // Created without a position; ResetBoxes below places all of them.
            boxes_.push_back(std::make_unique<TPhyObject>(p, "box.col", gTPhyManager, 0, nullptr));
        }
        ResetBoxes();
    }

    // The pods go before the world because their probes hold on to it, and all bodies go before
    // the manager. gTrackObject is cleared before the track is freed, so CurrentTrackPhysics
    // cannot return a dead pointer.
    ~Race()
    {
        pods_.clear();
        boxes_.clear();
        gTrackObject = nullptr;
        track_.reset();
        delete gTPhyManager;
        gTPhyManager = nullptr;
        RpWorldDestroy(world_);
        phytest::StopNullEngine();
    }

    // One race frame for the pods (their update and full throttle) or the boxes, then the physics.
    void Frame(bool pods)
    {
        // Drives just one group; Park must have been called with the same flag, or the group
        // driven here would be the frozen one.
        if (pods)
            for (auto& p : pods_) {
                p->UpdateIa();
                p->Command(kPodAccelerate, 255, 0);
            }
        gTPhyManager->AdvanceTime(kFrame);
        gTPhyManager->Step();
        // Ends the frame here except on each 240th, when the driven group goes back to its start.
        if (++frames_ % kFramesPerLap) return;
        if (pods)
            for (int n = 0; n < kPods; ++n) {
                RwMatrix m = PodStart(n);
                pods_[size_t(n)]->SetMatrix(&m);
                // Drops the speed from the last lap, so the pods set off from rest.
                pods_[size_t(n)]->StopMotion();
            }
        else
            ResetBoxes();
    }

    // Pods the frames do not drive rest out of the way, boxes likewise.
    void Park(bool pods)
    {
        // One group is active and the other frozen, so each benchmark pays for eight moving
        // bodies. The frame count restarts too, giving the run a full first lap.
        for (int n = 0; n < kPods; ++n) pods_[size_t(n)]->SetSimulationActive(pods ? 1 : 0);
        for (auto& b : boxes_) b->SetSimulationActive(pods ? 0 : 1);
        frames_ = 0;
    }

    RpWorld* World() const { return world_; }
    // The pods' mean speed (km/h) and how many hover on all four rays.
    float MeanPodSpeed() const
    {
        // Averages over all eight pods, so one that is stuck lowers the figure.
        float sum = 0;
        for (auto& p : pods_) sum += p->speedKmh;
        return sum / kPods;
    }
    int PodsOnTheGround() const
    {
        int n = 0;
        for (auto& p : pods_) n += p->grounded ? 1 : 0;
        return n;
    }

private:
    // Pods stand 8 apart from x = -28 to 28, at z = -200 + 20 = -180, 2 above the ground at their
    // own spot. The axes turn local z up and lay local y, the long side of the pod's box, along
    // the track.
    static RwMatrix PodStart(int n)
    {
        RwMatrix m{};
        m.right = {1, 0, 0};
        m.up = {0, 0, -1};
        m.at = {0, 1, 0};
        const float x = float(n - kPods / 2) * 8 + 4, z = -kCellsZ * kCell / 2 + 20;
        m.pos = {x, Height(x, z) + 2, z};
        return m;
    }

    // Drops the boxes from 3 above the ground in a row across the middle of the track, 8 apart.
    void ResetBoxes()
    {
        for (int n = 0; n < kBoxes; ++n) {
            RwMatrix m{};
            m.right = {1, 0, 0};
            m.up = {0, 1, 0};
            m.at = {0, 0, 1};
            const float x = float(n - kBoxes / 2) * 8 + 4;
            m.pos = {x, Height(x, 0) + 3, 0};
            boxes_[size_t(n)]->SetMatrix(&m);
            // Sets the speed as well as the place, so the boxes slide along z in each lap and do
            // not settle where they land.
            boxes_[size_t(n)]->MainCore()->SetLinearVelocity({0, 0, 8});
        }
    }

    static void WriteTrack()
    {
        col::Part road;
        road.name = "road";
        road.kind = 0xFFFFFFFFu;
        for (int k = 0; k < kCellsZ; ++k)
            for (int i = 0; i < kCellsX; ++i) {
                // Each cell is cut along the diagonal from (i, k) to (i + 1, k + 1), and both
                // triangles are wound to face up. BuildWorld cuts and winds its cells the same
                // way, so kit rays and track probe meet the same surface.
                road.ledges.push_back(col::FlatTriangle(Ground(i, k), Ground(i, k + 1), Ground(i + 1, k + 1)));
                road.ledges.push_back(col::FlatTriangle(Ground(i, k), Ground(i + 1, k + 1), Ground(i + 1, k)));
            }
        // A second, small part far below the road: its top is at y = -19, while the ground does
        // not go below -0.9, so nothing on the track touches it.
        col::Part rim;
        rim.name = "rim";
        rim.code = 0;
        rim.position = {0, -20, 0};
        rim.ledges = {col::Box({}, {1, 1, 1})};
        col::ColWriter w;
        w.Add(road);
        w.Add(rim);
        w.WriteFile("track.col");
    }

    void BuildWorld()
    {
        material_ = RpMaterialCreate();
        // The name plugin keeps a char pointer inside the material at gMaterialNameOffset. This
        // reference reaches that slot directly, so the assignment below stores the name in the
        // material itself.
        char*& slot = *reinterpret_cast<char**>(reinterpret_cast<RwUInt8*>(material_) + gMaterialNameOffset);
        // Four letters and the terminating zero.
        slot = static_cast<char*>(std::malloc(5));
        std::strcpy(slot, "road");
        WorldBuildInput input;
        input.flags = 0;
        // Runs up to and including the last index: 100 cells need 101 corners a side, 10 201 in
        // all.
        for (int k = 0; k <= kCellsZ; ++k)
            for (int i = 0; i <= kCellsX; ++i) {
                Vec3 p = Ground(i, k);
                input.positions.push_back({p.x, p.y, p.z});
            }
        // Must match the order in which the corners were pushed, row by row along x. The highest
        // index is 100 * 101 + 100 = 10 200, which fits 16 bits; a grid of 256 cells a side would
        // not.
        auto at = [](int i, int k) { return RwUInt16(k * (kCellsX + 1) + i); };
        for (int k = 0; k < kCellsZ; ++k)
            for (int i = 0; i < kCellsX; ++i) {
                input.triangles.push_back({{at(i, k), at(i, k + 1), at(i + 1, k + 1)}, 0});
                input.triangles.push_back({{at(i, k), at(i + 1, k + 1), at(i + 1, k)}, 0});
            }
        input.materials = {material_};
        world_ = WorldBuildCreate(input);
        // Builds the collision data that RpCollision needs to test rays and shapes against the
        // world's triangles.
        RpCollisionWorldBuildData(world_, nullptr);
        // Gives up this function's own reference to the material. The member is not read after
        // this.
        RpMaterialDestroy(material_);
    }

    // One box, 2 wide, 4 long and 1 high once PodStart has turned it, beside the settings that the
    // constructor reads back.
    static void WritePod()
    {
        col::ColWriter w;
        col::Part pod;
        pod.name = "pod";
        pod.kind = 6;
        pod.ledges = {col::Box({}, {1, 2, 0.5f})};
        w.Add(pod);
        w.WriteFile("pod.col");
        phytest::SaveIni("pod.ini", phytest::PodIni());
    }

    // The first member, so the folder is there before the constructor writes its files and is
    // removed after the other members are gone.
    phytest::ScratchFolder scratch_{"kv_phybench_"};
    std::unique_ptr<TPhyTrack> track_;
    std::vector<std::unique_ptr<TPhyPod>> pods_;
    std::vector<std::unique_ptr<TPhyObject>> boxes_;
    RpWorld* world_ = nullptr;
    RpMaterial* material_ = nullptr;
    int frames_ = 0;
};

// Built once, on the first call and outside the timed loop, then shared by the three benchmarks;
// Park puts it in the state each one needs.
Race& TheRace()
{
    static Race race;
    return race;
}

void Frames(benchmark::State& state, bool pods, bool probe)
{
    Race& race = TheRace();
    race.Park(pods);
    // The choice of path is just this pointer: CurrentTrackCollisionWorld hands it to the physics,
    // and null leaves the pods with the kit's rays.
    gWorld = probe ? race.World() : nullptr;
    for (auto _ : state) race.Frame(pods);
    // Each iteration is 1/60 s of race, so 600 of them count as 10 simulated seconds.
    state.counters["sim_rate"] = benchmark::Counter(double(state.iterations()) * kFrame, benchmark::Counter::kIsRate);
    if (pods) {
        // A last frame away from a lap's end shows them racing.
        race.Frame(pods);
        // Read after the extra frame because a run that ends on a lap's last frame has just
        // stopped its pods, and their figures would not show the race.
        state.counters["kmh"] = race.MeanPodSpeed();
        state.counters["grounded"] = race.PodsOnTheGround();
    }
    gWorld = nullptr;
}

// The flags are pods and probe. The first two benchmarks differ in the probe alone, so their
// difference is the cost of the ground rays.
void BM_PodsFullThrottle_KitRays(benchmark::State& state) { Frames(state, true, false); }
void BM_PodsFullThrottle_TrackProbe(benchmark::State& state) { Frames(state, true, true); }
void BM_PlainBoxes(benchmark::State& state) { Frames(state, false, false); }

BENCHMARK(BM_PodsFullThrottle_KitRays)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PodsFullThrottle_TrackProbe)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainBoxes)->Unit(benchmark::kMicrosecond);

}  // namespace

// The game core and its neighbours as a race needs them: no entities, the
// benchmark's track and, on the probe path, its collision world.
const char* EntityGetName(const TEntity*) { return ""; }
// These functions stand outside the unnamed namespace because the physics code links against them;
// each must keep the signature declared in the headers under physics/calls.
uint32_t EntityGetFlags(const TEntity*) { return 0; }
TPhyObject* EntityGetPhysics(const TEntity*) { return nullptr; }
void EntityNotify(TEntity*, uint32_t, const void*, uint32_t) {}
TEntity* EntityGetOther(const TEntity*) { return nullptr; }
void EntitySetOther(TEntity*, TEntity*) {}
void EntityHold(TEntity*) {}
void EntityRelease(TEntity*) {}
uint32_t EntityIsGone(const TEntity*) { return 0; }
void EntityClearTouching(TEntity*) {}
uint32_t EntityIsInScriptedJump(const TEntity*) { return 0; }
uint32_t EntityGetTrackAngle(const TEntity*, float*) { return 0; }
uint32_t EntityIsWrongWay(const TEntity*) { return 0; }
TEntity* FindEntity(const char*) { return nullptr; }
// Does not call back, as the pods here were created without entities.
void ForEachPodEntity(void (*)(TEntity*, void*), void*) {}
TPhyTrack* CurrentTrackPhysics() { return gTrackObject; }
RpWorld* CurrentTrackCollisionWorld() { return gWorld; }
void TrackNotifyScript(uint32_t, const void*) {}
const char* LastTriggerName() { return ""; }
RpWorld* EngineWorld() { return nullptr; }
uint32_t EngineAddDebugText(const char*, int, int, int) { return 0; }
// The same step that Frame passes to AdvanceTime; the two must stay equal.
float FrameTime() { return kFrame; }
TClock* FlotationStopwatch() { return nullptr; }
void CameraOnEvent(int32_t, float) {}
uint32_t PlayerControlsExist() { return 0; }
int16_t PlayerControlValue(int32_t) { return 0; }
uint32_t RaceInterfaceExists() { return 0; }
uint32_t RaceInterfaceAllowsWrongWay() { return 0; }
void SetPhantomEntered(const char*) {}
uint32_t NetworkIsInitialized() { return 0; }
// Missiles, collision reactions and track events: no entity has any part in them here.
const char* EntityGetModelName(const TEntity*) { return ""; }
const char* EntityGetSecondName(const TEntity*) { return ""; }
uint32_t EntityIsVisible(const TEntity*) { return 0; }
// Fills the output even though there is no entity, so a caller does not read an unset array.
void EntityGetPosition(const TEntity*, float out[3]) { out[0] = out[1] = out[2] = 0; }
int32_t EntityGetImpactFactor(const TEntity*) { return 0; }
int32_t EntityGetImpactConstant(const TEntity*) { return 0; }
int32_t EntityGetDamage(const TEntity*) { return 0; }
// One where its neighbours give zero, so a product with it keeps its value.
int32_t EntityGetDamageMult(const TEntity*) { return 1; }
void EntityNotifyValue(TEntity*, uint32_t, int32_t, uint32_t) {}
TEventObject* EntityGetEvent(const TEntity*) { return nullptr; }
void EntitySetEvent(TEntity*, TEventObject*) {}
uint32_t EntityIsInEvent(const TEntity*) { return 0; }
uint8_t EntitySetTouching(TEntity*) { return 0; }
void EntitySetScriptedJump(TEntity*, uint32_t) {}
uint32_t EntityTestsMissileHits(const TEntity*) { return 0; }
RpClump* EntityGetClump(const TEntity*) { return nullptr; }
uint8_t EntityGetType(const TEntity*) { return 0; }
int EntityIsDead(const TEntity*) { return 0; }
uint32_t PodIsModuleActive(const TEntity*) { return 0; }
void PodCancelModule(TEntity*) {}
void PodSetHitSide(TEntity*, uint8_t) {}
TEntity* MissileGetHitEntity(const TEntity*) { return nullptr; }
void MissileSetHitEntity(TEntity*, TEntity*) {}
void MissileRunScriptFnc1(TEntity*) {}
void LaunchedMissileRemove(uint64_t) {}
uint8_t TriggerGetKind(const TEntity*) { return 0; }
void TriggerGetBox(const TEntity*, float min[3], float max[3])
{
    // Both corners at the origin: a box of no size, with all six numbers set for the caller.
    min[0] = min[1] = min[2] = max[0] = max[1] = max[2] = 0;
}
float TriggerGetRadius(const TEntity*) { return 0; }
RwFrame* TriggerGetFrame(const TEntity*) { return nullptr; }
void TriggerInit(TEntity*, uint8_t, const float*, const RwMatrix*) {}
void TriggerSetStatic(TEntity*, uint32_t) {}
TEntity* FindEntityByKey(uint64_t) { return nullptr; }
TEntity* CreateRaceEntity(uint8_t, const char*, const char*, const char*, uint32_t) { return nullptr; }
void DeleteRaceEntity(const char*) {}
TEntity* Player1Entity() { return nullptr; }
// Visits nothing, whichever list is asked for.
void ForEachEntityIn(TEntityList, void (*)(TEntity*, void*), void*) {}
void ForEachShownMissile(void (*)(TEntity*, void*), void*) {}
const char* CurrentTrackName() { return nullptr; }
float TrackRestartHeight() { return 0; }
void CameraSetJumpFlag(uint8_t) {}
// Answers 1, unlike the other network functions, though the event is dropped.
uint32_t NetworkAddEvent(uint8_t*) { return 1; }
int32_t NetworkGetGameVariant() { return 0; }
float NetworkGetFlagProtectionTime() { return 0; }
uint32_t NetworkHoldsFlag() { return 0; }
void NetworkSetHoldsFlag(uint32_t) {}
void NetworkSetFlagHolder(int32_t) {}
void NetworkPauseFlagClock() {}
