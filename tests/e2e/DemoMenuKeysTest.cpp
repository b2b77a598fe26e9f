// The player's demo set driven through its menus by key presses injected as
// window events, under the offscreen video and silent sound drivers: the
// intro video, the main menu, the Arcade page (the pod changed to kra), the
// race start; then the pause popup gives the race up, and the quit popup of
// the main menu ends the game. The player looks at the main menu a while
// before and after the race: what is heard goes to a wave file, with music
// on every page and nothing at full scale.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "ProgramRun.h"
#include "SavedGame.h"
#include "SessionAudio.h"
#include "TestDir.h"

namespace {

using pt::ProgramRun;
using pt::RunProgram;

TEST(DemoMenus, KeysLeadThroughTheMenusToARaceAndBackOut)
{
    TestDir dir;
    const ProgramRun made = RunProgram({DEMODATA_PROGRAM, "."});
    ASSERT_EQ(made.exitCode, 0) << made.errors;

    const char* keys =
        "menu_main:WAIT menu_main:RETURN "
        "menu_arcade:DOWN menu_arcade:RIGHT menu_arcade:DOWN menu_arcade:RETURN "
        "race:ESCAPE PopupInGame:DOWN PopupInGame:RETURN "
        "menu_main:WAIT menu_main:ESCAPE PopupQuit:DOWN PopupQuit:RETURN";
    std::optional<e2e::WaveOutput> wave(std::in_place, "session.wav");
    const ProgramRun run = RunProgram({DEMORUN_PROGRAM, "--keys", keys}, std::chrono::milliseconds(0), "",
                                      std::chrono::seconds(300));
    wave.reset();
    ASSERT_EQ(run.exitCode, 0) << run.errors.substr(run.errors.size() > 4000 ? run.errors.size() - 4000 : 0);
    const std::string& trace = run.errors;
    size_t at = 0;
    for (const char* step : {"Arcade: kra against 2 computer pilots on DEMO1", "THE  RACE BEGINS", "race start: Player1",
                             "race given up", "race over: LooseRace", "QuitGame", "Fin d'exectution du jeu normal"}) {
        const size_t found = trace.find(step, at);
        ASSERT_NE(found, std::string::npos) << "no '" << step << "' after the steps before it";
        at = found;
    }
    EXPECT_EQ(trace.find("best time saved"), std::string::npos) << "no result page";
    // The race given up pauses, so its popup is left out.
    e2e::ExpectMusicOnEveryPageAndNoClipping(e2e::ReadWave("session.wav"), e2e::Timeline(trace),
                                             {"page menu_main", "page menu_arcade", "race", "popup PopupQuit"});
    // The game file written at the first start holds no best of the race given up.
    e2e::SavedGame saved;
    ASSERT_EQ(saved.result, 1);
    EXPECT_EQ(saved.Arcade("DEMO1"), nullptr);
}

}  // namespace
