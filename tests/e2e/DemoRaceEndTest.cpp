// The unattended demo race, run the way the headless run plays it: demorun
// (the program with its traces on standard error) in the --autoplay set under
// the offscreen video and silent sound drivers. The race runs its three laps
// to the end, the result page saves the best values and closes the game; the
// saved game holds an Arcade best for DEMO1 that agrees with the lap events,
// and the screenshot taken mid-race shows the track and the pods. What the
// player hears goes to a wave file: every sample the race asks for loads, the
// race and the result page play music throughout, and nothing clips.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "RaceImage.h"
#include "SavedGame.h"
#include "SessionAudio.h"
#include "TestDir.h"
#include "demodata/Pods.h"
#include "demodata/Track.h"
#include "platwin/PathResolver.h"

namespace {

using pt::ProgramRun;
using pt::RunProgram;

struct Lap {
    std::string pod;
    int number;
    int seconds;
};

std::vector<Lap> LapsIn(const std::string& trace)
{
    std::vector<Lap> laps;
    const std::regex line(R"(lap: (\S+) lap (\d+) in (\d+) s)");
    for (auto m = std::sregex_iterator(trace.begin(), trace.end(), line); m != std::sregex_iterator(); ++m)
        laps.push_back({(*m)[1], std::stoi((*m)[2]), std::stoi((*m)[3])});
    return laps;
}

TEST(DemoRace, TheUnattendedRaceRunsThreeLapsSavesItsBestAndCloses)
{
    TestDir dir;
    const ProgramRun made = RunProgram({DEMODATA_PROGRAM, "--autoplay", "."});
    ASSERT_EQ(made.exitCode, 0) << made.errors;

    // A race takes about a minute of game time whatever the frame rate; the
    // limit only catches a game that never ends. The shot is taken 3 s in,
    // while the field is still bunched up: later, how far the pods have spread
    // depends on the frame times of the machine, and a slow one has shown only
    // the player's pod at 8 s.
    std::optional<e2e::WaveOutput> wave(std::in_place, "session.wav");
    const ProgramRun run = RunProgram({DEMORUN_PROGRAM, "--screenshot", "race.png", "--screenshot-at", "3"},
                                      std::chrono::milliseconds(0), "", std::chrono::seconds(600));
    wave.reset();
    ASSERT_EQ(run.exitCode, 0) << run.errors.substr(run.errors.size() > 4000 ? run.errors.size() - 4000 : 0);
    const std::string& trace = run.errors;

    // In order: the race start, three laps of every pod, the end, the ranking,
    // the saved best and the end of the game.
    size_t at = 0;
    for (const char* step : {"THE  RACE BEGINS", "race start: Player1", "race over: ", "ranking:", "best time saved: DEMO1",
                             "QuitGame", "Fin d'exectution du jeu normal"}) {
        const size_t found = trace.find(step, at);
        ASSERT_NE(found, std::string::npos) << "no '" << step << "' after the steps before it";
        at = found;
    }
    // The race interface found every indicator it shows on its page: no frame
    // traced one missing.
    const size_t missing = trace.find("ERROR in TInterfaceGame::");
    EXPECT_EQ(missing, std::string::npos) << trace.substr(missing, trace.find('\n', missing) - missing);
    // Every sample the race and the pages ask for.
    for (const char* failed : {"TSoundManager::LoadSound(", "Can't load the sound"}) {
        const size_t at = trace.find(failed);
        EXPECT_EQ(at, std::string::npos) << trace.substr(at, trace.find('\n', at) - at);
    }
    e2e::ExpectMusicOnEveryPageAndNoClipping(e2e::ReadWave("session.wav"), e2e::Timeline(trace),
                                             {"race", "page menu_result"});
    // Every model the pages and the race name opened.
    const size_t unopened = trace.find("impossible d'ouvrir ce fichier");
    EXPECT_EQ(unopened, std::string::npos) << trace.substr(unopened, trace.find('\n', unopened) - unopened);
    EXPECT_TRUE(trace.find("race over: WinRace") != std::string::npos ||
                trace.find("race over: LooseRace") != std::string::npos);
    const std::regex rankRow(R"(\n\[error\]   ([123])\. (\S+)  best lap \d:\d\d:\d\d\.\d{3}  race \d:\d\d:\d\d\.\d{3})");
    std::vector<std::string> ranked;
    for (auto m = std::sregex_iterator(trace.begin(), trace.end(), rankRow); m != std::sregex_iterator(); ++m)
        ranked.push_back((*m)[2]);
    std::vector<std::string> pods = ranked;
    std::sort(pods.begin(), pods.end());
    EXPECT_EQ(pods, (std::vector<std::string>{"Player1", "kra", "zil"})) << "the ranking names each pod once";

    std::vector<int> playerLaps;
    for (const Lap& lap : LapsIn(trace)) {
        if (lap.pod != "Player1") continue;
        EXPECT_EQ(lap.number, int(playerLaps.size()) + 1);
        playerLaps.push_back(lap.seconds);
    }
    ASSERT_EQ(playerLaps.size(), 3u) << "the player's pod runs three laps";

    // SAVE\game.dat: the game file of its fixed size, with the Arcade best of
    // DEMO1. Lap events carry whole seconds: the best lap is the shortest of
    // them, and the race lasted at least their sum and at most a second more
    // per lap, unless the race waited for the others after the player.
    const std::string savePath = plat::ResolvePath("SAVE\\game.dat");
    ASSERT_TRUE(std::filesystem::exists(savePath));
    EXPECT_EQ(std::filesystem::file_size(savePath), uintmax_t(kGameSaveBytes));
    e2e::SavedGame saved;
    ASSERT_EQ(saved.result, 1);
    const TTrackBest* best = saved.Arcade(demo::kTrackName);
    ASSERT_NE(best, nullptr) << "an Arcade best for DEMO1";
    const int32_t bestLap = best->values[0].value, raceTime = best->values[1].value;
    EXPECT_EQ(bestLap / 1000, *std::min_element(playerLaps.begin(), playerLaps.end()));
    int sum = 0;
    for (int s : playerLaps) sum += s;
    EXPECT_GE(raceTime, sum * 1000);
    const bool playerLast = LapsIn(trace).back().pod == "Player1";
    EXPECT_LT(raceTime, (sum + 3 + (playerLast ? 1 : 61)) * 1000);
    EXPECT_STREQ(best->values[0].holder, "PLAYER");

    // The race view mid-race: the road, and at least two of the pods' hulls.
    const e2e::RaceImage image = e2e::ReadPng("race.png");
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 480);
    EXPECT_GT(image.Share(demo::kAsphaltColour, 24), 0.05) << "the road";
    int hulls = 0;
    for (const demo::PodSpec& pod : demo::kPods) hulls += image.Share(pod.colour, 60) > 0.001;
    EXPECT_GE(hulls, 2) << "the pods' colours";
    EXPECT_LT(image.Share({0, 0, 0, 255}, 8), 0.5) << "not a cleared screen";
    // The gauges: the life bar and the gauges' pale frames. The power bar is
    // not looked for: the pilot may have spent all its energy on a module by
    // then, and an empty bar shows only its dim half.
    EXPECT_GT(image.Share({70, 210, 90, 255}, 30), 0.001) << "the life gauge";
    EXPECT_GT(image.Share({200, 200, 210, 255}, 12), 0.001) << "the gauges' frames";
}

}  // namespace
