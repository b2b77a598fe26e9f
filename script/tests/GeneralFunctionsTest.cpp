/*
 * Calls the game's script functions from Lua source and checks both the text they give back and
 * the C++ state they leave. Lua() returns a chunk's result as a string, so numbers and nil are
 * compared as text. The tests fill the race, the globals and the fake namespace (random draws,
 * camera) before a call, then read the selection, the clocks, the globals or the recorded traces
 * after it. The trigger tests share a fixture in which two lists on the gate, insideNow and
 * insideBefore, decide who has entered, stayed or left.
 */
#include "ScriptFixture.h"

namespace {

class GeneralFunctionsTest : public ScriptFixture {
protected:
    // The selection's names in order, joined by commas.
    static std::string Selected()
    {
        std::string names;
        // names is empty only at the first node, so commas fall between names: Pod1 then Bonus1
        // gives "Pod1,Bonus1", and an empty selection gives "". The cast holds only while the list
        // carries nothing but entities.
        for (TKeyListNode* n = gSelection.head; n; n = n->next)
            names += (names.empty() ? "" : ",") + static_cast<TEntity*>(n->value)->name;
        return names;
    }
};

TEST_F(GeneralFunctionsTest, IsProbableDrawsOneChanceIn101)
{
    // The results fit a draw taken modulo 101 and compared with 100 times p, equality included.
    // 101 falls to 0 and passes for p = 0; for 0.5, a draw of 50 passes and 51 fails. Each case
    // needs at least one draw, because the failure text reads draws[0].
    struct Case {
        const char* p;
        std::vector<RwUInt32> draws;
        const char* result;
        // Tells whether the function drew at all: -0.1 and 1 are settled without a draw, so theirs
        // stays queued, while 0 still takes one.
        size_t left;  // draws not taken
    } cases[] = {
        {"0", {0}, "1", 0},      {"0", {1}, "0", 0},   {"0", {101}, "1", 0}, {"0.5", {50}, "1", 0},
        {"0.5", {51}, "0", 0},   {"-0.1", {0}, "0", 1}, {"1", {100}, "1", 1},
    };
    for (const Case& c : cases) {
        // Replaces the whole queue, so a draw left by one case can't be taken by the next.
        fake::randomValues = c.draws;
        EXPECT_EQ(Lua(std::string("return IsProbable(") + c.p + ")"), c.result) << c.p << " " << c.draws[0];
        EXPECT_EQ(fake::randomValues.size(), c.left);
    }
}

TEST_F(GeneralFunctionsTest, IsLuckyGivesAChancesInB)
{
    // The draw is taken modulo b and must be below a: for 3 in 10, a draw of 12 leaves 2 and wins,
    // while 3 loses. The table also fixes the answer at 1 for a b of 0, where there is no
    // remainder to take, and for an a of -1 with draw 0.
    struct Case {
        const char* args;
        RwUInt32 draw;
        const char* result;
    } cases[] = {{"3, 3", 7, "1"}, {"0, 10", 0, "0"}, {"0, 10", 9, "0"}, {"3, 10", 2, "1"},
                 {"3, 10", 3, "0"}, {"3, 10", 12, "1"}, {"5, 0", 0, "1"}, {"-1, 5", 0, "1"}};
    for (const Case& c : cases) {
        fake::randomValues = {c.draw};
        EXPECT_EQ(Lua(std::string("return IsLucky(") + c.args + ")"), c.result) << c.args << " draw " << c.draw;
    }
}

TEST_F(GeneralFunctionsTest, EraseSpaceAtEndRemovesTrailingBlanksOnly)
{
    EXPECT_EQ(Lua("return EraseSpaceAtEnd('word  ')"), "word");
    EXPECT_EQ(Lua("return EraseSpaceAtEnd('  two words ')"), "  two words");
    // Only the space character counts as a blank; a trailing tab stays. The doubled backslash lets
    // Lua, not C++, read the escape.
    EXPECT_EQ(Lua("return EraseSpaceAtEnd('word\\t')"), "word\t");
    // When nothing is left the result is nil, not an empty string, so a calling script must be
    // ready for nil.
    for (const char* nothing : {"'   '", "''", "nil"})
        EXPECT_EQ(Lua(std::string("return EraseSpaceAtEnd(") + nothing + ")"), "nil") << nothing;
    // The result buffer holds 1023 characters and the terminating zero.
    EXPECT_EQ(Lua("return #EraseSpaceAtEnd(string.rep('x', 1023) .. '   ')"), "1023");
    // The limit applies to what remains after trimming: 1023 characters plus three spaces pass
    // above, though the argument is 1026 long. One character more gives nil and a trace, never a
    // shortened text.
    EXPECT_EQ(Lua("return EraseSpaceAtEnd(string.rep('x', 1024))"), "nil");
    EXPECT_TRUE(fake::Traced("error: SCRIPT ERROR in EraseSpaceAtEnd(): a text of 1024 characters is too long"));
}

TEST_F(GeneralFunctionsTest, GlobalVariablesAndMissileTypesLiveOutsideLua)
{
    EXPECT_EQ(Lua("return GetGlobalVariable('never')"), "-1");
    EXPECT_EQ(Lua("SetGlobalVariable('laps', 3) SetGlobalVariable('laps', 4) return GetGlobalVariable('laps')"), "4");
    // Reads the C++ map directly: the second set replaced the 3 under the same key.
    EXPECT_EQ(gScriptGlobals.at(NameKey(0, "laps")), 4);

    Lua("CreatUsedMissileType('Rocket') CreatUsedMissileType('Mine') CreatUsedMissileType('Rocket')");
    // A name of 64 characters and a nil name are both refused, which the size of 2 below confirms.
    Lua("CreatUsedMissileType('" + std::string(64, 'M') + "') CreatUsedMissileType(nil)");
    ASSERT_EQ(gUsedMissileTypes.size(), 2u);
    EXPECT_STREQ(gUsedMissileTypes[0].name, "Rocket");
    // Each call is worth 5. Rocket was asked for twice and has 10, Mine once and has 5; a repeated
    // name raises the count of its entry and takes no second one.
    EXPECT_EQ(gUsedMissileTypes[0].count, 10);
    EXPECT_STREQ(gUsedMissileTypes[1].name, "Mine");
    EXPECT_EQ(gUsedMissileTypes[1].count, 5);
}

TEST_F(GeneralFunctionsTest, TheSmallFunctionsAnswerAsTheGameStands)
{
    EXPECT_EQ(Lua("return GetPlatform() + GetPadConfig()"), "0");
    EXPECT_EQ(Lua("return PLayerInWrongWay()"), "0");
    Lua("AutoriseWrongWay(1) AfficheWrongWay(1)");  // no race interface: nothing happens
    TInterfaceGame race;
    gTInterfaceGame = &race;
    // The 2 arrives as 1 below: the argument is reduced to a flag, not stored as given.
    Lua("AutoriseWrongWay(2) AfficheWrongWay(0)");
    EXPECT_EQ(race.wrongWayAllowed, 1);
    EXPECT_EQ(race.wrongWayDisplay, 0);
    gTInterfaceGame = nullptr;

    TEntity* pod = Race().Add("Pod1", kEntityPod);
    // The answer follows the wrongWay of player1, so a pod that is merely in the race leaves it at
    // 0.
    EXPECT_EQ(Lua("return PLayerInWrongWay()"), "0");
    Race().player1 = pod;
    pod->wrongWay = 1;
    EXPECT_EQ(Lua("return PLayerInWrongWay()"), "1");

    EXPECT_EQ(Lua("return type(CurrentSystemTime())"), "number");
    Lua("PrintDebug('checkpoint')");
    // PrintDebug writes to the error channel, hence the prefix.
    EXPECT_TRUE(fake::Traced("error: checkpoint"));
}

TEST_F(GeneralFunctionsTest, EntityTestsReportWhatTheyDoNotFind)
{
    Race().Add("Pod1", kEntityPod);
    Race().Add("Gate", kEntityTrigger);
    // Joining the answers with .. checks three of them in one comparison, one digit each.
    EXPECT_EQ(Lua("return IsEntity('Gate') .. IsPod('Pod1') .. IsTrigger('Gate')"), "111");
    EXPECT_EQ(Lua("return IsEntity('Ghost') .. IsPod('Gate') .. IsTrigger('Pod1') .. IsEntity(nil)"), "0000");
    // The accented letter is a single Latin-1 byte, so the expected text must keep the escape and
    // not become UTF-8.
    EXPECT_TRUE(fake::Traced("info: ATTENTION : Aucune entit\xE9 ne porte le nom suivant :Ghost"));
    EXPECT_TRUE(fake::Traced("info: ATTENTION : Aucun pod ne porte le nom suivant :Gate"));
    EXPECT_TRUE(fake::Traced("info: ATTENTION : Aucun trigger ne porte le nom suivant :Pod1"));
    // Four tests failed but only three left a trace: IsEntity(nil) answers 0 silently, and so do
    // the three successes.
    EXPECT_EQ(fake::traces.size(), 3u);
}

TEST_F(GeneralFunctionsTest, ClocksNeedAReceiver)
{
    Script("Timer", "Timer = {}\n");
    TEntity* scripted = Race().Add("Scripted", kEntityPod);
    Race().Add("Bare", kEntityPod);
    scripted->script = Host().CreateScriptObject("Timer", nullptr);
    // None of these has a script object to call: Bare carries no script, Ghost doesn't exist, and
    // no track is set.
    Lua("StartClock('Bare', 1, 1) StartClock('Ghost', 1, 2) StartClockTrack(1, 3) StartClockTrackGlobal(1, 4)");
    EXPECT_EQ(Host().clocks.count, 0u);

    TTrack track;
    track.script = Host().CreateScriptObject("Timer", nullptr);
    gTrack = &track;
    // The third call still adds nothing, since the track has a script but no global object yet.
    Lua("StartClock('Scripted', 1, 1) StartClockTrack(2, 3) StartClockTrackGlobal(1, 4)");
    track.global = Host().CreateScriptObject("Timer", nullptr);
    Lua("StartClockTrackGlobal(4, 5)");
    // Must stop the test on failure, because the lines below follow two next pointers without
    // checking them.
    ASSERT_EQ(Host().clocks.count, 3u);
    TPtrListNode* n = Host().clocks.head;
    auto* first = static_cast<TScriptClock*>(n->value);
    auto* second = static_cast<TScriptClock*>(n->next->value);
    auto* third = static_cast<TScriptClock*>(n->next->next->value);
    EXPECT_EQ(first->entity, scripted);
    EXPECT_EQ(first->receiver, scripted->script);
    // A track clock belongs to no entity; only its receiver says whom to call.
    EXPECT_EQ(second->entity, nullptr);
    EXPECT_EQ(second->receiver, track.script);
    EXPECT_EQ(third->receiver, track.global);
    // 5 comes from the call made after track.global was set, so the earlier one with 4 left no
    // clock behind.
    EXPECT_EQ(third->number, 5);
    gTrack = nullptr;
}

class TriggerFunctionsTest : public GeneralFunctionsTest {
protected:
    void SetUp() override
    {
        GeneralFunctionsTest::SetUp();
        gate = Race().Add("Gate", kEntityTrigger);
        pod1 = Race().Add("Pod1", kEntityPod);
        pod2 = Race().Add("Pod2", kEntityPod);
        bonus = Race().Add("Bonus1", kEntityBonus);
        Race().Add("Rock", kEntityTrackObject);
        Race().Add("Zone", kEntityTrigger);
        // Pod1 has just entered, Bonus1 stays inside, Pod2 has just left.
        gate->insideNow = {pod1, bonus, gate};
        // Entering means being in insideNow but not in insideBefore, and leaving is the reverse.
        // The gate stands in both of its own lists to show that a trigger never selects itself:
        // ALL_TRIGGERS finds nothing below.
        gate->insideBefore = {bonus, pod2, gate};
    }
    TEntity *gate, *pod1, *pod2, *bonus;
};

TEST_F(TriggerFunctionsTest, SelectionsInATriggerFollowTheGroupTheNamePartAndTheTest)
{
    // A nil or empty group lets every group through, while an unknown one such as ALL_THINGS
    // selects nothing. The result says whether anything was found, not how much: two entities
    // still give 1.
    struct Case {
        const char* call;
        const char* result;
        const char* selected;
    } cases[] = {
        {"SelectEntityInTrigger('Gate', 'ALL_PODS', '')", "1", "Pod1"},
        {"SelectEntityInTrigger('Gate', nil, nil)", "1", "Pod1,Bonus1"},
        {"SelectEntityInTrigger('Gate', '', 'Bon')", "1", "Bonus1"},
        {"SelectEntityInTrigger('Gate', 'ALL_BONUS', 'Pod')", "0", ""},
        {"SelectEntityInTrigger('Gate', 'ALL_TRIGGERS', '')", "0", ""},
        {"SelectEntityInTrigger('Gate', 'ALL_OBJETS', '')", "0", ""},
        {"SelectEntityEnterInTrigger('Gate', 'ALL_ENTITIES', '')", "1", "Pod1"},
        {"SelectEntityLeaveTrigger('Gate', 'ALL_ENTITIES', 'Pod')", "1", "Pod2"},
        {"SelectEntityInTrigger('Gate', 'ALL_THINGS', '')", "0", ""},
        {"SelectEntityLeaveTrigger('Nowhere', 'ALL_PODS', '')", "0", ""},
        {"SelectEntityInTrigger('Pod1', 'ALL_PODS', '')", "0", ""},
    };
    for (const Case& c : cases) {
        // Pod2 goes in first, so a case expecting "" passes only if the call emptied the selection
        // even though it found nothing.
        SelectEntity(pod2);  // every selection starts afresh
        EXPECT_EQ(Lua(std::string("return ") + c.call), c.result) << c.call;
        EXPECT_EQ(Selected(), c.selected) << c.call;
    }
    EXPECT_TRUE(fake::Traced("error: Error in SelectEntityEnterInTrigger: Can't get the trigger !\n"));
}

TEST_F(TriggerFunctionsTest, SelectSelectedEnterInTriggerKeepsTheEntitiesThatHaveJustEntered)
{
    for (TEntity* e : {pod2, gate, pod1, bonus}) SelectEntity(e);
    EXPECT_EQ(Lua("return SelectSelectedEnterInTrigger('Gate', '', '')"), "1");
    // Bonus1 was inside before and Pod2 is no longer inside, so both are dropped. The gate stays
    // although it is in both lists: a trigger passes over itself here too. The order of selection
    // is kept.
    EXPECT_EQ(Selected(), "Gate,Pod1");
    UnselectEntity(pod1);
    // With Pod1 gone only the gate remains selected, and it doesn't count as an entity that
    // entered. An unknown trigger then answers 0 as well and leaves the selection alone.
    EXPECT_EQ(Lua("return SelectSelectedEnterInTrigger('Gate', '', '')"), "0");
    EXPECT_EQ(Lua("return SelectSelectedEnterInTrigger('Nowhere', '', '')"), "0");
    EXPECT_EQ(Selected(), "Gate");
}

TEST_F(TriggerFunctionsTest, EntityTestsAnswerAndReportMissingNames)
{
    struct Case {
        const char* call;
        const char* result;
        const char* trace;
    } cases[] = {
        {"IsEntityInTrigger('Pod1', 'Gate')", "1", nullptr},
        {"IsEntityInTrigger('Pod2', 'Gate')", "0", nullptr},
        {"IsEntityInTrigger('Ghost', 'Gate')", "0", "Error in IsEntityInTrigger: the_entity is NULL !\n"},
        {"IsEntityInTrigger('Pod1', 'Pod2')", "0", "Error in IsEntityInTrigger: the_trigger is NULL !\n"},
        {"IsEntityEnterInTrigger('Pod1', 'Gate')", "1", nullptr},
        {"IsEntityEnterInTrigger('Bonus1', 'Gate')", "0", nullptr},
        {"IsEntityEnterInTrigger('Ghost', 'Gate')", "0", "Error in IsEntityEnterInTrigger: the_entity is NULL !\n"},
        {"IsEntityEnterInTrigger('Pod1', nil)", "0", "Error in IsEntityEnterInTrigger: the_trigger is NULL !\n"},
        {"IsEntityLeaveTrigger('Pod2', 'Gate')", "1", nullptr},
        {"IsEntityLeaveTrigger('Pod1', 'Gate')", "0", nullptr},
        {"IsEntityLeaveTrigger(nil, 'Gate')", "0", "Error in IsEntityLeaveTrigger: the_entity is NULL !\n"},
        {"IsEntityLeaveTrigger('Pod2', 'Ghost')", "0", "Error in IsEntityLeaveTrigger: the_trigger is NULL !\n"},
        {"IsCameraInTrigger('Ghost')", "0", "Error in IsCameraInTrigger: the_trigger is NULL !\n"},
        {"SetOptimTestTrigger('Ghost', 1)", "0", "Error in SetOptimTestTrigger(Ghost): the_entity is NULL !\n"},
        {"SetOptimTestTrigger('Pod1', 1)", "1", nullptr},
    };
    for (const Case& c : cases) {
        // Cleared for each case, because a null trace means that the call must leave no trace at
        // all.
        fake::traces.clear();
        EXPECT_EQ(Lua(std::string("return ") + c.call), c.result) << c.call;
        if (c.trace)
            EXPECT_TRUE(fake::Traced(std::string("error: ") + c.trace)) << c.call;
        else
            EXPECT_TRUE(fake::traces.empty()) << c.call;
    }
    // Set by the last case in the table, so the function accepts a pod as well as a trigger.
    EXPECT_EQ(pod1->optimisedTest, 1);
}

TEST_F(TriggerFunctionsTest, IsCameraInTriggerTestsTheRaceCameraPosition)
{
    gate->boxMin = {-1, -1, -1};
    gate->boxMax = {1, 1, 1};
    EXPECT_EQ(Lua("return IsCameraInTrigger('Gate')"), "0");  // no race camera
    fake::cameraPresent = true;
    fake::cameraPosition = {0.5f, 0, -0.5f};
    EXPECT_EQ(Lua("return IsCameraInTrigger('Gate')"), "1");
    // Only y leaves the box, 2 against a maximum of 1; being outside on one axis is enough.
    fake::cameraPosition = {0.5f, 2, -0.5f};
    EXPECT_EQ(Lua("return IsCameraInTrigger('Gate')"), "0");
}

}  // namespace
