// Eight pods at full throttle on a flat road, alone and then beside twenty
// missiles in flight (homing, hovering and straight) and one track event of
// each moving kind: a rotating wheel, a translating block with key frames,
// falling rocks, a flicked box, a box carried along a spline and a force
// field. Frames of 1/60 s; the counter sim_rate gives simulated seconds per
// wall second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "NullEngine.h"
#include "PodIni.h"
#include "RpCollision.h"
#include "RpRandom.h"
#include "RpSpline.h"
#include "ScratchFolder.h"
#include "Seams.h"
#include "colwriter/ColWriter.h"
#include "game/core/Timer.h"
#include "game/engine/NamePlugins.h"
#include "game/engine/RayQuery.h"
#include "game/engine/Trigonometry.h"
#include "physics/events/TEventFallingObjects.h"
#include "physics/events/TEventForceField.h"
#include "physics/events/TEventJumper.h"
#include "physics/events/TEventRotativeObject.h"
#include "physics/events/TEventTranslation.h"
#include "physics/missile/TPhyMissile.h"
#include "physics/objects/TPhyManager.h"
#include "physics/pod/TPhyPod.h"
#include "physics/track/TPhyTrack.h"
#include "rpworld.h"

namespace {

// The constructor gives this to seams::frameTime and Frame gives it to AdvanceTime, so both sides
// see the same step.
constexpr float kFrame = 1.0f / 60;
constexpr int kPods = 8, kMissiles = 20;
// At 1/60 s a frame, a lap is 4 simulated seconds.
constexpr int kFramesPerLap = 240;

void WriteIni(const std::string& path, const phytest::IniEntries& entries)
{
    // A bare file name has an empty parent path, which is no folder to create.
    if (std::filesystem::path(path).has_parent_path())
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    phytest::SaveIni(path, entries);
}

// The box reaches `half` to either side of `at` on each axis. The offset goes into the part's
// position while the ledge stays centred on zero, so the shape is symmetric about its own origin.
void WriteBox(const std::string& path, const char* name, physkit::Vec3 half, physkit::Vec3 at = {}, uint32_t kind = 0)
{
    if (std::filesystem::path(path).has_parent_path())
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    col::Part p;
    p.name = name;
    p.kind = kind;
    p.position = at;
    p.ledges = {col::Box({}, half)};
    col::ColWriter w;
    w.Add(p);
    w.WriteFile(path);
}

// Turns local z up: local x stays world x, local y becomes world -z and local z becomes world y.
// The local point (0, 2, 0) lands at (x, y, z - 2). The three axes stay right-handed, so shapes
// are turned and not mirrored.
RwMatrix Pose(float x, float y, float z)
{
    RwMatrix m{};
    m.right = {1, 0, 0};
    m.up = {0, 0, -1};
    m.at = {0, 1, 0};
    m.pos = {x, y, z};
    return m;
}

// A mass of 0 marks the object as immobile, as for the track; fields not set here stay zero. A
// name too long for the array is cut and still terminated.
TPhyObjectParams Params(const char* name, float mass)
{
    TPhyObjectParams p{};
    p.Masse = mass;
    p.Friction = 0.5f;
    p.FlagDImmobilite = mass == 0;
    std::snprintf(p.name, sizeof p.name, "%s", name);
    return p;
}

// Owns the whole scene. The constructor builds track, pods, missiles and events in that order; Use
// then picks which groups take part, and Frame runs one step of the simulation. The seams lists
// and the raw event pointers only borrow what the vectors here own.
class Race {
public:
    Race()
    {
        // The plugins are attached inside a callable so that StartNullEngine can run it at the
        // right point of its start-up: RenderWare takes plugins before the engine is opened. The
        // chain stops at the first one that fails.
        phytest::StartNullEngine([] { return RpWorldPluginAttach() && RpCollisionPluginAttach() && RpMaterialNamePluginAttach() && RpWorldRayQueryPluginAttach() && RpSplinePluginAttach() && RpRandomPluginAttach(); });
        BuildCosineTable();
        InitTimer();
        seams::Reset();
        // Comes after Reset, so that Reset cannot overwrite it.
        seams::frameTime = kFrame;

        gTPhyManager = new TPhyManager;
        gTPhyManager->CreateEnvironment(0, -9.81f, 0);
        // The box is 1 high to either side of y = -1, so the road's surface lies at y = 0. It
        // spans x from -60 to 60 and z from -400 to 400.
        WriteBox("track.col", "road", {60, 1, 400}, {0, -1, 0}, 0xFFFFFFFFu);
        track_ = std::make_unique<TPhyTrack>(Params("track", 0), "track.col", gTPhyManager, nullptr);
        track_->EnableCollision(1);
        seams::track = track_.get();

        // The pods must come first: their entities then fill places 0 to 7 of seams::entities,
        // where the missiles look up shooters and targets by index.
        BuildPods();
        BuildMissiles();
        BuildEvents();
    }

    // Takes things down from user to used: events before the objects they move, the borrowed lists
    // before the entities they point to, bodies before the manager they were made with, and the
    // engine last. Left to the member destructors, the bodies would go after the manager.
    ~Race()
    {
        events_.clear();
        missiles_.clear();
        seams::created.clear();
        seams::entities.clear();
        objects_.clear();
        pods_.clear();
        entities_.clear();
        seams::track = nullptr;
        track_.reset();
        delete gTPhyManager;
        gTPhyManager = nullptr;
        phytest::StopNullEngine();
    }

    void Frame()
    {
        // The entity manager's once-a-frame positions.
        for (TEntity* e : seams::entities)
            if (e->physics) e->physics->GetPosition(e->position);
        for (auto& p : pods_) {
            p->UpdateIa();
            p->Command(kPodAccelerate, 255, 0);
        }
        if (missilesOn_)
            for (size_t i = 0; i < missiles_.size(); ++i) {
                missiles_[i]->Update();
                // A missile that has ended is launched again in the same frame, which keeps the
                // load at twenty for the whole run.
                if (missiles_[i]->state == TPhyMissile::kIdle) {
                    ++explosions_;
                    Launch(i);
                }
            }
        // These three events are driven by hand each frame; the wheel, the sliding block and the
        // force field get no Update here.
        if (eventsOn_) {
            falling_->Update();
            flick_->Update();
            jumper_->Update();
            // Once the ride is over the box is put back on the spline, so the jumper does not run
            // empty.
            if (!jumper_->GetNumAnimatedPod()) jumper_->InsertEntity(carried_);
        }
        gTPhyManager->AdvanceTime(kFrame);
        gTPhyManager->Step();
        // Returns on all but each 240th frame, when the pods go back to the start.
        if (++frames_ % kFramesPerLap) return;
        for (int n = 0; n < kPods; ++n) {
            RwMatrix m = PodStart(n);
            pods_[size_t(n)]->SetMatrix(&m);
            // Placing a pod does not count on its speed being dropped; this stops it, so the new
            // lap begins from rest.
            pods_[size_t(n)]->StopMotion();
        }
    }

    // What is switched off rests frozen out of the way.
    void Use(bool missiles, bool events)
    {
        missilesOn_ = missiles;
        eventsOn_ = events;
        for (size_t i = 0; i < missiles_.size(); ++i)
            if (missiles)
                Launch(i);
            else
                missiles_[i]->SetSimulationActive(0);
        // Covers the bodies made by Object. The rocks that the falling event creates belong to
        // their own entities and are not in this list.
        for (auto& o : objects_) o->SetSimulationActive(events ? 1 : 0);
        events ? rotating_->Start() : rotating_->Stop();
        events ? sliding_->Start() : sliding_->Stop();
        events ? falling_->Start() : falling_->Stop();
        events ? flick_->Start() : flick_->Stop();
        events ? field_->Start() : field_->Stop();
        if (!events) falling_->ReInit();
        frames_ = 0;
        // The launches above are not explosions. The count starts here, so it covers just the
        // frames of the coming run.
        explosions_ = 0;
    }

    int explosions_ = 0;

private:
    // Places the pods 8 apart and centred on x = 0: pod 0 at (0 - 4) * 8 + 4 = -28 and pod 7 at
    // 28, all 2 above the road.
    static RwMatrix PodStart(int n) { return Pose(float(n - kPods / 2) * 8 + 4, 2, -300); }

    // The entity is held by pointer, so the returned reference and the address in seams::entities
    // stay valid as the vector grows.
    TEntity& NewEntity(const std::string& name, uint8_t type, uint16_t flags = 0)
    {
        entities_.push_back(std::make_unique<TEntity>());
        TEntity& e = *entities_.back();
        e.name = name;
        e.type = type;
        e.flags = flags;
        e.livePosition = false;
        seams::entities.push_back(&e);
        return e;
    }

    // The name is also the name of the .col file, so it must be unique among these objects. The
    // model is set to it because seams::onCreate finds a copy's shape through the model.
    TEntity& Object(const char* name, physkit::Vec3 half, physkit::Vec3 at, float mass)
    {
        TEntity& e = NewEntity(name, kEntityTrackObject);
        e.model = name;
        WriteBox(std::string(name) + ".col", name, half, at);
        objects_.push_back(std::make_unique<TPhyObject>(Params(name, mass), (e.model + ".col").c_str(), gTPhyManager,
                                                        0, &e));
        e.physics = objects_.back().get();
        return e;
    }

    void BuildPods()
    {
        WriteBox("PODS/pod.col", "pod", {1, 2, 0.5f}, {}, 6);
        WriteIni("PODS/pod.ini", phytest::PodIni());
        // The pod takes seven parameter sets. The file is read into the first, and the others are
        // copies of it, so all seven behave alike.
        TPhyPodParams sets[7];
        ReadPodParams("PODS\\pod.ini", &sets[0]);
        for (int n = 0; n < kPods; ++n) {
            TEntity& e = NewEntity("POD" + std::to_string(n), kEntityPod, kEntityFlagPod);
            // Written before the copies are made, so that each set carries this pod's name.
            std::snprintf(sets[0].object.name, sizeof sets[0].object.name, "%s", e.name.c_str());
            for (int k = 1; k < 7; ++k) sets[k] = sets[0];
            RwMatrix m = PodStart(n);
            pods_.push_back(std::make_unique<TPhyPod>("PODS\\pod.col", sets, &m, gTPhyManager, &e));
            pods_.back()->EnableCollision(1);
            e.physics = pods_.back().get();
        }
    }

    void BuildMissiles()
    {
        WriteBox("MISSILES/rocket.col", "rocket", {0.2f, 1, 0.2f});
        const phytest::IniEntries common = {
            {"Masse", 10}, {"LongueurRayons", 5}, {"RayDirectionZ", -1}, {"FlagDirOS", 1}, {"FlagPosOS", 1},
            {"HauteurFlottaison", 1}, {"FacteurRaideur", 0.5f}, {"FacteurAmortissement", 0.5f},
            {"MaxForceAdhesive", 2000}, {"MaxForceRepulsive", 2000}, {"EcartementRayons", 1}, {"VitesseMax", 100},
            {"VitesseMaxVerticale", 5}, {"HitRange", 0.5f}, {"Portee", 150}, {"TempsDeVieMaximum", 4000},
            {"FlagSurviveToCollision", 1}, {"JumpGraviteDefaut", 0.5f}, {"JumpGraviteDirectionDefautY", -1}};
        // Takes `extra` by value and appends the shared keys to it, so `common` stays unchanged
        // for the next variant. The extra keys used below do not repeat any shared one.
        auto variant = [&](const char* file, phytest::IniEntries extra) {
            extra.insert(extra.end(), common.begin(), common.end());
            WriteIni(file, extra);
        };
        // copy_file fails if the target exists, so this relies on a fresh scratch folder.
        std::filesystem::copy_file("MISSILES/rocket.col", "MISSILES/homer.col");
        std::filesystem::copy_file("MISSILES/rocket.col", "MISSILES/skimmer.col");
        variant("MISSILES/rocket.ini", {});
        variant("MISSILES/homer.ini", {{"IsLock", 1}, {"TempsDAttenteLock", 200}});
        variant("MISSILES/skimmer.ini", {{"IsFloat", 1}});
        // Missile i uses model i % 3, which gives 7 rockets, 7 homers and 6 skimmers. Launch
        // relies on the same order to find the homers.
        const char* models[3] = {"rocket.dff", "homer.dff", "skimmer.dff"};
        for (int i = 0; i < kMissiles; ++i) {
            TEntity& e = NewEntity("MISSILE0_" + std::to_string(i), kEntityMissile, 8);
            e.model = models[i % 3];
            missiles_.emplace_back(LoadMissile(e.model.c_str(), gTPhyManager, &e));
            e.physics = missiles_.back().get();
            missiles_.back()->shooter = seams::entities[size_t(i % kPods)];
        }
    }

    // Works on a copy of the stored parameters, so the direction and speed set here do not alter
    // the missile's own settings.
    void Launch(size_t i)
    {
        TPhyMissile* m = missiles_[i].get();
        TPhyMissileParams shot = m->missileParams;
        shot.launchDirection[2] = 1;
        shot.launchSpeed = 150;
        // Homers aim at the pod after their shooter, so not at the shooter itself: missile 7 is
        // shot by pod 7 and aims at pod (7 + 1) % 8 = 0.
        m->target = i % 3 == 1 ? seams::entities[(i + 1) % kPods] : nullptr;
        // Spreads the starts in a staggered grid: x runs from -40 to 36 in steps of 4 and z cycles
        // through five rows from -320 to -240. Missile 7 starts at x = -12, z = -280.
        RwMatrix pose = Pose(float(int(i) - kMissiles / 2) * 4, 1.5f, -320 + float(i % 5) * 20);
        m->Launch(shot, &pose);
    }

    void BuildEvents()
    {
        TEntity& owner = NewEntity("owner", kEntityTrigger);
        RwMatrix sky = Pose(0, 30, 0);
        const float sizes[3] = {40, 40, 2};
        TriggerInit(&owner, 1, sizes, &sky);
        // Half of each size to either side of the centre, so these limits must follow `sizes` if
        // it changes.
        owner.boxMin[0] = owner.boxMin[1] = -20, owner.boxMin[2] = -1;
        owner.boxMax[0] = owner.boxMax[1] = 20, owner.boxMax[2] = 1;

        TEntity& wheel = Object("wheel", {3, 0.3f, 3}, {30, 5, 0}, 50);
        rotating_ = new TEventRotativeObject("mill", &owner, 0, 1, 0);
        // The vector takes ownership; rotating_ stays as a plain typed pointer for Use. The other
        // events follow the same pattern.
        events_.emplace_back(rotating_);
        rotating_->AttachEntity(&wheel, 2);

        TEntity& block = Object("block", {1, 1, 1}, {-30, 3, 0}, 50);
        sliding_ = new TEventTranslation("slide", &owner);
        events_.emplace_back(sliding_);
        sliding_->AttachEntity(&block, 300, 0, 0, 1);
        // The sign alternates from key to key, so the block is sent back and forth.
        for (int k = 0; k < 8; ++k) sliding_->AddKeyFrame(k % 2 ? -300 : 300, 0, 0, 1, 1, k % 2);

        TEntity& rock = Object("rock", {0.5f, 0.5f, 0.5f}, {50, 1, 50}, 10);
        rock.physics->SetSimulationActive(0);
        // Gives a body to an entity created during the race if its model has a .col file; others
        // stay without one. The body belongs to the entity. Set before the falling event is built,
        // so it is in place whenever the event asks for a rock.
        seams::onCreate = [](TEntity& e) {
            const std::string path = e.model + ".col";
            if (e.model.empty() || !std::filesystem::exists(path)) return;
            e.ownPhysics = std::make_unique<TPhyObject>(Params(e.name.c_str(), 10), path.c_str(), gTPhyManager, 0, &e);
        };
        const float down[3] = {0, -1, 0};
        falling_ = new TEventFallingObjects("rain", &owner, &rock, nullptr, DefaultFallingLaunchProperties(),
                                            DefaultFallingTouchProperties(), down, 50, 6);
        events_.emplace_back(falling_);

        TEntity& flicked = Object("flicked", {0.5f, 0.5f, 0.5f}, {20, 2, 40}, 10);
        flick_ = new TEventPichnette("flick", &owner, 0, 1, 0, 0.2f);
        events_.emplace_back(flick_);
        flick_->InsertEntity(&flicked, 0, 1, 1, 8, nullptr, nullptr, 500, 20, 0.3f);

        std::filesystem::create_directories("OBJETS3D");
        // The control points rise from height 2 to 12 and come back down over 40 along z. A
        // B-spline is drawn towards its inner points without passing through them, so the path
        // stays below 12.
        const RwVector3 points[4] = {{-20, 2, 60}, {-20, 10, 70}, {-20, 12, 85}, {-20, 2, 100}};
        RpSpline* spline = RpSplineCreate(4, rpSPLINETYPEOPENLOOPBSPLINE, points);
        RpSplineSave(spline, "OBJETS3D/hop.spl");
        // The jumper is given the file's name, not this spline, so the spline can go once it is
        // saved.
        RpSplineDestroy(spline);
        // Starts at the first control point of the spline.
        carried_ = &Object("carried", {0.5f, 0.5f, 0.5f}, {-20, 2, 60}, 10);
        jumper_ = new TEventJumper("jumper", &owner, "hop.spl", 1500, 1, 0.9f, 0.5f, 40, 100, 400);
        events_.emplace_back(jumper_);

        TEntity& a = Object("driftA", {0.5f, 0.5f, 0.5f}, {40, 1, -40}, 10);
        TEntity& b = Object("driftB", {0.5f, 0.5f, 0.5f}, {42, 1, -40}, 10);
        field_ = new TEventForceField("wind", &owner, 60, 20, 1, 41, 1, -30, 7);
        events_.emplace_back(field_);
        field_->InsertEntity(&a);
        field_->InsertEntity(&b);
    }

    // Declared first, so it exists before the constructor writes its relative paths and is
    // destroyed after the other members.
    phytest::ScratchFolder scratch_{"kv_eventbench_"};
    std::vector<std::unique_ptr<TEntity>> entities_;
    std::unique_ptr<TPhyTrack> track_;
    std::vector<std::unique_ptr<TPhyPod>> pods_;
    std::vector<std::unique_ptr<TPhyMissile>> missiles_;
    std::vector<std::unique_ptr<TPhyObject>> objects_;
    std::vector<std::unique_ptr<TEventObject>> events_;
    // These pointers borrow from events_, and carried_ from entities_; they must not be used once
    // those vectors are cleared.
    TEventRotativeObject* rotating_ = nullptr;
    TEventTranslation* sliding_ = nullptr;
    TEventFallingObjects* falling_ = nullptr;
    TEventPichnette* flick_ = nullptr;
    TEventJumper* jumper_ = nullptr;
    TEventForceField* field_ = nullptr;
    TEntity* carried_ = nullptr;
    int frames_ = 0;
    bool missilesOn_ = false, eventsOn_ = false;
};

// One scene serves all four benchmarks. It is built on the first call, before the timed loop, and
// carries its state from one run to the next.
Race& TheRace()
{
    static Race race;
    return race;
}

void Frames(benchmark::State& state, bool missiles, bool events)
{
    Race& race = TheRace();
    race.Use(missiles, events);
    for (auto _ : state) race.Frame();
    // Simulated time, not measured time: 600 iterations make 10 seconds.
    const double seconds = double(state.iterations()) * kFrame;
    state.counters["sim_rate"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
    // Missiles that ended (range, life time or a hit) and were launched again, per simulated second.
    if (missiles) state.counters["explosions_per_s"] = race.explosions_ / seconds;
}

// The two flags are missiles and events. This run, with both off, is the base the other three are
// compared with.
void BM_EightPods(benchmark::State& state) { Frames(state, false, false); }
void BM_EightPodsTwentyMissiles(benchmark::State& state) { Frames(state, true, false); }
void BM_EightPodsMovingEvents(benchmark::State& state) { Frames(state, false, true); }
void BM_EightPodsTwentyMissilesAndEvents(benchmark::State& state) { Frames(state, true, true); }

BENCHMARK(BM_EightPods)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EightPodsTwentyMissiles)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EightPodsMovingEvents)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EightPodsTwentyMissilesAndEvents)->Unit(benchmark::kMicrosecond);

}  // namespace
