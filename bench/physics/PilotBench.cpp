// Eight pods on an oval whose road is 20 000 triangles, in the game's frames
// of 1/60 s: driven by their computer pilots, with and without behaviours,
// beside the same pods driven by fixed commands; a pod's decision step
// (perception, the behaviour's step, the selection) and the behaviour's step
// alone; and the path lookups the pilots and missiles make, on the oval's
// graph with its four segments; the build of the oval's surface. Each
// repetition of a race is a fresh race from the grid (the engine, its random
// numbers, the physics and the pilots started anew), so every repetition
// races the same race; only its frames are timed. sim_rate gives simulated
// seconds per wall second. Run with --benchmark_repetitions=5.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "NullEngine.h"
#include "OvalTrack.h"
#include "PodIni.h"
#include "RpCollision.h"
#include "RpRandom.h"
#include "ScratchFolder.h"
#include "SegmentBox.h"
#include "behaviourwriter/BehaviourWriter.h"
#include "physics/behaviour/TComportement.h"
#include "Seams.h"
#include "game/core/NameKey.h"
#include "game/engine/FrameHelpers.h"
#include "game/engine/Trigonometry.h"
#include "physics/objects/TPhyManager.h"
#include "physics/pilot/TIaPilot.h"
#include "physics/pilot/TIaPilotParams.h"
#include "physics/pod/TPhyPod.h"
#include "physics/track/TPhyTrack.h"
#include "physkit/Body.h"
#include "rpworld.h"

namespace {

using phytest::OvalTrack;

constexpr int kFps = 60;
constexpr float kFrame = 1.0f / kFps;
constexpr int kPods = 8;
// A race with pilots runs 90 s. Pods on fixed commands go back to their
// places every 2 s, before they leave the road, for 60 s.
constexpr int kFramesWithPilots = 90 * kFps;
constexpr int kFramesOnCommands = 2 * kFps, kCommandRuns = 30;

class PilotRace {
public:
    PilotRace()
    {
        phytest::StartNullEngine([] { return RpWorldPluginAttach() && RpCollisionPluginAttach() && RpRandomPluginAttach(); });
        BuildCosineTable();

        gTPhyManager = new TPhyManager;
        gTPhyManager->CreateEnvironment(0, -9.81f, 0);
        col::ColWriter road;
        road.Add(oval_.Road(1667));  // 12 triangles a slab
        road.WriteFile("oval.col");
        TPhyObjectParams still{};
        still.FlagDImmobilite = 1;
        std::snprintf(still.name, sizeof still.name, "track");
        track_ = std::make_unique<TPhyTrack>(still, "oval.col", gTPhyManager, nullptr);
        track_->EnableCollision(1);
        seams::track = track_.get();

        clump_ = RpClumpCreate();
        RpClumpSetFrame(clump_, RwFrameCreate());
        for (const OvalTrack::SegmentBox& b : oval_.Segments()) {
            auto node = std::make_unique<SegmentDouble>();
            node->key = NameKey(0, b.name);
            node->name = b.name;
            node->tolerance = 5;
            node->atomic = phytest::SegmentBox(clump_, b.min, b.max);
            seams::segments.Add(node->key, node.get());
            segments_.push_back(std::move(node));
        }
        oval_.BuildGraph(&seams::pathGraph);
        for (TIaPathIndexEntry* e = seams::pathGraph.index.head; e; e = e->next)
            e->node->point.segment = TIaPilot::FindSegmentAt(e->node->point.position);
        for (int k = 0; k < 3; ++k) {
            physkit::Vec3 p, dir;
            oval_.At(oval_.Length() * float(k + 1) / 4, &p, &dir);
            const float centre[3] = {p.x, p.y, p.z};
            for (int a = 0; a < 3; ++a) {
                checkpoints_[k].boxMin[a] = centre[a] - 15;
                checkpoints_[k].boxMax[a] = centre[a] + 15;
            }
            seams::checkpoints.push_back({k + 1, &checkpoints_[k]});
        }
        const float start[3] = {oval_.radius, 1.5f, 0};
        seams::startNode = TIaPilot::FindNearestPathNode(start);
        seams::podCount = kPods;
        seams::lapCount = 999;

        // The pilots' default steering settings.
        gIaPilotParams.FacteurDeCouple = 0.9f;
        gIaPilotParams.ForceTranslationMax = 6;
        WritePod();
        TPhyPodParams sets[7];
        ReadPodParams("pod.ini", &sets[0]);
        for (int n = 0; n < kPods; ++n) {
            auto e = std::make_unique<TEntity>();
            e->name = "IA" + std::to_string(n);
            e->flags = kEntityFlagComputer | kEntityFlagPod;
            std::snprintf(sets[0].object.name, sizeof sets[0].object.name, "%s", e->name.c_str());
            for (int k = 1; k < 7; ++k) sets[k] = sets[0];
            const RwMatrix m = Grid(n);
            pods_.push_back(std::make_unique<TPhyPod>("pod.col", sets, &m, gTPhyManager, e.get()));
            pods_.back()->EnableCollision(1);
            e->physics = pods_.back().get();
            e->frame = RwFrameCreate();
            seams::entities.push_back(e.get());
            entities_.push_back(std::move(e));
        }
        // Bonuses of every kind along the lap, 4 units off the line.
        for (int k = 0; k < 15; ++k) {
            auto b = std::make_unique<TEntity>();
            b->name = "bonus" + std::to_string(k);
            b->type = kEntityBonus;
            b->bonusKind = uint8_t(k + 1);
            b->frame = RwFrameCreate();
            const RwMatrix m = oval_.PodPose(oval_.Length() * float(k) / 15 + 20, 4, 1.5f);
            SetFrameWorldMatrix(b->frame, &m);
            b->pathNode = TIaPilot::FindNearestPathNode(&m.pos.x);
            b->pathDistance = 4;
            seams::entities.push_back(b.get());
            bonuses_.push_back(std::move(b));
        }
        WriteBehaviours();
        for (int n = 0; n < kPods; ++n)
            behaviours_.push_back(
                std::make_unique<TComportement>(nullptr, "IA\\script.txt", "IA\\tactique.txt", "IA\\module.txt"));
        ToGrid();
    }

    ~PilotRace()
    {
        bonuses_.clear();
        behaviours_.clear();
        for (auto& e : entities_) {
            RwFrameDestroy(e->frame);
            e->frame = nullptr;
        }
        entities_.clear();
        pods_.clear();
        seams::Reset();
        segments_.clear();
        RpClumpDestroy(clump_);
        track_.reset();
        delete gTPhyManager;
        gTPhyManager = nullptr;
        phytest::StopNullEngine();
    }

    // Every pod back at its place, at rest, off the graph, a new race clock
    // (the pods on fixed commands; a race with pilots starts from the grid
    // it is built with).
    void ToGrid()
    {
        for (int n = 0; n < kPods; ++n) {
            const RwMatrix m = Grid(n);
            pods_[size_t(n)]->SetMatrix(&m);
            pods_[size_t(n)]->StopMotion();
            for (TPhyDragController* drag : {pods_[size_t(n)]->pilotDragMain, pods_[size_t(n)]->pilotDragHull})
                if (drag) drag->enabled = 0;
            TEntity& e = *entities_[size_t(n)];
            SetFrameWorldMatrix(e.frame, &m);
            e.pathNode = nullptr;
            e.pathDistance = e.pathAngle = 0;
            e.pathSide = 0;
            e.pilot.lookahead.Clear();
            e.raceClockMs = 0;
            e.laps = 0;
            e.pilot.checkpointCounter = 1;
        }
        frames_ = 0;
    }

    // One race frame: the pilots (or the fixed commands), the physics, the entities.
    void Frame(bool pilots)
    {
        seams::frameTime = kFrame;
        // The race clock from the frame count: 16 ms a frame would fall behind.
        const auto clock = uint32_t(int64_t(++frames_) * 1000 / kFps);
        for (int n = 0; n < kPods; ++n) {
            TEntity& e = *entities_[size_t(n)];
            e.raceClockMs = clock;
            if (pilots) {
                TIaPilot::Update(&e);
            } else {
                pods_[size_t(n)]->Command(kPodAccelerate, 200, 0);
                pods_[size_t(n)]->UpdateIa();
            }
        }
        gTPhyManager->AdvanceTime(kFrame);
        gTPhyManager->Step();
        for (const auto& p : pods_) offRoad_ += p->airborne ? 1 : 0;
        podFrames_ += kPods;
        for (int n = 0; n < kPods; ++n) {
            RwMatrix m;
            pods_[size_t(n)]->GetMatrix(&m);
            SetFrameWorldMatrix(entities_[size_t(n)]->frame, &m);
        }
    }

    // Gives every pod its behaviour, or takes them away.
    void Behaviours(bool on)
    {
        for (int n = 0; n < kPods; ++n) entities_[size_t(n)]->behaviour = on ? behaviours_[size_t(n)].get() : nullptr;
    }
    TEntity& Pod(int n) { return *entities_[size_t(n)]; }

    // The mean laps of the pods.
    float Laps() const
    {
        float laps = 0;
        for (const auto& e : entities_) laps += float(e->laps);
        return laps / kPods;
    }
    // The share of pod frames with all four flotation rays off the road.
    double OffRoadShare() const { return podFrames_ ? double(offRoad_) / double(podFrames_) : 0; }
    const OvalTrack& Oval() const { return oval_; }

private:
    // Spread evenly round the lap, as in the driving tests.
    RwMatrix Grid(int n) const { return oval_.PodPose(oval_.Length() * float(n) / kPods + 2, 0, 2); }

    // The driving tests' pod, its top speed at 60 km/h.
    static void WritePod()
    {
        col::ColWriter w;
        col::Part pod;
        pod.name = "pod";
        pod.kind = 6;
        pod.ledges = {col::Box({}, {phytest::kPodHalf[0], phytest::kPodHalf[1], phytest::kPodHalf[2]})};
        w.Add(pod);
        w.WriteFile("pod.col");
        phytest::IniEntries ini = phytest::PodIni();
        ini.insert(ini.begin(), {"VitesseMax", 60});  // the first of two keys wins
        phytest::SaveIni("pod.ini", ini);
    }

    // A behaviour of 24 value properties over 4 shapes, a tactical network of
    // 32 single-bit and combined actions over them and the switches, and a
    // module network of 6 actions.
    static void WriteBehaviours()
    {
        std::filesystem::create_directories("IA");
        std::vector<bhv::Property> props;
        for (int id : {3, 5, 6, 7, 8, 51, 52, 53, 59}) props.push_back({id, "rate", "int"});
        for (int id : {9, 10, 12, 13, 15, 17}) props.push_back({id, "low", "int"});
        for (int id : {18, 20, 54, 56}) props.push_back({id, "close", "int"});
        for (int id : {19, 57, 60, 61}) props.push_back({id, "", "int"});
        props.push_back({55, "wide", "int"});
        bhv::SaveBehaviourText("IA/script.txt",
                               bhv::PropertyText({{"rate", "trapeze", {40, 60, 100, 101}, "int"},
                                                  {"low", "trapeze", {0, 0, 20, 40}, "int"},
                                                  {"close", "simple", {1, 79}, "int"},
                                                  {"wide", "simple", {5, 1000}, "int"}},
                                                 props));
        const std::vector<std::string> conditions[] = {{"3", "!37"}, {"5", "9"},   {"7", "28"},  {"6", "27", "18"},
                                                       {"51", "31"}, {"52", "33"}, {"53", "34"}, {"59", "35"},
                                                       {"18", "21"}, {"20", "!22"}, {"54", "23"}, {"55", "!56"}};
        std::vector<bhv::Action> tactical;
        for (int k = 0; k < 32; ++k) {
            const int32_t id = k < 23 ? int32_t(1) << k : (int32_t(1) << (k - 23)) | (int32_t(1) << (k - 20));
            tactical.push_back({"a" + std::to_string(k), id, conditions[k % 12], {}, 0.5f + 0.05f * float(k % 5),
                                0.05f * float(k % 4)});
        }
        bhv::SaveBehaviourText("IA/tactique.txt", bhv::NetworkText(tactical, {"10", "60", "20", "80", "0.7", "95"}));
        bhv::SaveBehaviourText("IA/module.txt", bhv::NetworkText({{"v", 23, {"13", "!18"}, {}, 0.2f, 0.1f},
                                                                  {"v2", 24, {"19"}, {}, 0.2f, 0.1f},
                                                                  {"a", 25, {"18", "54"}, {}, 0.2f, 0.1f},
                                                                  {"a2", 28, {"!20"}, {}, 0.2f, 0.1f},
                                                                  {"d", 26, {"!9", "20"}, {}, 0.2f, 0.1f},
                                                                  {"d2", 27, {"56"}, {}, 0.2f, 0.1f}}));
    }

    phytest::ScratchFolder scratch_{"kv_pilotbench_"};
    std::vector<std::unique_ptr<TEntity>> bonuses_;
    std::vector<std::unique_ptr<TComportement>> behaviours_;
    OvalTrack oval_;
    std::unique_ptr<TPhyTrack> track_;
    RpClump* clump_ = nullptr;
    std::vector<std::unique_ptr<SegmentDouble>> segments_;
    TEntity checkpoints_[3];
    std::vector<std::unique_ptr<TEntity>> entities_;
    std::vector<std::unique_ptr<TPhyPod>> pods_;
    long offRoad_ = 0, podFrames_ = 0;
    int frames_ = 0;
};

// A fresh race each iteration (one a repetition), its frames timed.
void Race(benchmark::State& state, bool pilots, bool behaviours = false)
{
    double seconds = 0, laps = 0, offRoad = 0;
    for (auto _ : state) {
        PilotRace race;
        race.Behaviours(behaviours);
        const auto start = std::chrono::steady_clock::now();
        if (pilots) {
            for (int f = 0; f < kFramesWithPilots; ++f) race.Frame(true);
        } else {
            for (int run = 0; run < kCommandRuns; ++run) {
                race.ToGrid();
                for (int f = 0; f < kFramesOnCommands; ++f) race.Frame(false);
            }
        }
        const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(spent);
        seconds += spent;
        laps = race.Laps();
        offRoad = race.OffRoadShare();
    }
    const int frames = pilots ? kFramesWithPilots : kFramesOnCommands * kCommandRuns;
    state.counters["sim_rate"] = double(state.iterations()) * frames * kFrame / seconds;
    state.counters["off_road"] = offRoad;
    if (pilots) state.counters["race_laps"] = laps;
}

void BM_EightPodsWithPilots(benchmark::State& state) { Race(state, true); }
void BM_EightPodsWithPilotsAndBehaviours(benchmark::State& state) { Race(state, true, true); }

// One pod's decision step 10 s into a race, the others round it.
void BM_DecisionStep(benchmark::State& state)
{
    PilotRace race;
    race.Behaviours(true);
    for (int f = 0; f < 10 * kFps; ++f) race.Frame(true);
    TEntity& pod = race.Pod(0);
    int32_t code = 0, bits = 0;
    for (auto _ : state) {
        TIaPilot::Perceive(&pod);
        pod.behaviour->Step();
        pod.behaviour->GetSelection(&code, &bits);
        benchmark::DoNotOptimize(bits);
    }
    state.counters["steps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The behaviour alone: its 28 inputs, its step and its selection.
void BM_BehaviourStep(benchmark::State& state)
{
    PilotRace race;
    race.Behaviours(true);
    TComportement& b = *race.Pod(1).behaviour;
    int32_t code = 0, bits = 0, k = 0;
    for (auto _ : state) {
        const int32_t v = k++ % 100;
        b.Perceive(v, 100 - v, v, 100 - v, v % 90, 90 - v % 90, float(v), 1 + v % 8, 8, float(v) - 50, v < 10,
                   v > 90, v, 100 - v, 0, v & 1, v & 2, 0, v, v, v, v, v & 4, v & 8, v & 16, v & 32, 25, v & 64);
        b.Step();
        b.GetSelection(&code, &bits);
        benchmark::DoNotOptimize(bits);
    }
    state.counters["steps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
void BM_EightPodsOnFixedCommands(benchmark::State& state) { Race(state, false); }

// Points scattered along the oval, up to 8 units off the centre line.
std::vector<std::array<float, 3>> Probes(const OvalTrack& oval)
{
    std::vector<std::array<float, 3>> points;
    for (int k = 0; k < 256; ++k) {
        physkit::Vec3 p, dir;
        oval.At(oval.Length() * float(k) / 256, &p, &dir);
        const physkit::Vec3 q = p + OvalTrack::Across(dir) * (float(k % 17) - 8);
        points.push_back({q.x, 1.5f, q.z});
    }
    return points;
}

void BM_FindNearestPathNode(benchmark::State& state)
{
    const PilotRace race;
    const auto points = Probes(race.Oval());
    size_t k = 0;
    for (auto _ : state) benchmark::DoNotOptimize(TIaPilot::FindNearestPathNode(points[k++ % points.size()].data()));
    state.counters["lookups"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FindReachablePathNode(benchmark::State& state)
{
    // From the node nearest each point, three links both ways, as the pilots search.
    const PilotRace race;
    const auto points = Probes(race.Oval());
    std::vector<TIaPathNode*> starts;
    for (const auto& p : points) starts.push_back(TIaPilot::FindNearestPathNode(p.data()));
    size_t k = 0;
    for (auto _ : state) {
        const size_t i = k++ % points.size();
        benchmark::DoNotOptimize(TIaPilot::FindReachablePathNode(points[i].data(), starts[(i + 3) % starts.size()], 3, 0));
    }
    state.counters["lookups"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// What every load of the oval pays before the race: the road's surface turned
// into the kit's meshes and trees.
void BM_BuildTrackSurface(benchmark::State& state)
{
    const std::vector<uint8_t> road = col::BuildSurface(OvalTrack().Road(1667).ledges);
    for (auto _ : state) delete physkit::SurfaceManager::Create(road.data(), road.size());
}

BENCHMARK(BM_EightPodsWithPilots)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EightPodsWithPilotsAndBehaviours)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecisionStep);
BENCHMARK(BM_BehaviourStep);
BENCHMARK(BM_EightPodsOnFixedCommands)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindNearestPathNode);
BENCHMARK(BM_FindReachablePathNode);
BENCHMARK(BM_BuildTrackSurface)->Unit(benchmark::kMillisecond);

}  // namespace
