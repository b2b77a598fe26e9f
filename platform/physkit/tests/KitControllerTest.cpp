// Time, listeners, controllers and the reaction solver.
#include <cmath>
#include <functional>
#include <utility>

#include "KitFixture.h"

using namespace kittest;

namespace {

struct Recorder : Controller {
    Recorder(Core* core, int priority, std::vector<int>* log) : Controller(core), priority(priority), log(log) {}
    void Step(float dt, float invDt) override
    {
        log->push_back(priority);
        EXPECT_FLOAT_EQ(dt * invDt, 1);
    }
    int GetPriority() const override { return priority; }
    int priority;
    std::vector<int>* log;
};

// Deletes itself when its core goes, as the game's controllers do.
struct SelfDeleting : Controller {
    SelfDeleting(Core* core, int* deleted) : Controller(core), deleted(deleted) {}
    ~SelfDeleting() override { ++*deleted; }
    void Step(float, float) override {}
    void OnCoreRemoved(Core*) override { delete this; }
    int* deleted;
};

// At its step runs what it is given, once.
struct Trigger : Controller {
    Trigger(Core* core, int priority, std::function<void()> act)
        : Controller(core), priority(priority), act(std::move(act))
    {
    }
    void Step(float, float) override
    {
        if (act) std::exchange(act, nullptr)();
    }
    int GetPriority() const override { return priority; }
    int priority;
    std::function<void()> act;
};

struct StepCounter : EnvironmentListener {
    int steps = 0, ended = 0;
    void OnStep(Environment*) override { ++steps; }
    void OnEnvironmentDestroyed(Environment*) override { ++ended; }
};

}  // namespace

using KitControllerTest = KitFixture;

TEST_F(KitControllerTest, TheEnvironmentStepsUpToTheTimeItIsGiven)
{
    StepCounter counter;
    env_->AddListener(&counter);
    Body* ball = Sphere("ball", 1, 1, {});
    ball->GetCore()->SetLinearVelocity({2, 0, 0});

    env_->SimulateUntil({3, 0.75f});
    EXPECT_EQ(env_->GetCurrentTime().seconds, 3);
    EXPECT_EQ(env_->GetCurrentTime().fraction, 0.75f);
    EXPECT_EQ(env_->GetStepCount(), 225u);
    EXPECT_EQ(counter.steps, 225);
    EXPECT_NEAR(Position(ball).x, 7.5f, 1e-4);

    // Between steps the pose moves on with the velocity; an earlier time does nothing.
    env_->SimulateUntil({3, 0.76f});
    EXPECT_EQ(env_->GetStepCount(), 225u);
    EXPECT_NEAR(Position(ball).x, 7.52f, 1e-4);
    env_->SimulateUntil({1, 0});
    EXPECT_EQ(env_->GetCurrentTime().fraction, 0.76f);

    env_->RemoveListener(&counter);
    env_->SimulateUntil({4, 0});
    EXPECT_EQ(counter.steps, 225);
    env_->AddListener(&counter);
    delete env_;
    env_ = nullptr;
    EXPECT_EQ(counter.ended, 1);
}

TEST_F(KitControllerTest, ABodysPoseFollowsEachStepAndMove)
{
    // The body's origin lies a metre off its mass centre.
    Body* body = Polygon({col::Box({1, 0, 0}, {0.5f, 0.5f, 0.5f})}, Rigid("box", 1), {});
    Core* core = body->GetCore();
    core->SetLinearVelocity({0, 0, 3});
    core->SetAngularVelocity({0, 2, 0});
    Run(0.5);
    const Vec3 stepped = Position(body);
    EXPECT_GT(stepped.z, 1.4f);
    EXPECT_NEAR(Length(stepped - core->GetCachedBodyMatrix().pos), 0, 1e-5);

    // Asked again at the same time, a moved body is where it was put, its
    // cached pose too; a step later it has moved on.
    const Quat turned = AxisAngle({0, 0, 1}, 0.5f);
    body->MoveTo(turned, {4, 5, 6});
    Quat q;
    Vec3 p;
    body->GetPose(&q, &p);
    EXPECT_NEAR(Length(p - Vec3{4, 5, 6}), 0, 1e-5);
    EXPECT_NEAR(std::fabs(q.x * turned.x + q.y * turned.y + q.z * turned.z + q.w * turned.w), 1, 1e-6);
    const Matrix m = core->GetCachedBodyMatrix();
    EXPECT_NEAR(Length(m.pos - Vec3{4, 5, 6}), 0, 1e-5);
    EXPECT_NEAR(Length(m.right - Rotate(turned, {1, 0, 0})), 0, 1e-5);
    Run(1.0 / 60);
    EXPECT_GT(Position(body).z, 6.04f);
}

TEST_F(KitControllerTest, ControllersStepInPriorityOrderWhileTheirCoreMoves)
{
    Body* body = Cube("box", 0.5f, 1, {});
    std::vector<int> log;
    Recorder late(body->GetCore(), 470, &log), early(body->GetCore(), 401, &log), middle(body->GetCore(), 430, &log);
    env_->SimulateUntil({0, 1.0f / 60});
    EXPECT_EQ(log, (std::vector<int>{401, 430, 470}));

    log.clear();
    body->RemoveFromSimulation();
    Run(0.1);
    EXPECT_TRUE(log.empty());
    body->EnsureInSimulation();
    {
        Recorder gone(body->GetCore(), 1, &log);
    }
    Run(1.0 / 60);
    EXPECT_EQ(log, (std::vector<int>{401, 430, 470}));

    // When the body goes its controllers are told; the base just stops.
    int deleted = 0;
    new SelfDeleting(body->GetCore(), &deleted);
    Body* other = Cube("other", 0.5f, 1, {5, 0, 0});
    new SelfDeleting(other->GetCore(), &deleted);
    delete body;
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(late.GetCore(), nullptr);
    log.clear();
    Run(0.1);
    EXPECT_TRUE(log.empty());
    delete env_;
    env_ = nullptr;
    EXPECT_EQ(deleted, 2);
}

TEST_F(KitControllerTest, AControllerThatChangesWhatMovesChangesWhoStepsAfterIt)
{
    // Within one step, after the trigger (priority 300): the body it takes out
    // of the simulation is not stepped on, the one it puts in is, and a
    // controller it adds waits for the next step, a controller it deletes
    // goes at once.
    Body* a = Cube("a", 0.5f, 1, {});
    Body* b = Cube("b", 0.5f, 1, {5, 0, 0});
    Body* c = Cube("c", 0.5f, 1, {10, 0, 0});
    c->RemoveFromSimulation();
    std::vector<int> log;
    Recorder beforeB(b->GetCore(), 200, &log), afterB(b->GetCore(), 410, &log), afterC(c->GetCore(), 420, &log);
    auto* deleted = new Recorder(a->GetCore(), 430, &log);
    std::unique_ptr<Recorder> added;
    Trigger trigger(a->GetCore(), 300, [&] {
        b->RemoveFromSimulation();
        c->EnsureInSimulation();
        added = std::make_unique<Recorder>(a->GetCore(), 250, &log);
        delete deleted;
    });
    Run(1.0 / 60);
    EXPECT_EQ(log, (std::vector<int>{200, 420}));
    // The body put in moved with the step: its state is the step's.
    EXPECT_DOUBLE_EQ(c->GetCore()->GetLastState().time, double(env_->GetStep()));

    log.clear();
    Run(1.0 / 60);
    EXPECT_EQ(log, (std::vector<int>{250, 420}));
}

TEST_F(KitControllerTest, TheReactionSolverSeesTheEffectiveMassAtAPoint)
{
    const float m = 2, r = 1;
    Body* ball = Sphere("ball", r, m, {});
    const float inertia = 0.4f * m * r * r;
    ReactionSolver centre(ball->GetCore(), {0, 0, 0}, {1, 0, 0});
    EXPECT_NEAR(centre.InverseMass(), 1 / m, 1e-6);
    ReactionSolver rim(ball->GetCore(), {0, 1, 0}, {2, 0, 0});
    EXPECT_NEAR(rim.InverseMass(), 1 / m + 1 / inertia, 1e-5);
    rim.ExertImpulse(3);
    EXPECT_NEAR(rim.RelativeSpeed(), 3 * (1 / m + 1 / inertia), 1e-5);
    EXPECT_NEAR(ball->GetCore()->GetLinearVelocity().x, 3 / m, 1e-6);

    Body* wall = Sphere("wall", r, m, {5, 0, 0}, true);
    ReactionSolver still(wall->GetCore(), {5, 0, 0}, {1, 0, 0});
    EXPECT_EQ(still.InverseMass(), 0);
    still.ExertImpulse(100);
    EXPECT_EQ(still.RelativeSpeed(), 0);
}

TEST_F(KitControllerTest, PendingVelocityChangesArriveAtTheNextStep)
{
    Body* ball = Sphere("ball", 1, 1, {});
    ball->GetCore()->AddPendingVelocityChange({1, 0, 0});
    ball->GetCore()->AddPendingVelocityChange({0, 2, 0});
    EXPECT_EQ(Length(ball->GetCore()->GetLinearVelocity()), 0);
    Run(1.0 / 60);
    Vec3 v = ball->GetCore()->GetLinearVelocity();
    EXPECT_FLOAT_EQ(v.x, 1);
    EXPECT_FLOAT_EQ(v.y, 2);
    ball->GetCore()->ScaleLinearVelocity(0);
    EXPECT_EQ(Length(ball->GetCore()->GetLinearVelocity()), 0);
}

TEST_F(KitControllerTest, MotionAndPoseControllersBringTheBodyToTheirTarget)
{
    Body* body = Cube("box", 0.5f, 3, {});
    MotionTemplate t;
    t.springFactor = 40;
    t.dampingFactor = 12;
    t.torqueFactor = 40;
    t.angularDampingFactor = 12;
    MotionController drag(body->GetCore(), t);
    drag.SetTargetPosition({2, 1, 0});
    Quat turned = AxisAngle({0, 0, 1}, 1.0f);
    drag.SetTargetOrientation(turned);
    Run(3.0);
    Vec3 p = Position(body);
    EXPECT_NEAR(p.x, 2, 0.01);
    EXPECT_NEAR(p.y, 1, 0.01);
    Quat q;
    body->GetPose(&q, nullptr);
    EXPECT_NEAR(std::fabs(q.x * turned.x + q.y * turned.y + q.z * turned.z + q.w * turned.w), 1, 1e-4);

    // Force limits hold the pull back.
    drag.Settings().maxForce = {0.3f, 0.3f, 0.3f};
    drag.SetTargetPosition({102, 1, 0});
    Run(1.0);
    EXPECT_NEAR(body->GetCore()->GetLinearVelocity().x, 0.1f, 0.01);
}

TEST_F(KitControllerTest, APoseControllerFollowsAMovingTargetFromItsAge)
{
    Body* body = Cube("box", 0.5f, 3, {});
    PoseTemplate t;
    t.springFactor = 0.2f;
    t.dampingFactor = 1.0f;
    t.torqueFactor = 0.4f;
    t.maxPrediction = 10;
    PoseController pose(body->GetCore(), t);
    EXPECT_FALSE(pose.SetParameter(3, 1));
    // A target seen half a second ago at x = 1 and moving at 2 m/s.
    pose.SetTargetPosition({1, 0, 0}, {2, 0, 0}, {0, 0.5f});
    Run(2.0);
    EXPECT_NEAR(Position(body).x, 1 + 2 * 2.5f, 0.05);
    EXPECT_NEAR(body->GetCore()->GetLinearVelocity().x, 2, 0.05);
    ASSERT_TRUE(pose.SetParameter(2, 0));  // no prediction: the target stays put
    Run(2.0);
    EXPECT_NEAR(Position(body).x, 1, 0.05);

    // A fast target with a weak spring, as a network pod's: once caught up the
    // body runs level with it, not a step (half a unit here) ahead, and does
    // not hang below it under gravity.
    env_->SetGravity({0, -9.81f, 0});
    ASSERT_TRUE(pose.SetParameter(2, 10));
    ASSERT_TRUE(pose.SetParameter(0, 0.1f));
    const double start = ToSeconds(env_->GetCurrentTime());
    const Vec3 from = Position(body);
    pose.SetTargetPosition(from, {30, 0, 0}, {});
    Run(2.0);
    EXPECT_NEAR(Position(body).x - (from.x + 30 * (ToSeconds(env_->GetCurrentTime()) - start)), 0, 0.05);
    EXPECT_NEAR(Position(body).y, from.y, 0.005);

    // Set anew at every frame of the game, between two steps, as the network
    // sets it: the body still runs level with it.
    for (int frame = 0; frame < 140; ++frame) {
        const double t = ToSeconds(env_->GetCurrentTime()) + 0.014;
        env_->SimulateUntil({float(int(t)), float(t - int(t))});
        pose.SetTargetPosition({from.x + float(30 * (t - start)), from.y, from.z}, {30, 0, 0}, {});
    }
    EXPECT_NEAR(Position(body).x - (from.x + 30 * (ToSeconds(env_->GetCurrentTime()) - start)), 0, 0.05);
    EXPECT_NEAR(body->GetCore()->GetLinearVelocity().x, 30, 0.05);

    // A target stamped an hour ahead of now holds the body near where it was
    // set (until its time comes), not a hundred kilometres back along its
    // velocity.
    const Vec3 here = Position(body);
    pose.SetTargetPosition(here, {30, 0, 0}, {-3600, 0});
    Run(0.1);
    EXPECT_NEAR(Position(body).x, here.x, 3);
}

TEST(KitMathTest, PosesGoToMatricesAndBack)
{
    for (Quat q : {Quat{}, AxisAngle({0, 0, 1}, 3.0f), AxisAngle(Normalized(Vec3{1, 2, 3}), -2.5f),
                   AxisAngle({1, 0, 0}, 3.14159265f)}) {
        Matrix m = MatrixFromPose(q, {1, 2, 3});
        EXPECT_NEAR(Dot(Cross(m.right, m.up), m.at), 1, 1e-5);
        Quat back = QuatFromMatrix(m);
        EXPECT_NEAR(std::fabs(back.x * q.x + back.y * q.y + back.z * q.z + back.w * q.w), 1, 1e-5);
        Vec3 v = Rotate(q, {0.5f, -1, 2});
        Vec3 w = TransformVector(m, {0.5f, -1, 2});
        EXPECT_NEAR(Length(v - w), 0, 1e-5);
        EXPECT_NEAR(Length(InverseTransformVector(m, w) - Vec3{0.5f, -1, 2}), 0, 1e-5);
    }
}
