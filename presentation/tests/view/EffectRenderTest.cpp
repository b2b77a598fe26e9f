// Effects drawn through the Direct3D 8 driver over OpenGL and read back.
#include "BackBufferReadback.h"
#include "SFXFixture.h"
#include "WorldBuild.h"
#include "presentation/effects/TSFX_Effects.h"
#include "Rt2d.h"
#include "ViewCamera.h"
#include "presentation/camera/TCamera.h"
#include "game/track/TTrack.h"
#include "presentation/effects/TSFX_Arrow.h"
#include "presentation/effects/TSFX_Shadow.h"
#include "presentation/interface/TInterfaceGame.h"

namespace {

class EffectRenderTest : public SFXTest, protected ViewCamera {
protected:
    bool Drawn() const override { return true; }
    void SetUp() override
    {
        SFXTest::SetUp();
        ASSERT_TRUE(CreateCamera(640, 480));
        const RwVector2 view = {0.5f, 0.375f};
        RwCameraSetViewWindow(camera, &view);
        RwCameraSetNearClipPlane(camera, 0.1f);
        RwCameraSetFarClipPlane(camera, 100.0f);
    }
    void TearDown() override
    {
        gTSFXManager->DeleteAll();
        DestroyCamera();
        SFXTest::TearDown();
    }
    // Draws the atomics of every effect the manager shows, as the frame
    // renderer's sorted pass does, over a black screen.
    void DrawShownEffects()
    {
        DrawFrame([] {
            for (TKeyListNode* node = gTSFXManager->effects.head; node; node = node->next) {
                auto* effect = static_cast<TSFX*>(node->value);
                if (!SFXIsShown(effect) || !effect->GetClump()) continue;
                for (RpAtomic* atomic : RaceData::AtomicsOf(effect->GetClump()))
                    if (RpAtomicExtInfos* ext = RpAtomicGetExtInfos(atomic); ext && ext->savedRender)
                        ext->savedRender(atomic);
            }
        });
    }
    // Lit pixels of column x between rows from and to (from the top).
    static int LitRows(int x, int from, int to)
    {
        int lit = 0;
        for (int y = from; y < to; y += 2) lit += BackBufferPixel(x, y) != 0 ? 1 : 0;
        return lit;
    }
};

TEST_F(EffectRenderTest, AnArrowShowsOverAnotherPodAndNotOverThePlayersOwn)
{
    Clump("arrow.dff", {{"arrow"}});
    Description("sfx_arrowBlue", "mesh('arrow.dff')");
    // The race camera at the origin looking along +z; the pods face up.
    TCamera* raceCamera = CameraCreate(nullptr, nullptr, nullptr);
    racedouble::raceCamera = raceCamera;
    RwMatrix up{};
    RwMatrixSetIdentity(&up);
    up.up = {0, 0, -1};
    up.at = {0, 1, 0};
    TEntity* own = Entity("Player1", {{"body"}}, {}, kEntityPod);
    TEntity* other = Entity("Player2", {{"body"}}, {}, kEntityPod);
    up.pos = {0, -3, 10};
    RwMatrixMarkModified(&up);
    SetFrameWorldMatrix(RpClumpGetFrame(own->clump), &up);
    up.pos = {0, 2, 10};
    RwMatrixMarkModified(&up);
    SetFrameWorldMatrix(RpClumpGetFrame(other->clump), &up);
    racedouble::effectViews[own] = racedouble::effectViews[other] = TPodEffectView{};
    TInterfaceGame* game = nullptr;
    {
        RwCamera* lens = RwCameraCreate();
        RwObjectSetFrame(&lens->object, RwFrameCreate());
        lens->frameBuffer = RwRasterCreate(64, 48, 0, rwRASTERTYPECAMERA);
        ASSERT_TRUE(Rt2dOpen(lens));
        game = new TInterfaceGame;
        game->shownPod = own;
        gTInterfaceGame = game;
        for (TEntity* pod : {own, other}) {
            auto* arrow = new TSFX_Arrow(pod);
            ASSERT_EQ(gTSFXManager->Register(arrow->GetName(), arrow), 1);
            arrow->SetActive(1);
        }
        Tick();
        DrawShownEffects();
        // The other pod's arrow stands one unit over it (world y 3, 192 rows
        // above the middle); the player's own would stand at y -2.
        EXPECT_GT(LitRows(320, 30, 70), 5);
        EXPECT_EQ(LitRows(320, 350, 390), 0);
        EXPECT_EQ(LitRows(100, 0, 480), 0);
        // Once the interface shows another pod, the player's arrow shows too.
        game->shownPod = nullptr;
        Tick();
        DrawShownEffects();
        EXPECT_GT(LitRows(320, 350, 390), 5);
        gTInterfaceGame = nullptr;
        delete game;
        Rt2dClose();
        RwRasterDestroy(lens->frameBuffer);
        RwFrame* frame = RwCameraGetFrame(lens);
        RwObjectSetFrame(&lens->object, nullptr);
        RwCameraDestroy(lens);
        RwFrameDestroy(frame);
    }
    gTSFXManager->DeleteAll();
    CameraDestroy(raceCamera);
}

TEST_F(EffectRenderTest, ATimedLightBrightensALitQuadAsItFades)
{
    // A lit ground of two triangles facing the camera, in a world of its own.
    WorldBuildInput in;
    in.flags = rpWORLDNORMALS | rpWORLDLIGHT;
    in.positions = {{-4, -4, 10}, {4, -4, 10}, {4, 4, 10}, {-4, 4, 10}};
    in.normals = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
    RpMaterial* white = RpMaterialCreate();
    in.materials = {white};
    in.triangles = {{{0, 2, 1}, 0}, {{0, 3, 2}, 0}};
    RpWorld* world = WorldBuildCreate(in);
    RpMaterialDestroy(white);
    ASSERT_NE(world, nullptr);
    RpWorldAddCamera(world, camera);
    // The lamp hangs 3 in front of the quad and fades from dark to white.
    TEntity* host = Entity("host", {{"lamp", {0, 0, 7}}});
    gFrameTime = 0.04f;
    auto* light = new TSFX_Light(10, "lamp", 10, 10, 0, 0, 0, 1, 1, 1);
    RpWorldAddLight(world, light->light);
    light->SetParentAtomic(&host->clump->object);
    ASSERT_EQ(gTSFXManager->Register("lamp", light), 1);
    light->SetActive(1);
    std::vector<int> brightness;
    for (int tick = 0; tick < 12; tick += 1) {
        Tick();
        gTSFXManager->Render(frame);
        DrawFrame([world] { RpWorldRender(world); });
        if (tick % 4 == 1) brightness.push_back(static_cast<int>(BackBufferPixel(320, 240) & 0xFF));
    }
    ASSERT_EQ(brightness.size(), 3u);
    EXPECT_LT(brightness[0], brightness[1]);
    EXPECT_LT(brightness[1], brightness[2]);
    EXPECT_GT(brightness[2], 30);
    gTSFXManager->DeleteAll();
    RpWorldRemoveCamera(world, camera);
    RpWorldDestroy(world);
}

// A pod over a grey collision square seen from 10 above: its shadow darkens
// the ground under the silhouette, leaves the rest of the mesh's ground as it
// is, and goes as a whole once part of the mesh hangs over the edge.
TEST_F(EffectRenderTest, AShadowDarkensTheGroundUnderAPodAndHidesOffTheEdge)
{
    WorldBuildInput in;
    in.flags = 0;
    in.positions = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}};
    in.triangles = {{{0, 2, 1}, -1}, {{0, 3, 2}, -1}};
    RpWorld* collision = WorldBuildCreate(in);
    ASSERT_NE(RpCollisionWorldBuildData(collision, nullptr), nullptr);
    auto* track = static_cast<TTrack*>(std::memset(operator new(sizeof(TTrack)), 0, sizeof(TTrack)));
    track->collisionWorld = collision;
    gTrack = track;
    // The ground drawn: the same square, grey.
    RpClump* ground = MakeClump({{"ground", {}, 2, 2, 5}});
    auto paint = [](RpClump* clump, RwRGBA colour) {
        for (RpAtomic* atomic : RaceData::AtomicsOf(clump))
            for (int i = 0; i < atomic->geometry->numVertices; ++i) atomic->geometry->preLitLum[i] = colour;
    };
    paint(ground, {160, 160, 160, 255});
    RwMatrix mirror{};
    RwMatrixSetIdentity(&mirror);
    mirror.right = {-1, 0, 0};  // turns its faces to the camera above
    RwMatrixMarkModified(&mirror);
    RpGeometryTransform(RaceData::AtomicsOf(ground)[0]->geometry, &mirror);
    // The shadow mesh (6 x 6 vertices of side 2) and the pod's silhouette
    // (side 1), both in their model's x-y plane; the mesh's vertex alpha keeps
    // the multiplicative blend of its render step.
    RwMatrix swap{};
    RwMatrixSetIdentity(&swap);
    swap.up = {0, 0, 1};
    swap.at = {0, 1, 0};
    RwMatrixMarkModified(&swap);
    RpClump* mesh = MakeClump({{"shadow", {}, 6, 6, 1}});
    paint(mesh, {255, 255, 255, 200});
    RpGeometryTransform(RaceData::AtomicsOf(mesh)[0]->geometry, &swap);
    RaceData::File("SFX\\shadow.dff", RaceData::ClumpBytes(mesh));
    RpClump* model = MakeClump({{"silhouette", {}, 2, 2, 0.5f}});
    paint(model, {40, 40, 40, 255});
    RpGeometryTransform(RaceData::AtomicsOf(model)[0]->geometry, &swap);
    TEntity* pod = Entity("Pod1", {{"body"}}, {}, kEntityPod);
    TPodEffectView view;
    view.shadowModel = model;
    view.hasHull = 1;
    view.hullZ = {0, 1, 0};
    racedouble::effectViews[pod] = view;
    // The pod one above the ground at x, its model's z axis up.
    auto place = [&](float x) {
        RwMatrix m{};
        RwMatrixSetIdentity(&m);
        m.up = {0, 0, -1};
        m.at = {0, 1, 0};
        m.pos = {x, 1, 0};
        RwMatrixMarkModified(&m);
        SetFrameWorldMatrix(RpClumpGetFrame(model), &m);
        RwFrameTranslate(RpClumpGetFrame(pod->clump), &m.pos, rwCOMBINEREPLACE);
    };
    place(0);
    ASSERT_EQ(luaL_dostring(gTScriptHost->State(), "shadow('Pod1', 'shadow.dff')"), 0);
    ASSERT_EQ(gTSFXManager->shadowCount, 1u);
    // Looking straight down from 10: 64 pixels a unit, the pod at the middle.
    RwMatrix down{};
    RwMatrixSetIdentity(&down);
    down.right = {-1, 0, 0};
    down.up = {0, 0, 1};
    down.at = {0, -1, 0};
    down.pos = {0, 10, 0};
    RwMatrixMarkModified(&down);
    RwFrameTransform(frame, &down, rwCOMBINEREPLACE);
    auto drawn = [&] {
        Tick();
        DrawFrame([&] {
            // The ground is drawn under what the last frame's shadows left
            // in force, as the game draws its sky: still opaque.
            EngineSetRenderState(rwRENDERSTATEZTESTENABLE, 1);
            EngineSetRenderState(rwRENDERSTATEZWRITEENABLE, 1);
            RpClumpRender(ground);
            gTSFXManager->RenderShadows(frame);
        });
    };
    const DWORD grey = 0xA0A0A0;
    drawn();
    // The silhouette, 1.56 wide on the ground, darkens it to 40/255 of grey.
    ExpectBackBufferPixel(320, 240, 0x191919);
    ExpectBackBufferPixel(340, 260, 0x191919);
    // The mesh spreads to 1.56 either side; its white border keeps the grey.
    ExpectBackBufferPixel(320 + 75, 240, grey);
    ExpectBackBufferPixel(320, 240 - 75, grey);
    ExpectBackBufferPixel(320 + 150, 240, grey);
    // Part of the mesh over the edge: no shadow anywhere on the row.
    place(4.5f);
    drawn();
    for (int x = 0; x < 640; x += 8) ExpectBackBufferPixel(x, 240, grey);
    place(0);
    drawn();
    ExpectBackBufferPixel(320, 240, 0x191919);

    gTSFXManager->DeleteAll();
    RpClumpDestroy(ground);
    RpClumpDestroy(model);
    gTrack = nullptr;
    gRayWorld = nullptr;
    gRayHitTriangle = nullptr;
    operator delete(track);
    RpWorldDestroy(collision);
}

}  // namespace
