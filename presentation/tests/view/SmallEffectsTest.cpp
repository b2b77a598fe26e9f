// Timed lights, damage effects, sparks and pod markers.
#include <cmath>
#include <cstring>
#include <filesystem>

#include "AnimBuild.h"
#include "SFXFixture.h"
#include "SkinnedBar.h"
#include "WorldBuild.h"
#include "game/engine/TEngine.h"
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
    // An update of 0.02 s is half a frame of the 25-frame clock, so a step falls due on every
    // second update: the counts below begin 0, 1, 0. The light's ten frames last 0.4 s, which is
    // 20 updates.
    gFrameTime = 0.02f;  // 50 updates a second on a 25-frame clock
    // Runs for ten frames from radius 1 and black to radius 3 and the colour (1, 0.5, 0.25). The
    // checks after the loop read those end values.
    auto* light = new TSFX_Light(10, "lamp", 1, 3, 0, 0, 0, 1, 0.5f, 0.25f);
    // The parent has to be set before Register, because registration looks for the atomic "lamp"
    // under it and refuses the effect when there is none.
    light->SetParentAtomic(&host->clump->object);
    ASSERT_EQ(gTSFXManager->Register("light", light), 1);
    light->SetActive(1);
    RwFrame* camera = RwFrameCreate();
    std::vector<uint32_t> steps;
    for (int tick = 0; tick < 20; ++tick) {
        Tick();
        // Read between the update and Render, so the number is what the update alone left for this
        // drawn frame.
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
    // The light's frame has taken the lamp's place, two units above the host.
    EXPECT_FLOAT_EQ(RwFrameGetMatrix(RpLightGetFrame(light->light))->pos.y, 2.0f);
    // The 21st update takes the clock past the tenth frame, and only then does the effect switch
    // itself off.
    Tick();
    EXPECT_FALSE(light->active);
    // Without a track world a stopped light stays lit.
    EXPECT_EQ(light->light->object.object.flags, 2);

    // With a duration of zero the effect still registers and starts, and the first update ends it.
    auto* instant = new TSFX_Light(0, "lamp", 1, 3, 0, 0, 0, 1, 1, 1);
    instant->SetParentAtomic(&host->clump->object);
    ASSERT_EQ(gTSFXManager->Register("instant", instant), 1);
    instant->SetActive(1);
    Tick();
    EXPECT_FALSE(instant->active);
    // A light whose atomic is missing is refused.
    auto* lost = new TSFX_Light(5, "none", 1, 1, 0, 0, 0, 0, 0, 0);
    // The parent is given here, so the missing name "none" is the only ground for the refusal. A
    // refused effect is not held by the manager, which is why the test deletes it itself.
    lost->SetParentAtomic(&host->clump->object);
    EXPECT_EQ(gTSFXManager->Register("lost", lost), 0);
    delete lost;
    RwFrameDestroy(camera);
}

// One pod with a damage effect already registered and running. Tests write the pod's state with
// Set, call Tick so the effect reads it, then compare the levels through Shown.
class DamagesTest : public SFXTest {
protected:
    void SetUp() override
    {
        SFXTest::SetUp();
        // The six descriptions must exist before the effect is constructed: it builds its level
        // scripts from the base name "dmg" followed by a level and a side, such as "dmg2Left".
        for (const char* side : {"1Left", "1Right", "2Left", "2Right", "3Left", "3Right"})
            Description(std::string("dmg") + side, "frameRate(16)");
        pod = Entity("Player1", {{"body"}}, {0, 0, 0}, kEntityPod);
        view.maxLife = 1;
        racedouble::effectViews[pod] = view;
        damages = new TSFX_Damages(pod, "dmg", gTScriptHost);
        ASSERT_EQ(gTSFXManager->Register(damages->GetName(), damages), 1);
        damages->SetActive(1);
    }
    // Changes only these four values of the pod's view and keeps the rest, such as maxLife and
    // dead. Because of the defaults, a call with two arguments also makes the pod local again and
    // clears its word.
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
        // The level array holds two entries per level, so index 0 and 1 give level 1, 2 and 3 give
        // level 2, 4 and 5 give level 3. For example, levels[4] on the left and nothing on the
        // right reads as 30. A null current effect counts as 0.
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
    // The pairs sit close around each threshold. 0.25 still shows nothing while 0.2500001 shows
    // level 1, 0.475 is level 1 while 0.48 is level 2, and 0.7 is level 2 while the float two
    // steps above it is level 3. A value equal to 0.25 or 0.7 therefore belongs to the lower
    // level.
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
        // The shown levels change from case to case, yet nothing is announced, since the effect's
        // network field is 0.
        EXPECT_EQ(damages->send, 0u);
    }
    // In a network game a remote pod shows its station's word: 9 is level 1 left, 2 right.
    damages->network = 1;
    // Both damages are 0 here, so the levels that appear can only come from the word.
    Set(0, 0, 9, 1);
    Tick();
    EXPECT_EQ(Shown(), 12);
    // A local pod announces a change, and only a change.
    Set(0.5f, 0);
    // The defaults of Set made the pod local, so its own damage counts again: 0.5 on the left is
    // level 2, where 1 and 2 were shown before. That difference raises send for this one update,
    // and the next update with equal damage lowers it.
    Tick();
    EXPECT_EQ(damages->send, 1u);
    Tick();
    EXPECT_EQ(damages->send, 0u);
    Set(0, 0);
    // Going back to no damage is a change too and is announced like the others.
    Tick();
    EXPECT_EQ(Shown(), 0);
    EXPECT_EQ(damages->send, 1u);
    // Entry 0 is level 1 on the left, the one that a left damage of 0.3 selects. The pointer is
    // kept to check the level effect itself after the pod dies.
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
    // Registration succeeds although no level could be made, so null entries in levels are a state
    // the effect has to run with.
    ASSERT_EQ(gTSFXManager->Register(second->GetName(), second), 1);
    for (TSFX_Script* level : second->levels) EXPECT_EQ(level, nullptr);
}

TEST_F(SmallEffectsTest, SparksFollowTheSideThePodTouches)
{
    // The two atomics carry the names used by the particle lines below. The first particle system
    // becomes systemA on the left and the second systemB on the right, so their order in the
    // description decides which side each one serves.
    TEntity* pod = Entity("Pod1", {{"left", {-1, 0, 0}}, {"right", {1, 0, 0}}}, {0, 0, 0}, kEntityPod);
    racedouble::effectViews[pod] = TPodEffectView{};
    // The particle settings have to be in place before the effect is constructed and registered,
    // since both systems of the description refer to 'spark'.
    RaceData::File("SFX\\spark.ini", "kind 1\r\nvelocityK1 1\r\nrender_mode normal\r\nmax_particles 4\r\n"
                                     "duration 5\r\nbegin_size 1\r\nend_size 1\r\nbegin_color 1,1,1,1\r\n"
                                     "end_color 1,1,1,1\r\nsprite none\r\nnb_sprites 0\r\n");
    Description("sfx_sparks", "particules(0, 'left', 'spark', 0) particules(0, 'right', 'spark', 0)");
    auto* sparks = new TSFX_Sparks(pod, "sfx_sparks", gTScriptHost);
    ASSERT_EQ(gTSFXManager->Register(sparks->GetName(), sparks), 1);
    sparks->SetActive(1);
    ASSERT_TRUE(sparks->systemA && sparks->systemB);
    EXPECT_EQ(sparks->systemA->showWhileRunning, 0u);
    // Sets the contact side and runs one update, so that the effect has reacted before the next
    // check. Side 1 drives systemA, side 2 drives systemB, and 0 means no contact.
    auto touch = [&](uint8_t side) {
        racedouble::effectViews[pod].contactSide = side;
        Tick();
    };
    touch(1);
    EXPECT_TRUE(sparks->systemA->active);
    EXPECT_EQ(sparks->systemA->showWhileRunning, 1u);
    touch(2);
    EXPECT_TRUE(sparks->systemB->active);
    // With no contact the loop counters of both systems are 0, whichever side was touched last.
    touch(0);
    EXPECT_EQ(sparks->systemA->loopCounter, 0);
    EXPECT_EQ(sparks->systemB->loopCounter, 0);
    racedouble::effectViews[pod].dead = 1;
    Tick();
    EXPECT_FALSE(sparks->active);
}

// The names an effect builds from its pod's name keep what fits their fields.
TEST_F(SmallEffectsTest, ALongPodNameIsCutToTheEffectsNameFields)
{
    // At 150 letters the name alone is longer than either field, so the cut falls inside it and
    // nothing of "_no name" remains in the results.
    const std::string podName(150, 'P');
    TEntity* pod = Entity(podName.c_str(), {{"body"}}, {0, 0, 0}, kEntityPod);
    racedouble::effectViews[pod] = TPodEffectView{};
    Description("long_sparks", "frameRate(16)");
    const std::string joined = podName + "_no name";
    auto* sparks = new TSFX_Sparks(pod, "long_sparks", gTScriptHost);
    // The cut leaves 127 characters. The effect's own name is cut after its prefix is added, so it
    // is "sparks_" and 120 letters of the pod's name, not the prefix and 127 letters.
    EXPECT_EQ(std::string(sparks->innerName), joined.substr(0, 127));
    EXPECT_EQ(std::string(sparks->GetName()), ("sparks_" + joined).substr(0, 127));
    EXPECT_EQ(std::string(sparks->inner->GetName()), joined.substr(0, 127));
    // The effect was never registered, so the test still owns it.
    delete sparks;
    // No description of this base exists, and the names are built all the same.
    auto* damages = new TSFX_Damages(pod, "long_dmg", gTScriptHost);
    EXPECT_EQ(std::string(damages->innerName), joined.substr(0, 63));
    // Here only the inner part is cut, to 63 characters, and the prefix comes on top: the full
    // name has 71.
    EXPECT_EQ(std::string(damages->GetName()), "damages_" + joined.substr(0, 63));
    delete damages;
}

// Surroundings for the effects that mark pods: one arrow mesh shared by four descriptions, a race
// camera, and a race interface whose fields the tests set to say which pod is shown and who holds
// the flag.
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
        // With the camera at the origin, a pod's z coordinate in these tests is also its distance.
        gTSFXManager->cameraPosition = {0, 0, 0};
        // The race interface draws with the 2D toolkit.
        lens = RwCameraCreate();
        RwObjectSetFrame(&lens->object, RwFrameCreate());
        lens->frameBuffer = RwRasterCreate(64, 48, 0, rwRASTERTYPECAMERA);
        ASSERT_TRUE(Rt2dOpen(lens));
        // The interface is created only after the 2D toolkit is open, and TearDown deletes it
        // before closing the toolkit again.
        game = new TInterfaceGame;
        gTInterfaceGame = game;
    }
    void TearDown() override
    {
        // The global is cleared before the object goes, so the effects deleted further down find
        // no interface instead of a dangling one.
        gTInterfaceGame = nullptr;
        delete game;
        Rt2dClose();
        RwRasterDestroy(lens->frameBuffer);
        // The frame must be fetched before it is detached, as the camera no longer knows it
        // afterwards. Destroying the camera does not free the frame, so that is done separately.
        RwFrame* frame = RwCameraGetFrame(lens);
        RwObjectSetFrame(&lens->object, nullptr);
        RwCameraDestroy(lens);
        RwFrameDestroy(frame);
        // The markers go while the race camera still exists.
        gTSFXManager->DeleteAll();
        CameraDestroy(camera);
        SFXTest::TearDown();
    }
    RwCamera* lens = nullptr;
    // Registers and starts an arrow for the pod. When the name is taken or the effect is refused,
    // the arrow is deleted and null returned; otherwise the manager holds it and the caller must
    // not delete it.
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
    // The pod shown by the interface is the player's own, and its arrow stays hidden together with
    // the script that draws it.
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
    // The pod is not turned, so its at axis is z and the arrow stands at 40 + 1.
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
    // The holder is alive and is not the shown pod, so holding the flag is the only reason left
    // for hiding its arrow.
    game->flagHolder = other;
    Tick();
    EXPECT_FALSE(theirs->visible);
}

// The script functions that put the markers up, and their results.
TEST_F(MarkerTest, ScriptsPutArrowsOnEveryPodAndTheFlagPointerInFlagGames)
{
    // Calls a script function without arguments and returns its result as a number. Lua turns nil
    // into 0 here, so a function that returned nothing would also read as 0. Clearing the stack
    // keeps one call's result out of the next.
    auto call = [](const char* function) {
        lua_State* L = gTScriptHost->State();
        EXPECT_EQ(luaL_dostring(L, (std::string("return ") + function + "()").c_str()), 0);
        const double result = lua_tonumber(L, -1);
        lua_settop(L, 0);
        return result;
    };
    // An empty race counts as success: 0 is returned when an arrow could not be put up, not when
    // there was none to put up.
    EXPECT_EQ(call("DisplayArrowOnPods"), 1);  // no pod
    for (const char* name : {"Player1", "Player2"}) {
        TEntity* pod = Entity(name, {{"body"}}, {0, 0, 10}, kEntityPod);
        racedouble::effectViews[pod] = TPodEffectView{};
    }
    EXPECT_EQ(call("DisplayArrowOnPods"), 1);
    for (const char* name : {"arrow_Player1", "arrow_Player2"}) {
        TSFX* arrow = gTSFXManager->Find(name);
        ASSERT_NE(arrow, nullptr) << name;
        EXPECT_TRUE(arrow->active) << name;
    }
    EXPECT_EQ(call("DisplayArrowOnPods"), 0);  // their names are taken

    EXPECT_EQ(call("DisplayFlagPos"), 0);  // no flag game
    EXPECT_EQ(gTSFXManager->Find("sfx_of_flagpos"), nullptr);
    game->flagMode = 1;
    EXPECT_EQ(call("DisplayFlagPos"), 1);
    TSFX* pointer = gTSFXManager->Find("sfx_of_flagpos");
    ASSERT_NE(pointer, nullptr);
    EXPECT_TRUE(pointer->active);
    // A second call neither replaces nor restarts the pointer; the next line finds the same object
    // under the name.
    EXPECT_EQ(call("DisplayFlagPos"), 0);
    EXPECT_EQ(gTSFXManager->Find("sfx_of_flagpos"), pointer);
    gTInterfaceGame = nullptr;
    // The function must also cope with a race interface that does not exist, and then reports 0 as
    // it does outside a flag game.
    EXPECT_EQ(call("DisplayFlagPos"), 0);
    gTInterfaceGame = game;
}

TEST_F(MarkerTest, TeamGamesPaintTeamOneRedOnlyForARealPlayerDigit)
{
    // Game type 2 is the one with teams. Player 3 is put in team 1 and player 4 in team 0.
    racedouble::net.initialized = 1;
    racedouble::net.gameType = 2;
    racedouble::players[3] = {"three", 1};
    racedouble::players[4] = {"four", 0};
    // The number follows six characters in "Player3" and seven in "POD_NET3", and both lead to
    // player 3 and so to red. A letter in its place, a number with no player set here, or a name
    // too short to hold one all give blue.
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
        // The description is chosen in the constructor, so the arrow needs no registration and is
        // gone again at the end of each round.
        TSFX_Arrow arrow(pod);
        EXPECT_STREQ(arrow.script->descriptionName, c.description) << c.name;
    }
    racedouble::net.gameType = 1;
    TSFX_Arrow solo(Entity("Player5", {{"body"}}, {0, 0, 5}, kEntityPod));
    EXPECT_STREQ(solo.script->descriptionName, "sfx_arrowBlue");
}

TEST_F(MarkerTest, TheRatStandsOverTheHolderOrBeforeTheCamera)
{
    TEntity* own = Entity("Player1", {{"body"}}, {0, 0, 10}, kEntityPod);
    TEntity* holder = Entity("Player2", {{"body"}}, {0, 0, 20}, kEntityPod);
    // From here on, the own pod stands at 10 and the holder at 20, so the height the rat is placed
    // at tells whose pod it follows.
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
    // The holder's number has to be set along with the holder, because a number of 0 means that
    // the flag lies on the ground.
    game->flagHolderNumber = 2;
    Tick();
    EXPECT_TRUE(rat->visible);
    EXPECT_TRUE(flagPos->visible);
    // One unit along the holder's at axis, which is z for a pod that is not turned: 20 + 1.
    EXPECT_NEAR(RwFrameGetMatrix(RpClumpGetFrame(rat->script->GetClump()))->pos.z, 21.0f, 1e-4f);
    // The local player holds the flag: the rat sits before the lens, the pointer hides.
    game->flagHolder = own;
    Tick();
    EXPECT_FALSE(flagPos->visible);
    // Close to the lens the rat is drawn at a tenth of its size. The camera is at the origin, so
    // the position checked below is the offset from it: 0.4 along x and 0.6 along z.
    EXPECT_FLOAT_EQ(rat->scale.x, 0.1f);
    const RwMatrix* placed = RwFrameGetMatrix(RpClumpGetFrame(rat->script->GetClump()));
    EXPECT_NEAR(placed->pos.z, 0.6f, 1e-4f);
    EXPECT_NEAR(placed->pos.x, 0.4f, 1e-4f);
    // The flag on the ground (holder number 0) hides the rat.
    game->flagHolderNumber = 0;
    // The holder pointer still names the own pod, so the number alone hides the rat.
    Tick();
    EXPECT_FALSE(rat->visible);
}

}  // namespace

namespace {

TEST_F(SmallEffectsTest, ATrailFollowsItsAtomicAsWideAsAThirdOfItsStep)
{
    TEntity* host = Entity("host", {{"tip"}});
    // Two by five vertices make the five pairs of the trail, one for each remembered position.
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
    // Five moves fill all five pairs with positions from the motion, at 3, 6, 9, 12 and 15, and
    // push out the place where the host stood still. The step of 3 gives a width of 3 / 3 = 1.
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
    // The vertices are relative to the atomic, not to the world. The oldest pair is four steps of
    // 3 behind, at -12, and half the width of 1 puts its far vertex at -12.5.
    EXPECT_NEAR(low, -12.5f, 1e-4f);

    // A trail mesh of another size is refused.
    Clump("flare.dff", {{"trail"}});
    // The constructor already decides whether the mesh fits, so valid can be read without
    // registering the effect.
    TSFX_Flare small("tip", "none", "");
    EXPECT_FALSE(small.valid);
}

TEST_F(SmallEffectsTest, HideAtomicTakesNamedAtomicsOutOfTheirWorld)
{
    TEntity* host = Entity("host", {{"arm"}, {"leg"}});
    // The box names its upper corner first, then the lower one.
    const RwBBox box = {{100, 100, 100}, {-100, -100, -100}};
    RpWorld* world = RpWorldCreate(&box);
    for (RpAtomic* atomic : RaceData::AtomicsOf(host->clump)) RpWorldAddAtomic(world, atomic);
    // The unknown entity in the second call is passed over without a script error, so the whole
    // chunk still returns 0.
    ASSERT_EQ(luaL_dostring(gTScriptHost->State(), "HideAtomic('host', 'arm', 1) HideAtomic('nobody', 'arm', 1)"), 0);
    EXPECT_EQ(RpAtomicGetWorld(Atomic(host->clump, "arm")), nullptr);
    EXPECT_EQ(RpAtomicGetWorld(Atomic(host->clump, "leg")), world);
    // The atomic that was not hidden is still in the world and has to leave it before the world is
    // destroyed.
    RpWorldRemoveAtomic(world, Atomic(host->clump, "leg"));
    RpWorldDestroy(world);
}

}  // namespace

namespace {

// Effects that read the engine: its texture dictionary and a track world, a
// flat square at height 0 whose pre-light colours run red along x and blue
// along z over a constant green.
class TrackEffectsTest : public SFXTest {
protected:
    void SetUp() override
    {
        SFXTest::SetUp();
        // Only the engine's fields are read here: no engine of its own.
        engine = static_cast<TEngine*>(std::memset(operator new(sizeof(TEngine)), 0, sizeof(TEngine)));
        // The memory was zeroed, not constructed, so every field except this one starts as null or
        // 0. For the same reason TearDown frees it with operator delete and runs no destructor.
        engine->textureDictionary = dictionary_;
        gTEngine = engine;
    }
    void TearDown() override
    {
        // The effects go first, while the engine and the track world they read are still there.
        gTSFXManager->DeleteAll();
        gTEngine = nullptr;
        if (engine->trackWorld) RpWorldDestroy(engine->trackWorld);
        operator delete(engine);
        SFXTest::TearDown();
    }
    // Builds the track world from one material. The caller may drop its own reference afterwards,
    // because the world keeps the material. Each test that needs a ground calls this once;
    // TearDown destroys the world if there is one.
    void Ground(RpMaterial* material)
    {
        WorldBuildInput in;
        in.flags = rpWORLDPRELIT;
        in.positions = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}};
        // One colour per corner, in the order of the positions. Red goes from 0 at x = -5 to 255
        // at x = 5, blue does the same along z, and green is 51 / 255 = 0.2 throughout.
        in.preLit = {{0, 51, 0, 255}, {255, 51, 0, 255}, {255, 51, 255, 255}, {0, 51, 255, 255}};
        in.triangles = {{{0, 2, 1}, 0}, {{0, 3, 2}, 0}};
        in.materials = {material};
        engine->trackWorld = WorldBuildCreate(in);
        // Rays cast at the ground need this collision data, so a failure here would make the
        // colour checks meaningless.
        ASSERT_NE(RpCollisionWorldBuildData(engine->trackWorld, nullptr), nullptr);
    }
    // A 2 x 2 image under the folder (separators '/').
    static void Png(const std::string& folder, const std::string& name)
    {
        std::filesystem::create_directories(folder);
        RwImage* image = RwImageCreate(2, 2, 32);
        RwImageAllocatePixels(image);
        std::memset(image->cpPixels, 200, 16);
        ASSERT_NE(RtPNGImageWrite(image, (folder + "/" + name + ".png").c_str()), nullptr);
        RwImageDestroy(image);
    }
    // The pod's clump at the position, its at axis pointing up.
    static void Stand(TEntity* pod, RwVector3 at)
    {
        RwMatrix m{};
        RwMatrixSetIdentity(&m);
        m.up = {0, 0, -1};
        m.at = {0, 1, 0};
        m.pos = at;
        // Needed after writing the axes by hand: the matrix still carries the marks of an
        // identity, and the toolkit could skip the turn when combining it.
        RwMatrixMarkModified(&m);
        RwFrameTransform(RpClumpGetFrame(pod->clump), &m, rwCOMBINEREPLACE);
    }
    static void Run(const char* chunk) { ASSERT_EQ(luaL_dostring(gTScriptHost->State(), chunk), 0) << chunk; }
    TEngine* engine = nullptr;
};

TEST_F(TrackEffectsTest, APodLightTakesTheGroundColourUnderItOncePerDrawnFrame)
{
    RpMaterial* material = RpMaterialCreate();
    Ground(material);
    RpMaterialDestroy(material);
    TEntity* pod = Entity("Pod1", {{"body"}}, {0, 0, 0}, kEntityPod);
    Stand(pod, {0, 1, 2.5f});
    // The unknown pod in the second call raises no script error and adds no effect.
    Run("podlight('Pod1') podlight('nobody')");
    auto* podLight = dynamic_cast<TSFX_PodLight*>(gTSFXManager->Find("Pod1_podlight"));
    ASSERT_NE(podLight, nullptr);
    EXPECT_TRUE(podLight->active);
    EXPECT_FLOAT_EQ(podLight->clipDistance, 100.0f);
    RpLight* light = podLight->light;
    Tick();
    // Red half way along x, blue three quarters along z, both times five.
    EXPECT_NEAR(light->color.red, 2.5f, 1e-3f);
    EXPECT_NEAR(light->color.green, 1.0f, 1e-3f);
    EXPECT_NEAR(light->color.blue, 3.75f, 1e-3f);
    EXPECT_FLOAT_EQ(light->color.alpha, 1.0f);
    // Turned to shine back down on the pod.
    EXPECT_NEAR(RwFrameGetMatrix(RpLightGetFrame(light))->at.y, -1.0f, 1e-4f);
    // Undrawn, the light stays where it was; drawn, it follows the pod.
    Stand(pod, {-2.5f, 1, -5});
    // The light was not rendered since its last update, so this one leaves it alone. The first
    // update needed no Render before it.
    Tick();
    EXPECT_NEAR(light->color.red, 2.5f, 1e-3f);
    podLight->Render(nullptr);
    Tick();
    // At x = -2.5 the ground is a quarter of the way to full red, and 0.25 times five is 1.25. At
    // z = -5 there is no blue.
    EXPECT_NEAR(light->color.red, 1.25f, 1e-3f);
    EXPECT_NEAR(light->color.blue, 0.0f, 1e-3f);
    // Off the ground nothing is hit: the colour stays.
    Stand(pod, {20, 1, 0});
    podLight->Render(nullptr);
    Tick();
    EXPECT_NEAR(light->color.red, 1.25f, 1e-3f);
    // The light still moves with the pod although its colour stays.
    EXPECT_NEAR(RwFrameGetMatrix(RpLightGetFrame(light))->pos.x, 20.0f, 1e-4f);
    // A pod without a clump gets no light.
    auto* bare = new TEntity(kEntityPod, "Bare", nullptr, nullptr, 0);
    auto* refused = new TSFX_PodLight(bare);
    EXPECT_EQ(gTSFXManager->Register("bare", refused), 0);
    delete refused;
    delete bare;
}

TEST_F(TrackEffectsTest, AnEnvironmentMapLiesOnTheEntityAndTurnsOnlyWithASpeed)
{
    Png("SFX/TEXTURES", "chrome");
    TEntity* pod = Entity("Player1", {{"body"}, {"wing"}}, {0, 0, 0}, kEntityPod);
    TEntity* other = Entity("Player2", {{"body"}}, {0, 0, 0}, kEntityPod);
    for (TEntity* e : {pod, other})
        for (RpAtomic* atomic : RaceData::AtomicsOf(e->clump)) {
            RwTexture* own = RwTextureCreate(RwRasterCreate(2, 2, 0, 0));
            RpMaterialSetTexture(atomic->geometry->matList.materials[0], own);
            RwTextureDestroy(own);  // the material keeps it
        }
    // Makes this pod the first player's, which is what lets it carry the map while Player2 gets
    // none.
    gTEntityManager->player1 = pod;
    racedouble::effectViews[pod] = TPodEffectView{};
    // In a race only the first player's pod carries the map.
    Run("envmap('Player1', 'chrome') envmap('Player2', 'chrome') envmap('nobody', 'chrome')");
    auto* map = dynamic_cast<TSFX_EnvMap*>(gTSFXManager->Find("Player1_envmap"));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(gTSFXManager->Find("Player2_envmap"), nullptr);
    for (RpAtomic* atomic : RaceData::AtomicsOf(pod->clump)) {
        RpMaterial* material = atomic->geometry->matList.materials[0];
        // Effect 2 is the environment map, in the numbering of the material effects plugin.
        EXPECT_EQ(RpMatFXMaterialGetEffects(material), 2u);
        RwTexture* texture = RpMatFXMaterialGetEnvMapTexture(material);
        ASSERT_NE(texture, nullptr);
        EXPECT_STREQ(texture->name, "chrome");
        // All the materials share the one frame of the effect, so turning that frame moves the
        // reflection on the whole pod at once.
        EXPECT_EQ(RpMatFXMaterialGetEnvMapFrame(material), map->mapFrame);
    }
    EXPECT_EQ(RpMatFXMaterialGetEffects(RaceData::AtomicsOf(other->clump)[0]->geometry->matList.materials[0]), 0u);
    // Without a physical object the map stands still, and the effect goes on.
    Tick(3);
    EXPECT_TRUE(map->active);
    const RwMatrix* turned = RwFrameGetMatrix(map->mapFrame);
    // Right along x and up along y mean that the frame has not been turned at all.
    EXPECT_FLOAT_EQ(turned->right.x, 1.0f);
    EXPECT_FLOAT_EQ(turned->up.y, 1.0f);
    racedouble::effectViews[pod].dead = 1;
    Tick();
    EXPECT_FALSE(map->active);
}

TEST_F(TrackEffectsTest, TrackTexturesAreLoadedAndReplacedInTheTrackWorld)
{
    Png("CIRCUITS/TEXTURES", "grass");
    Png("CIRCUITS/TEXTURES", "snow");
    // A missing image neither stops the script nor leaves an entry in the dictionary.
    Run("loadMap('grass') loadMap('missing')");
    RwTexture* grass = RwTextureDictionaryFindNamedTexture(dictionary_, "grass");
    ASSERT_NE(grass, nullptr);
    EXPECT_EQ(RwTextureDictionaryFindNamedTexture(dictionary_, "missing"), nullptr);
    EXPECT_EQ(grass->filterMode, 2u);  // linear
    RpMaterial* material = RpMaterialCreate();
    RpMaterialSetTexture(material, grass);
    Ground(material);
    RpMaterialDestroy(material);
    RpMaterial* ground = RpWorldGetMaterial(engine->trackWorld, 0);
    const std::string path = RwImageGetPath();
    // Both textures must be loaded already.
    Run("replaceMap('grass', 'snow')");
    EXPECT_EQ(ground->texture, grass);
    // The first replacement looks for 'snow' on the ground, which still wears 'grass', and so
    // changes nothing. The second one then finds 'grass' and puts 'snow' in its place.
    Run("loadMap('snow') replaceMap('snow', 'grass') replaceMap('grass', 'snow')");
    ASSERT_NE(ground->texture, nullptr);
    EXPECT_STREQ(ground->texture->name, "snow");
    // The image path is put back.
    EXPECT_EQ(RwImageGetPath(), path);
}

TEST_F(TrackEffectsTest, ABumpMapLiesOnANamedPodOnly)
{
    Png("SFX/TEXTURES", "dents");
    TEntity* pod = Entity("Pod1", {{"body"}, {"wing"}}, {0, 0, 0}, kEntityPod);
    TEntity* prop = Entity("Prop", {{"body"}});
    // The last call names an image that does not exist. The checks below show that it leaves the
    // map from the first call in place.
    Run("bumpmap('Pod1', 'dents') bumpmap('Prop', 'dents') bumpmap('Pod1', 'missing')");
    for (RpAtomic* atomic : RaceData::AtomicsOf(pod->clump)) {
        RpMaterial* material = atomic->geometry->matList.materials[0];
        // Effect 1 is the bump map, in the numbering of the material effects plugin.
        EXPECT_EQ(RpMatFXMaterialGetEffects(material), 1u);
        ASSERT_NE(RpMatFXMaterialGetBumpMapTexture(material), nullptr);
        EXPECT_STREQ(RpMatFXMaterialGetBumpMapTexture(material)->name, "dents");
    }
    EXPECT_EQ(RpMatFXMaterialGetEffects(RaceData::AtomicsOf(prop->clump)[0]->geometry->matList.materials[0]), 0u);
}

// An animation file played on a skinned clump: the bar's second bone bends
// over one second, 16 ticks of the fixture.
class AnimEffectTest : public SFXTest {
protected:
    void SetUp() override
    {
        SFXTest::SetUp();
        bar = AnimBuildSkinnedBar(4, 0.4f, nullptr);
        ASSERT_NE(bar.clump, nullptr);
        RpHAnimAnimation* bend = AnimBuildBend(90.0f);
        ASSERT_NE(bend, nullptr);
        RwStream* stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, nullptr);
        // The animation is written to a memory stream so that the effect reads it as an ordinary
        // file. Closing a written memory stream hands its block to the caller, so the bytes are
        // copied into the test file first and the block is then freed.
        RpHAnimAnimationWriteToStream(bend, stream);
        RwMemory memory{};
        RwStreamClose(stream, &memory);
        RaceData::File("SFX\\bend.anm", Bytes(memory.start, memory.start + memory.length));
        RwFree(memory.start);
        RpHAnimAnimationDestroy(bend);
    }
    void TearDown() override
    {
        gTSFXManager->DeleteAll();  // the players before their clump
        RpClumpDestroy(bar.clump);
        SFXTest::TearDown();
    }
    // Registers and starts a player on the bar, or deletes it and returns null when it is refused.
    // The name depends on the loop flag, so one single and one looped player can be registered
    // side by side. The clump must be set before Register.
    TSFX_Anim* Play(const char* name, uint32_t loop)
    {
        auto* anim = new TSFX_Anim(name, 1.0f, loop);
        anim->SetParentAtomic(&bar.clump->object);
        if (!gTSFXManager->Register(loop ? "looped" : "once", anim)) {
            delete anim;
            return nullptr;
        }
        anim->SetActive(1);
        return anim;
    }
    // The second bone's turn about z, in degrees.
    float Bend() const
    {
        // The modelling matrix is relative to the bone's parent, so a turn of the whole bar does
        // not show in it. The factor is 180 / pi.
        const RwMatrix& m = bar.bones[1]->modelling;
        return std::atan2(m.right.y, m.right.x) * 57.29578f;
    }
    SkinnedBar bar;
};

TEST_F(AnimEffectTest, AnAnimationPlaysOnceAndRestsInItsStartPoseOrLoops)
{
    TSFX_Anim* once = Play("bend", 0);
    ASSERT_NE(once, nullptr);
    for (RpAtomic* atomic : RaceData::AtomicsOf(bar.clump)) EXPECT_TRUE(RpAtomicGetExtInfos(atomic)->flags & (1u << 3));
    // Eight of the 16 ticks are half the animation, so the bend is half of 90 degrees.
    Tick(8);
    EXPECT_TRUE(once->active);
    EXPECT_NEAR(Bend(), 45.0f, 2.0f);
    // This brings the total to 17 ticks, one past the end. The bone goes back to the start pose
    // and does not stay at 90 degrees.
    Tick(9);
    EXPECT_FALSE(once->active);
    EXPECT_TRUE(once->finished);
    EXPECT_NEAR(Bend(), 0.0f, 1.0f);
    // Started again it plays from its beginning.
    once->SetActive(1);
    EXPECT_FALSE(once->finished);
    // Four of 16 ticks bend the bone by a quarter of 90, or 22.5 degrees, which shows that the
    // time started again from zero.
    Tick(4);
    EXPECT_TRUE(once->active);
    EXPECT_NEAR(Bend(), 22.5f, 2.0f);
    // Stopped so that the looped player has the bar to itself.
    once->SetActive(0);

    TSFX_Anim* looped = Play("bend", 1);
    ASSERT_NE(looped, nullptr);
    // Two and a half times the length of the animation, so it has wrapped more than once.
    Tick(40);
    EXPECT_TRUE(looped->active);
    EXPECT_FALSE(looped->finished);
}

TEST_F(AnimEffectTest, AnAnimationWithoutItsFileOrClumpIsRefused)
{
    EXPECT_EQ(Play("missing", 0), nullptr);
    // The file exists this time, but no parent was set, so there is no clump to play on.
    // Registration refuses the effect and leaves it to the test to delete.
    auto* bare = new TSFX_Anim("bend", 1.0f, 0);
    EXPECT_EQ(gTSFXManager->Register("bare", bare), 0);
    EXPECT_FALSE(bare->valid);
    delete bare;
}

}  // namespace
