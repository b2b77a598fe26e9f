// The demo pods on the demo track's physics: the track object and collision
// world read from the set, the pods built from their files as the entity
// builds them, hovering over the road, running at their top speed on the
// straight and kept in by the walls.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "../DemoFixture.h"
#include "RpCollision.h"
#include "Seams.h"
#include "TestDir.h"
#include "demodata/DemoData.h"
#include "demodata/Pods.h"
#include "demodata/Track.h"
#include "game/engine/NamePlugins.h"
#include "game/engine/RayQuery.h"
#include "game/engine/Trigonometry.h"
#include "game/pack/PackFileFunctions.h"
#include "game/pack/TPackFileSystem.h"
#include "physics/objects/TPhyManager.h"
#include "physics/objects/TPhyParams.h"
#include "physics/pod/TPhyPod.h"
#include "physics/objects/TPhyTrackProbe.h"
#include "physics/track/TPhyTrack.h"
#include "rpworld.h"

namespace {

using demotest::DemoSet;

class DemoDrive : public ::testing::Test {
protected:
    static void SetUpTestSuite() { DemoSet(); }

    void SetUp() override
    {
        seams::Reset();
        std::string error;
        ASSERT_TRUE(DemoSet().Write(".", &error)) << error;
        static int window = 0;
        RwEngineOpenParams open{&window};
        RwEngineSetDeviceGetFunction(RwNullGetDevice);
        ASSERT_TRUE(RwEngineInit(nullptr, 0) && RpWorldPluginAttach() && RpCollisionPluginAttach() &&
                    RpAtomicNamePluginAttach() && RpMaterialNamePluginAttach() && RpWorldRayQueryPluginAttach() &&
                    RwEngineOpen(&open) && RwEngineStart());
        gTPackFileSystem = new TPackFileSystem;
        ASSERT_EQ(gTPackFileSystem->AddArchive(demo::kDataArchivePath, 0), 1);
        gFileInterface = RwEngineGetFileFunctions();
        PackInstallFileFunctions(gFileInterface);
        BuildCosineTable();

        // As the track loader does: the collision world, the physics
        // parameters with their gravity, then the track object.
        RwStream* stream = RwStreamOpen(rwSTREAMFILENAME, rwSTREAMREAD, "CIRCUITS\\DEMO1\\DEMO1col.bsp");
        ASSERT_NE(stream, nullptr);
        if (RwStreamFindChunk(stream, rwID_WORLD, nullptr, nullptr)) world_ = RpWorldReadFromStream(stream);
        RwStreamClose(stream, nullptr);
        ASSERT_NE(world_, nullptr);
        seams::trackWorld = world_;
        TPhyTrackParams params{};
        float gravity[3];
        ASSERT_EQ(ReadTrackParams("CIRCUITS\\DEMO1\\DEMO1.INI", &params, gravity), 1u);
        std::snprintf(params.name, sizeof params.name, "%s", demo::kTrackName);
        gTPhyManager = new TPhyManager;
        ASSERT_EQ(gTPhyManager->CreateEnvironment(gravity[0], gravity[1], gravity[2]), 1u);
        track_ = std::make_unique<TPhyTrack>(params, "CIRCUITS\\DEMO1\\DEMO1col.col", gTPhyManager, nullptr);
        track_->EnableCollision(1);
        track_->SetSimulationActive(1);
        seams::track = track_.get();
    }

    void TearDown() override
    {
        pods_.clear();
        seams::track = nullptr;
        track_.reset();
        delete gTPhyManager;
        gTPhyManager = nullptr;
        if (world_) RpWorldDestroy(world_);
        for (TPackArchive* a : gTPackFileSystem->baseArchives) delete a;
        delete gTPackFileSystem;
        gTPackFileSystem = nullptr;
        RwEngineStop();
        RwEngineClose();
        RwEngineTerm();
        gFileInterface = nullptr;
        seams::Reset();
    }

    // A pod of the set built as the entity builds a player's pod, level over
    // the station at `lateral`, facing along the road.
    TPhyPod* MakePod(const demo::PodSpec& spec, TEntity& entity, const demo::Station& at, float lateral)
    {
        const std::string base = std::string("PODS\\") + spec.name + "\\" + spec.name;
        TPhyPodParams sets[7];
        EXPECT_EQ(ReadPodParams((base + ".INI").c_str(), &sets[0]), 1u);
        for (int n = 1; n <= 6; ++n)
            EXPECT_EQ(ReadPodParams((base + kPodTrackTypeSuffixes[n - 1] + ".INI").c_str(), &sets[n]), 1u);
        for (TPhyPodParams& s : sets) std::snprintf(s.object.name, sizeof s.object.name, "%s", spec.name);
        entity.name = spec.name;
        entity.flags = kEntityFlagPod;
        // The pod's -y along the road, its +z up.
        RwMatrix m{};
        m.right = {at.forward.z, 0, -at.forward.x};
        m.up = {-at.forward.x, 0, -at.forward.z};
        m.at = {0, 1, 0};
        m.pos = {at.centre.x + at.out.x * lateral, 2, at.centre.z + at.out.z * lateral};
        m.flags = rwMATRIXTYPEORTHOGONAL;
        pods_.push_back(std::make_unique<TPhyPod>((base + ".COL").c_str(), sets, &m, gTPhyManager, &entity));
        TPhyPod* pod = pods_.back().get();
        pod->EnableCollision(1);
        pod->SetSimulationActive(1);
        entity.physics = pod;
        seams::entities.push_back(&entity);
        return pod;
    }

    // Race frames of 1/60 s: every pod's command and update, then the physics.
    template <class Each>
    void Frames(float seconds, Each each)
    {
        for (int n = int(std::lround(seconds * 60)); n > 0; --n) {
            seams::frameTime = 1.0f / 60;
            for (auto& pod : pods_) each(pod.get());
            gTPhyManager->AdvanceTime(1.0f / 60);
            gTPhyManager->Step();
        }
    }

    static RwMatrix Hull(TPhyPod* pod)
    {
        RwMatrix m;
        pod->GetHullMatrix(&m);
        return m;
    }

    RpWorld* world_ = nullptr;
    std::unique_ptr<TPhyTrack> track_;
    std::vector<std::unique_ptr<TPhyPod>> pods_;
    TestDir dir_;
};

// How far from the centre line a point lies, along the nearest station's side.
float Lateral(const std::vector<demo::Station>& stations, RwVector3 p)
{
    const demo::Station* nearest = &stations[0];
    float best = 1e30f;
    for (const demo::Station& s : stations) {
        const float dx = p.x - s.centre.x, dz = p.z - s.centre.z, d = dx * dx + dz * dz;
        if (d < best) best = d, nearest = &s;
    }
    return (p.x - nearest->centre.x) * nearest->out.x + (p.z - nearest->centre.z) * nearest->out.z;
}

TEST_F(DemoDrive, EveryPodHoversLevelOverTheRoadAtTheStart)
{
    const std::vector<demo::Station> stations = demo::TrackStations();
    TEntity entities[3];
    for (size_t i = 0; i < demo::kPods.size(); ++i)
        MakePod(demo::kPods[i], entities[i], stations[size_t(demo::kTrackShape.startStation) - 2], 4.0f * float(i) - 4);
    Frames(3, [](TPhyPod* pod) { pod->UpdateIa(); });
    for (auto& pod : pods_) {
        EXPECT_EQ(pod->grounded, 1u) << pod->GetSpeedKmh();
        EXPECT_EQ(pod->GetTrackType(), -1);  // flat road
        ASSERT_NE(pod->GetFloatingHitBody(), nullptr);
        EXPECT_EQ(pod->GetFloatingHitBody(), track_->FindPartByName("road_Object"));
        const RwMatrix m = Hull(pod.get());
        EXPECT_NEAR(m.pos.y, demo::kPodHalfSize[2] + 1.5f, 0.2f);
        EXPECT_GT(m.at.y, 0.99f);  // upright
        EXPECT_LT(pod->GetSpeedKmh(), 1.0f);
    }
}

TEST_F(DemoDrive, FullThrottleReachesTheTopSpeedOnTheStraightAndTheWallsKeepThePodIn)
{
    const std::vector<demo::Station> stations = demo::TrackStations();
    TEntity entity;
    const demo::PodSpec& spec = demo::kPods[0];
    TPhyPod* pod = MakePod(spec, entity, stations[0], 0);
    auto throttle = [](TPhyPod* p) {
        p->Command(kPodAccelerate, 255, 0);
        p->UpdateIa();
    };
    Frames(2.5f, throttle);
    EXPECT_GT(pod->GetSpeedKmh(), 0.85f * spec.topSpeed);
    EXPECT_LT(pod->GetSpeedKmh(), 1.02f * spec.topSpeed);
    const RwMatrix m = Hull(pod);
    EXPECT_NEAR(m.pos.z, stations[0].centre.z, 1.0f);  // straight down the road
    EXPECT_GT(m.pos.x, stations[0].centre.x + 40);
    EXPECT_EQ(pod->grounded, 1u);

    // Steered hard to one side into the bend, the pod comes against the inner
    // wall and slides along it, upright and on the road.
    const float wall = demo::kTrackShape.roadHalfWidth + demo::kTrackShape.kerbWidth;
    float widest = 0;
    for (int n = 0; n < 60; ++n) {
        Frames(1.0f / 30, [](TPhyPod* p) {
            p->Command(kPodAccelerate, 160, 0);
            p->Command(kPodStrafeRight, 255, 0);
            p->UpdateIa();
        });
        widest = std::max(widest, std::fabs(Lateral(stations, Hull(pod).pos)));
    }
    // Turned toward the wall, the hull's corner meets it before its side does.
    EXPECT_GT(widest, wall - 2 * demo::kPodHalfSize[0] - 0.5f);
    EXPECT_LT(widest, wall);
    EXPECT_EQ(pod->grounded, 1u);
    EXPECT_GT(Hull(pod).at.y, 0.95f);
}

}  // namespace
