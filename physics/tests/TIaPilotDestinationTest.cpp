// Destination paths on the oval over a ground of quads: the look-ahead up to
// the branch-off node, ground points on the curve to the target, the target
// and a point past it; blocked lines, holes, targets too near, a target picked
// up on the way and a second request while a path is followed.
#include <gtest/gtest.h>

#include "TacticsFixture.h"

namespace {

using namespace phytest;
using namespace TIaPilot;

class PilotDestinationTest : public TacticsFixture {
protected:
    // Ground at y = 0 over the oval and around it, in 20-unit tiles; tiles
    // whose x lies at or beyond `holeFrom` are left out; an optional slab at
    // height 3 over x 20..60, z 0..60 (the ground's faces look up).
    void Ground(float holeFrom = 1e9f, bool slab = false)
    {
        RpMaterial* m = NamedMaterial("ground");
        std::vector<Quad> quads;
        for (float x = -100; x < 100; x += 20)
            for (float z = -140; z < 140; z += 20)
                if (x < holeFrom) quads.push_back({x, z, 20, m});
        if (slab)
            for (float x = 20; x < 60; x += 20)
                for (float z = 0; z < 60; z += 20) quads.push_back({x, z, 20, m, 3});
        MakeWorld(quads);
    }
    static std::vector<TIaPathPoint> Points(const TEntity& pod)
    {
        std::vector<TIaPathPoint> points;
        for (const TIaPathPointEntry* e = pod.pilot.destinationPath.head; e; e = e->next) points.push_back(e->point);
        return points;
    }
    static void ExpectAt(const float p[3], const float q[3], const char* what)
    {
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(p[a], q[a], 1e-3f) << what << " axis " << a;
    }
    static void Position(const TEntity& e, float out[3]) { seams::EntityPosition(&e, out); }
};

TEST_F(PilotDestinationTest, ANearBonusGivesTheLookAheadAndTheEndPoints)
{
    Ground();
    TEntity& me = PodOn(2, 60);
    me.pathSide = 2;
    TEntity& bonus = BonusOn(9, 1, 2);  // entry 7, 2 units aside: k = 0, branch-off at entry 6
    ASSERT_EQ(GoToEntity(&me, &bonus), 1u);
    EXPECT_EQ(me.pilot.targetEntity, &bonus);
    EXPECT_EQ(me.pilot.destinationMode, bonus.frame);
    EXPECT_EQ(me.pilot.destinationEntry, me.pilot.destinationPath.head);
    EXPECT_EQ(me.pilot.savedSide, 2);
    const std::vector<TIaPathPoint> points = Points(me);
    ASSERT_EQ(points.size(), 9u);
    for (uint32_t k = 0; k < 7; ++k) ExpectAt(points[k].position, N(2 + k)->point.position, "look-ahead");
    float t[3];
    Position(bonus, t);
    ExpectAt(points[7].position, t, "target");
    const float* a = N(8)->point.position;
    const float* b = N(9)->point.position;
    const float past[3] = {t[0] + b[0] - a[0], t[1] + b[1] - a[1], t[2] + b[2] - a[2]};
    ExpectAt(points[8].position, past, "past the target");
    EXPECT_FLOAT_EQ(points[8].up[1], 1);
    EXPECT_EQ(points[8].speed, 0);

    // A second request while the path is followed builds nothing but takes
    // the new target.
    TEntity& other = BonusOn(12, 2, 3);
    EXPECT_EQ(GoToEntity(&me, &other), 0u);
    EXPECT_EQ(me.pilot.targetEntity, &other);
    EXPECT_EQ(Points(me).size(), 9u);

    // Picked up on the way: the next progress step drops back to the graph.
    me.pilot.targetEntity = &bonus;
    bonus.visible = 0;
    me.pathSide = 1;
    me.pathDistance = 14;
    FollowDestination(&me);
    EXPECT_EQ(me.pilot.destinationMode, nullptr);
    EXPECT_EQ(me.pilot.targetEntity, nullptr);
    EXPECT_EQ(me.pilot.destinationPath.count, 0u);
    EXPECT_EQ(me.pathSide, 2);
    EXPECT_FLOAT_EQ(me.pilot.wanderOffset, 10);
}

TEST_F(PilotDestinationTest, AFarTargetGivesGroundPointsFromTheFirstNode)
{
    Ground();
    TEntity& me = PodOn(2, 60);
    TEntity& target = BonusOn(11, 1, 40);  // entry 9, 40 units outwards: k = 10, branch-off at 0
    ASSERT_EQ(GoToEntity(&me, &target), 1u);
    const std::vector<TIaPathPoint> points = Points(me);
    ASSERT_EQ(points.size(), 11u);
    ExpectAt(points[0].position, N(2)->point.position, "branch-off");
    float t[3];
    Position(target, t);
    for (int k = 1; k <= 8; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(points[k].position[1], 0, 1e-3f);  // on the ground
        EXPECT_NEAR(std::fabs(points[k].up[1]), 1, 1e-5f);
        // Each point lies farther along towards the target.
        const float* p = points[k].position;
        const float* q = points[k - 1].position;
        EXPECT_LT((t[0] - p[0]) * (t[0] - p[0]) + (t[2] - p[2]) * (t[2] - p[2]),
                  (t[0] - q[0]) * (t[0] - q[0]) + (t[2] - q[2]) * (t[2] - q[2]));
    }
    ExpectAt(points[9].position, t, "target");
}

TEST_F(PilotDestinationTest, NoPathWhenBlockedOverAHoleOrTooNear)
{
    struct Case {
        const char* what;
        float holeFrom;
        bool slab;
        uint32_t node;
        float lateral, height;
        size_t pointsLeft;
    };
    const Case cases[] = {
        // The target below the slab: the line from 5 above the branch-off node
        // (k = 1, entry 5) down to 5 above the target passes through it.
        {"a slab across the branch-off line", 1e9f, true, 9, 2, -6, 6},
        {"a hole under the curve", 50, false, 11, 40, 0, 0},
        {"within the first five entries", 1e9f, false, 6, 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (world_) RpWorldDestroy(world_);
        world_ = nullptr;
        seams::entities.clear();
        Ground(c.holeFrom, c.slab);
        TEntity& me = PodOn(2, 60);
        TEntity& target = BonusOn(c.node, 1, c.lateral);
        RwMatrix m = *GetFrameLTM(target.frame);
        m.pos.y += c.height;
        Place(target, m);
        EXPECT_EQ(GoToEntity(&me, &target), 0u);
        EXPECT_EQ(me.pilot.destinationMode, nullptr);
        EXPECT_EQ(me.pilot.destinationPath.count, c.pointsLeft);
    }
    // An empty look-ahead has no nearest entry.
    TEntity& me = PodOn(2, 60);
    me.pilot.lookahead.Clear();
    EXPECT_EQ(GoToEntity(&me, &BonusOn(11, 1, 40)), 0u);
}

}  // namespace
