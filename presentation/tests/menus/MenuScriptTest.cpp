// The game-flow and interface script functions, called from Lua on a menu
// page: game modes and races, key configurations and chat, the race
// interface's settings, texts and the alphabet, the garage lists and the
// information files.
#include "MenuFixture.h"
#include "game/calls/Race.h"
#include "game/mode/TGameMode.h"
#include "presentation/interface/TInterfaceGame.h"
#include "presentation/interface/TText.h"

namespace {

// Calls the game-flow and interface functions from Lua and compares their results with the C++
// objects behind them. Each test starts on a loaded page named garage with one entity, Slot. Lua
// chunks run in one shared script state, so a global set by one call is there for the next, and a
// chunk reports its first result as text. Within a test the steps build on each other: lists,
// cursors, chat lines and information slots keep what earlier calls left, so moving a line can
// change later expected values.
class MenuScriptTest : public MenuTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because it creates the script host, the input and the menu
        // that the next lines use.
        MenuTest::SetUp();
        Interface("garage", {{"Slot", ""}});
        // SetObjName just queues the name; the page is loaded by the LoadObj step inside
        // MenuFrame.
        menu->SetObjName("garage");
        MenuFrame();
    }
    void TearDown() override
    {
        // The mode goes before the base tear-down, while the script host, menu and input that its
        // script can use still exist.
        if (gTGameMode) GameModeDestroy(gTGameMode);
        gTGameMode = nullptr;
        MenuTest::TearDown();
    }
};

TEST_F(MenuScriptTest, GameModesAndTheRaceStart)
{
    // The modes' scripts log their Init and End in the shared script state.
    for (const char* mode : {"Arcade", "Network"})
        File(std::string("SCRIPTS\\") + mode + ".lua",
             std::string(mode) + " = {}\nfunction " + mode + ".Init(self) log = (log or '') .. 'I' .. GetGameMode() end\n"
                 "function " + mode + ".End(self) log = (log or '') .. 'E' .. GetGameMode() end\n");
    EXPECT_EQ(Lua("StartModeArcade() StartModeArcade() return GetPartGame()"), "1");
    // The second start ends the running mode before the new Init: Init 2, End 2, Init 2. End still
    // reads the old mode number.
    EXPECT_EQ(Lua("return log"), "I2E2I2");
    // Mode 14 runs the Network script, so its Init adds I14 after the E2 of the arcade mode it
    // replaces.
    EXPECT_EQ(Lua("StartModeNetCFOX() return GetGameMode()"), "14");
    EXPECT_EQ(Lua("return log"), "I2E2I2E2I14");
    // The counter is 16 bits wide and read back signed: 65535 comes out as -1, and one more wraps
    // it to 0.
    EXPECT_EQ(Lua("SetEtat(65535) return GetEtat()"), "-1");
    EXPECT_EQ(Lua("IncrementeEtat() return GetEtat()"), "0");
    EXPECT_EQ(Lua("StartRace('T2') return GetPartGame()"), "14");
    EXPECT_STREQ(gTGameMode->trackName, "T2");
    EXPECT_EQ(menu->page, nullptr) << "the race start unloads the page";
    EXPECT_EQ(Lua("return PlayerWin()"), "0");
    EXPECT_EQ(Lua("return GetGameState()"), "1");
    // LoadInterface only queues: the current name stays garage, although that page is already
    // unloaded, and next waits in pendingName for a menu step.
    EXPECT_EQ(Lua("LoadInterface('next') return GetCurrInterfName()"), "garage");
    EXPECT_STREQ(menu->pendingName, "next");
    EXPECT_EQ(Lua("return LoadInterface('')"), "0");
    // Quitting from a script raises a flag and returns, so the chunk runs on to its own result.
    EXPECT_EQ(Lua("QuitGame() return 1"), "1");
    EXPECT_EQ(gQuitRequested, 1);
}

// A page's own script starting a mode that starts a race unloads the page
// while its manager still walks the page's entities: the walk ends on the old
// page, which goes at the next step.
TEST_F(MenuScriptTest, ARaceStartedFromThePagesOwnScriptUnloadsThePageAfterItsWalk)
{
    File("SCRIPTS\\Arcade.lua", "Arcade = {}\nfunction Arcade.Init(self) StartRace('T2') end\n");
    // Go stands before After in the list, so After's counter shows whether the walk went on past
    // the entity that unloaded the page.
    Interface("start", {{"Go", "Go = {}\nfunction Go.Update(self) if not started then started = 1 StartModeArcade() end end\n"},
                        {"After", "After = {}\nfunction After.Update(self) after = (after or 0) + 1 end\n"}});
    menu->SetObjName("start");
    MenuFrame();
    EXPECT_STREQ(gTGameMode->trackName, "T2");
    EXPECT_EQ(menu->page, nullptr);
    EXPECT_NE(menu->retiredPage, nullptr);
    EXPECT_EQ(Lua("return after"), "1") << "the rest of the walk ran";
    // With no current page, this frame has no entities to update; its load step lets the retired
    // page go.
    MenuFrame();
    EXPECT_EQ(menu->retiredPage, nullptr);
}

TEST_F(MenuScriptTest, KeyConfigurationsAndChatLines)
{
    const int keyboard = gTInput->player1DefaultIndex;
    const std::string k = std::to_string(keyboard);
    EXPECT_EQ(Lua("return GetConfigNum()"), std::to_string(gTInput->configs.count));
    EXPECT_EQ(Lua("return GetConfigName(" + k + ")"), gTInput->configs.At(keyboard)->name);
    EXPECT_EQ(Lua("return GetConfigName(-1)"), "nil");
    EXPECT_EQ(Lua("return GetPlayerDefaultConfigIndex(0)"), k);
    EXPECT_EQ(Lua("return GetPlayerConfig(0)"), "nil");
    EXPECT_EQ(Lua("return GetPlayerConfigIndex(2)"), "-1");
    EXPECT_EQ(Lua("return GetConfigControl(" + k + ", 7)"), "UP");
    EXPECT_EQ(Lua("return AssignConfigToPlayer(" + k + ", 0)"), "1") << "player 1's own: saved only";
    EXPECT_EQ(gTInput->player1Second, nullptr);
    // Player 2's pointer is set by hand to make the same assignment fail. It is cleared again
    // below so that the refusal for player 5 has no other cause.
    gTInput->player2Second = gTInput->configs.At(keyboard);
    EXPECT_EQ(Lua("return AssignConfigToPlayer(" + k + ", 0)"), "0") << "player 2's second configuration";
    gTInput->player2Second = nullptr;
    EXPECT_EQ(Lua("return AssignConfigToPlayer(" + k + ", 5)"), "0");
    EXPECT_EQ(Lua("return IsInAcqMode()"), "0");

    // The requested 500 is held to 128, and this variant leaves the Tab flag at 0, with which Tab
    // ends a grab instead of being ignored.
    EXPECT_EQ(Lua("return StartTextGrabNoTab(500)"), "1");
    EXPECT_EQ(gTInput->grabMaximum, 128);
    EXPECT_EQ(gTInput->grabTab, 0);
    EXPECT_EQ(Lua("return StopTextGrab()"), "1");
    // A grab stopped from a script counts as cancelled.
    EXPECT_EQ(Lua("return IsGrabbedTextCanceled()"), "1");
    EXPECT_EQ(Lua("return GetGrabbedText()"), "");

    EXPECT_EQ(Lua("return GetMaxLineForChat()"), "5");
    // Six lines go into a list of five: a drops out, b moves to index 0, and f, the one marked
    // local, ends at index 4.
    for (const char* line : {"a", "b", "c", "d", "e", "f"}) gChatLineHook(line, line[0] == 'f');
    EXPECT_EQ(Lua("return GetLastChatLine()"), "4");
    EXPECT_EQ(Lua("return GetChatLineAt(0)"), "b");
    EXPECT_EQ(Lua("return GetChatLineAt(5)"), "nil");
    EXPECT_EQ(Lua("return IsLocalChatLine(4)"), "1");
    EXPECT_EQ(Lua("ResetChat() return GetLastChatLine()"), "-1");
}

TEST_F(MenuScriptTest, RaceInterfaceSettings)
{
    EXPECT_EQ(Lua("return SetDrawRank(1)"), "0") << "no race interface";
    // These are the texts that the fade calls below name by number.
    File("TEXTES\\Textes.txt", "1\tGo\r\n2\tStop\r\n");
    ASSERT_EQ(gTText->LoadTextTable(), 1);
    gTInterfaceGame = new TInterfaceGame;
    EXPECT_EQ(Lua("return SetDrawRank(0)"), "0");
    EXPECT_EQ(gTInterfaceGame->rankOn, 0);
    // A value of 2 is not taken as on. The result 0 is also what a missing race interface gives,
    // so the field is checked as well.
    EXPECT_EQ(Lua("return SetDrawRank(2)"), "0");
    EXPECT_EQ(gTInterfaceGame->rankOn, 0);
    EXPECT_EQ(Lua("return SetDrawRank(1)"), "1");
    EXPECT_EQ(gTInterfaceGame->rankOn, 1);
    // The second argument counts minutes: 5 * 60 * 1000 = 300000 ms. The last argument turns the
    // limit on with 1; the 2 passed next turns it off.
    EXPECT_EQ(Lua("return SetTotalLimitTime(0, 5, 0, 1)"), "1");
    EXPECT_EQ(gTInterfaceGame->totalLimit, 300000u);
    EXPECT_EQ(gTInterfaceGame->totalLimitOn, 1);
    EXPECT_EQ(Lua("return SetTotalLimitTime(0, 5, 0, 2)"), "1");
    EXPECT_EQ(gTInterfaceGame->totalLimitOn, 0);
    // Colour indices end at 14, so 15 is the first one refused.
    EXPECT_EQ(Lua("return SetColorIG(15, 1, 2, 3, 4)"), "0");
    EXPECT_EQ(Lua("return SetColorIG(14, 1, 2, 3, 4)"), "1");
    EXPECT_EQ(gTInterfaceGame->colours[14].blue, 3);
    // The times are given in seconds as fade-in, stay and fade-out, and stored in milliseconds: a
    // stay of 2 becomes 2000.
    EXPECT_EQ(Lua("return SetFadeTextIndexIG(1, 20, 255, 255, 255, 255, 1, 2, 1, -1, 100)"), "1");
    EXPECT_EQ(gTInterfaceGame->fadeTexts.back().stay, 2000u);
    EXPECT_EQ(Lua("return StopFadeTextIG(1, 0)"), "0") << "only texts started to stay can be stopped";
    EXPECT_EQ(Lua("return StartFadeTextIG(2, 20, 255, 255, 255, 255, 1, 10, 10)"), "1");
    EXPECT_EQ(Lua("return StopFadeTextIG(2, 0)"), "1");
    EXPECT_EQ(Lua("return SetCalibrateTime(3)"), "1");
    EXPECT_EQ(gTInterfaceGame->calibrateTime, 3000u);
    // Seconds far beyond the range of milliseconds are held at its ends.
    const uint32_t most = 2147483647u, least = 2147483648u;  // INT32_MAX and INT32_MIN as counts
    // 3e6 seconds would be 3e9 ms, above 2147483647, so it is held there. The negative time is
    // held at INT32_MIN, which reads as 2147483648 in the unsigned field.
    EXPECT_EQ(Lua("return SetFadeTextIndexIG(1, 20, 255, 255, 255, 255, 3e6, 3e6, -3e6, -1, 100)"), "1");
    EXPECT_EQ(gTInterfaceGame->fadeTexts.back().stay, most);
    EXPECT_EQ(gTInterfaceGame->fadeTexts.back().fadeOut, least);
    EXPECT_EQ(Lua("return SetFadeTextIndexBoxIG(2, 20, 255, 255, 255, 255, 3e6, 3e6, 3e6, 0, 0, 10, 10)"), "1");
    EXPECT_EQ(gTInterfaceGame->fadeTexts.back().fadeIn, most);
    EXPECT_EQ(Lua("return StartFadeTextBoxIG(2, 20, 255, 255, 255, 255, -3e6, 0, 0, 10, 10)"), "1");
    EXPECT_EQ(gTInterfaceGame->fadeTexts.back().fadeIn, least);
    EXPECT_EQ(Lua("return StartFadeTextIG(1, 20, 255, 255, 255, 255, 3e6, -1, 100)"), "1");
    EXPECT_EQ(Lua("return StopFadeTextIG(1, 3e6)"), "1");
    EXPECT_EQ(Lua("return SetTotalLimitTime(3e9, 3e9, 3e9, 1)"), "1");
    EXPECT_EQ(gTInterfaceGame->totalLimit, most);
    // The negative time comes first in the same chunk, so the final value also shows that it
    // leaves nothing behind.
    EXPECT_EQ(Lua("SetCalibrateTime(-3e6) return SetCalibrateTime(3e6)"), "1");
    EXPECT_EQ(gTInterfaceGame->calibrateTime, most);
    EXPECT_EQ(Lua("return SetPercentIG(42)"), "1");
    EXPECT_EQ(gTInterfaceGame->percentValue, 42);
    EXPECT_EQ(Lua("return SetFontIG(nil)"), "0");
    EXPECT_EQ(Lua("return IsFlagOnGround()"), "0");
    EXPECT_EQ(Lua("return GetPodWithFlag()"), "nil");
    EXPECT_EQ(Lua("return StopChrono('Slot')"), "0") << "not a pod";
    // The test made this object and the fixture does not delete it, so it goes here and the global
    // is cleared before tear-down.
    delete gTInterfaceGame;
    gTInterfaceGame = nullptr;
}

TEST_F(MenuScriptTest, TextsAlphabetAndCameraProjection)
{
    EXPECT_EQ(Lua("return GetAlphaSize()"), "0");
    EXPECT_EQ(Lua("return GetAlphaChar(0)"), "32");
    EXPECT_EQ(Lua("return BuildAlphabet('any')"), "1");
    // The 27 entries are indices 0 to 26, from 65 for A to a closing space, 32. An index outside
    // the list gives 32 too, so the size is what tells a real space from a miss.
    EXPECT_EQ(Lua("return GetAlphaSize()"), "27");
    EXPECT_EQ(Lua("return GetAlphaChar(0)"), "65");
    EXPECT_EQ(Lua("return GetAlphaChar(26)"), "32");
    EXPECT_EQ(Lua("return GetAlphaChar(27)"), "32");
    EXPECT_EQ(Lua("return GetAlphaChar(-1)"), "32");

    RwCamera* camera = CameraGetEngineCamera(gTEngine->interfaceCamera);
    // The result is 1 even for a name that is not recognised; names are case-sensitive, and the
    // projection stays as it was.
    EXPECT_EQ(Lua("return SetInterfCameraProj('ortho')"), "1");
    EXPECT_EQ(camera->projectionType, rwPERSPECTIVE);
    EXPECT_EQ(Lua("return SetInterfCameraProj('ORTHO')"), "1");
    EXPECT_EQ(camera->projectionType, rwPARALLEL);
    Lua("SetInterfCameraProj('PERSPECTIVE')");

    gTText->printQueue.clear();
    EXPECT_EQ(Lua("return PrintStringOn('Slot', 'hi', 'AB16', 12, 'center', 1,2,3,4, 5,6,7,8)"), "0")
        << "the font is not loaded";
    EXPECT_EQ(Lua("return PrintStringOn('Nobody', 'hi', 'AB16', 12, 'CENTER', 1,2,3,4, 5,6,7,8)"), "0");
    EXPECT_EQ(Lua("return PrintTextAt(1, 2, 1, nil, 12, 1,2,3,4, 5,6,7,8)"), "0");
}

TEST_F(MenuScriptTest, GarageListsAndTheirCursors)
{
    // Lua() reports just the first result, so the second AddTrack's answer is not seen here; the
    // count of 1 shows that the duplicate was not added.
    EXPECT_EQ(Lua("return AddTrack(0, 'T1'), AddTrack(0, 'T1')"), "1");
    EXPECT_EQ(menu->garage.trackCount, 1);
    EXPECT_EQ(Lua("return IsTrackAvailable(0, 'T1')"), "0");
    EXPECT_EQ(Lua("SetTrackAvailable(0, 'T1', 1) return IsTrackAvailable(0, 'T1')"), "1");
    EXPECT_EQ(Lua("return IsTrackAvailable(0, 'T9')"), "-1");
    Lua("AddTrack(0, 'T2') AddTrack(0, 'T3')");
    // The track cursor steps onto unavailable tracks as well, T2 and T3 here, and wraps from the
    // last to the first.
    EXPECT_EQ(Lua("local seen = '' for i = 1, 3 do NextTrack() seen = seen .. GetUsedTrackName() end return seen"),
              "T2T3T1");
    // Clearing the list resets neither the cursor nor the entry under it: index 2 still reads T3.
    EXPECT_EQ(Lua("NextTrack() NextTrack() ClearModeTrack(0) return GetUsedTrackIndex() .. GetUsedTrackName()"),
              "2T3");
    EXPECT_EQ(Lua("NextTrack() PreviousTrack() return GetUsedTrackIndex()"), "2") << "empty list: unchanged";

    // Unlike tracks, pods are stepped by availability. Any nonzero value tried counts, such as the
    // 5 for P2, so the cursor skips P1 in both directions and wraps from P0 back to P2.
    Lua("AddCompletePod(0, 'P0', 'A', 'D', 'V') AddPod(0, 'P1') AddPod(0, 'P2')"
        "SetPodAvailable(0, 'P0', 1) SetPodAvailable(0, 'P2', 5) InitPodIt()");
    EXPECT_EQ(Lua("NextPod() return GetUsedPodName()"), "P2");
    EXPECT_EQ(Lua("InitPodIt() PreviousPod() return GetUsedPodName()"), "P2");
    EXPECT_EQ(Lua("InitPodIt() return GetUsedPodAttModName() .. GetUsedPodVitModName()"), "AV");
    // Adding a pod that is already listed keeps its first modules.
    EXPECT_EQ(Lua("AddCompletePod(0, 'P0', 'X', 'Y', 'Z') return GetUsedPodAttModName()"), "A");

    // Modules: type checks, no available entry and a full list.
    EXPECT_EQ(Lua("return IsModuleAvailable(0, 'M', 3)"), "-1");
    EXPECT_EQ(Lua("return ClearModule(7)"), "1");
    EXPECT_EQ(Lua("return AddModule(0, 'M', 3)"), "0");
    Lua("for i = 1, 32 do AddModule(0, 'M' .. i, 1) end");
    EXPECT_EQ(Lua("return AddModule(0, 'M33', 1)"), "0") << "the list holds 32";
    // The search for an existing entry decides before the full list does, so M1 succeeds where M33
    // failed.
    EXPECT_EQ(Lua("return AddModule(0, 'M1', 1)"), "1") << "already listed";
    EXPECT_EQ(Lua("InitDefModuleIt() NextDefModule() PreviousDefModule() return GetUsedModDefIndex()"), "0")
        << "no available entry: the cursor stays";
    // From index 0 the cursor passes the unavailable M2 and M3 and stops at M4.
    EXPECT_EQ(Lua("SetModuleAvailable(0, 'M4', 1, 1) NextDefModule() return GetUsedModDefName()"), "M4");
    EXPECT_EQ(Lua("return AddTrack(0, '" + std::string(64, 't') + "')"), "0");
    EXPECT_EQ(Lua("return AddPod(0, '')"), "0");
}

TEST_F(MenuScriptTest, InformationFilesAndTheirSums)
{
    EXPECT_EQ(Lua("return GetAMConso()"), "0") << "no reader yet";
    File("CIRCUITS\\T1\\T1.inf", "Laps 3\r\n");
    File("PODS\\vul\\vul.ini", "VitesseMax 100\r\n");
    File("PODS\\MODULES\\A.inf", "NrjConso 2\r\nBmVitMax 1\r\n");
    File("PODS\\MODULES\\A__V.inf", "AttNrjConso 3\r\nBmVitMax 10\r\n");
    File("PODS\\MODULES\\vul_A_D_V.inf", "AttNrjConso 5\r\n");
    File("PODS\\MODULES\\A_D_V.inf", "AttNrjConso 7\r\n");

    EXPECT_EQ(Lua("return GetTrackInfo('T1', 'Name')"), "nil") << "not loaded";
    EXPECT_EQ(Lua("return LoadTrackInfo('T1')"), "1");
    EXPECT_EQ(Lua("return GetTrackInfo('T1', 'Laps')"), "3");
    // A failed load leaves the slot as it was, so the T1 values can still be read.
    EXPECT_EQ(Lua("return LoadTrackInfo('T9')"), "0");
    EXPECT_EQ(Lua("return GetTrackInfo('T1', 'Laps')"), "3") << "the slot keeps its track";
    // The name goes into the path twice: CIRCUITS\, 60 characters, \, 60 more and .inf make 134.
    EXPECT_EQ(Lua("return LoadTrackInfo('" + std::string(60, 'x') + "')"), "0") << "the path does not fit";

    // A pod needs both its files; with vul.ini alone the load fails and its properties stay nil.
    EXPECT_EQ(Lua("return LoadPodInfo('vul')"), "0") << "no properties file";
    EXPECT_EQ(Lua("return GetPodInfoProp('vul', 'MaxLife')"), "nil");
    File("PODS\\vul\\vul_Properties.ini", "MaxLife 40\r\n");
    EXPECT_EQ(Lua("return LoadPodInfo('vul')"), "1");
    EXPECT_EQ(Lua("return GetPodInfoProp('vul', 'MaxLife')"), "40");
    EXPECT_EQ(Lua("return LoadAttModInfo('A')"), "1");
    EXPECT_EQ(Lua("return GetModInfo(0, 'A', 'NrjConso')"), "2");
    EXPECT_EQ(Lua("return GetModInfo(3, 'A', 'NrjConso')"), "nil");

    // A, no defence module, V: only the combination A__V is tried.
    EXPECT_EQ(Lua("return UpdateConfAndCombo('vul', 'A', '', 'V')"), "1");
    EXPECT_STREQ(menu->info.slots[kInfoCombo].name, "A__V");
    // The module's NrjConso 2 and the combination's AttNrjConso 3 make 5. The speed below adds up
    // the same way: 100 + 1 + 10 = 111.
    EXPECT_EQ(Lua("return GetAMConso()"), "5");
    EXPECT_EQ(Lua("return GetPodMaxSpeed()"), "111");
    // A configuration that loads leaves the combination's keys counting.
    EXPECT_EQ(Lua("return UpdateConfAndCombo('vul', 'A', 'D', 'V')"), "1");
    EXPECT_STREQ(menu->info.slots[kInfoConfig].name, "vul_A_D_V");
    EXPECT_STREQ(menu->info.slots[kInfoCombo].name, "A__V");
    // 2 from the module, 5 from the configuration and 3 from the combination kept from before make
    // 10. Had A_D_V replaced A__V, its 7 would give 14.
    EXPECT_EQ(Lua("return GetAMConso()"), "10");
    EXPECT_EQ(Lua("return GetPodMaxLife()"), "40");
}

}  // namespace
