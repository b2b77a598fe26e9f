// The unattended demo race, run the way the headless run plays it: demorun
// (the program with its traces on standard error) in the --autoplay set under
// the offscreen video and silent sound drivers. The race runs its three laps
// to the end, the result page saves the best values and closes the game; the
// saved game holds an Arcade best for DEMO1 that agrees with the lap events,
// and the screenshot taken mid-race shows the track and the pods. What the
// player hears goes to a wave file: every sample the race asks for loads, the
// race and the result page play music throughout, and nothing clips. The
// track script keeps 17.5 MB for the race and makes garbage every frame, as a
// heavier add-on's may: its garbage is collected, and the race runs on.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "DemoSetSuite.h"
#include "ProgramRun.h"
#include "RaceImage.h"
#include "SavedGame.h"
#include "HeardOnTimeline.h"
#include "SessionAudio.h"
#include "TestDir.h"
#include "demodata/Pods.h"
#include "demodata/Scripts.h"
#include "demodata/Track.h"
#include "demorun/TraceLines.h"
#include "platwin/PathResolver.h"

namespace {

using pt::ProgramRun;
using pt::RunProgram;

constexpr long kKeptKb = 35 * 512;

// The set's track script, and then: 17.5 MB kept for the race (35 strings of
// 512 kB), and 200 kB strings made and dropped every frame.
std::string TrackScriptKeepingMemory()
{
    std::string text;
    for (const demo::CommittedScript& script : demo::CommittedScripts())
        if (std::string(script.path) == "CIRCUITS\\DEMO1\\DEMO1lua.lua") text = script.text;
    return text + "\nDEMO1lua.kept = {}\n"
                  "for i = 1, 35 do DEMO1lua.kept[i] = string.rep('k', 524288) .. i end\n"
                  "local update = DEMO1lua.Update\n"
                  "function DEMO1lua.Update(o)\n"
                  "    DEMO1lua.frames = (DEMO1lua.frames or 0) + 1\n"
                  "    DEMO1lua.dropped = string.rep('g', 200000) .. DEMO1lua.frames\n"
                  "    update(o)\n"
                  "end\n";
}

// The race runs once for the suite's tests, in a folder of its own.
class UnattendedRace : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new TestDir;
        const ProgramRun made = RunProgram({DEMODATA_PROGRAM, "--autoplay", "."});
        made_ = made.exitCode == 0;
        if (!made_) {
            std::fprintf(stderr, "demodata: %s\n", made.errors.c_str());
            return;
        }
        e2e::Override(true, {{"CIRCUITS\\DEMO1\\DEMO1lua.lua", TrackScriptKeepingMemory()}});
        // A race takes about a minute of game time whatever the frame rate;
        // the limit only catches a game that never ends. The shot is taken 1 s
        // in, while the field is still bunched up: later, how far the pods have
        // spread depends on the frame times of the machine, and busy ones have
        // shown only the player's pod at 8 s and at 3 s.
        std::optional<e2e::WaveOutput> wave(std::in_place, "session.wav");
        run_ = new ProgramRun(RunProgram({DEMORUN_PROGRAM, "--screenshot", "race.png", "--screenshot-at", "1"},
                                         std::chrono::milliseconds(0), "", std::chrono::seconds(540)));
        wave.reset();
        image_ = new e2e::RaceImage(e2e::ReadPng("race.png"));
    }
    static void TearDownTestSuite()
    {
        delete image_;
        delete run_;
        delete dir_;
        image_ = nullptr, run_ = nullptr, dir_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(made_) << "the demo set was not made";
        ASSERT_NE(run_, nullptr);
        ASSERT_EQ(run_->exitCode, 0) << demotrace::Tail(run_->errors);
    }

    static TestDir* dir_;
    static bool made_;
    static ProgramRun* run_;
    static e2e::RaceImage* image_;
};
TestDir* UnattendedRace::dir_ = nullptr;
bool UnattendedRace::made_ = false;
ProgramRun* UnattendedRace::run_ = nullptr;
e2e::RaceImage* UnattendedRace::image_ = nullptr;

TEST_F(UnattendedRace, TheUnattendedRaceRunsThreeLapsSavesItsBestAndCloses)
{
    const std::string& trace = run_->errors;

    // In order: the race start, three laps of every pod, the end, the ranking,
    // the saved best and the end of the game.
    ASSERT_EQ(demotrace::FirstMissing(trace, {"THE  RACE BEGINS", "race start: Player1", "race over: ", "ranking:",
                                              "best time saved: DEMO1", "QuitGame", "Fin d'exectution du jeu normal"}),
              "")
        << "not after the steps before it";
    // The race interface found every indicator it shows on its page: no frame
    // traced one missing.
    const size_t missing = trace.find("ERROR in TInterfaceGame::");
    EXPECT_EQ(missing, std::string::npos) << demotrace::LineAt(trace, missing);
    // Every sample the race and the pages ask for.
    for (const char* failed : {"TSoundManager::LoadSound(", "Can't load the sound"}) {
        const size_t at = trace.find(failed);
        EXPECT_EQ(at, std::string::npos) << demotrace::LineAt(trace, at);
    }
    e2e::ExpectMusicOnEveryPageAndNoClipping(e2e::ReadWave("session.wav"), demotrace::Timeline(trace),
                                             {"race", "page menu_result"});
    // Every model the pages and the race name opened.
    const size_t unopened = trace.find("impossible d'ouvrir ce fichier");
    EXPECT_EQ(unopened, std::string::npos) << demotrace::LineAt(trace, unopened);
    EXPECT_TRUE(trace.find("race over: WinRace") != std::string::npos ||
                trace.find("race over: LooseRace") != std::string::npos);
    // The result page's rows: rank, the player's name and pod or a pilot's
    // pod, the best lap and the race time; a pod that did not finish has no
    // race time, and ranks behind those that did, whose times grow with
    // their ranks.
    std::vector<std::string> ranked, raceTimes;
    for (const demotrace::RankRow& row : demotrace::Ranking(trace)) {
        EXPECT_EQ(row.rank, int(ranked.size()) + 1);
        EXPECT_TRUE(row.bestLapMs >= 0 || row.bestLap == "-:--:--.---") << row.bestLap;
        EXPECT_TRUE(row.raceMs >= 0 || row.race == "not finished") << row.race;
        ranked.push_back(row.pod);
        raceTimes.push_back(row.race);
    }
    std::vector<std::string> pods = ranked;
    std::sort(pods.begin(), pods.end());
    EXPECT_EQ(pods, (std::vector<std::string>{"PLAYER (vul)", "kra", "zil"})) << "the ranking names each pod once";
    for (size_t i = 1; i < raceTimes.size(); ++i)
        if (raceTimes[i] != "not finished") {
            EXPECT_LE(raceTimes[i - 1], raceTimes[i]) << "row " << i + 1;
        }

    std::vector<int> playerLaps;
    for (const demotrace::Lap& lap : demotrace::Laps(trace)) {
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
    const bool playerLast = demotrace::Laps(trace).back().pod == "Player1";
    EXPECT_LT(raceTime, (sum + 3 + (playerLast ? 1 : 61)) * 1000);
    EXPECT_STREQ(best->values[0].holder, "PLAYER");

    // The race view mid-race: the road, and at least two of the pods' hulls.
    const e2e::RaceImage& image = *image_;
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

// The track script held what it keeps from the race's load on, as the game's
// own count of the scripts' memory reads it, and was not stopped for the
// garbage it made: the race above ran to its end.
TEST_F(UnattendedRace, ATrackScriptThatKeeps17MBAndMakesGarbageRacesOn)
{
    const std::string& trace = run_->errors;
    std::istringstream lines(trace);
    int races = 0;
    for (std::string line; std::getline(lines, line);) {
        demotrace::RaceLoaded loaded;
        if (!demotrace::ParseRaceLoaded(line, &loaded)) continue;
        ++races;
        EXPECT_GE(loaded.holdings.scriptKb, kKeptKb) << line;
    }
    EXPECT_EQ(races, 1);
    const size_t stopped = trace.find("needs more than 32 MB");
    EXPECT_EQ(stopped, std::string::npos) << demotrace::LineAt(trace, stopped);
}

// The pods cast their shadows: under the player's pod, which the race camera
// follows from behind, the road is darkened where it lies bright without.
TEST_F(UnattendedRace, ThePlayersPodCastsAShadowOnTheRoad)
{
    const e2e::RaceImage& image = *image_;
    ASSERT_EQ(image.width, 640);
    // The road below the pod's tail, between its engines: asphalt is about
    // 90 on every channel, its shadow below 50 (and nothing there is as dark
    // without it). How far below the tail the shadow falls follows how far
    // the camera lags, which the frame rate changes: the box reaches from
    // the tail to the bottom.
    EXPECT_GT(image.DarkShare(270, 360, 370, 480, 50), 0.15);
    // The shadow's patch leaves the road under its white border as it is: no
    // patch of another picture (the grass, or the sky's colour) round the pod.
    const e2e::PixelBox round{200, 360, 440, 480};
    const int other = image.Count(demo::kGrassColour, 40, round) + image.Count(demo::kSkyColour, 40, round);
    EXPECT_LT(other, round.Width() * round.Height() * 3 / 100);
}

// Every effect the race loads for the pods (their crash and respawn effects
// among them) has its description in the set.
TEST_F(UnattendedRace, EveryEffectThePodsLoadIsInTheSet)
{
    const std::string& trace = run_->errors;
    for (const char* failed : {"SFX ERROR", "loadSFX(): error"}) {
        const size_t at = trace.find(failed);
        EXPECT_EQ(at, std::string::npos) << demotrace::LineAt(trace, at);
    }
}

// The fight, as the race log tells it: the pods fire the attack module's
// missiles, which (or the mines) hit pods; the bonuses on the track are
// taken, and a mines bonus, used, lays its mines.
TEST_F(UnattendedRace, MissilesAreFiredAndHitBonusesAreTakenAndMinesLaid)
{
    const std::string& trace = run_->errors;
    auto count = [&trace](const char* pattern) { return demotrace::Count(trace, pattern); };
    EXPECT_GE(count(R"(missile: MISSILE\d+_\d+ fired by (Player1|kra|zil|vul)$)"), 3);
    // How many of a dozen missiles find a pod depends on the frames' timing
    // (none, in some runs on a loaded machine): a hit by a missile or a mine.
    EXPECT_GE(count(R"((missile|mine): MISSILE\d+_\d+ hit (Player1|kra|zil|vul)$)"), 1);
    EXPECT_GE(count(R"(bonus: \S+ took mines_\d$)"), 1);
    EXPECT_GE(count(R"(bonus: \S+ took energy_\d$)"), 1);
    EXPECT_GE(count(R"(bonus: \S+ used mines_\d$)"), 1);
    EXPECT_GE(count(R"(mine: MISSILE\d+_\d+ laid by \S+$)"), 1);
}

}  // namespace
