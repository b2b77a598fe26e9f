/*
 * Runs short Lua snippets against a fake race and checks what the bonus, pod and camera functions
 * did to it. Scripts pass entities by name, so a name that was not added, such as 'Ghost', drives
 * the error paths, which are checked through the recorded traces. Other results are read from the
 * fake entities, the selection, the race interface and the camera's call log. Steps inside a test
 * build on one another, so moving one changes what the later expectations start from.
 */
#include "ScriptFixture.h"

namespace {

class BonusCameraFunctionsTest : public ScriptFixture {
protected:
    // A race with the pod "Player1" and the bonus "B1".
    void SetUpRace()
    {
        // The race manager owns both entities from Add on; the fixture's pointers are borrowed and
        // stay null until a test calls this.
        pod = Race().Add("Player1", kEntityPod);
        Race().player1 = pod;
        bonus = Race().Add("B1", kEntityBonus);
        bonus->sphereRadius = 1;
        // With radius 1 the sphere reaches from x = 9 to x = 11 on the axis the pods drive along.
        bonus->now = {10, 0, 0};
    }
    TEntity* pod = nullptr;
    TEntity* bonus = nullptr;
};

TEST_F(BonusCameraFunctionsTest, SelectPodInBonusTakesTheFirstPodThatTouchedTheSphere)
{
    SetUpRace();
    TEntity* other = Race().Add("Other", kEntityPod);
    pod->before = {0, 0, 0};
    pod->now = {5, 0, 0};  // stops short of the sphere
    other->before = {5, 0, 0};
    // Both end points, 5 and 15, lie outside 9 to 11 even when widened by the half size 0.5, so a
    // check of the end points alone would miss this pod.
    other->now = {15, 0, 0};  // drives through it
    other->halfSize = 0.5f;
    EXPECT_EQ(Lua("return SelectPodInBonus('B1', '')"), "1");
    ASSERT_EQ(gSelection.count, 1u);
    EXPECT_EQ(static_cast<TEntity*>(gSelection.head->value), other);

    // Pods in another segment than the bonus are skipped.
    other->segment = 7;
    // The movement is unchanged, so the 0 comes from the differing segments 7 and 8 alone. The
    // empty selection shows that the earlier hit was cleared as well.
    bonus->segment = 8;
    EXPECT_EQ(Lua("return SelectPodInBonus('B1', '')"), "0");
    EXPECT_EQ(gSelection.count, 0u);

    // Without a sphere the selection stays as it was.
    SelectEntity(pod);
    // A negative radius is how the fake entity says it has no sphere: EntityGetSphereRadius then
    // answers false.
    bonus->sphereRadius = -1;
    EXPECT_EQ(Lua("return SelectPodInBonus('B1', '')"), "0");
    EXPECT_TRUE(fake::Traced("error: Error in SelectPodInBonus boundingSphere is NULL for B1 !\n"));
    EXPECT_EQ(gSelection.count, 1u);
    EXPECT_EQ(Lua("return SelectPodInBonus('Nope', '')"), "0");
    EXPECT_TRUE(fake::Traced("error: Error in SelectPodInBonus: can't find the_bonus Nope!\n"));
}

TEST_F(BonusCameraFunctionsTest, BonusesAndMalusesReachThePod)
{
    SetUpRace();
    // No pod user is set yet, which gives an empty name and not an error.
    EXPECT_EQ(Lua("return GetPodUserName()"), "");
    Lua("SetBonusDuration('Player1', 500)");
    EXPECT_EQ(pod->bonusDuration, -1);  // no current record: nothing
    Lua("OffTheBonus('B1'); AddBonus('B1', 'Player1'); AddMalus('B1', 'Player1')");
    EXPECT_EQ(bonus->takenOff, 1);
    EXPECT_EQ(pod->bonuses.size(), 1u);
    EXPECT_EQ(pod->malus, bonus);
    // The same call that did nothing above now takes effect, because the pod has a bonus and a
    // malus by this point.
    Lua("SetBonusDuration('Player1', 500)");
    EXPECT_EQ(pod->bonusDuration, 500);
    fake::podUser = pod;
    EXPECT_EQ(Lua("return GetPodUserName()"), "Player1");
    // One bad name per call: a missing pod for AddBonus, a missing malus, then a missing pod for
    // AddMalus.
    Lua("AddBonus('B1', 'Ghost'); AddMalus('M', 'Player1'); AddMalus('B1', 'Ghost')");
    EXPECT_TRUE(fake::Traced("error: Error in addBonus: the entity is NULL !\n"));
    EXPECT_TRUE(fake::Traced("error: Error in addMalus: the malus (M) is NULL !\n"));
    EXPECT_TRUE(fake::Traced("error: Error in addMalus: the entity (Ghost) is NULL !\n"));
}

TEST_F(BonusCameraFunctionsTest, NegativeBonusesCountAndShowForTheShownPod)
{
    SetUpRace();
    TInterfaceGame game;
    gTInterfaceGame = &game;
    EXPECT_EQ(Lua("return AddBonusNeg(2, 'Player1')"), "1");
    // The bonus was counted on the pod, but the interface shows no pod yet, so nothing is
    // displayed.
    EXPECT_TRUE(game.shownNegatives.empty());
    game.shownPod = pod;
    EXPECT_EQ(Lua("return AddBonusNeg(2, 'Player1')"), "1");
    EXPECT_EQ(pod->negatives[2], 2);
    // The pair is type 2 with count 2: the first call had already raised the count to 1 without
    // showing it.
    EXPECT_EQ(game.shownNegatives, (std::vector<std::pair<int, int>>{{2, 2}}));
    EXPECT_TRUE(fake::Traced("info: ----------------------------------------------------> BN[2] (2) !"));
    EXPECT_EQ(Lua("return AddBonusNeg(6, 'Player1')"), "0");
    EXPECT_TRUE(fake::Traced("error: Error in AddBonusNeg(): Unknown negative bonus type (6) !\n"));
    EXPECT_EQ(Lua("return AddBonusNeg(0, 'Ghost')"), "0");
    EXPECT_TRUE(fake::Traced("error: Error in AddBonusNeg(): Cannot get the pod 'Ghost' !\n"));
}

TEST_F(BonusCameraFunctionsTest, CameraFunctionsEditTheRaceCameraWhenThereIsOne)
{
    SetUpRace();
    // No race camera: nothing happens.
    EXPECT_EQ(Lua("setShake(1, 3); setCamera('Player1', 'B1'); return 1"), "1");
    TCamera camera;
    fake::raceCamera = &camera;
    // The second entity is missing, so the camera keeps its starting type 1 and only the error is
    // traced.
    Lua("setCamera('Player1', 'Ghost')");
    EXPECT_EQ(camera.type, 1);
    EXPECT_TRUE(fake::Traced("error: TScriptFncCamera: setCamera() error, entity is NULL"));
    Lua("setCamera('Player1', 'B1')");
    // Type 3 is what the fake CameraAimAtPair sets, along with the second entity as the aim.
    EXPECT_EQ(camera.type, 3);
    EXPECT_EQ(camera.aim, bonus);
    // Five calls but four log entries: setCameraOffset reaches no camera call. As an example of
    // the mapping, setCameraAmortiOnEventInMode(0.5, 6, 2) arrives as field 2 with x = 0.5, event
    // 6 and type 2.
    Lua("setCameraPositionInMode(1, 2, 3, 1); setCameraAmortiOnEventInMode(0.5, 6, 2);"
        "setCameraRollOnEventInMode(0, 3, 1); cloneCameraConfig(0, 6); setCameraOffset(9, 9, 9)");
    EXPECT_EQ(camera.calls, (std::vector<std::string>{"field 0 (1 2 3) roll 0 event 0 type 1",
                                                      "field 2 (0.5 0 0) roll 0 event 6 type 2",
                                                      "field 3 (0 0 0) roll 0 event 3 type 1", "clone 0 6"}));
    Lua("setShake(1, 0.25); setCameraTurboMode(0.5, 1.5, 2); setCamEffectOnTurbo(1); setCamEffectOnTurbo(0)");
    EXPECT_EQ(camera.shakeRequest, 1);
    EXPECT_FLOAT_EQ(camera.shakeAmplitude, 0.25f);
    EXPECT_FLOAT_EQ(camera.rise, 0.5f);
    EXPECT_FLOAT_EQ(camera.fall, 1.5f);
    EXPECT_FLOAT_EQ(camera.stretch, 2.0f);
    // Still 1 after setCamEffectOnTurbo(0), because the fake ORs each value into the effect: 1 | 0
    // = 1.
    EXPECT_EQ(camera.turboEffect, 1);
}

}  // namespace
