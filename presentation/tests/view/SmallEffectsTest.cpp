// Timed lights, damage effects, sparks and pod markers.
#include <cmath>
#include <filesystem>

#include "SFXFixture.h"
#include "Rt2d.h"
#include "presentation/camera/TCamera.h"
#include "presentation/effects/TSFX_Arrow.h"
#include "presentation/effects/TSFX_Effects.h"
#include "presentation/effects/TSFX_ParticleSystem.h"
#include "presentation/interface/TInterfaceGame.h"

namespace {

class SmallEffectsTest : public SFXTest {};

TEST_F(SmallEffectsTest, ATimedLightFadesOverItsFramesThenEnds)
{
    TEntity* host = Entity("host", {{"lamp", {0, 2, 0}}});
    gFrameTime = 0.02f;  // 50 updates a second on a 25-frame clock
    auto* light = new TSFX_Light(10, "lamp", 1, 3, 0, 0, 0, 1, 0.5f, 0.25f);
    light->SetParentAtomic(&host->clump->object);
    ASSERT_EQ(gTSFXManager->Register("light", light), 1);
    light->SetActive(1);
    RwFrame* camera = RwFrameCreate();
    std::vector<uint32_t> steps;
    for (int tick = 0; tick < 20; ++tick) {
        Tick();
        steps.push_back(light->pendingSteps);
        gTSFXManager->Render(camera);
    }
    EXPECT_EQ(steps[0], 0u);
    EXPECT_EQ(steps[1], 1u);
    EXPECT_EQ(steps[2], 0u);
    EXPECT_TRUE(light->active);  // 0.4 s: the clock is on its last frame
    EXPECT_NEAR(light->currentColour.red, 1.0f, 1e-5f);
    EXPECT_NEAR(light->currentColour.green, 0.5f, 1e-5f);
    EXPECT_NEAR(light->currentRadius, 3.0f, 1e-5f);
    EXPECT_FLOAT_EQ(RwFrameGetMatrix(RpLightGetFrame(light->light))->pos.y, 2.0f);
    Tick();
    EXPECT_FALSE(light->active);
    // Without a track world a stopped light stays lit.
    EXPECT_EQ(light->light->object.object.flags, 2);

    auto* instant = new TSFX_Light(0, "lamp", 1, 3, 0, 0, 0, 1, 1, 1);
    instant->SetParentAtomic(&host->clump->object);
    ASSERT_EQ(gTSFXManager->Register("instant", instant), 1);
    instant->SetActive(1);
    Tick();
    EXPECT_FALSE(instant->active);
    // A light whose atomic is missing is refused.
    auto* lost = new TSFX_Light(5, "none", 1, 1, 0, 0, 0, 0, 0, 0);
    lost->SetParentAtomic(&host->clump->object);
    EXPECT_EQ(gTSFXManager->Register("lost", lost), 0);
    delete lost;
    RwFrameDestroy(camera);
}

class DamagesTest : public SFXTest {
protected:
    void SetUp() override
    {
        SFXTest::SetUp();
        for (const char* side : {"1Left", "1Right", "2Left", "2Right", "3Left", "3Right"})
            Description(std::string("dmg") + side, "frameRate(16)");
        pod = Entity("Player1", {{"body"}}, {0, 0, 0}, kEntityPod);
        view.maxLife = 1;
        racedouble::effectViews[pod] = view;
        damages = new TSFX_Damages(pod, "dmg", gTScriptHost);
        ASSERT_EQ(gTSFXManager->Register(damages->GetName(), damages), 1);
        damages->SetActive(1);
    }
    void Set(float left, float right, uint32_t word = 0, int remote = 0)
    {
        auto& v = racedouble::effectViews[pod];
        v.leftDamage = left;
        v.rightDamage = right;
        v.damageWord = word;
        v.remote = remote;
    }
    // The level shown on each side (0 none), as left * 10 + right.
    int Shown() const
    {
        auto level = [this](TSFX* current) {
            for (int i = 0; i < 6; ++i)
                if (current && current == damages->levels[i]) return i / 2 + 1;
            return 0;
        };
        return level(damages->currentLeft) * 10 + level(damages->currentRight);
    }
    TEntity* pod = nullptr;
    TPodEffectView view;
    TSFX_Damages* damages = nullptr;
};

TEST_F(DamagesTest, EachSideShowsTheLevelOfItsDamage)
{
    EXPECT_STREQ(damages->GetName(), "damages_Player1_no name");
    EXPECT_EQ(damages->network, 0u);
    // Above the threshold one unit over the float nearest 0.7.
    const float kAboveSeventy = std::nextafter(std::nextafter(0.7f, 1.0f), 1.0f);
    struct Case {
        float left, right;
        uint32_t word;
        int remote;
        int shown;
    } cases[] = {
        {0, 0, 0, 0, 0},       {0.25f, 0.2500001f, 0, 0, 1}, {0.475f, 0.48f, 0, 0, 12},
        {0.7f, kAboveSeventy, 0, 0, 23}, {0.9f, 0, 0, 0, 30},  {0, 0, 9, 1, 0},  // no network: remote words unused
    };
    for (const Case& c : cases) {
        Set(c.left, c.right, c.word, c.remote);
        Tick();
        EXPECT_EQ(Shown(), c.shown) << c.left << " " << c.right;
        EXPECT_EQ(damages->send, 0u);
    }
    // In a network game a remote pod shows its station's word: 9 is level 1 left, 2 right.
    damages->network = 1;
    Set(0, 0, 9, 1);
    Tick();
    EXPECT_EQ(Shown(), 12);
    // A local pod announces a change, and only a change.
    Set(0.5f, 0);
    Tick();
    EXPECT_EQ(damages->send, 1u);
    Tick();
    EXPECT_EQ(damages->send, 0u);
    Set(0, 0);
    Tick();
    EXPECT_EQ(Shown(), 0);
    EXPECT_EQ(damages->send, 1u);
    TSFX* shown = damages->levels[0];
    Set(0.3f, 0);
    Tick();
    EXPECT_TRUE(shown->active);
    // A dead pod switches its effects off and ends the damage effect.
    racedouble::effectViews[pod].dead = 1;
    Tick();
    EXPECT_FALSE(shown->active);
    EXPECT_FALSE(damages->active);
}

TEST_F(DamagesTest, ASecondEffectOfTheSameBaseFindsItsLevelsTaken)
{
    TEntity* other = Entity("Player2", {{"body"}}, {5, 0, 0}, kEntityPod);
    auto* second = new TSFX_Damages(other, "dmg", gTScriptHost);
    ASSERT_EQ(gTSFXManager->Register(second->GetName(), second), 1);
    for (TSFX_Script* level : second->levels) EXPECT_EQ(level, nullptr);
}

TEST_F(SmallEffectsTest, SparksFollowTheSideThePodTouches)
{
    TEntity* pod = Entity("Pod1", {{"left", {-1, 0, 0}}, {"right", {1, 0, 0}}}, {0, 0, 0}, kEntityPod);
    racedouble::effectViews[pod] = TPodEffectView{};
    RaceData::File("SFX\\spark.ini", "kind 1\r\nvelocityK1 1\r\nrender_mode normal\r\nmax_particles 4\r\n"
                                     "duration 5\r\nbegin_size 1\r\nend_size 1\r\nbegin_color 1,1,1,1\r\n"
                                     "end_color 1,1,1,1\r\nsprite none\r\nnb_sprites 0\r\n");
    Description("sfx_sparks", "particules(0, 'left', 'spark', 0) particules(0, 'right', 'spark', 0)");
    auto* sparks = new TSFX_Sparks(pod, "sfx_sparks", gTScriptHost);
    ASSERT_EQ(gTSFXManager->Register(sparks->GetName(), sparks), 1);
    sparks->SetActive(1);
    ASSERT_TRUE(sparks->systemA && sparks->systemB);
    EXPECT_EQ(sparks->systemA->showWhileRunning, 0u);
    auto touch = [&](uint8_t side) {
        racedouble::effectViews[pod].contactSide = side;
        Tick();
    };
    touch(1);
    EXPECT_TRUE(sparks->systemA->active);
    EXPECT_EQ(sparks->systemA->showWhileRunning, 1u);
    touch(2);
    EXPECT_TRUE(sparks->systemB->active);
    touch(0);
    EXPECT_EQ(sparks->systemA->loopCounter, 0);
    EXPECT_EQ(sparks->systemB->loopCounter, 0);
    racedouble::effectViews[pod].dead = 1;
    Tick();
    EXPECT_FALSE(sparks->active);
}

class MarkerTest : public SFXTest {
protected:
    void SetUp() override
    {
        SFXTest::SetUp();
        Clump("arrow.dff", {{"arrow"}});
        for (const char* name : {"sfx_arrowBlue", "sfx_arrowRed", "sfx_rat", "sfx_flagpos"})
            Description(name, "mesh('arrow.dff')");
        camera = CameraCreate(nullptr, nullptr, nullptr);
        racedouble::raceCamera = camera;
        gTSFXManager->cameraPosition = {0, 0, 0};
        // The race interface draws with the 2D toolkit.
        lens = RwCameraCreate();
        RwObjectSetFrame(&lens->object, RwFrameCreate());
        lens->frameBuffer = RwRasterCreate(64, 48, 0, rwRASTERTYPECAMERA);
        ASSERT_TRUE(Rt2dOpen(lens));
        game = new TInterfaceGame;
        gTInterfaceGame = game;
    }
    void TearDown() override
    {
        gTInterfaceGame = nullptr;
        delete game;
        Rt2dClose();
        RwRasterDestroy(lens->frameBuffer);
        RwFrame* frame = RwCameraGetFrame(lens);
        RwObjectSetFrame(&lens->object, nullptr);
        RwCameraDestroy(lens);
        RwFrameDestroy(frame);
        gTSFXManager->DeleteAll();
        CameraDestroy(camera);
        SFXTest::TearDown();
    }
    RwCamera* lens = nullptr;
    TSFX_Arrow* Arrow(TEntity* pod)
    {
        auto* arrow = new TSFX_Arrow(pod);
        if (!gTSFXManager->Register(arrow->GetName(), arrow)) {
            delete arrow;
            return nullptr;
        }
        arrow->SetActive(1);
        return arrow;
    }
    TCamera* camera = nullptr;
    TInterfaceGame* game = nullptr;
};

TEST_F(MarkerTest, ArrowsShowOverOtherLivingPodsAtAScaleThatFollowsTheDistance)
{
    TEntity* own = Entity("Player1", {{"body"}}, {0, 0, 10}, kEntityPod);
    TEntity* other = Entity("Player2", {{"body"}}, {0, 0, 40}, kEntityPod);
    racedouble::effectViews[own] = racedouble::effectViews[other] = TPodEffectView{};
    game->shownPod = own;
    TSFX_Arrow* mine = Arrow(own);
    TSFX_Arrow* theirs = Arrow(other);
    ASSERT_TRUE(mine && theirs);
    EXPECT_STREQ(theirs->GetName(), "arrow_Player2");
    EXPECT_STREQ(theirs->script->descriptionName, "sfx_arrowBlue");
    Tick();
    EXPECT_FALSE(mine->visible);
    EXPECT_FALSE(mine->script->active);
    EXPECT_TRUE(theirs->visible);
    EXPECT_TRUE(theirs->script->active);
    EXPECT_NEAR(theirs->scale.x, 2.0f, 1e-4f);  // 40 units away
    const RwMatrix* placed = RwFrameGetMatrix(RpClumpGetFrame(theirs->script->GetClump()));
    EXPECT_NEAR(placed->pos.z, 41.0f, 1e-4f);  // one unit along the pod's at axis
    // A dead pod loses its arrow, and gets it back when it lives again.
    racedouble::effectViews[other].dead = 1;
    Tick();
    EXPECT_FALSE(theirs->visible);
    racedouble::effectViews[other].dead = 0;
    Tick();
    EXPECT_TRUE(theirs->visible);
    // In a flag game the holder's arrow is hidden.
    game->flagMode = 1;
    game->flagHolder = other;
    Tick();
    EXPECT_FALSE(theirs->visible);
}

TEST_F(MarkerTest, TeamGamesPaintTeamOneRedOnlyForARealPlayerDigit)
{
    racedouble::net.initialized = 1;
    racedouble::net.gameType = 2;
    racedouble::players[3] = {"three", 1};
    racedouble::players[4] = {"four", 0};
    struct Case {
        const char* name;
        int remote;
        const char* description;
    } cases[] = {{"Player3", 0, "sfx_arrowRed"}, {"Player4", 0, "sfx_arrowBlue"},  {"POD_NET3", 1, "sfx_arrowRed"},
                 {"PlayerX", 0, "sfx_arrowBlue"}, {"Player9", 0, "sfx_arrowBlue"}, {"Pl", 0, "sfx_arrowBlue"}};
    for (const Case& c : cases) {
        TEntity* pod = Entity(c.name, {{"body"}}, {0, 0, 5}, kEntityPod);
        TPodEffectView view;
        view.remote = c.remote;
        racedouble::effectViews[pod] = view;
        TSFX_Arrow arrow(pod);
        EXPECT_STREQ(arrow.script->descriptionName, c.description) << c.name;
        delete arrow.script;
    }
    racedouble::net.gameType = 1;
    TSFX_Arrow solo(Entity("Player5", {{"body"}}, {0, 0, 5}, kEntityPod));
    EXPECT_STREQ(solo.script->descriptionName, "sfx_arrowBlue");
    delete solo.script;
}

TEST_F(MarkerTest, TheRatStandsOverTheHolderOrBeforeTheCamera)
{
    TEntity* own = Entity("Player1", {{"body"}}, {0, 0, 10}, kEntityPod);
    TEntity* holder = Entity("Player2", {{"body"}}, {0, 0, 20}, kEntityPod);
    game->shownPod = own;
    auto* rat = new TSFX_Rat;
    auto* flagPos = new TSFX_FlagPos;
    ASSERT_EQ(gTSFXManager->Register(rat->GetName(), rat), 1);
    ASSERT_EQ(gTSFXManager->Register(flagPos->GetName(), flagPos), 1);
    rat->SetActive(1);
    flagPos->SetActive(1);
    EXPECT_STREQ(rat->script->GetName(), "sfx_of_the_rat_script");
    Tick();
    EXPECT_FALSE(rat->visible);  // no flag game
    EXPECT_FALSE(flagPos->visible);
    game->flagMode = 1;
    game->flagHolder = holder;
    game->flagHolderNumber = 2;
    Tick();
    EXPECT_TRUE(rat->visible);
    EXPECT_TRUE(flagPos->visible);
    EXPECT_NEAR(RwFrameGetMatrix(RpClumpGetFrame(rat->script->GetClump()))->pos.z, 21.0f, 1e-4f);
    // The local player holds the flag: the rat sits before the lens, the pointer hides.
    game->flagHolder = own;
    Tick();
    EXPECT_FALSE(flagPos->visible);
    EXPECT_FLOAT_EQ(rat->scale.x, 0.1f);
    const RwMatrix* placed = RwFrameGetMatrix(RpClumpGetFrame(rat->script->GetClump()));
    EXPECT_NEAR(placed->pos.z, 0.6f, 1e-4f);
    EXPECT_NEAR(placed->pos.x, 0.4f, 1e-4f);
    // The flag on the ground (holder number 0) hides the rat.
    game->flagHolderNumber = 0;
    Tick();
    EXPECT_FALSE(rat->visible);
}

}  // namespace

namespace {

TEST_F(SmallEffectsTest, ATrailFollowsItsAtomicAsWideAsAThirdOfItsStep)
{
    TEntity* host = Entity("host", {{"tip"}});
    Clump("flare.dff", {{"trail", {}, 2, 5, 1}});
    auto* trail = new TSFX_Flare("tip", "none", "");
    ASSERT_TRUE(trail->valid);
    EXPECT_STREQ(trail->GetName(), "flare");
    trail->SetParentAtomic(&host->clump->object);
    ASSERT_EQ(gTSFXManager->Register("trail", trail), 1);
    trail->SetActive(1);
    const RwVector3* v = trail->trailAtomic->geometry->morphTarget[0].verts;
    // Standing still the trail has no width: every vertex on the atomic.
    Tick();
    EXPECT_EQ(trail->width, 0.0f);
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(std::fabs(v[i].x) + std::fabs(v[i].y) + std::fabs(v[i].z), 0.0f, 1e-5f);
    RwFrame* root = RpClumpGetFrame(host->clump);
    const RwVector3 step = {3, 0, 0};
    for (int i = 0; i < 5; ++i) {
        RwFrameTranslate(root, &step, rwCOMBINEPOSTCONCAT);
        Tick();
    }
    EXPECT_NEAR(trail->width, 1.0f, 1e-5f);
    // The newest pair sits on the atomic, half the width to either side; the
    // oldest lies four steps behind it.
    float low = 1e9f, high = -1e9f;
    for (int i = 0; i < 10; ++i) {
        low = std::min(low, v[i].x);
        high = std::max(high, v[i].x);
    }
    EXPECT_NEAR(high, 0.5f, 1e-4f);
    EXPECT_NEAR(low, -12.5f, 1e-4f);

    // A trail mesh of another size is refused.
    Clump("flare.dff", {{"trail"}});
    TSFX_Flare small("tip", "none", "");
    EXPECT_FALSE(small.valid);
}

TEST_F(SmallEffectsTest, HideAtomicTakesNamedAtomicsOutOfTheirWorld)
{
    TEntity* host = Entity("host", {{"arm"}, {"leg"}});
    const RwBBox box = {{100, 100, 100}, {-100, -100, -100}};
    RpWorld* world = RpWorldCreate(&box);
    for (RpAtomic* atomic : RaceData::AtomicsOf(host->clump)) RpWorldAddAtomic(world, atomic);
    ASSERT_EQ(luaL_dostring(gTScriptHost->State(), "HideAtomic('host', 'arm', 1) HideAtomic('nobody', 'arm', 1)"), 0);
    EXPECT_EQ(RpAtomicGetWorld(Atomic(host->clump, "arm")), nullptr);
    EXPECT_EQ(RpAtomicGetWorld(Atomic(host->clump, "leg")), world);
    RpWorldRemoveAtomic(world, Atomic(host->clump, "leg"));
    RpWorldDestroy(world);
}

}  // namespace
