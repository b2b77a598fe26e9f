// Pod shadows laid on a flat track of collision triangles.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "SFXFixture.h"
#include "WorldBuild.h"
#include "game/track/TTrack.h"
#include "presentation/effects/TSFX_Shadow.h"

namespace {

class ShadowEffectTest : public SFXTest {
protected:
    void SetUp() override
    {
        SFXTest::SetUp();
        // The ground: the square of side 10 at height 0, facing up.
        WorldBuildInput in;
        in.flags = 0;
        in.positions = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}};
        in.triangles = {{{0, 2, 1}, -1}, {{0, 3, 2}, -1}};
        ground = WorldBuildCreate(in);
        ASSERT_NE(RpCollisionWorldBuildData(ground, nullptr), nullptr);
        track = static_cast<TTrack*>(std::memset(operator new(sizeof(TTrack)), 0, sizeof(TTrack)));
        track->collisionWorld = ground;
        gTrack = track;
        // The shadow mesh: 6 x 6 vertices in the model's x-y plane.
        RpClump* mesh = MakeClump({{"shadow", {}, 6, 6, 1}});
        RwMatrix swap{};
        RwMatrixSetIdentity(&swap);
        swap.up = {0, 0, 1};
        swap.at = {0, 1, 0};
        RwMatrixMarkModified(&swap);
        RpGeometryTransform(RaceData::AtomicsOf(mesh)[0]->geometry, &swap);
        RaceData::File("SFX\\shadow.dff", RaceData::ClumpBytes(mesh));
        Clump("small.dff", {{"shadow"}});
        pod = Entity("Pod1", {{"body"}}, {0, 1, 0}, kEntityPod);
        model = MakeClump({{"silhouette"}});
        TPodEffectView view;
        view.shadowModel = model;
        view.hasHull = 1;
        view.hullZ = {0, 1, 0};
        racedouble::effectViews[pod] = view;
        PlacePod(0);
    }
    void TearDown() override
    {
        gTSFXManager->DeleteAll();
        RpClumpDestroy(model);
        gTrack = nullptr;
        gRayWorld = nullptr;
        gRayHitTriangle = nullptr;
        operator delete(track);
        RpWorldDestroy(ground);
        SFXTest::TearDown();
    }
    // The pod and its shadow model at x, one unit above the ground; the
    // model's z axis points up.
    void PlacePod(float x)
    {
        RwMatrix m{};
        RwMatrixSetIdentity(&m);
        m.up = {0, 0, -1};
        m.at = {0, 1, 0};
        m.pos = {x, 1, 0};
        RwMatrixMarkModified(&m);
        SetFrameWorldMatrix(RpClumpGetFrame(model), &m);
        RwFrameTranslate(RpClumpGetFrame(pod->clump), &m.pos, rwCOMBINEREPLACE);
    }
    TSFX_Shadow* Shadow() const { return gTSFXManager->shadowCount ? static_cast<TSFX_Shadow*>(gTSFXManager->shadows[0]) : nullptr; }

    RpWorld* ground = nullptr;
    TTrack* track = nullptr;
    TEntity* pod = nullptr;
    RpClump* model = nullptr;
};

TEST_F(ShadowEffectTest, TheMeshLiesOnTheGroundAndHidesOffTheEdge)
{
    ASSERT_EQ(luaL_dostring(gTScriptHost->State(), "shadow('Pod1', 'shadow.dff')"), 0);
    TSFX_Shadow* shadow = Shadow();
    ASSERT_NE(shadow, nullptr);
    EXPECT_STREQ(shadow->GetName(), "Pod1_shadow");
    EXPECT_TRUE(shadow->active);
    ASSERT_NE(ShadowSharedTexture(), nullptr);
    EXPECT_EQ(shadow->receiverAtomic->geometry->matList.materials[0]->texture, ShadowSharedTexture());
    Tick();
    EXPECT_TRUE(shadow->shown);
    const RwVector3* v = shadow->receiverAtomic->geometry->morphTarget[0].verts;
    // 0.1 over the ground along its normal (the query stops just short of it).
    for (int i = 0; i < kShadowVertices; ++i) EXPECT_NEAR(v[i].y, 0.12f, 0.03f) << i;
    // Seen from 2.8 above the ground the unit mesh spreads to about 1.56 units.
    EXPECT_NEAR(v[0].x, -1.0f * 2.8f / 1.8f, 0.03f);
    Tick();
    EXPECT_TRUE(shadow->shown);  // again, from the remembered triangles

    PlacePod(4.5f);  // part of the mesh now falls beyond the edge
    Tick();
    EXPECT_FALSE(shadow->shown);
    PlacePod(0);
    Tick();
    EXPECT_TRUE(shadow->shown);
}

// The shared camera texture is drawn once a frame, by the last shadow that
// can draw: passes before it would be cleared away unseen.
TEST_F(ShadowEffectTest, OnlyTheLastActiveShadowDrawsTheSharedTexture)
{
    // Silhouettes of 8 and 18 triangles tell the other two pods' passes apart
    // from Pod1's 2.
    std::vector<RpClump*> models = {MakeClump({{"silhouette", {}, 3, 3, 1}}), MakeClump({{"silhouette", {}, 4, 4, 1}})};
    for (int i = 0; i < 2; ++i) {
        const std::string name = "Pod" + std::to_string(i + 2);
        TEntity* other = Entity(name.c_str(), {{"body"}}, {0, 1, 0}, kEntityPod);
        TPodEffectView view = racedouble::effectViews[pod];
        view.shadowModel = models[size_t(i)];
        racedouble::effectViews[other] = view;
        RwFrameTransform(RpClumpGetFrame(models[size_t(i)]), RwFrameGetMatrix(RpClumpGetFrame(model)), rwCOMBINEREPLACE);
    }
    ASSERT_EQ(luaL_dostring(gTScriptHost->State(),
                            "shadow('Pod1', 'shadow.dff') shadow('Pod2', 'shadow.dff') shadow('Pod3', 'shadow.dff')"),
              0);
    ASSERT_EQ(gTSFXManager->shadowCount, 3u);
    // The clears of the texture and the triangles drawn after the last one.
    auto passes = [] {
        int clears = 0;
        std::vector<uint64_t> drawn;
        for (const D3D8Call& call : d3d8rec::calls()) {
            if (call.method == "Clear" && (call.args[2] & D3DCLEAR_TARGET)) {
                ++clears;
                drawn.clear();
            } else if (call.method == "DrawIndexedPrimitive") {
                drawn.push_back(call.args[4]);
            } else if (call.method == "DrawPrimitive") {
                drawn.push_back(call.args[2]);
            }
        }
        return std::pair{clears, drawn};
    };
    struct Case {
        uint32_t active[3];
        uint64_t triangles;
    } cases[] = {{{1, 1, 1}, 18}, {{1, 1, 0}, 8}, {{1, 0, 0}, 2}, {{0, 0, 0}, 0}};
    for (const Case& c : cases) {
        for (int i = 0; i < 3; ++i) gTSFXManager->shadows[i]->active = c.active[i];
        d3d8rec::clearCalls();
        Tick();
        const auto [clears, drawn] = passes();
        EXPECT_EQ(clears, c.triangles ? 1 : 0) << c.triangles;
        EXPECT_EQ(drawn, c.triangles ? std::vector<uint64_t>{c.triangles} : std::vector<uint64_t>{});
    }
    gTSFXManager->DeleteAll();
    for (RpClump* m : models) RpClumpDestroy(m);
}

TEST_F(ShadowEffectTest, ShadowsWithoutWhatTheyNeedAreRefusedAndTheTextureGoesWithTheLast)
{
    struct Case {
        const char* file;
        bool model, hull;
    } refused[] = {{"small.dff", true, true}, {"none.dff", true, true}, {"shadow.dff", false, true},
                   {"shadow.dff", true, false}};
    for (const Case& c : refused) {
        TPodEffectView view = racedouble::effectViews[pod];
        view.shadowModel = c.model ? model : nullptr;
        view.hasHull = c.hull;
        racedouble::effectViews[pod] = view;
        auto* shadow = new TSFX_Shadow(c.file, ground, {0, 0, 0}, pod);
        EXPECT_EQ(gTSFXManager->RegisterShadow(shadow->GetName(), shadow), 0) << c.file;
        delete shadow;
    }
    racedouble::effectViews[pod].shadowModel = model;
    racedouble::effectViews[pod].hasHull = 1;
    auto* first = new TSFX_Shadow("shadow.dff", ground, {0, 0, 0}, pod);
    auto* second = new TSFX_Shadow("shadow.dff", ground, {0, 0, 0}, pod);
    RwTexture* shared = ShadowSharedTexture();
    ASSERT_NE(shared, nullptr);
    delete first;
    EXPECT_EQ(ShadowSharedTexture(), shared);
    delete second;
    EXPECT_EQ(ShadowSharedTexture(), nullptr);
}

}  // namespace
