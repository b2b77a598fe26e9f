// Bodies under gravity, contacts, springs, actuators, motors and constraints,
// against values computed here.
#include <cmath>

#include "KitFixture.h"

using namespace kittest;

namespace {

constexpr float kG = 9.81f;
constexpr double kPi = 3.14159265358979;

struct Reports : CollisionListener {
    struct Entry {
        CollisionReport report;
        double time;
    };
    Environment* env = nullptr;
    std::vector<Entry> entries;
    void PostCollision(const CollisionReport& r) override
    {
        entries.push_back({r, double(env->GetStepCount()) * env->GetStep()});
    }
};

}  // namespace

using KitDynamicsTest = KitFixture;

TEST_F(KitDynamicsTest, ADroppedCubeTouchesInFreeFallTimeAndRestsOnTheRoad)
{
    env_->SetGravity({0, 0, -kG});
    // The road's top face is the plane z = 0.
    Body* road = Polygon({col::Box({0, 0, -0.5f}, {10, 10, 0.5f})}, Rigid("road_Object", 1, true), {});
    const float h = 2, half = 0.5f;
    Body* cube = Cube("cube", half, 10, {0, 0, h + half});
    ASSERT_TRUE(road && cube);
    Reports& reports = Keep<Reports>();
    reports.env = env_;
    cube->AddCollisionListener(&reports);
    road->AddCollisionListener(&reports);

    Run(3.0);

    ASSERT_EQ(reports.entries.size(), 1u) << "one report for one landing, told once to a listener of both bodies";
    const auto& [r, t] = reports.entries[0];
    EXPECT_NEAR(t, std::sqrt(2 * h / kG), env_->GetStep());
    EXPECT_EQ(r.bodies[0], cube);
    EXPECT_EQ(r.bodies[1], road);
    EXPECT_NEAR(r.normal.x, 0, 1e-4);
    EXPECT_NEAR(r.normal.y, 0, 1e-4);
    EXPECT_NEAR(r.normal.z, 1, 1e-4);
    EXPECT_NEAR(r.relativeVelocity.z, -std::sqrt(2 * kG * h), 0.2);
    EXPECT_NEAR(r.point.z, 0, 0.05);

    Vec3 p = Position(cube);
    EXPECT_NEAR(p.z, half, 0.01);
    EXPECT_NEAR(p.x, 0, 0.01);
    EXPECT_NEAR(Length(cube->GetCore()->GetLinearVelocity()), 0, 0.01);
}

TEST_F(KitDynamicsTest, ABodyOfTwoLedgesLetGoLandsOnceAndRests)
{
    env_->SetGravity({0, 0, -kG});
    std::vector<col::Ledge> road;
    for (int k = -5; k < 5; ++k) road.push_back(col::Box({2.0f * float(k) + 1, 0, -0.5f}, {1, 10, 0.5f}));
    Body* ground = Polygon(road, Rigid("road_Object", 1, true), {});
    // Two cubes side by side, held still in the air, then let go.
    Body* pair = Polygon({col::Box({-0.6f, 0, 0}, {0.5f, 0.5f, 0.5f}), col::Box({0.6f, 0, 0}, {0.5f, 0.5f, 0.5f})},
                         Rigid("pair", 10, true), {0.3f, 0, 1.5f});
    ASSERT_TRUE(ground && pair);
    Reports& reports = Keep<Reports>();
    reports.env = env_;
    pair->AddCollisionListener(&reports);
    Run(0.5);
    EXPECT_NEAR(Position(pair).z, 1.5f, 1e-6);
    pair->GetCore()->SetImmobile(false);

    Run(3.0);
    ASSERT_EQ(reports.entries.size(), 1u) << "one report for one landing on two ledges";
    EXPECT_NEAR(reports.entries[0].time, 0.5 + std::sqrt(2 * 1.0 / kG), 2 * env_->GetStep());
    EXPECT_NEAR(reports.entries[0].report.normal.z, 1, 1e-3);
    EXPECT_NEAR(Position(pair).z, 0.5f, 0.01);
    EXPECT_NEAR(Length(pair->GetCore()->GetLinearVelocity()), 0, 0.01);
}

TEST_F(KitDynamicsTest, APodSlidingFastOverARoadOfManyTrianglesStaysOnIt)
{
    // Roads whose top is the plane z = 0, seamed every metre: two-sided flat
    // triangles, and solid slabs end to end (the ends pressed together inside).
    env_->SetGravity({0, 0, -kG});
    auto grid = [] {
        std::vector<col::Ledge> road;
        auto p = [](int i, int k) { return Vec3{float(i), float(k), 0}; };
        for (int i = -5; i < 60; ++i)
            for (int k = -12; k < 12; ++k) {
                road.push_back(col::FlatTriangle(p(i, k), p(i + 1, k), p(i + 1, k + 1)));
                road.push_back(col::FlatTriangle(p(i, k), p(i + 1, k + 1), p(i, k + 1)));
            }
        return road;
    };
    auto slabs = [] {
        std::vector<col::Ledge> road;
        for (int i = -5; i < 60; ++i) {
            road.push_back(col::Box({float(i) + 0.5f, 0, -0.5f}, {0.5f, 12, 0.5f}));
            if (i % 2 == 0) continue;
            // Every other slab mirrored, so that the ends pressed together are
            // split along crossing diagonals.
            for (Vec3& p : road.back().points) p.y = -p.y;
            for (auto& t : road.back().triangles) std::swap(t[1], t[2]);
        }
        return road;
    };
    // One slab whose top is partly covered by a block standing on it: the top
    // stays where it is open.
    auto block = [] {
        return std::vector<col::Ledge>{col::Box({27.5f, 0, -0.5f}, {32.5f, 12, 0.5f}), col::Box({27.5f, 11, 0.5f}, {1, 1, 0.5f})};
    };
    Material ice{0, 0};
    const Vec3 half{1, 0.5f, 0.25f};  // a pod's box, long side along the way
    for (const auto& [name, road] : {std::pair{"flat triangles", grid()}, std::pair{"slabs", slabs()}, std::pair{"a block on a slab", block()}})
        for (Vec3 velocity : {Vec3{25, 0, 0}, Vec3{20, 4, 0}}) {
            SCOPED_TRACE(testing::Message() << name << ", sliding at " << velocity.x << ", " << velocity.y);
            Body* ground = Polygon(road, Rigid("road_Object", 1, true), {});
            RigidTemplate r = Rigid("pod", 500);
            r.material = &ice;
            Body* pod = Polygon({col::Box({}, half)}, r, {0, 0, half.z});
            ASSERT_TRUE(ground && pod);
            pod->GetCore()->SetLinearVelocity(velocity);
            float low = half.z, high = half.z, rise = 0;
            Run(2.0, [&](double) {
                low = std::min(low, Position(pod).z);
                high = std::max(high, Position(pod).z);
                rise = std::max(rise, pod->GetCore()->GetLinearVelocity().z);
            });
            EXPECT_GT(Position(pod).x, 35) << "kept its speed";
            EXPECT_LT(high - half.z, 0.01f) << "thrown up by a seam";
            EXPECT_GT(low - half.z, -0.05f);
            EXPECT_LT(rise, 0.3f);
            delete pod;
            delete ground;
        }
}

TEST_F(KitDynamicsTest, ABodyPressedAlongAWallOfBlocksSlidesOnWithoutStrikingAtEachSeam)
{
    // A wall of blocks a metre long, end to end, and a frictionless ball
    // sliding along it at 10 m/s, pushed against it lightly or hard: the
    // blocks' edges ahead of it neither hold it back nor throw it off, and the
    // touch is one collision however long it slides.
    std::vector<col::Ledge> blocks;
    for (int i = -2; i < 40; ++i) blocks.push_back(col::Box({1.3f, float(i) + 0.5f, 0}, {0.3f, 0.5f, 2}));
    Material ice{0, 0};
    for (float push : {3.0f, 36.0f}) {
        SCOPED_TRACE(testing::Message() << "pushed at " << push << " m/s2");
        Body* wall = Polygon(blocks, Rigid("wall_Object", 1, true), {});
        RigidTemplate r = Rigid("pod_Ball", 100);
        r.material = &ice;
        Body* ball = env_->CreateSphereBody(1, r, {}, {0, 0, 0});
        ASSERT_TRUE(wall && ball);
        Reports& reports = Keep<Reports>();
        reports.env = env_;
        ball->AddCollisionListener(&reports);
        ball->GetCore()->SetLinearVelocity({0, 10, 0});
        float slowest = 10, across = 0;
        Run(2.0, [&](double) {
            ball->GetCore()->AddPendingVelocityChange({push * float(env_->GetStep()), 0, 0});
            const Vec3 v = ball->GetCore()->GetLinearVelocity();
            slowest = std::min(slowest, v.y);
            across = std::max(across, std::fabs(v.x));
        });
        EXPECT_GT(slowest, 9.95f) << "held back by an edge";
        EXPECT_LT(across, 0.05f) << "thrown off by an edge";
        EXPECT_NEAR(Position(ball).x, 0, 0.01f);
        EXPECT_EQ(reports.entries.size(), 1u);
        delete ball;
        delete wall;
    }

    // A pod's box pressed as hard rocks on the edges and strikes now and then,
    // but the push itself, at a new point every seam, is no strike.
    Body* wall = Polygon(blocks, Rigid("wall_Object", 1, true), {});
    RigidTemplate r = Rigid("pod", 100);
    r.material = &ice;
    Body* box = Polygon({col::Box({}, {1, 1, 0.25f})}, r, {0, 0, 0});
    ASSERT_TRUE(wall && box);
    Reports& reports = Keep<Reports>();
    reports.env = env_;
    box->AddCollisionListener(&reports);
    box->GetCore()->SetLinearVelocity({0, 10, 0});
    Run(2.0, [&](double) { box->GetCore()->AddPendingVelocityChange({36 * float(env_->GetStep()), 0, 0}); });
    EXPECT_NEAR(Position(box).y, 20, 0.1f);
    EXPECT_LT(reports.entries.size(), 30u) << "in " << env_->GetStepCount() << " steps";
    delete box;
    delete wall;
}

TEST_F(KitDynamicsTest, ABodySlidingOnTheRoadIntoAWallOfTheSameSurfaceStrikesItOnce)
{
    // Road and wall are one still surface, so the body already touches it when
    // it meets the wall; the slower it comes, the more steps ahead Bullet may
    // keep the wall's points a little apart before they touch.
    env_->SetGravity({0, 0, -kG});
    Material ice{0, 0};
    const Vec3 half{1, 0.5f, 0.25f};  // a pod's box, long side along the way
    for (bool ball : {true, false})
        for (float speed : {0.8f, 1.5f, 3.0f, 6.0f, 12.0f}) {
            SCOPED_TRACE(testing::Message() << (ball ? "a ball" : "a box") << " sliding at " << speed << " m/s");
            Body* ground = Polygon({col::Box({0, 0, -0.5f}, {20, 20, 0.5f}), col::Box({10.5f, 0, 1}, {0.5f, 20, 1})},
                                   Rigid("road_Object", 1, true), {});
            RigidTemplate r = Rigid("pod_Ball", 100);
            r.material = &ice;
            Body* body = ball ? env_->CreateSphereBody(1, r, {}, {6, 0, 1}) : Polygon({col::Box({}, half)}, r, {6, 0, half.z});
            ASSERT_TRUE(ground && body);
            Reports& reports = Keep<Reports>();
            reports.env = env_;
            body->AddCollisionListener(&reports);
            Run(0.5);
            body->GetCore()->SetLinearVelocity({speed, 0, 0});
            const double start = double(env_->GetStepCount()) * env_->GetStep();
            Run(0.5 + 4.0 / speed);
            std::vector<Reports::Entry> strikes;
            for (const Reports::Entry& e : reports.entries)
                if (e.report.normal.z < 0.9f) strikes.push_back(e);
            ASSERT_FALSE(strikes.empty()) << "missed the wall";
            EXPECT_NEAR(strikes[0].report.normal.x, -1, 1e-3);
            EXPECT_NEAR(strikes[0].time - start, 3 / speed, 3 * env_->GetStep());
            EXPECT_NEAR(strikes[0].report.relativeVelocity.x, speed, 0.05f * speed);
            // A box's edge may meet the wall a step before its face.
            EXPECT_LT(strikes.back().time - strikes[0].time, 2.5 * env_->GetStep()) << strikes.size() << " strikes";
            delete body;
            delete ground;
        }
}

TEST_F(KitDynamicsTest, APodDrivenIntoAWallLosesItsSpeedIntoItAndSlidesOn)
{
    // A pod's box, long side along a solid wall, driven into it head on or at
    // an angle, up to a pod's top speed (more than its half width a step):
    // it never goes through the wall's face, comes off it at less than 8 % of
    // its speed into it (the materials give nothing back: what comes back is
    // the push out of the depth it reached in a step), keeps its speed along
    // the wall but for what friction takes while the speed into it is taken
    // (the two materials' friction together is 0.25), and turns little.
    struct Case {
        float speed;
        float degrees;  // between the way and the wall
    } cases[] = {{10, 90}, {30, 90}, {30, 30}, {50, 15}};
    const Vec3 half{0.5f, 1, 0.25f};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.speed << " m/s at " << c.degrees << " degrees");
        Body* wall = Polygon({col::Box({1, 0, 0}, {1, 60, 2})}, Rigid("wall_Object", 1, true), {});
        Body* pod = Polygon({col::Box({}, half)}, Rigid("pod", 500), {-3, 0, 0});
        ASSERT_TRUE(wall && pod);
        const float angle = c.degrees * 3.14159265f / 180;
        const float into = c.speed * std::sin(angle), along = c.speed * std::cos(angle);
        pod->GetCore()->SetLinearVelocity({into, along, 0});
        float deepest = -3;
        Run(3.0 / into + 0.2, [&](double) { deepest = std::max(deepest, Position(pod).x); });
        const Vec3 v = pod->GetCore()->GetLinearVelocity();
        EXPECT_LT(deepest, 0);
        EXPECT_LT(v.x, 0);
        EXPECT_GT(v.x, -0.08f * into);
        EXPECT_LT(std::fabs(v.y - along), 0.4f * into);
        EXPECT_LE(v.y, along + 0.01f);
        EXPECT_LT(Length(pod->GetCore()->GetAngularVelocity()), 0.05f * into);
        delete pod;
        delete wall;
    }
}

TEST_F(KitDynamicsTest, AStillBodyMovedIsMetWhereItNowIs)
{
    // A still slab carried from under one resting cube to under a falling one,
    // as a moving track object is moved frame by frame: the first falls, the
    // second lands on it.
    env_->SetGravity({0, 0, -kG});
    Body* slab = Polygon({col::Box({0, 0, -0.5f}, {2, 2, 0.5f})}, Rigid("lift_Object", 1, true), {});
    Body* resting = Cube("resting", 0.5f, 10, {0, 0, 0.5f});
    ASSERT_TRUE(slab && resting);
    Run(0.5);
    Body* falling = Cube("falling", 0.5f, 10, {20, 0, 3});
    ASSERT_TRUE(falling);
    Run(0.1, [&](double) { slab->MoveTo({}, {20, 0, 0}); });
    Run(1.0);
    EXPECT_LT(Position(resting).z, -1) << "left standing on the slab's old place";
    EXPECT_NEAR(Position(falling).z, 0.5f, 0.02) << "fell through the slab's new place";
}

TEST_F(KitDynamicsTest, ABodyLetGoHalfInsideASolidRoadIsPushedOutOnTop)
{
    env_->SetGravity({0, 0, -kG});
    Body* road = Polygon({col::Box({0, 0, -0.5f}, {50, 50, 0.5f})}, Rigid("road_Object", 1, true), {});
    ASSERT_TRUE(road);
    // Flat boxes with their centres just over, on and under the top, and a tall
    // one through the whole road, its centre on the top.
    for (auto [half, z] : {std::pair{Vec3{1, 2, 0.5f}, 0.1f}, {Vec3{1, 2, 0.5f}, 0.0f}, {Vec3{1, 2, 0.5f}, -0.2f},
                           {Vec3{1, 0.5f, 2}, 0.0f}}) {
        Body* box = Polygon({col::Box({}, half)}, Rigid("pod", 500), {6, -0.5f, z});
        ASSERT_TRUE(box);
        Run(2.0);
        Quat q;
        Vec3 p;
        box->GetPose(&q, &p);
        EXPECT_NEAR(p.z, half.z, 0.02f) << "let go at " << z << ", " << half.z << " high";
        EXPECT_GT(std::fabs(q.w), 0.9999f) << "pushed out level, let go at " << z << ", " << half.z << " high";
        delete box;
    }
}

TEST_F(KitDynamicsTest, ABodyOnASpringSwingsWithItsPeriod)
{
    env_->SetGravity({0, 0, -kG});
    const float m = 2, k = 50;
    Body* anchor = Sphere("anchor", 0.1f, 1, {}, true);
    Body* bob = Sphere("bob", 0.1f, m, {0, 0, -1.5f});
    SpringTemplate s;
    s.bodyA = bob;
    s.bodyB = anchor;
    s.stiffness = k;
    s.restLength = 1;
    std::unique_ptr<Spring> spring(env_->CreateSpring(s));
    ASSERT_TRUE(spring);

    // Times at which the vertical speed turns from rising to falling: one period apart.
    std::vector<double> tops;
    float previous = 0;
    Run(6.0, [&](double t) {
        float v = bob->GetCore()->GetLinearVelocity().z;
        if (previous > 0 && v <= 0) tops.push_back(t);
        previous = v;
    });
    ASSERT_GE(tops.size(), 3u);
    double period = (tops.back() - tops.front()) / double(tops.size() - 1);
    EXPECT_NEAR(period, 2 * kPi * std::sqrt(m / k), 0.02 * 2 * kPi * std::sqrt(m / k));
    // It swings about the point where the spring holds its weight.
    EXPECT_NEAR(Position(anchor).z, 0, 1e-6);
}

TEST_F(KitDynamicsTest, AnActuatorAcceleratesItsBodyByValueOverMass)
{
    const float m = 4, f = 10;
    Body* body = Cube("box", 0.5f, m, {});
    ActiveFloat push("push", f);
    ASSERT_TRUE(env_->GetValueManager().Install(&push));
    ForceActuatorTemplate t;
    t.body = body;
    t.anchorA = {1, 0, 0};  // pushes along B -> A, through the mass centre
    t.anchorB = {0, 0, 0};
    t.valueName = "push";
    std::unique_ptr<ForceActuator> actuator(env_->CreateForceActuator(t));
    ASSERT_TRUE(actuator);

    Run(1.0);
    Vec3 v = body->GetCore()->GetLinearVelocity();
    EXPECT_NEAR(v.x, f / m, 0.001);
    EXPECT_NEAR(v.y, 0, 1e-5);
    EXPECT_NEAR(Length(body->GetCore()->GetAngularVelocity()), 0, 1e-5);

    // A negative value pushes the other way; a value taken out of the manager is no
    // longer found by name.
    push.SetValue(-2 * f);
    Run(1.0);
    EXPECT_NEAR(body->GetCore()->GetLinearVelocity().x, -f / m, 0.001);
    EXPECT_TRUE(env_->GetValueManager().Remove(&push));
    EXPECT_EQ(env_->CreateForceActuator(t), nullptr);
}

TEST_F(KitDynamicsTest, AMotorTurnsAHingedBodyAtItsMaximumSpeed)
{
    env_->SetGravity({0, 0, -kG});
    Body* body = Polygon({col::Box({1, 0, 0}, {1, 0.2f, 0.2f})}, Rigid("paddle", 5), {0, 0, 3});
    Body* anchor = Sphere("paddle_Ball", 1, 1, {0, 0, 3}, true);
    anchor->EnableCollision(false);
    ConstraintTemplate c;
    c.reference = body;
    c.axis = {0, 0, 1};
    c.fixedTranslations = 3;
    c.fixedRotations = 2;
    c.attached = anchor;
    std::unique_ptr<Constraint> hinge(env_->CreateConstraint(c));
    RotMotorTemplate mt;
    mt.body = body;
    mt.anchor1 = {0, 0, 1};
    mt.maxRotationSpeed = 2;
    mt.power = 10;
    mt.maxTorque = 3000000;
    std::unique_ptr<RotMotor> motor(env_->CreateRotMotor(mt));
    ASSERT_TRUE(hinge && motor);

    Run(5.0);
    Vec3 w = body->GetCore()->GetAngularVelocity();
    EXPECT_NEAR(w.z, 2, 0.04);
    EXPECT_NEAR(w.x, 0, 0.01);
    EXPECT_NEAR(w.y, 0, 0.01);
    // The body turns about its origin, held against gravity by the hinge.
    Vec3 p = Position(body);
    EXPECT_NEAR(p.x, 0, 0.01);
    EXPECT_NEAR(p.z, 3, 0.01);

    // Without power it keeps turning freely; stopped bodies no longer turn.
    motor->SetPower(0);
    Run(0.5);
    EXPECT_NEAR(body->GetCore()->GetAngularVelocity().z, 2, 0.05);
    body->RemoveFromSimulation();
    Run(0.5);
    EXPECT_EQ(Length(body->GetCore()->GetAngularVelocity()), 0);
}

TEST_F(KitDynamicsTest, ASliderKeepsItsBodyOnItsAxis)
{
    env_->SetGravity({0, 0, -kG});
    Body* track = Polygon({col::Box({0, 0, -0.5f}, {1, 1, 0.5f})}, Rigid("track", 1, true), {0, 0, -5});
    Body* body = Cube("slide", 0.5f, 2, {0, 0, 2});
    ConstraintTemplate c;
    c.reference = body;
    c.axis = {1, 0, 0};
    c.fixedTranslations = 2;
    c.fixedRotations = 3;
    c.attached = track;
    std::unique_ptr<Constraint> slider(env_->CreateConstraint(c));
    ActiveFloat push("slide_push", 20);
    env_->GetValueManager().Install(&push);
    ForceActuatorTemplate a;
    a.body = body;
    a.anchorA = {1, 1, 0.5f};  // a push across the axis and off the centre
    a.valueName = "slide_push";
    std::unique_ptr<ForceActuator> actuator(env_->CreateForceActuator(a));
    ASSERT_TRUE(slider && actuator);

    Run(2.0);
    Vec3 p = Position(body);
    EXPECT_GT(p.x, 1.0f);
    EXPECT_NEAR(p.y, 0, 0.02);
    EXPECT_NEAR(p.z, 2, 0.02);
    Quat q;
    body->GetPose(&q, nullptr);
    EXPECT_NEAR(std::fabs(q.w), 1, 1e-3);

    // A new axis lets it slide along that direction from where it is.
    ASSERT_TRUE(slider->SetAxis({0, 1, 0}));
    float x = Position(body).x;
    Run(1.0);
    EXPECT_NEAR(Position(body).x, x, 0.02);
    EXPECT_GT(Position(body).y, 0.5f);
    EXPECT_NEAR(Position(body).z, 2, 0.02);
}

TEST_F(KitDynamicsTest, AFixedSphereFollowsItsHostRigidly)
{
    Body* hull = Cube("pod", 0.5f, 10, {});
    Body* ball = Sphere("pod_Ball", 0.9f, 10, {0, 0, 0.3f});
    ASSERT_TRUE(ball->FixInto(hull));
    hull->GetCore()->SetLinearVelocity({3, 0, 0});
    hull->GetCore()->SetAngularVelocity({0, 0, 1});
    Run(2.0);
    Matrix m;
    hull->GetMatrix(&m);
    Vec3 offset = InverseTransformVector(m, Position(ball) - m.pos);
    EXPECT_NEAR(offset.x, 0, 0.01);
    EXPECT_NEAR(offset.y, 0, 0.01);
    EXPECT_NEAR(offset.z, 0.3f, 0.01);
    // Deleting the host frees the ball.
    delete hull;
    Run(0.1);
}

TEST_F(KitDynamicsTest, BodiesWithoutCollisionOrInTheSameGroupPassThrough)
{
    delete env_;
    EnvironmentTemplate t;
    t.filter = new GroupFilter;
    env_ = CreateEnvironment(t);
    env_->SetGravity({0, 0, -kG});
    struct Case {
        const char* roadGroup;
        const char* cubeGroup;
        bool collision;
        bool fallsThrough;
    } cases[] = {
        {"", "", true, false},
        {"", "up", true, false},
        {"up", "up", true, true},
        {"fallingobjA", "fallingobjB", true, true},  // equal on their first 8 characters
        {"falling", "fallin", true, false},
        {"", "", false, true},
    };
    std::vector<Body*> cubes;
    for (size_t i = 0; i < std::size(cases); ++i) {
        float x = 4.0f * float(i);
        RigidTemplate r = Rigid("road", 1, true);
        r.group = cases[i].roadGroup;
        Polygon({col::Box({0, 0, -0.5f}, {1.5f, 1.5f, 0.5f})}, r, {x, 0, 0});
        Body* cube = Cube("cube", 0.5f, 1, {x, 0, 1});
        cube->SetGroup(cases[i].cubeGroup);
        cube->EnableCollision(cases[i].collision);
        cubes.push_back(cube);
    }
    Run(1.0);
    for (size_t i = 0; i < cubes.size(); ++i) EXPECT_EQ(Position(cubes[i]).z < -1, cases[i].fallsThrough) << i;

    // Switching collision back on stops a body where it overlaps the road.
    Body* sinking = cubes.back();
    sinking->MoveTo({}, {4.0f * float(cubes.size() - 1), 0, 0.3f});
    sinking->GetCore()->SetLinearVelocity({});
    sinking->EnableCollision(true);
    Run(1.0);
    EXPECT_NEAR(Position(sinking).z, 0.5f, 0.02);
}

TEST_F(KitDynamicsTest, AStillBodysCollisionSwitchHoldsThroughItsModeChanges)
{
    env_->SetGravity({0, 0, -kG});
    // A block whose collision is switched off goes out of the simulation and
    // back (or loses its immobility and gets it back) at once, and maybe gets
    // its collision back: a cube dropped on it lands or falls through, and a
    // ray from above beside the cube finds the block or not.
    struct Case {
        bool frozen;  // taken out of the simulation, else made mobile
        bool on;      // collision switched back on
    } cases[] = {{true, false}, {true, true}, {false, false}, {false, true}};
    std::vector<Body*> cubes;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const float x = 4.0f * float(i);
        Body* block = Polygon({col::Box({0, 0, -0.5f}, {1.5f, 1.5f, 0.5f})}, Rigid("block", 1, !c.frozen), {x, 0, 0});
        if (c.frozen) block->RemoveFromSimulation();
        block->EnableCollision(false);
        if (c.frozen) {
            block->EnsureInSimulation();
            block->RemoveFromSimulation();
        } else {
            block->GetCore()->SetImmobile(false);
            block->GetCore()->SetImmobile(true);
        }
        if (c.on) block->EnableCollision(true);
        EXPECT_EQ(env_->CastRay({x + 1, 0, 5}, {0, 0, -1}, 10, nullptr), c.on) << i;
        cubes.push_back(Cube("cube", 0.5f, 1, {x, 0, 1}));
    }
    Run(1.0);
    for (size_t i = 0; i < cubes.size(); ++i) {
        if (cases[i].on)
            EXPECT_NEAR(Position(cubes[i]).z, 0.5f, 0.02) << i;
        else
            EXPECT_LT(Position(cubes[i]).z, -1) << i;
    }
}

TEST_F(KitDynamicsTest, EachConstraintHoldsWhatItsSettingsFix)
{
    env_->SetGravity({0, 0, -kG});
    // The arm's weight hangs off its origin, 1 m along x; it starts moving along x.
    struct Case {
        int translations, rotations;
        bool pointHeld, xHeld, turns;
    } cases[] = {
        {3, 0, true, true, true},     // ball joint: the point stays, the arm swings down
        {3, 3, true, true, false},    // fixed
        {0, 0, false, false, false},  // nothing held: it flies off level
        {1, 0, false, true, false},   // held along x only: it falls in the plane across x
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.translations << "/" << c.rotations);
        Body* anchor = Sphere("anchor", 0.2f, 1, {0, 0, 5}, true);
        anchor->EnableCollision(false);
        Body* body = Polygon({col::Box({1, 0, 0}, {1, 0.2f, 0.2f})}, Rigid("arm", 2), {0, 0, 5});
        ConstraintTemplate t;
        t.reference = body;
        t.axis = {1, 0, 0};
        t.fixedTranslations = c.translations;
        t.fixedRotations = c.rotations;
        t.attached = anchor;
        std::unique_ptr<Constraint> joint(env_->CreateConstraint(t));
        ASSERT_TRUE(joint);
        body->GetCore()->SetLinearVelocity({1, 0, 0});
        Run(1.0);
        Vec3 p = Position(body);
        Quat q;
        body->GetPose(&q, nullptr);
        EXPECT_EQ(Length(p - Vec3{0, 0, 5}) < 0.02f, c.pointHeld) << p.x << " " << p.y << " " << p.z;
        EXPECT_EQ(std::fabs(p.x) < 0.02f, c.xHeld) << p.x;
        EXPECT_EQ(std::fabs(q.w) < 0.999f, c.turns);
        // A body deleted under its constraint leaves it harmless.
        delete anchor;
        Run(0.1);
        EXPECT_FALSE(joint->SetAxis({0, 0, 0}));
        delete body;
    }
}
