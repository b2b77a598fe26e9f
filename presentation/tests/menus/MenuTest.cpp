// Menu pages and popups from object lists with their entity scripts, the
// popup's focus and call-back, the race clocks under a popup, the tear-down of
// a finished race, the recorded race statistics, and the menus' light through
// a change of full-screen mode.
#include "MenuFixture.h"
#include "game/calls/Physics.h"
#include "game/core/NameKey.h"
#include "game/main/GameTick.h"
#include "game/track/TTrack.h"
#include "rpworld.h"

namespace {

TEST_F(MenuTest, APageLoadsItsObjectsAndRunsTheirScripts)
{
    Interface("p1", {{"Title", "Title = {}\nfunction Title.Init(self) inits = (inits or 0) + 1 end\n"
                               "function Title.Update(self) updates = (updates or 0) + 1 end\n"},
                     {"Logo", ""}});
    Interface("p2", {{"Other", ""}});
    menu->SetObjName("p2");
    menu->SetObjName("p1");
    MenuFrame();
    ASSERT_NE(menu->page, nullptr);
    EXPECT_EQ(menu->page->all.count, 2u);
    EXPECT_STREQ(menu->currentName, "p1");
    EXPECT_STREQ(menu->previousName, "");
    EXPECT_EQ(Lua("return inits"), "1");
    EXPECT_EQ(Lua("return updates"), "1");
    MenuFrame();
    EXPECT_EQ(Lua("return inits"), "1") << "no page pending: nothing loads again";

    menu->SetObjName("p2");
    MenuFrame();
    EXPECT_STREQ(menu->currentName, "p2");
    EXPECT_STREQ(menu->previousName, "p1");
    ASSERT_NE(menu->page->GetEntity("Other"), nullptr);

    // A missing page leaves an empty page; names that do not fit are refused.
    menu->SetObjName("missing");
    MenuFrame();
    ASSERT_NE(menu->page, nullptr);
    EXPECT_EQ(menu->page->all.count, 0u);
    EXPECT_STREQ(menu->currentName, "missing");
    menu->SetObjName(std::string(64, 'n').c_str());
    EXPECT_STREQ(menu->pendingName, "");
    menu->SetObjName(std::string(63, 'n').c_str());
    EXPECT_EQ(std::strlen(menu->pendingName), 63u);
}

TEST_F(MenuTest, APopupRunsOverThePageWithTheFocusAndCallsItsStarterBack)
{
    Interface("page", {{"Btn", "Btn = {}\nfunction Btn.Update(self)\n"
                               "  pageEnter = PushEnter()\n"
                               "  if pageEnter == 1 and not opened then opened = true; StartPopup('pop', 7) end\n"
                               "end\n"
                               "function Btn.pop(self, value, result) answer = value .. ':' .. result end\n"}});
    Interface("pop", {{"PopBtn", "PopBtn = {}\nfunction PopBtn.Init(self) popupInit = GetValuePopup() end\n"
                                 "function PopBtn.Update(self)\n"
                                 "  popupEnter = PushEnter(); used = IsPopupUsed()\n"
                                 "  updates = (updates or 0) + 1; SetValuePopup(9)\n"
                                 "  if updates == 2 then ExitPopup(2) end\n"
                                 "end\n"}});
    menu->SetObjName("page");
    MenuFrame();
    EXPECT_EQ(menu->popup, nullptr);
    Press(kControlMenuEnter, true);
    MenuFrame();
    ASSERT_NE(menu->popup, nullptr);
    EXPECT_EQ(Lua("return popupInit"), "7");
    EXPECT_EQ(Lua("return updates"), "1") << "the popup updates once as it opens";
    EXPECT_EQ(Lua("return popupEnter"), "0") << "opening the popup resets the controls";
    EXPECT_EQ(menu->popupUpdate, 1);

    // A second popup does not replace the first.
    TEntityManager* first = menu->popup;
    menu->StartPopup("pop", 3);
    EXPECT_EQ(menu->popup, first);

    Press(kControlMenuEnter, true);
    MenuFrame();
    EXPECT_EQ(Lua("return popupEnter"), "1") << "the popup's own scripts see Enter";
    EXPECT_EQ(Lua("return pageEnter"), "0") << "the page does not while the popup is open";
    EXPECT_EQ(Lua("return used"), "1");
    EXPECT_EQ(menu->popupState.running, 0);
    EXPECT_EQ(Lua("return answer"), "nil");
    MenuFrame();
    EXPECT_EQ(menu->popup, nullptr);
    EXPECT_EQ(Lua("return answer"), "9:2");
    EXPECT_EQ(menu->popupUpdate, 0);
    EXPECT_EQ(gTInput->GetState(kControlMenuEnter), 0) << "stopping the popup resets the controls";
}

TEST_F(MenuTest, APopupDuringARaceFreezesTheRaceClocks)
{
    Interface("PopupInGame", {{"Resume", ""}});
    gGameState = 2;
    ResumeAllTimers();
    menu->StartPopup("PopupInGame", 1);
    ASSERT_NE(menu->popup, nullptr);
    EXPECT_EQ(gPaused, 1);
    EXPECT_EQ(gFrameClock.paused, 1u);
    EXPECT_EQ(gTInput->frameClock.paused, 1u);
    menu->popupState.running = 0;
    menu->UpdatePopup();
    EXPECT_EQ(menu->popup, nullptr);
    EXPECT_EQ(gPaused, 0);
    EXPECT_EQ(gFrameClock.paused, 0u);
    EXPECT_EQ(gTInput->frameClock.paused, 0u);
}

TEST_F(MenuTest, TheMenusTearAFinishedRaceDownInOrder)
{
    // A race whose entity opened a popup: the popup closes and calls the
    // entity back before the race's entities end, then everything goes.
    File("PODS\\Pod1.lua", "");
    Interface("PopupInGame", {{"Resume", ""}});
    gGameState = 2;
    gTPhyManager = PhyManagerCreate();
    gTrack = new TTrack("T1");
    gTEntityManager = new TEntityManager;
    File("INTERFACES\\Racer.lua", "Racer = {}\nfunction Racer.End(self) AddTrack(0, 'ended') end\n"
                                  "function Racer.PopupInGame(self, v, r) AddTrack(0, 'popup') end\n");
    TEntity* racer = gTEntityManager->CreateEntity(kEntityInterfaceObject, "Racer", nullptr, "Racer", 0);
    ASSERT_NE(racer, nullptr);
    gTEntityManager->current = racer;
    Lua("StartPopup('PopupInGame', 1)");
    ASSERT_NE(menu->popup, nullptr);
    EXPECT_EQ(menu->popupStarter, racer);
    Lua("leftover = 1");
    gTInput->controls[kControlMenuUp].state = 255;

    gGameState = 1;  // the track's end of race
    menu->LoadObj();
    EXPECT_EQ(menu->popup, nullptr);
    EXPECT_EQ(gTEntityManager, nullptr);
    EXPECT_EQ(gTrack, nullptr);
    EXPECT_EQ(gTPhyManager, nullptr);
    ASSERT_EQ(menu->garage.trackCount, 2);
    EXPECT_STREQ(menu->garage.tracks[0].name, "popup");
    EXPECT_STREQ(menu->garage.tracks[1].name, "ended");
    EXPECT_EQ(Lua("return leftover"), "nil") << "the script state was rebuilt";
    EXPECT_EQ(gTInput->GetState(kControlMenuUp), 0);
}

// Each race's grid is described afresh in the menus: after the race the
// computer pilots it had are dropped, the local players kept. A player who
// raced kra against vul and zil and then takes vul races against kra and zil
// alone. A race that emptied the list (a network race) leaves the player's
// own definition.
TEST_F(MenuTest, TheNextRaceKeepsTheLocalPlayersAndNoComputerPilotOfTheRaceBefore)
{
    const auto describe = [this](const std::string& pod) {
        std::string chunk = "CreatePodPlayer('Player1', '" + pod + ".dff', '" + pod + "', 3, 'M1', 'M2', 'M3')\n";
        int place = 1;
        for (const char* other : {"vul", "kra", "zil"})
            if (pod != other)
                chunk += std::string("CreatePodIa('") + other + "', '" + other + ".dff', '" + other + "', " +
                         std::to_string(place++) + ", 'M1', 'M2', 'M3', 'IA_Neutre', 'Moden', 0)\n";
        Lua(chunk);
    };
    const auto grid = [this] {
        std::string names;
        for (const TPlayerDefNode* node = menu->playerDefs.head; node; node = node->next)
            names += std::string(node->def.playerName) + ":" + node->def.scriptName + " ";
        return names;
    };
    const auto raceEnds = [this] {
        gGameState = 2;
        gTEntityManager = new TEntityManager;
        gGameState = 1;
        menu->LoadObj();
        ASSERT_EQ(gTEntityManager, nullptr);
    };

    describe("kra");
    EXPECT_EQ(grid(), "Player1:kra vul:vul zil:zil ");
    raceEnds();
    EXPECT_EQ(grid(), "Player1:kra ") << "the player keeps the pod of the last race";
    describe("vul");
    EXPECT_EQ(grid(), "Player1:vul kra:kra zil:zil ");

    // A second local player stays; so does a player the computer drives.
    TPlayerDef second{};
    std::strcpy(second.playerName, "PlayerLocal2");
    second.controlFlags = kPlayerDefSecondPlayer | kPlayerDefComputer;
    const uint64_t key = NameKey(0, "PlayerLocal2");
    ASSERT_NE(AddPlayerDef(&menu->playerDefs, uint32_t(key), uint32_t(key >> 32), second), nullptr);
    raceEnds();
    EXPECT_EQ(grid(), "Player1:vul PlayerLocal2: ");

    menu->playerDefs.Clear();
    raceEnds();
    ASSERT_NE(menu->playerDefs.Find(NameKey(0, "Player1")), nullptr);
    EXPECT_EQ(grid(), "Player1:vul ") << "the default player";
    EXPECT_EQ(menu->playerDefs.head->def.controlFlags, 1);
}

TEST_F(MenuTest, RaceStatisticsFormatForTheResultScreens)
{
    TPodRaceStats& s = menu->stats[0];
    s.key = NameKey(0, "Pod1");
    s.stats.bestLap = 83456;
    s.stats.bestLapValid = 1;
    s.stats.lastLap = 1;
    s.stats.topSpeed = 7.5f;
    s.stats.averageSpeed = 7.0f;
    s.stats.kills = 3;
    s.stats.audience = 77;
    s.stats.rankShare[7] = 12;
    s.stats.bonusNeg[5] = 4;
    s.stats.raceTime = 3723004;
    menu->statsCount = 1;
    const struct {
        int statistic;
        const char* text;
    } cases[] = {{0, "3"}, {1, "0:01:23.456"}, {2, "-:--:--.---"}, {3, "7.50"}, {4, "7.00"}, {9, "77"},
                 {10, "1:02:03.004"}};
    for (const auto& c : cases) EXPECT_STREQ(menu->GetPodStat("Pod1", c.statistic), c.text) << c.statistic;
    s.stats.topSpeed = 7.25f;
    EXPECT_STREQ(menu->GetPodStat("Pod1", 3), "7.25");
    EXPECT_EQ(menu->GetPodStat("Pod1", 12), nullptr);
    EXPECT_EQ(menu->GetPodStat("Pod2", 0), nullptr);
    EXPECT_EQ(menu->GetPodStat(nullptr, 0), nullptr);
    EXPECT_EQ(menu->GetStatPodAudimat("Pod1"), 77);
    EXPECT_EQ(menu->GetStatRankTime("Pod1", 8), 12);
    EXPECT_EQ(menu->GetStatRankTime("Pod1", 9), 0);
    EXPECT_EQ(menu->GetBonusNegNum("Pod1", 5), 4);
    EXPECT_EQ(menu->GetBonusNegNum("Pod1", 6), -1);
    EXPECT_EQ(menu->GetBonusPlusNum("Pod1", 5), -1);
    EXPECT_EQ(menu->GetBonusPlusNum("Pod9", 0), -1);
}

TEST_F(MenuTest, TheDefaultPlayerFollowsPlayerIA)
{
    const TPlayerDefNode* node = menu->playerDefs.Find(NameKey(0, "Player1"));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->def.controlFlags, 1);
    EXPECT_STREQ(node->def.behaviourA, "");
    File("Game.ini", "PlayerIA 1\r\n");
    TInterfaceMenu computer;
    node = computer.playerDefs.Find(NameKey(0, "Player1"));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->def.controlFlags, 3);
    EXPECT_STREQ(node->def.behaviourA, "IA_Neutre");
    EXPECT_STREQ(node->def.behaviourB, "Moden");
    EXPECT_STREQ(node->def.modelFile, "vul.dff");
    EXPECT_EQ(node->def.startPosition, 8);
    EXPECT_EQ(node->def.movement, 10);
    EXPECT_EQ(menu->state, 1);
    EXPECT_EQ(menu->wonPreviousRace, 1);
}

// A change of full-screen mode stops the engine, which destroys the interface
// world with its lights and frees every light left. The menus' ambient light
// is in the new world afterwards, and the menus end without touching the old
// one (the instrumented build reports a use after free otherwise).
TEST_F(MenuTest, TheMenusLightMovesIntoTheNewInterfaceWorldOnAModeChange)
{
    gFullScreen = 1;
    ASSERT_EQ(gTEngine->StopAndRestart(320, 200, 16, 0), 1);
    std::vector<RpLight*> lights;
    RpWorldForEachLight(
        gTEngine->interfaceWorld,
        [](RpLight* light, void* out) {
            static_cast<std::vector<RpLight*>*>(out)->push_back(light);
            return light;
        },
        &lights);
    ASSERT_EQ(lights.size(), 1u);
    EXPECT_FLOAT_EQ(lights[0]->color.red, 0.05f);
}

}  // namespace
