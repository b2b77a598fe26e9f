// The program on a copy of the demo set with a script it needs broken,
// arriving as a player's add-on would: packed in BIGFILES\DATA1.BFZ, whose
// members hide the main archive's, beside the unattended Game.ini. Raced
// without its script, the track would count no laps and the pods' times
// would be saved as bests when the race gives up; without the start-up
// scripts every mode and page would run half defined. The game instead tells
// the player which file does not run (with no display the box is written on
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

struct Broken {
    const char* what;
    const char* file;
    const char* text;
    const char* luaError;  // as the Lua run time reports it
};

const Broken kBroken[] = {
    {"ATrackScriptThatDoesNotCompile", "CIRCUITS\\DEMO1\\DEMO1lua.lua",
     "DEMO1lua = {}\r\nfunction DEMO1lua.Init(o) SetNbLap(1) end\r\nend\r\n",
     "CIRCUITS\\DEMO1\\DEMO1lua.lua:3: '<eof>' expected near 'end'"},
    {"TheFirstStartUpScriptThatDoesNotCompile", "SCRIPTS\\Global.lua",
     "TS_POD_NEWLAP = { name = \"\", time = 0 }\r\nfunction InitPodNewLap(name, time)\r\n"
     "\tTS_POD_NEWLAP.name = name\r\n",
     "SCRIPTS\\Global.lua:4: 'end' expected (to close 'function' at line 2) near '<eof>'"},
};

class BrokenScript : public e2e::DemoSetSuite<BrokenScript>, public ::testing::WithParamInterface<Broken> {};

TEST_P(BrokenScript, EndsTheGameWithItsNameAndSavesNothing)
{
    const Broken& broken = GetParam();
    fs::copy(set_, ".", fs::copy_options::recursive);
    e2e::Override(true, {{broken.file, broken.text}});
    const std::string saved = SaveEarlierBest();
    ASSERT_FALSE(saved.empty());

    const auto started = std::chrono::steady_clock::now();
    // Raced without its script, the race would run until its pilots' grace
    // gives it up, a minute in.
    const pt::ProgramRun run = pt::RunProgram({KV_PROGRAM}, std::chrono::milliseconds(0), "", std::chrono::seconds(120));
    std::printf("  ran %.1f s\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());

    const std::string said = run.output + run.errors;
    EXPECT_EQ(run.exitCode, 1) << said;
    const std::string told = std::string(broken.file) + " does not run: the game cannot go on";
    size_t at = 0;
    for (const std::string& text : {"lua error: " + std::string(broken.luaError), "kolvanta3: " + told,
                                    "MessageBox [Kolvanta3] " + told}) {
        const size_t found = said.find(text, at);
        EXPECT_NE(found, std::string::npos) << "no '" << text << "' in:\n" << said;
        if (found != std::string::npos) at = found;
    }
    // Nothing ran on after it to fail in turn: no other script is named.
    size_t named = 0;
    for (size_t next = said.find("does not run"); next != std::string::npos; next = said.find("does not run", next + 1))
        ++named;
    EXPECT_EQ(named, 2u) << said;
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

INSTANTIATE_TEST_SUITE_P(NeededScripts, BrokenScript, ::testing::ValuesIn(kBroken),
                         [](const ::testing::TestParamInfo<Broken>& info) { return info.param.what; });

}  // namespace
