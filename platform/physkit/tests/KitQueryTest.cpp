// Ray casts and phantoms.
#include <cmath>

#include "KitFixture.h"

using namespace kittest;

namespace {

struct Hits : RayHitListener {
    std::vector<RayHit> all;
    void OnHit(const RayHit& h) override { all.push_back(h); }
    const RayHit* Nearest() const
    {
        const RayHit* best = nullptr;
        for (const RayHit& h : all)
            if (!best || h.distance < best->distance) best = &h;
        return best;
    }
};

struct Watcher : PhantomListener {
    std::vector<Body*> entered, left;
    void OnEntered(Body*, Body* intruder) override { entered.push_back(intruder); }
    void OnLeft(Body*, Body* intruder) override { left.push_back(intruder); }
};

}  // namespace

using KitQueryTest = KitFixture;

TEST_F(KitQueryTest, TheNearestOfSeveralHitsIsFound)
{
    // Boxes along +x at 10, 4 and 7; a sphere at 15.
    Body* far = Cube("far", 0.5f, 1, {10, 0, 0}, true);
    Body* near = Cube("near", 0.5f, 1, {4, 0, 0}, true);
    Body* middle = Cube("middle", 0.5f, 1, {7, 0, 0}, true);
    Body* ball = Sphere("ball", 1, 1, {15, 0, 0}, true);
    Hits hits;
    ASSERT_TRUE(env_->CastRay({0, 0, 0}, {1, 0, 0}, 20, &hits));
    ASSERT_EQ(hits.all.size(), 4u);
    const RayHit* n = hits.Nearest();
    EXPECT_EQ(n->body, near);
    EXPECT_NEAR(n->distance, 3.5f, 1e-5);
    EXPECT_NEAR(n->point.x, 3.5f, 1e-5);
    EXPECT_NEAR(n->normal.x, -1, 1e-5);

    // A shorter ray stops before the rest; bodies without collision are not seen by
    // the environment, but a ray at one body sees it all the same.
    hits.all.clear();
    EXPECT_TRUE(env_->CastRay({0, 0, 0}, {1, 0, 0}, 7, &hits));
    EXPECT_EQ(hits.all.size(), 2u);
    near->EnableCollision(false);
    middle->EnableCollision(false);
    hits.all.clear();
    env_->CastRay({0, 0, 0}, {1, 0, 0}, 20, &hits);
    EXPECT_EQ(hits.Nearest()->body, far);
    hits.all.clear();
    EXPECT_TRUE(middle->CastRay({0, 0, 0}, {1, 0, 0}, 20, &hits));
    ASSERT_EQ(hits.all.size(), 1u);
    EXPECT_NEAR(hits.all[0].distance, 6.5f, 1e-5);

    hits.all.clear();
    EXPECT_TRUE(ball->CastRay({0, 0, 0}, {1, 0, 0}, 20, &hits));
    EXPECT_NEAR(hits.all[0].distance, 14, 1e-5);
    EXPECT_EQ(hits.all[0].extra[1], -1);
    hits.all.clear();
    EXPECT_FALSE(env_->CastRay({0, 0, 0}, {0, 1, 0}, 20, &hits));
    EXPECT_TRUE(hits.all.empty());
}

TEST_F(KitQueryTest, ARayHitsOnlyWhereItEntersAndReportsTheNormalInTheBodysAxes)
{
    // A box turned a quarter turn about z: its local +x face looks along world +y.
    Quat turn = AxisAngle({0, 0, 1}, 3.14159265f / 2);
    Body* box = Polygon({col::Box({}, {1, 2, 3})}, Rigid("box", 1, true), {0, 5, 0}, turn);
    Hits hits;
    ASSERT_TRUE(env_->CastRay({0, 20, 0}, {0, -1, 0}, 30, &hits));
    ASSERT_EQ(hits.all.size(), 1u);
    EXPECT_NEAR(hits.all[0].distance, 14, 1e-4);
    EXPECT_NEAR(hits.all[0].normal.x, 1, 1e-5);
    EXPECT_NEAR(hits.all[0].normal.y, 0, 1e-5);
    EXPECT_EQ(hits.all[0].extra[0], 0);
    EXPECT_GE(hits.all[0].extra[1], 0);

    // From inside, or from its surface outwards, the box is not hit.
    hits.all.clear();
    EXPECT_FALSE(env_->CastRay({0, 5, 0}, {0, -1, 0}, 30, &hits));
    EXPECT_FALSE(env_->CastRay({0, 5, -3}, {0, 0, -1}, 30, &hits));
    EXPECT_FALSE(box->CastRay({0, 5, 3}, {0, 0, 1}, 30, &hits));
    // Both sides of a flat ledge are hit.
    Body* plate = Polygon({col::FlatQuad({-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0})}, Rigid("plate", 1, true),
                          {20, 0, 0});
    for (float dz : {-1.0f, 1.0f}) {
        hits.all.clear();
        ASSERT_TRUE(plate->CastRay({20.5f, 0.5f, 2 * dz}, {0, 0, -dz}, 5, &hits)) << dz;
        EXPECT_NEAR(hits.all[0].distance, 2, 1e-5);
        EXPECT_NEAR(hits.all[0].normal.z, dz, 1e-5);
    }
}

TEST_F(KitQueryTest, ARayReportsEachLedgeItEntersStillOrMoving)
{
    // Forty cubes a unit wide with gaps between, and a flat triangle past them.
    std::vector<col::Ledge> ledges;
    for (int k = 0; k < 40; ++k) ledges.push_back(col::Box({2.0f * float(k), 0, 0}, {0.5f, 0.5f, 0.5f}));
    ledges.push_back(col::FlatTriangle({90, -1, -1}, {90, 1, -1}, {90, 0, 1}));
    for (bool still : {true, false}) {
        Body* row = Polygon(ledges, Rigid("row", 1, still), {0, 10 * float(still), 0});
        Hits hits;
        ASSERT_TRUE(env_->CastRay({-5, 10 * float(still), 0.1f}, {1, 0, 0}, 200, &hits));
        ASSERT_EQ(hits.all.size(), 41u) << still;
        std::vector<bool> seen(41);
        for (const RayHit& h : hits.all) {
            ASSERT_GE(h.extra[0], 0);
            ASSERT_LT(h.extra[0], 41);
            EXPECT_FALSE(seen[size_t(h.extra[0])]) << "ledge " << h.extra[0] << " reported twice";
            seen[size_t(h.extra[0])] = true;
            EXPECT_NEAR(h.normal.x, -1, 1e-5);
            const float k = std::round((h.distance - 4.5f) / 2);
            if (h.distance < 90) EXPECT_NEAR(h.distance, 4.5f + 2 * k, 1e-4);
            else EXPECT_NEAR(h.distance, 95, 1e-4);
        }
        delete row;
    }

    // Each side of a flat ledge is the triangle wound towards the ray.
    Body* flat = Polygon({col::FlatTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0})}, Rigid("flat", 1, true), {0, 0, 50});
    for (float dz : {1.0f, -1.0f}) {
        Hits hits;
        ASSERT_TRUE(flat->CastRay({0.25f, 0.25f, 50 + dz}, {0, 0, -dz}, 2, &hits));
        ASSERT_EQ(hits.all.size(), 1u);
        EXPECT_EQ(hits.all[0].extra[1], dz > 0 ? 0 : 1);
        EXPECT_NEAR(hits.all[0].normal.z, dz, 1e-5);
    }
}

TEST_F(KitQueryTest, APhantomKeepsWhatIntrudesItWithoutStoppingIt)
{
    Body* gate = Cube("gate_Phantom", 1, 1, {5, 0, 0}, true);
    Watcher& watcher = Keep<Watcher>();
    PhantomTemplate t;
    t.exitDelay = 0.25f;
    gate->ConvertToPhantom(t, &watcher);
    Body* ball = Sphere("ball", 0.5f, 1, {0, 0, 0});
    ball->GetCore()->SetLinearVelocity({10, 0, 0});

    // Inside from 0.35 s to 0.65 s; out for 0.25 s from 0.9 s.
    bool inside = false;
    Run(0.8, [&](double) { inside |= !gate->GetIntrudingCores().empty(); });
    EXPECT_TRUE(inside);
    ASSERT_EQ(watcher.entered.size(), 1u);
    EXPECT_EQ(watcher.entered[0], ball);
    EXPECT_NEAR(ball->GetCore()->GetLinearVelocity().x, 10, 1e-4);
    EXPECT_TRUE(watcher.left.empty());
    Run(0.2);
    ASSERT_EQ(watcher.left.size(), 1u);
    EXPECT_TRUE(gate->GetIntrudingCores().empty());

    // A body deleted while inside leaves the sets at once.
    ball->MoveTo({}, {5, 0, 0});
    Run(0.05);
    ASSERT_EQ(gate->GetIntrudingCores().size(), 1u);
    EXPECT_EQ(gate->GetIntrudingCores()[0]->GetBody(), ball);
    delete ball;
    EXPECT_TRUE(gate->GetIntrudingCores().empty());
    Run(0.05);
}
