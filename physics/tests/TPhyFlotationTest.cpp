// The flotation controller: a body hovers over what its ray meets, within the
// two force limits, through the kit's ray or through the track probe.
#include <gtest/gtest.h>

#include <memory>

#include "PhysicsFixture.h"
#include "physics/objects/TPhyFlotationController.h"
#include "physics/objects/TPhyTrackProbe.h"

namespace {

using namespace phytest;

constexpr float kStep = 1.0f / 60;
constexpr float kG = 9.81f;

class FlotationTest : public PhysicsFixture {
protected:
    // A 10 kg cube centred at height y with a flotation ray from its centre
    // straight down (world axes).
    std::unique_ptr<TPhyFlotationController> Hover(float y, float length = 5, float stiffness = 0.5f)
    {
        cube_ = MakeObject("cube", {col::Box({}, {0.5f, 0.5f, 0.5f})}, mass_, {0, y, 0});
        TPhyFlotationParams f{};
        f.RayDirectionY = -1;
        f.FlagPosOS = 1;
        f.MaxForceRepulsive = 300;
        f.MaxForceAdhesive = 100;
        f.LongueurRayons = length;
        f.FacteurRaideur = stiffness;
        f.FacteurAmortissement = 0.5f;
        return std::unique_ptr<TPhyFlotationController>(cube_->CreateFlotation(f, cube_->MainBody()));
    }
    float VelocityY() { return cube_->MainCore()->GetLinearVelocity().y; }

    const float mass_ = 10;
    TPhyObject* cube_ = nullptr;
};

TEST_F(FlotationTest, ABodyHoversAtTheTargetLessTheSagOfItsWeight)
{
    MakeRoad();
    auto f = Hover(1.5f);
    EXPECT_EQ(f->GetPriority(), 470);
    EXPECT_EQ(f->targetHeight, 1.5f);
    Run(4);
    // At rest the spring's impulse m (d - T) k / dt carries the weight's m g dt.
    const float stiffness = 0.5f;
    const float sag = mass_ * kG * kStep / (mass_ * stiffness / kStep);
    EXPECT_NEAR(Position(cube_).y, 1.5f - sag, 2e-4f);
    EXPECT_NEAR(f->measuredDistance, 1.5f - sag, 2e-4f);
    EXPECT_EQ(f->IsHit(), 1u);
    EXPECT_EQ(f->lastPartKind, -1);
    EXPECT_EQ(f->lastHitBody, track_->MainBody());
    float n[3];
    f->GetHitNormal(n);
    EXPECT_NEAR(n[1], 1, 1e-6f);

    // Switched off, it still casts but pushes nothing.
    f->enabled = 0;
    Run(kStep);
    EXPECT_NEAR(VelocityY(), -kG * kStep, 1e-4f);
    EXPECT_EQ(f->IsHit(), 1u);
}

TEST_F(FlotationTest, ThePushAndThePullStayWithinTheirLimits)
{
    MakeRoad();
    struct Case {
        float y;   // the cube's height over the road
        float dv;  // its speed after one step from rest
    } cases[] = {
        {4.5f, -kG * kStep - 100 * kStep / 10},  // far too high: pulled down by the adhesive limit
        {0.6f, -kG * kStep + 300 * kStep / 10},  // far too low: pushed up by the repulsive limit
    };
    for (const Case& c : cases) {
        auto f = Hover(c.y);
        Run(kStep);
        EXPECT_NEAR(VelocityY(), c.dv, 1e-4f) << c.y;
        f.reset();
        objects_.clear();
    }
}

TEST_F(FlotationTest, TheRaysOfOneBodyDampTheMotionItHadBeforeAnyOfThemPushed)
{
    // Two rays under the ends of a cube that sinks level at the target height:
    // both damp the same sinking, so it stays level whichever steps first.
    MakeRoad();
    cube_ = MakeObject("cube", {col::Box({}, {0.5f, 0.5f, 0.5f})}, mass_, {0, 2, 0});
    TPhyFlotationParams values{};
    values.RayDirectionY = -1;
    values.FlagPosOS = 1;
    values.MaxForceRepulsive = values.MaxForceAdhesive = 1e6f;
    values.LongueurRayons = 5;
    values.FacteurRaideur = 0.5f;
    values.FacteurAmortissement = 0.5f;
    std::unique_ptr<TPhyFlotationController> rays[2];
    for (int i = 0; i < 2; ++i) {
        values.rayOrigin[0] = i ? 0.4f : -0.4f;
        values.rayOrigin[1] = -0.5f;
        rays[i].reset(cube_->CreateFlotation(values, cube_->MainBody()));
        rays[i]->ShareMotionWith(*rays[0]);
    }
    cube_->MainCore()->SetLinearVelocity({0, -2, 0});
    Run(kStep);
    EXPECT_NEAR(physkit::Length(cube_->MainCore()->GetAngularVelocity()), 0, 1e-5f);
    EXPECT_GT(VelocityY(), -2 - kG * kStep + 0.1f);  // damped
}

TEST_F(FlotationTest, AMissAppliesNothingAndAPartWithoutCodeIsNoGround)
{
    MakeTrack({Part("road", 1, kFlatRoad, {col::Box({0, -1, 0}, {5, 1, 5})}),
               Part("wall", 0, 0, {col::Box({0, -1, 20}, {5, 1, 5})})});
    // Out of the ray's reach: only gravity, the last kind kept, no normal.
    auto f = Hover(3, 2);
    Run(kStep);
    Run(kStep);
    EXPECT_EQ(f->IsHit(), 0u);
    EXPECT_EQ(f->lastHitBody, nullptr);
    EXPECT_EQ(f->lastPartKind, -1);
    EXPECT_NEAR(VelocityY(), -2 * kG * kStep, 1e-4f);
    float n[3] = {9, 9, 9};
    f->GetHitNormal(n);
    EXPECT_EQ(n[0], 0);
    EXPECT_EQ(n[1], 0);
    f.reset();
    objects_.clear();

    // Over the part without a code: a miss, but its kind is taken.
    f = Hover(1.5f);
    RwMatrix m;
    LevelPose(&m, {0, 1.5f, 20});
    cube_->SetMatrix(&m);
    cube_->MainCore()->SetLinearVelocity({});
    Run(kStep);
    EXPECT_EQ(f->IsHit(), 0u);
    EXPECT_EQ(f->lastPartKind, 0);
    EXPECT_EQ(f->lastHitBody, nullptr);
    EXPECT_NEAR(VelocityY(), -kG * kStep, 1e-4f);
}

TEST_F(FlotationTest, OverACollisionWorldTheProbeMeasuresAndNeverLessThanACentimetre)
{
    MakeTrack({Part("asphalt", 2, 1, {col::Box({0, -1, 0}, {5, 1, 5})}),
               Part("wall", 0, 0, {col::Box({20, 0, 0}, {1, 1, 1})})});
    MakeWorld({{-5, -5, 10, NamedMaterial("Asphalt")}});
    auto f = Hover(1.2f);
    cube_->probe = new TPhyTrackProbe(seams::trackWorld);
    ASSERT_EQ(f->Cast(), 1u);
    EXPECT_NEAR(f->measuredDistance, 1.2f - 0.005f * 5, 1e-4f);  // the world search stops 0.005 short
    EXPECT_EQ(f->lastPartKind, 1);
    EXPECT_EQ(f->lastHitBody, track_->FindPartByName("asphalt_Object"));
    // A ray that starts on the surface.
    f->values.rayOrigin[1] = -1.199f;
    ASSERT_EQ(f->Cast(), 1u);
    EXPECT_EQ(f->measuredDistance, 0.01f);
}

}  // namespace
