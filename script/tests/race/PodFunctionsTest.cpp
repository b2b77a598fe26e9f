// The entity, pod and module-parameter script functions run from Lua on a race
// of the real game core: its entity manager, pods, modules and creators.
#include "PodScriptFixture.h"

namespace {

using PodFunctionsTest = PodScriptTest;

// The pod's name is the only part left open. Start position 2 and the modules Att, Def and Vit
// stay fixed, and the fixture writes a logging script for each of those three names, so the tests
// can follow their hooks.
constexpr const char* kCreatePlayer = "CreatePodPlayer('%s', 'vul.dff', 'vul', 2, 'Att', 'Def', 'Vit')";

// Builds the Lua text of the call, not a pod: the caller runs it through Lua() and then looks the
// pod up. The name is pasted between single quotes, so it must not contain one.
std::string CreatePlayer(const char* name)
{
    // Enough for the short names used here. snprintf would cut a much longer name's call short,
    // leaving broken Lua text rather than writing past the buffer.
    char code[200];
    std::snprintf(code, sizeof code, kCreatePlayer, name);
    return code;
}

TEST_F(PodFunctionsTest, PlayerPodsTakeTheirFlagsAndTheInterfaceFollowsOnlyTheFirstPlayer)
{
    Lua(CreatePlayer("Player1"));
    TEntityPod* first = Find("Player1");
    ASSERT_NE(first, nullptr);
    // Masking with both player flags also proves that the other player's bit is clear.
    EXPECT_EQ(first->flags & (kEntityPlayer1 | kEntityPlayer2), kEntityPlayer1);
    EXPECT_EQ(InterfaceGameGetShownPod(gTInterfaceGame), first);
    EXPECT_EQ(first->rank, 2);
    ASSERT_NE(first->modules[2], nullptr);
    EXPECT_STREQ(first->modules[2]->name, "Vit");

    Lua(CreatePlayer("PlayerLocal2"));
    TEntityPod* second = Find("PlayerLocal2");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->flags & (kEntityPlayer1 | kEntityPlayer2), kEntityPlayer2);
    // The second local player gets its own flag and name, but the interface stays on the first
    // pod.
    EXPECT_EQ(InterfaceGameGetShownPod(gTInterfaceGame), first);
    EXPECT_EQ(Lua("return GetNamePlayer2()"), "PlayerLocal2");
    EXPECT_EQ(Lua("return IsAPlayer('PlayerLocal2')"), "1");

    // A name already taken gives way to the new pod.
    Lua("CreatePodIa('Player1', 'vul.dff', 'vul', 3, 'Att', 'Def', 'Vit', '', '', 25)");
    // Looked up again because the creation under a taken name put a different pod there; the
    // pointer in first must not be used from here on.
    TEntityPod* replaced = Find("Player1");
    ASSERT_NE(replaced, nullptr);
    EXPECT_TRUE(replaced->flags & kEntityComputer);
    EXPECT_FLOAT_EQ(replaced->movementPercentage, 25);
    // Two, not three: the new Player1 took the old one's place beside PlayerLocal2.
    EXPECT_EQ(Manager().pods.count, 2u);
}

TEST_F(PodFunctionsTest, LookupsAndFailureValues)
{
    Lua(CreatePlayer("Player1"));
    TEntityPod* pod = Find("Player1");
    // Gives the name CURRENT something to stand for, so a lookup that fails on it does so because
    // it does not know the name, not because there is no current entity.
    Manager().current = pod;
    doubles::traces.clear();
    const struct {
        const char* code;
        const char* result;
    } cases[] = {
        // The plain pod lookup knows no special names; GetPodByName does.
        {"return AttacheModule1('CURRENT', 'Att')", "0"},
        {"return PlacePodGrille('CURRENT', 7)", "1"},
        {"return PlacePodGrille('Nobody', 1)", "0"},
        {"return AttacheComportement('Player1', '', 'b')", "0"},
        {"return SetIaDeplacement('Nobody', 10)", "0"},
        {"return SetPodIaRatrappage('Player1', 2.5, 4)", "1"},
        {"return EntityGoToEntity('Nobody', 'Player1')", "0"},
        {"return DistanceEntityToEntity('Player1', 'Nobody')", "-1"},
        {"return DistanceEntityToEntity('Player1', 'Player1')", "0"},
        {"return IsEntityIn('Player1', 'Player1')", "0"},  // no bounding sphere
        {"return HideEntity('Nobody')", "0"},
        {"return GetNameTypeEntitee('Player1')", "vul.dff"},
        {"return GetNameTypeEntitee('Nobody')", "nil"},
        {"return GetEntityName()", "Player1"},
        {"return GetNamePlayer1()", "Player1"},
        {"return IsAPlayer('Nobody')", "0"},
    };
    // The cases share one pod and run in order; the checks after the loop read what the successful
    // ones left on it.
    for (const auto& c : cases) EXPECT_EQ(Lua(c.code), c.result) << c.code;
    // The position given through CURRENT is kept as the rank even though the trace below reports
    // that the pod could not be placed on that start.
    EXPECT_EQ(pod->rank, 7);
    // The accented letter is spelled as its two UTF-8 bytes. The escape ends by itself because the
    // r that follows is not a hexadecimal digit.
    EXPECT_TRUE(doubles::Traced("Pb dans fichier MGR: Impossible de placer Player1 sur start num\xC3\xA9ro 7!!! "));
    EXPECT_FLOAT_EQ(pod->pilot.catchUpSlowDown, 2.5f);
    EXPECT_FLOAT_EQ(pod->pilot.catchUpSpeedUp, 4.0f);
}

TEST_F(PodFunctionsTest, KillAndResurrectAPod)
{
    Lua(CreatePlayer("Player1"));
    TEntityPod* pod = Find("Player1");
    ASSERT_NE(pod->phys, nullptr);
    // Reading the log also empties it, so the hooks that ran while the pod was created do not show
    // up in the comparison below.
    Log();
    Lua("KillEntity('Player1')");
    EXPECT_EQ(pod->dead, 1);
    EXPECT_EQ(pod->visible, 0);
    EXPECT_EQ(doubles::BodyOf(pod->phys)->collision, 0);
    EXPECT_EQ(doubles::BodyOf(pod->phys)->simulation, 0);
    // The hooks run through the modules in slot order, so the last one, slot 2, is left as the
    // current module.
    EXPECT_EQ(gCurrentModule, pod->modules[2]);
    // A module's _sfx script runs right after the module's own. Only Att has such a script in the
    // fixture, hence four entries for three modules.
    EXPECT_EQ(Log(), "Att.KillSfx;Att_sfx.KillSfx;Def.KillSfx;Vit.KillSfx;");

    Lua("ResurectEntity('Player1', 0, 0)");
    EXPECT_EQ(pod->dead, 0);
    EXPECT_EQ(pod->visible, 1);
    // With both arguments 0 the body is simulated again but its collision stays off.
    EXPECT_EQ(doubles::BodyOf(pod->phys)->collision, 0);
    EXPECT_EQ(doubles::BodyOf(pod->phys)->simulation, 1);
    // Each module's scripts were started again, the speed module's last.
    EXPECT_EQ(Log(), "Att.ReInit;Att_sfx.ReInit;Def.ReInit;Vit.ReInit;");
    EXPECT_EQ(gCurrentModule, pod->modules[2]);

    // Missing entities are ignored.
    Lua("KillEntity('Nobody') ResurectEntity('Nobody', 1, 1)");
}

TEST_F(PodFunctionsTest, MenuModeDefinesTheNextRacePods)
{
    // Replaces the race state set by the fixture: the same creation calls now write player
    // definitions instead of making pods.
    doubles::menuState = 1;
    TPlayerDef human{};
    std::strcpy(human.playerName, "Player1");
    // The 64-bit key is handed over as its low and high 32-bit halves.
    const uint64_t key = NameKey(0, "Player1");
    AddPlayerDef(&doubles::playerDefs, static_cast<uint32_t>(key), static_cast<uint32_t>(key >> 32), human);

    // The first definition is renamed; its key stays the name it was made with.
    Lua("CreatePodPlayer('Hero', 'bat.dff', 'bat', 4, 'A1', 'D1', 'V1')");
    const TPlayerDef* first = Def("Player1");
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->playerName, "Hero");
    EXPECT_STREQ(first->modelFile, "bat.dff");
    // The position 4 passed to CreatePodPlayer is not taken over; only PlacePodGrille below
    // changes it.
    EXPECT_EQ(first->startPosition, 0);
    // The lookup goes by key, so the new display name is unknown while the old name still works.
    EXPECT_EQ(Lua("return PlacePodGrille('Hero', 5)"), "0");
    EXPECT_EQ(Lua("return PlacePodGrille('Player1', 5)"), "1");
    EXPECT_EQ(Def("Player1")->startPosition, 5);

    Lua("CreatePodIa('Bot', 'vul.dff', 'vul', 3, 'A', 'D', 'V', '', 'netB', -20)");
    const TPlayerDef* bot = Def("Bot");
    ASSERT_NE(bot, nullptr);
    EXPECT_EQ(bot->controlFlags, 2);
    EXPECT_EQ(bot->startPosition, 3);
    EXPECT_STREQ(bot->modules[1], "D");
    EXPECT_STREQ(bot->behaviourA, "");
    EXPECT_EQ(bot->movement, -20);
    Lua("CreatePodIa('Bot', 'bat.dff', 'bat', 6, 'A2', 'D2', 'V2', 'netA', 'netB', 30)");
    // A second creation under the same name overwrites Bot's definition: still Player1 and Bot,
    // with every field checked below taken from the new call.
    EXPECT_EQ(doubles::playerDefs.count, 2u);
    EXPECT_STREQ(Def("Bot")->modelFile, "bat.dff");
    EXPECT_STREQ(Def("Bot")->behaviourA, "netA");
    EXPECT_EQ(Def("Bot")->startPosition, 6);
    EXPECT_EQ(Def("Bot")->movement, 30);
    EXPECT_EQ(Manager().pods.count, 0u);

    // Without a race entity manager the first player's name is the plain one.
    TEntityManager* race = gTEntityManager;
    gTEntityManager = nullptr;
    EXPECT_EQ(Lua("return GetNamePlayer1()"), "Player1");
    // Put back before the fixture's teardown, which runs after this and belongs to the race.
    gTEntityManager = race;
}

TEST_F(PodFunctionsTest, APeerDesignMustNamePlainFilesAndScriptClasses)
{
    doubles::networkGame = 1;
    // Builds one design with the same name in all its module slots; the fields not named here stay
    // zero.
    auto design = [](const char* model, const char* script, const char* module) {
        TNetPodDesign d{};
        std::snprintf(d.model, sizeof d.model, "%s", model);
        std::snprintf(d.script, sizeof d.script, "%s", script);
        for (auto& m : d.modules) std::snprintf(m, sizeof m, "%s", module);
        d.startPosition = 1;
        return d;
    };
    const std::string longName(63, 'a');
    TNetPodDesign overLong = design("vul.dff", "vul", "Att");
    // Filled by hand because snprintf always ends its text with a terminator and so could not
    // produce this case.
    std::memset(overLong.model, 'x', sizeof overLong.model);  // no terminator within the field
    // Player numbers count from 1, so player n gets entry n - 1. The first five each break one
    // rule: a backslash or slash in the model, a hyphen in the script, a semicolon in a module, a
    // model without an end. The sixth is the valid one.
    doubles::networkDesigns = {design("..\\x", "vul", "Att"), design("a/b", "vul", "Att"),
                               design("vul.dff", "vul-2", "Att"), design("vul.dff", "vul", "Att;x"),
                               overLong,                          design("vul.dff", "vul", "Att")};
    for (int player = 1; player <= 5; ++player) {
        Lua("CreatePodNetwork(" + std::to_string(player) + ", 'POD_NET" + std::to_string(player) + "')");
        // Checked after each call, so a failure names the design that was let through.
        EXPECT_EQ(Manager().pods.count, 0u) << player;
    }
    Lua("CreatePodNetwork(9, 'POD_NET9')");  // no such player
    EXPECT_EQ(Manager().pods.count, 0u);
    Lua("CreatePodNetwork(6, 'POD_NET6')");
    TEntityPod* pod = Find("POD_NET6");
    ASSERT_NE(pod, nullptr);
    EXPECT_TRUE(pod->flags & kEntityRemote);
}

TEST_F(PodFunctionsTest, ModuleParametersKeepTheirRanges)
{
    EXPECT_EQ(Lua("return GetModuleType()"), "0");  // no module yet
    Lua(CreatePlayer("Player1"));
    TEntityPod* pod = Find("Player1");
    gCurrentModule = pod->modules[0];
    doubles::traces.clear();
    // The last field tells whether the setter must leave a trace. Values held at a limit do: type
    // 5 becomes 3. Conversions do not: 12.9 is cut to 12, and 200 in a signed byte reads 200 - 256
    // = -56.
    const struct {
        const char* code;
        const char* result;
        bool traced;
    } cases[] = {
        {"SetModuleType(5) return GetModuleType()", "3", true},
        {"SetModuleType(2) return GetModuleType()", "2", false},
        {"SetModuleType(-1) return GetModuleType()", "-1", false},
        {"SetModuleChargingType(9) return GetModuleChargingType()", "3", true},
        {"SetModuleRatioDegaToNrj(1.5) return GetModuleRatioDegaToNrj()", "1", true},
        {"SetModuleRatioDegaToNrj(1.0) return GetModuleRatioDegaToNrj()", "1", false},
        {"SetModuleChargingTimingDelayed(-2) return GetModuleChargingTimingDelayed()", "0", true},
        {"SetModuleActiveConsoNrjDelayedMin(-1) return GetModuleActiveConsoNrjDelayedMin()", "0", true},
        {"SetModuleValTirDelayedMin(12.9) return GetModuleValTirDelayedMin()", "12", false},
        {"SetModuleValTirDelayedMin(-0.5) return GetModuleValTirDelayedMin()", "0", true},
        {"SetModuleMaxLifePointsShield(50) SetModuleCurrentLifePointsShield(10) "
         "SetModuleCurrentLifePointsShield(80) return GetModuleCurrentLifePointsShield()",
         "50", true},
        {"SetModuleMissileDeflection(200) return GetModuleMissileDeflection()", "-56", false},
    };
    for (const auto& c : cases) {
        // Emptied before each case, otherwise the trace of an earlier one would count for the
        // next.
        doubles::traces.clear();
        EXPECT_EQ(Lua(c.code), c.result) << c.code;
        EXPECT_EQ(!doubles::traces.empty(), c.traced) << c.code;
    }

    TPodModule* m = pod->modules[0];
    m->currentLifePointsShield = 0;
    Lua("SetModuleMaxLifePointsShield(100)");
    // With no shield points left, setting the maximum also fills the current points.
    EXPECT_EQ(m->currentLifePointsShield, 100);
    Lua("SetModuleMaxLifePointsShield(60)");
    EXPECT_EQ(m->maxLifePointsShield, 60);
    // Lowering the maximum does not cut the current points, which stay at 100 above a maximum of
    // 60. Only setting the current points holds them to it.
    EXPECT_EQ(m->currentLifePointsShield, 100);

    Lua("SetModuleConso(1, 2, 3, 4, 5) SetModuleTime(6, 7, 8)");
    EXPECT_FLOAT_EQ(m->conso[3], 4);
    EXPECT_EQ(m->consoMode, 5);
    EXPECT_FLOAT_EQ(m->time[2], 8);

    // On a named pod: CURRENT when it is a pod; a module number outside 0-2 changes nothing.
    Manager().current = pod;
    pod->modules[1]->valTir = 10;
    Lua("AddPodModuleValTir('CURRENT', 1, 5) AddPodModuleValTir('CURRENT', 3, 5) AddPodModuleValTir('CURRENT', -1, 5)");
    // Only the call for module 1 counts: 10 + 5 = 15.
    EXPECT_EQ(pod->modules[1]->valTir, 15);
    Lua("AddPodModuleConso('Player1', 2, 1, 1, 1, 1) AddPodModuleTime('Player1', 2, 1, 2, 3)");
    EXPECT_FLOAT_EQ(pod->modules[2]->conso[0], 1);
    EXPECT_FLOAT_EQ(pod->modules[2]->time[2], 3);

    // A pod that gives way to another takes its modules out of reach; the new
    // pod's modules are the current ones.
    gCurrentModule = pod->modules[0];
    // From here pod and m belong to the pod that gave way and must not be used; the calls below go
    // through the current module instead.
    Lua(CreatePlayer("Player1"));
    Lua("SetModuleValTir(7)");
    EXPECT_EQ(Lua("return GetModuleValTir()"), "7");
    Manager().current = nullptr;
    gCurrentModule = nullptr;
    // Without a current module the setter has nowhere to write and the getter gives 0, not the 7
    // set before.
    EXPECT_EQ(Lua("SetModuleValTir(9) return GetModuleValTir()"), "0");
}

}  // namespace
