// Ray casts and phantoms.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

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

    // Two hundred cubes in one place: nothing tells their pieces apart by
    // where they lie, and a ray still enters each.
    std::vector<col::Ledge> stack(200, col::Box({0, 0, 0}, {0.5f, 0.5f, 0.5f}));
    Body* pile = Polygon(stack, Rigid("pile", 1, true), {0, -20, 0});
    Hits piled;
    ASSERT_TRUE(env_->CastRay({0.1f, -10, 0.2f}, {0, -1, 0}, 20, &piled));
    ASSERT_EQ(piled.all.size(), 200u);
    std::vector<bool> entered(200);
    for (const RayHit& h : piled.all) {
        ASSERT_GE(h.extra[0], 0);
        ASSERT_LT(h.extra[0], 200);
        entered[size_t(h.extra[0])] = true;
        EXPECT_NEAR(h.distance, 9.5f, 1e-4);
    }
    EXPECT_EQ(std::count(entered.begin(), entered.end(), true), 200);
    delete pile;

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

namespace {

// Whether and where a ray crosses a triangle, by its plane and barycentric
// coordinates; unsure within a millimetre of an edge or of the ray's ends, or
// nearly along its plane.
enum class Crossing { No, Yes, Unsure };
Crossing Crosses(Vec3 a, Vec3 b, Vec3 c, Vec3 o, Vec3 d, float length, float* distance)
{
    const Vec3 n = Cross(b - a, c - a);
    const float along = Dot(n, d);
    if (std::fabs(along) < 1e-3f * Length(n)) return Crossing::Unsure;  // too nearly along its plane to tell
    const float t = Dot(n, a - o) / along;
    if (t < -1e-4f || t > length + 1e-4f) return std::fabs(t) < 1e-3f ? Crossing::Unsure : Crossing::No;
    const Vec3 p = o + d * t;
    const float area = Length(n);
    const float u = Dot(Cross(c - b, p - b), n) / (area * area), v = Dot(Cross(a - c, p - c), n) / (area * area);
    const float w = 1 - u - v, least = std::min({u, v, w});
    const float margin = 1e-3f;
    if (std::fabs(least) < margin || std::fabs(t) < margin || std::fabs(t - length) < margin) return Crossing::Unsure;
    *distance = t;
    return least > 0 ? Crossing::Yes : Crossing::No;
}

}  // namespace

TEST_F(KitQueryTest, RaysFindEveryTriangleTheyCrossOnAWideFieldOfThinSlantedTriangles)
{
    // Long thin triangles across the axes at many heights over 400 m, so that
    // the tree cuts them into pieces and its units are coarse; rays straight
    // down, nearly straight, slanted and flat, short and long, some starting
    // outside the field.
    std::vector<std::array<Vec3, 3>> triangles;
    std::vector<col::Ledge> ledges;
    for (int k = 0; k < 300; ++k) {
        const float angle = 0.37f + 0.011f * float(k), x = float(k % 20) * 20 - 200, z = float(k / 20) * 25 - 190;
        const Vec3 along{std::cos(angle), 0.2f * std::sin(3.0f * float(k)), std::sin(angle)}, across{-along.z, 0, along.x};
        const Vec3 a{x, float(k % 7), z}, b = a + along * 30, c = a + along * 15 + across * (k % 3 == 0 ? 0.4f : 2.0f);
        triangles.push_back({a, b, c});
        ledges.push_back(col::FlatTriangle(a, b, c));
    }
    Polygon(ledges, Rigid("field", 1, true), {});

    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1 << 24);
    };
    const Vec3 directions[] = {{0, -1, 0}, {1e-4f, -1, -2e-4f}, {0.3f, -1, 0.2f}, {1, 0, 0}, {0, 0, -1}, {0.7f, -0.1f, 0.7f}, {-1, 0.05f, 0.3f}};
    int checked = 0, crossings = 0;
    for (int r = 0; r < 3000; ++r) {
        // Most rays aimed at a point of a triangle, the rest anywhere.
        const Vec3 d = Normalized(directions[r % 7]);
        const float length = r % 3 == 0 ? 400 : 6;
        const auto& aim = triangles[size_t(next() * 299.99f)];
        const float u = next(), v = next() * (1 - u);
        const Vec3 at = aim[0] + (aim[1] - aim[0]) * u + (aim[2] - aim[0]) * v;
        const Vec3 o = r % 4 == 3 ? Vec3{next() * 460 - 230, next() * 12 - 2, next() * 460 - 230} : at - d * (next() * 5.5f);
        std::vector<float> expected;
        bool unsure = false;
        for (const auto& t : triangles) {
            float distance = 0;
            const Crossing c = Crosses(t[0], t[1], t[2], o, d, length, &distance);
            unsure = unsure || c == Crossing::Unsure;
            if (c == Crossing::Yes) expected.push_back(distance);
        }
        if (unsure) continue;
        ++checked;
        Hits hits;
        EXPECT_EQ(env_->CastRay(o, d, length, &hits), !expected.empty()) << "ray " << r;
        std::vector<float> found;
        for (const RayHit& h : hits.all) found.push_back(h.distance);
        std::sort(expected.begin(), expected.end());
        std::sort(found.begin(), found.end());
        ASSERT_EQ(found.size(), expected.size()) << "ray " << r;
        for (size_t i = 0; i < found.size(); ++i) EXPECT_NEAR(found[i], expected[i], 1e-3f + 1e-4f * expected[i]) << "ray " << r;
        crossings += int(found.size());
    }
    EXPECT_GT(checked, 1000);
    EXPECT_GT(crossings, 700);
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
