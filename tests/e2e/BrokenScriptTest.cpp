// The program on a copy of the demo set whose track script does not compile,
// arriving as a player's add-on would: packed in BIGFILES\DATA1.BFZ, whose
// members hide the main archive's, beside the unattended Game.ini. Raced
// without its script, the track would count no laps and the pods' times
// would be saved as bests when the race gives up; the game instead tells the
// player which file does not run (with no display the box is written on
// standard error), ends with status 1 before the race, leaves no lock, and
// the saved game holding the player's earlier best stays as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "ProgramRun.h"
#include "SavedGame.h"
#include "DemoSetSuite.h"
#include "TestDir.h"

namespace {

namespace fs = std::filesystem;

class BrokenScript : public e2e::DemoSetSuite<BrokenScript> {};

// SAVE\game.dat written by the game's own writer, holding an earlier best of
// DEMO1 (race 1:10.004, lap 0:21.250) that the demo race's times would beat.
std::string SaveEarlierBest()
{
    fs::create_directories("Save");
    e2e::SavedGame save;
    TTrackBest& best = save.backup.arcadeBests[0];
    std::strcpy(best.trackName, "DEMO1");
    const int32_t values[kTrackBestValues] = {21250, 70004, 0, 0, 1};
    for (int k = 0; k < kTrackBestValues; ++k) {
        std::strcpy(best.values[k].holder, "PLAYER");
        best.values[k].value = values[k];
    }
    EXPECT_EQ(save.backup.WriteGameSave(), 1);
    return TestDir::Read("Save/game.dat");
}

TEST_F(BrokenScript, ATrackScriptThatDoesNotCompileEndsTheGameWithItsNameAndSavesNothing)
{
    fs::copy(set_, ".", fs::copy_options::recursive);
    e2e::Override(true, {{"CIRCUITS\\DEMO1\\DEMO1lua.lua", "DEMO1lua = {}\r\n"
                                                           "function DEMO1lua.Init(o) SetNbLap(1) end\r\n"
                                                           "end\r\n"}});
    const std::string saved = SaveEarlierBest();
    ASSERT_FALSE(saved.empty());

    const auto started = std::chrono::steady_clock::now();
    // Raced without its script, the race would run until its pilots' grace
    // gives it up, a minute in.
    const pt::ProgramRun run = pt::RunProgram({KV_PROGRAM}, std::chrono::milliseconds(0), "", std::chrono::seconds(120));
    std::printf("  ran %.1f s\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());

    const std::string said = run.output + run.errors;
    EXPECT_EQ(run.exitCode, 1) << said;
    size_t at = 0;
    for (const char* text : {"lua error: CIRCUITS\\DEMO1\\DEMO1lua.lua:3: '<eof>' expected near 'end'",
                             "kolvanta3: CIRCUITS\\DEMO1\\DEMO1lua.lua does not run: the game cannot go on",
                             "MessageBox [Kolvanta3] CIRCUITS\\DEMO1\\DEMO1lua.lua does not run: the game cannot go on"}) {
        const size_t found = said.find(text, at);
        EXPECT_NE(found, std::string::npos) << "no '" << text << "' in:\n" << said;
        if (found != std::string::npos) at = found;
    }
    EXPECT_EQ(said.find("attempt to index"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists("kolvanta3.lock"));
    EXPECT_TRUE(TestDir::Read("Save/game.dat") == saved) << "SAVE\\game.dat was written";
    const e2e::SavedGame after;
    ASSERT_EQ(after.result, 1);
    const TTrackBest* best = after.Arcade("DEMO1");
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(best->values[1].value, 70004);
    EXPECT_EQ(best->values[0].value, 21250);
}

}  // namespace
