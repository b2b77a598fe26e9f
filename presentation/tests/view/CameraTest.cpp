// The game camera placed frame by frame against what its view table says.
#include <cmath>
#include <string>

#include "RpMaterial.h"
#include "ViewFixture.h"
#include "WorldBuild.h"
#include "game/calls/Presentation.h"
#include "presentation/camera/TCamera.h"
#include "presentation/effects/TSFX.h"
#include "presentation/effects/TSFXManager.h"

namespace {

class CameraTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        camera = new TCamera(nullptr, nullptr, nullptr);
        // These lengths are static and outlive the camera; left over from an earlier test they
        // would smooth the first frames of this one.
        TCamera::lastLength = TCamera::previousLength = 0;
    }
    void TearDown() override
    {
        delete camera;
        ViewTest::TearDown();
    }
    RwVector3 Position() const { return RwFrameGetWorldMatrix(camera->frame)->pos; }
    TCamera* camera = nullptr;
};

void ExpectNear(const RwVector3& a, const RwVector3& b, float tolerance = 1e-3f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST_F(CameraTest, ConstructionSetsTheViewAndTheTable)
{
    EXPECT_FLOAT_EQ(camera->camera->viewWindow.x, 0.7f);
    EXPECT_FLOAT_EQ(camera->camera->viewWindow.y, 0.525f);
    EXPECT_FLOAT_EQ(camera->camera->farPlane, 250.0f);
    EXPECT_EQ(camera->type, 1);
    // Eight views for each of four camera types make 32 entries, so 31 is the last one: the
    // constructor has filled the table to its end.
    EXPECT_EQ(camera->table[31].damping, 0.9f);
    EXPECT_EQ(camera->table[31].roll, 1);
}

TEST_F(CameraTest, RigidCameraSitsAtTheOffsetInThePodsSpaceAndIgnoresEvents)
{
    // A pod turned a quarter round the y axis: its at axis is world +x.
    TEntity* pod = Entity("pod", Pose({10, 0, 0}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}));
    camera->type = 0;
    camera->SetPositionInMode(0, 2, -5, 0);
    camera->SetTargetInMode(0, 0, 3, 0);
    camera->SetEntity(pod);
    // SetEntity alone puts the camera at the pod's position plus (5, 5, 5) in world axes: (10, 0,
    // 0) gives (15, 5, 5). The table's offset counts from the first Update.
    ExpectNear(Position(), {15, 5, 5});
    camera->Update();
    ExpectNear(Position(), {5, 2, 0});  // (0, 2, -5) carried by the pod frame
    const RwMatrix* m = RwFrameGetWorldMatrix(camera->frame);
    // Type 0 adds the rotated aim offset twice: the aim point is (16, 0, 0).
    const RwVector3 toAim = {16 - 5, -2, 0};
    const float length = std::sqrt(toAim.x * toAim.x + toAim.y * toAim.y);
    EXPECT_NEAR(m->at.x, toAim.x / length, 1e-3f);
    EXPECT_NEAR(m->at.y, toAim.y / length, 1e-3f);
    camera->OnEvent(1, 0);
    EXPECT_EQ(camera->shakeRequest, 0);
}

TEST_F(CameraTest, FollowCameraDampsTowardTheOffsetAndSmoothsLengths)
{
    TEntity* pod = Entity("pod", Pose({0, 0, 0}));
    camera->SetPositionInMode(0, 0, -4, 1);
    camera->SetAmortiInMode(0.5f, 1);
    camera->SetEntity(pod);
    // Follow frames computed as the view table says: v = (C - P) + k (D - C).
    RwVector3 c = {5, 5, 5};
    // The last two lengths, as the camera keeps them in its statics. Zero means no such frame yet,
    // so smoothing starts with the third Update.
    float l1 = 0, l2 = 0;
    for (int frame = 0; frame < 4; ++frame) {
        const RwVector3 d = {0, 0, -4};
        RwVector3 v = {c.x + 0.5f * (d.x - c.x), c.y + 0.5f * (d.y - c.y), c.z + 0.5f * (d.z - c.z)};
        float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        v = {v.x / len, v.y / len, v.z / len};
        // The length is capped at 1.2 times the offset's length, here 4.8. Frame 0 gives v = (2.5,
        // 2.5, 0.5), length 3.57, below the cap.
        len = std::min(len, 4 * 1.2f);
        // The weights 0.5, 0.25 and 1 add up to 1.75 and 0.5714286 is 1 / 1.75, so a steady length
        // stays as it is. In frame 2 the lengths 2.49, 3.57 and 3.01 give (1.24 + 0.89 + 3.01) /
        // 1.75 = 2.94.
        if (l1 != 0 && l2 != 0) len = (l1 * 0.5f + l2 * 0.25f + len) * 0.5714286f;
        l2 = l1;
        l1 = len;
        c = {v.x * len, v.y * len, v.z * len};
        camera->Update();
        ExpectNear(Position(), c);
    }
}

TEST_F(CameraTest, AlongAPathTheUpVectorRollsOrDriftsBackAndTheLensAimsAtTheTarget)
{
    // The pod drives along a quarter circle, turning its at axis from +z to
    // +x; the up vector follows the table's roll rule frame by frame.
    for (int32_t roll : {1, 0}) {
        TEntity* pod = Entity("pod", Pose({0, 0, 0}));
        TCamera::lastLength = TCamera::previousLength = 0;
        camera->up = {0, 1, 0};
        camera->SetPositionInMode(0, 1, -4, 1);
        camera->SetTargetInMode(0, 0.5f, 2, 1);
        camera->SetRollOnEventInMode(roll, 0, 1);
        camera->SetEntity(pod);
        RwVector3 up = {0, 1, 0};
        for (int frame = 1; frame <= 8; ++frame) {
            const float angle = frame * 3.14159265f / 16;
            // The constant 0.3 tilts the at axis upwards. If level, it would be at right angles to
            // the up vector, the factor k below would be 0 and the roll rule would change nothing.
            const RwVector3 at = {std::sin(angle), 0.3f, std::cos(angle)};
            const float n = std::sqrt(at.x * at.x + at.y * at.y + at.z * at.z);
            const RwVector3 a = {at.x / n, at.y / n, at.z / n};
            RwVector3 right = {a.z, 0, -a.x};  // up x at, with up near (0, 1, 0)
            const float rn = std::sqrt(right.x * right.x + right.z * right.z);
            right = {right.x / rn, 0, right.z / rn};
            const RwVector3 u = {a.y * right.z - a.z * right.y, a.z * right.x - a.x * right.z,
                                 a.x * right.y - a.y * right.x};
            const RwVector3 p = {10 * std::sin(angle), 0, 10 * std::cos(angle)};
            Place(pod, Pose(p, right, u, a));
            camera->Update();
            if (roll) {
                // The up vector moves toward the pod's at axis by half the cosine between them. In
                // frame 1 the cosine is 0.3 / sqrt(1.09) = 0.287, so k is 0.144.
                const float k = 0.5f * std::fabs(up.x * a.x + up.y * a.y + up.z * a.z);
                up = {up.x + k * (a.x - up.x), up.y + k * (a.y - up.y), up.z + k * (a.z - up.z)};
            } else {
                // Starting from (0, 1, 0) this gives (0, 1.5, 0), which normalises back to (0, 1,
                // 0): without roll the expected up vector is the same in all eight frames.
                up.y += 0.5f;
            }
            const float un = std::sqrt(up.x * up.x + up.y * up.y + up.z * up.z);
            up = {up.x / un, up.y / un, up.z / un};
            ExpectNear(camera->up, up);
            // The lens looks at the pod plus its rotated aim offset.
            const RwVector3 target = {p.x + 0.5f * u.x + 2 * a.x, p.y + 0.5f * u.y + 2 * a.y,
                                      p.z + 0.5f * u.z + 2 * a.z};
            // Taken from the camera itself, so the check below is about the direction alone. Type
            // 1 adds the aim offset once, where type 0 adds it twice.
            const RwVector3 c = Position();
            RwVector3 look = {target.x - c.x, target.y - c.y, target.z - c.z};
            const float ln = std::sqrt(look.x * look.x + look.y * look.y + look.z * look.z);
            look = {look.x / ln, look.y / ln, look.z / ln};
            ExpectNear(RwFrameGetWorldMatrix(camera->frame)->at, look, 2e-3f);
        }
    }
}

TEST_F(CameraTest, AnAtAxisOppositeTheUpVectorDoesNotCancelIt)
{
    // The pivot's at axis is the pod's top. A pod upside down, its top along
    // (0, -1, 0), cancels the up vector (0, 1, 0) with the roll rule: the up
    // vector takes the pod's top, and comes back up with it when the pod
    // rights itself. Without the roll rule the drift upwards cancels the up
    // vector (0, -0.5, 0): it takes world up.
    for (int32_t roll : {1, 0}) {
        TEntity* pod = Entity("pod", Pose({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}));
        // With roll, k is 0.5 and (0, 1, 0) + 0.5 * (0, -2, 0) = 0; without it, -0.5 + 0.5 = 0. A
        // zero vector cannot be normalised, so both passes need the replacement vector.
        camera->up = {0, roll ? 1.0f : -0.5f, 0};
        camera->SetPositionInMode(0, 1, -4, 1);
        camera->SetRollOnEventInMode(roll, 0, 1);
        camera->SetEntity(pod);
        camera->Update();
        ExpectNear(camera->up, {0, roll ? -1.0f : 1.0f, 0});
        Place(pod, Pose({0, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}));
        for (int frame = 0; frame < 3; ++frame) camera->Update();
        ExpectNear(camera->up, {0, 1, 0});
        const RwMatrix* m = RwFrameGetWorldMatrix(camera->frame);
        EXPECT_TRUE(std::isfinite(m->up.x) && std::isfinite(m->up.y) && std::isfinite(m->up.z)) << "roll " << roll;
    }
}

TEST_F(CameraTest, ShakesStayWithinTheAmplitudeForOneFrame)
{
    TEntity* pod = Entity("pod", Pose({0, 0, 0}));
    camera->SetPositionInMode(0, 0, -4, 1);
    camera->SetEntity(pod);
    camera->shakeRequest = 1;
    camera->shakeAmplitude = 2.0f;
    camera->Update();
    // The offsets are random, so their range is checked: from 0 up to the requested amplitude, not
    // to either side of 0.
    for (float axis : {camera->shakeOffset.x, camera->shakeOffset.y, camera->shakeOffset.z}) {
        EXPECT_GE(axis, 0.0f);
        EXPECT_LE(axis, 2.0f);
    }
    EXPECT_EQ(camera->shakeRequest, 0);
    EXPECT_FLOAT_EQ(camera->shakeAmplitude, 0.1f);
}

TEST_F(CameraTest, EventsSwitchViewsAndTheTurboStretchesTheDistance)
{
    camera->SetAmortiOnEventInMode(0.3f, 6, 1);
    camera->OnEvent(6, 0);
    EXPECT_EQ(camera->view, 6);
    EXPECT_FLOAT_EQ(camera->damping, 0.3f);
    camera->OnEvent(2, 3.0f);
    EXPECT_EQ(camera->view, 2);
    camera->OnEvent(9, 0);
    EXPECT_EQ(camera->view, 2);

    TEntity* pod = Entity("pod", Pose({0, 0, 0}));
    camera->SetEntity(pod);
    camera->turboEffect = 1;
    camera->OnEvent(7, 0);
    EXPECT_EQ(camera->turboActive, 1);
    EXPECT_FLOAT_EQ(camera->turboClock, -1.0f);
    camera->OnEvent(1, 0);  // ignored while the turbo runs
    EXPECT_EQ(camera->shakeRequest, 0);
    // The clock starts at -1 and moves on by the frame time after it has been used, so the first
    // Update sees -1 and the second -0.5: (1 - 0.5) / 1 * 0.8 + 1.2 = 1.6.
    gFrameTime = 0.5f;
    camera->Update();  // t = -1: (1 - 1) / 1 * 0.8 + 1.2
    EXPECT_FLOAT_EQ(camera->distanceFactor, 1.2f);
    camera->Update();  // t = -0.5
    EXPECT_FLOAT_EQ(camera->distanceFactor, 1.6f);
    EXPECT_FLOAT_EQ(camera->damping, 0.5f / 3.0f * 0.7f + 0.1f);
    camera->OnEvent(8, 0);
    EXPECT_EQ(camera->turboActive, 0);
    EXPECT_EQ(camera->view, 0);
    EXPECT_FLOAT_EQ(camera->damping, 0.9f);
}

TEST_F(CameraTest, TypesCycleAndSettersRefuseOutOfRangeIndexes)
{
    camera->type = 3;
    camera->NextCameraType();
    EXPECT_EQ(camera->type, 1);
    camera->NextCameraType();
    camera->NextCameraType();
    EXPECT_EQ(camera->type, 0);
    const TCameraView before = camera->table[0];
    // The last two arguments are the view (0 to 7) and the type (0 to 3). The loop below reads the
    // whole table, so a write that landed in another entry shows up as well.
    camera->SetPositionOnEventInMode(1, 2, 3, 8, 0);
    camera->SetPositionOnEventInMode(1, 2, 3, 0, 4);
    camera->SetAmortiOnEventInMode(0.1f, -1, 0);
    EXPECT_EQ(camera->table[0].damping, before.damping);
    for (const TCameraView& v : camera->table) EXPECT_EQ(v.position.x, 0.0f);
    camera->SetRollOnEventInMode(0, 3, 3);
    camera->SetTargetOnEventInMode(1, 1, 1, 2, 0);
    // Copies view 2 over view 3 but leaves type 3 out. View takes the type first: (0, 3) receives
    // the target set at view 2 of type 0, and (3, 3) keeps its own roll.
    camera->CloneCameraConfig(2, 3);
    EXPECT_EQ(camera->View(0, 3)->target.x, 1.0f);
    EXPECT_EQ(camera->View(3, 3)->roll, 0);  // type 3 left alone
    EXPECT_EQ(camera->SetWideScreen(1), 1);
    EXPECT_FLOAT_EQ(camera->aspect, 1.7777778f);
}

}  // namespace

namespace {

// Walls across the z axis at the given depths, opaque or not, with their
// collision trees; each faces +z.
RpWorld* Walls(const std::vector<std::pair<float, bool>>& walls, std::vector<RpMaterial*>& materials)
{
    WorldBuildInput in;
    in.flags = 0;
    for (const auto& [z, opaque] : walls) {
        RpMaterial* material = RpMaterialCreate();
        const RwRGBA colour = {255, 255, 255, static_cast<RwUInt8>(opaque ? 255 : 128)};
        material->color = colour;
        materials.push_back(material);
        in.materials.push_back(material);
        // Taken before the three corners go in, so each wall indexes its own: the second wall
        // starts at 3 and uses 3, 4 and 5.
        const RwUInt16 base = static_cast<RwUInt16>(in.positions.size());
        in.positions.insert(in.positions.end(), {{-10, -10, z}, {10, -10, z}, {0, 10, z}});
        in.triangles.push_back({{base, static_cast<RwUInt16>(base + 1), static_cast<RwUInt16>(base + 2)},
                                static_cast<RwInt32>(in.materials.size() - 1)});
    }
    RpWorld* world = WorldBuildCreate(in);
    if (world) RpCollisionWorldBuildData(world, nullptr);
    return world;
}

TEST_F(CameraTest, TheCameraStopsInFrontOfTheFirstOpaqueWall)
{
    // The goal is (0, 0, -4), seen from the pod at the origin. The camera stops 0.1 in front of
    // the opaque wall nearest the pod: -2.5 + 0.1 = -2.4, although the wall at -3 was built first.
    struct Case {
        std::vector<std::pair<float, bool>> walls;
        float z;
    } cases[] = {
        {{{-2, true}, {-1, false}}, -1.9f},  // the glass is seen through, the wall stops it
        {{{-3, true}, {-2.5f, true}}, -2.4f},
        {{{-1, false}}, -4.0f},  // glass alone leaves the goal where it was
        {{}, -4.0f},
    };
    for (const Case& c : cases) {
        std::vector<RpMaterial*> materials;
        RpWorld* world = Walls(c.walls, materials);
        ASSERT_NE(world, nullptr);
        TCamera walled(world, nullptr, nullptr);
        TEntity* pod = Entity("pod", Pose({0, 0, 0}));
        walled.SetPositionInMode(0, 0, -4, 1);
        // A factor of 1 reaches the goal in one Update, so the result depends on the walls alone.
        walled.SetAmortiInMode(1.0f, 1);
        walled.SetEntity(pod);
        walled.Update();
        ExpectNear(RwFrameGetWorldMatrix(walled.frame)->pos, {0, 0, c.z});
        EXPECT_EQ(walled.hit, 0);
        // The local camera object lives until the end of the loop body, after the world is gone.
        // Its engine camera leaves the world and its pointer is cleared first, so that its
        // destructor finds no destroyed world. The materials go last because the world refers to
        // them.
        RpWorldRemoveCamera(world, walled.camera);
        walled.world = nullptr;
        RpWorldDestroy(world);
        for (RpMaterial* m : materials) RpMaterialDestroy(m);
    }
}

TEST_F(CameraTest, TheTwoEntityCameraStaysAndTurnsToItsAimEntity)
{
    TEntity* pod = Entity("pod", Pose({0, 0, 0}));
    TEntity* aim = Entity("aim", Pose({20, 5, 5}));
    camera->SetEntity(pod);
    camera->SetEntityPair(pod, aim);
    camera->type = 3;
    // Type 3 stays at this goal although the pod is at the origin. The aim entity is (15, 0, 0)
    // away from it, which gives the at axis (1, 0, 0).
    camera->goal = {5, 5, 5};
    camera->Update();
    ExpectNear(Position(), {5, 5, 5});
    ExpectNear(RwFrameGetWorldMatrix(camera->frame)->at, {1, 0, 0});
}

// The camera effects as the scripted clump effect would make them: plain
// effects with a clump each, named after their description script.
class CamEffect : public TSFX_Object {
public:
    void Start() override {}
    void Detach() override {}
    uint32_t Update(uint32_t) override { return 1; }
    void SetParentAtomic(RwObject*) override {}
    ~CamEffect() override
    {
        if (clump) RpClumpDestroy(clump);
    }
};

TEST_F(CameraTest, CameraEffectsRegisterInOrderAndTheFirstActiveOneRidesTheLens)
{
    TSFXManager manager;
    gTSFXManager = &manager;
    gGameState = 1;
    camera->CreateCameraSFX();
    EXPECT_EQ(manager.effects.count, 0u);  // not in the menus
    gGameState = 2;
    camera->CreateCameraSFX();
    std::vector<std::string> names;
    // Walking from the head checks the order of registration, which decides below which of several
    // active effects is shown.
    for (TKeyListNode* n = manager.effects.head; n; n = n->next) names.push_back(static_cast<TSFX*>(n->value)->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"sfx_camflash", "sfx_camblind", "sfx_camacid", "sfx_camrain",
                                               "sfx_camwater", "sfx_camhyper", "sfx_cambonus"}));
    EXPECT_EQ(manager.Find("camfx_acid"), camera->effects[kCamFxAcid]);

    TEntity* pod = Entity("pod", Pose({0, 0, 0}));
    camera->SetPositionInMode(0, 0, -4, 1);
    camera->SetEntity(pod);
    // Bonus is switched on first, but water is registered earlier (fifth against seventh) and
    // wins. Acid, the third, later takes over from water while that is still active.
    camera->effects[kCamFxBonus]->active = 1;
    camera->effects[kCamFxWater]->active = 1;
    camera->Update();
    EXPECT_EQ(camera->effectClump, camera->effects[kCamFxWater]->GetClump());
    const RwMatrix* lens = RwFrameGetWorldMatrix(camera->frame);
    const RwVector3 ahead = {lens->pos.x + lens->at.x, lens->pos.y + lens->at.y, lens->pos.z + lens->at.z};
    ExpectNear(RwFrameGetWorldMatrix(RpClumpGetFrame(camera->effectClump))->pos, ahead);
    camera->effects[kCamFxAcid]->active = 1;
    camera->Update();
    EXPECT_EQ(camera->effectClump, camera->effects[kCamFxAcid]->GetClump());
    // The manager is a local: its effects are deleted while the engine can still destroy their
    // clumps, and the global is cleared before the manager goes out of scope.
    manager.DeleteAll();
    gTSFXManager = nullptr;
}

}  // namespace

// Stands outside the unnamed namespace so that the camera's call can link to it. Every argument
// but the script name is ignored; the clump gets a frame of its own for the camera to move.
TSFX* CreateCameraScriptEffect(const char*, const char* script, RwFrame*, int32_t)
{
    auto* effect = new CamEffect;
    effect->SetName(script);
    effect->clump = RpClumpCreate();
    RpClumpSetFrame(effect->clump, RwFrameCreate());
    return effect;
}
