// The track object: its parts by name, the lap parts, the step hooks and their
// touched words, and the track probe over a collision world.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "PhysicsFixture.h"
#include "game/engine/RayQuery.h"
#include "game/engine/Trigonometry.h"
#include "physics/objects/TPhyTrackProbe.h"
#include "physics/track/TPhyTrack.h"

namespace {

using namespace phytest;

class TrackTest : public PhysicsFixture {
protected:
    TPhyPartInfo* Info(physkit::Body* b) { return static_cast<TPhyPartInfo*>(b->GetClientData()); }
    physkit::Body* Body(const char* name) { return track_->FindPartByName(name); }
};

col::Ledge Slab(float x) { return col::Box({x, -1, 0}, {1, 1, 1}); }

TEST_F(TrackTest, LapPartsArePassableOnTheirLapAndSolidOnTheOthers)
{
    TPhyTrack* t = MakeTrack({Part("gate_1st_", 1, 0, {Slab(0)}), Part("gate_2nd__4th_", 1, 0, {Slab(4)}),
                              Part("wall", 0, 0, {Slab(8)}), Part("gate_3rd_", 1, 0, {Slab(12)}),
                              Part("dup", 1, 0, {Slab(16)}), Part("dup", 2, 0, {Slab(20)})});
    ASSERT_EQ(t->lapParts.size(), 4u);
    EXPECT_EQ(t->lapParts[1].lapTag, 2);
    EXPECT_EQ(t->lapParts[2].lapTag, 4);
    EXPECT_EQ(t->lapParts[1].body, t->lapParts[2].body);
    physkit::Body* wall = Body("wall_Object");
    wall->EnableCollision(false);

    struct Case {
        uint32_t lap;
        bool first, secondFourth, third;
    } cases[] = {{0, false, true, true},
                 {1, true, false, true},
                 {2, true, true, false},
                 {3, true, false, true},
                 {7, true, true, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(t->ActivateLapParts(c.lap), 1u);
        EXPECT_EQ(t->currentLapTag, c.lap + 1);
        EXPECT_EQ(Body("gate_1st__Object")->IsCollisionEnabled(), c.first) << c.lap;
        EXPECT_EQ(Body("gate_2nd__4th__Object")->IsCollisionEnabled(), c.secondFourth) << c.lap;
        EXPECT_EQ(Body("gate_3rd__Object")->IsCollisionEnabled(), c.third) << c.lap;
        EXPECT_FALSE(wall->IsCollisionEnabled());
    }

    // The first of two bodies of one name; nothing for an unknown key.
    EXPECT_EQ(Info(Body("dup_Object"))->code, 1u);
    EXPECT_EQ(t->FindPartByKey(NameKey(0, "none")), nullptr);
    EXPECT_EQ(t->FindPartByName(nullptr), nullptr);
}

TEST_F(TrackTest, TheHooksSwitchThePartsOnOnceAndKeepTheTouchedWordsAroundEveryStep)
{
    WriteCol("t.col", {Part("road", 1, kFlatRoad, {Slab(0)}), Part("wall", 0, 0, {Slab(4)})});
    TPhyObjectParams still = ObjectParams("t", 0);
    still.FlagDImmobilite = 1;
    TPhyTrack t(still, "t.col", gTPhyManager, nullptr);
    physkit::Body* road = t.FindPartByName("road_Object");
    physkit::Body* wall = t.FindPartByName("wall_Object");
    EXPECT_FALSE(road->IsCollisionEnabled());
    EXPECT_FALSE(wall->IsCollisionEnabled());
    seams::track = &t;
    MakeWorld({{0, 0, 1, NamedMaterial("road")}});
    Info(road)->touched = 1;
    Info(wall)->touched = 1;

    // Without an environment the hooks still run around the (empty) simulation.
    TPhyManager bare;
    bare.Step();
    EXPECT_TRUE(road->IsCollisionEnabled());
    EXPECT_FALSE(wall->IsCollisionEnabled());  // a part without a code keeps its switch
    EXPECT_EQ(t.firstStep, 0u);
    EXPECT_EQ(Info(road)->touchedBefore, 1u);
    EXPECT_EQ(Info(road)->touched, 0u);

    // With every part marked, the post-step marks the parts with a code after the
    // pre-step cleared them; a frame time of 0 still runs both.
    t.markAllTouched = 1;
    const uint64_t steps = env_->GetStepCount();
    gTPhyManager->Step();
    EXPECT_EQ(env_->GetStepCount(), steps);
    EXPECT_EQ(Info(road)->touchedBefore, 0u);
    EXPECT_EQ(Info(road)->touched, 1u);
    EXPECT_EQ(Info(wall)->touched, 0u);
    gTPhyManager->AdvanceTime(0.1f);
    gTPhyManager->Step();
    EXPECT_GT(env_->GetStepCount(), steps);
    EXPECT_EQ(Info(road)->touchedBefore, 1u);
    EXPECT_EQ(Info(road)->touched, 1u);

    // No collision world: nothing is marked.
    seams::trackWorld = nullptr;
    gTPhyManager->Step();
    EXPECT_EQ(Info(road)->touched, 0u);
    seams::track = nullptr;
}

TEST_F(TrackTest, TheProbeMapsTheHitMaterialToAPartAndKeepsAFourRecordRing)
{
    MakeTrack({Part("road", 5, 3, {Slab(0)}), Part("wall", 0, 0, {Slab(4)})});
    RpMaterial* road = NamedMaterial("Road");
    std::vector<Quad> quads;
    for (int i = 0; i < 6; ++i) quads.push_back({10.0f * i, 0, 1, road});
    quads.push_back({100, 0, 1, NamedMaterial("grass")});
    TPhyTrackProbe probe(MakeWorld(quads));

    auto over = [&](float x, TPhyProbeHit* hit) {
        const float start[3] = {x + 0.7f, 5, 0.3f}, end[3] = {x + 0.7f, -5, 0.3f};
        return probe.Test(start, end, hit, 0);
    };
    // The x of the quad a record's triangle lies in.
    auto quadOf = [](const RpCollisionTriangleHit& t) { return std::floor(t.vertices[0]->x / 10) * 10; };

    for (int i = 0; i < 6; ++i) {
        TPhyProbeHit hit;
        ASSERT_EQ(over(10.0f * i, &hit), 1u) << i;
        EXPECT_EQ(hit.part, track_->FindPartByName("road_Object"));
        EXPECT_EQ(hit.code, 5u);
        EXPECT_EQ(hit.kind, 3u);
        EXPECT_NEAR(hit.fraction, 0.495f, 1e-5f);
        EXPECT_EQ(hit.normal[1], 1);
        EXPECT_EQ(gRayHitKind, 2) << i;
    }
    // The fifth full search took record 0, the sixth record 1.
    EXPECT_EQ(probe.count, 4u);
    EXPECT_EQ(probe.next, 2u);
    EXPECT_EQ(quadOf(probe.recent[0]), 40);
    EXPECT_EQ(quadOf(probe.recent[1]), 50);
    EXPECT_EQ(quadOf(probe.recent[2]), 20);
    EXPECT_EQ(quadOf(probe.recent[3]), 30);

    // A triangle already known is found without a search and leaves the ring.
    TPhyProbeHit hit;
    ASSERT_EQ(over(50, &hit), 1u);
    EXPECT_EQ(gRayHitKind, 0);
    ASSERT_EQ(over(20, &hit), 1u);
    EXPECT_EQ(gRayHitKind, 1);
    EXPECT_EQ(probe.next, 2u);

    // A material without a part, and a miss: no part, code 1, kind 6.
    for (float x : {100.0f, 200.0f}) {
        TPhyProbeHit none;
        EXPECT_EQ(over(x, &none), 0u);
        EXPECT_EQ(none.part, nullptr);
        EXPECT_EQ(none.code, 1u);
        EXPECT_EQ(none.kind, 6u);
    }
    EXPECT_EQ(probe.count, 4u);

    // Along a segment given as origin, direction and length.
    TPhyProbeSegment s{{10.7f, 2, 0.3f}, 0, {0, -1, 0}, 0, 4};
    ASSERT_EQ(ProbeAlong(&probe, &s, &hit, 0), 1u);
    EXPECT_NEAR(hit.fraction, 0.5f, 0.01f);
    probe.Reset();
    EXPECT_EQ(probe.count, 0u);
}

TEST(Geometry, RaySphereGivesTheEntryOrTheExitWithinTheRay)
{
    // A unit sphere at the origin, rays along +x or -x.
    struct Case {
        float ox, oy, dx, scale, expected;
    } cases[] = {
        {-1.5f, 0, 1, 2, 1},    // entry half a unit away, scaled
        {-2, 0, 1, 3, 3},       // entry exactly at t = 1
        {0.5f, 0, 1, 1, 0.5f},  // from inside: the exit
        {-3, 0, 1, 1, 0},       // entry past t = 1
        {3, 0, 1, 1, 0},        // outside and moving away
        {-2, 2, 1, 1, 0},       // passing by
    };
    for (const Case& c : cases)
        EXPECT_NEAR(RaySphere(0, 0, 0, 1, c.ox, c.oy, 0, c.dx, 0, 0, c.scale), c.expected, 1e-6f)
            << c.ox << "," << c.oy;
}

TEST_F(TrackTest, PosesTurnIntoMatricesAndBack)
{
    const float s = std::sqrt(0.5f);
    RwMatrix m;
    PoseToMatrix(1, 2, 3, 99, 0, s, 0, s, &m);  // a quarter turn about y
    EXPECT_NEAR(m.right.z, -1, 1e-6f);
    EXPECT_NEAR(m.at.x, 1, 1e-6f);
    EXPECT_EQ(m.pos.z, 3);
    EXPECT_EQ(m.flags, rwMATRIXTYPEORTHOGONAL);
    float q[4];
    MatrixToQuaternion(q, &m);
    EXPECT_NEAR(q[1], s, 1e-6f);
    EXPECT_NEAR(q[3], s, 1e-6f);
}

}  // namespace
