// The player's own race, driven the way a person drives it: from the main
// menu, key presses injected as window events pick Arcade on DEMO1, and in the
// race the race driver holds Up, Left, Right and Left Ctrl by the player's
// pose in the race log (demorun --drive). The race runs its three laps to the
// end, the result page shows the player's best lap, the game file keeps it,
// and the player's race is no slower than twice the computer pilots'.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "RaceImage.h"
#include "SavedGame.h"
#include "TestDir.h"
#include "demodata/Track.h"
#include "racedriver/RaceLogLine.h"

namespace {

using pt::ProgramRun;
using pt::RunProgram;

// "H:MM:SS.mmm" in milliseconds; -1 for anything else.
int TimeMs(const std::string& text)
{
    unsigned h, m, s, ms;
    char end;
    if (std::sscanf(text.c_str(), "%u:%u:%u.%u%c", &h, &m, &s, &ms, &end) != 4) return -1;
    return int(((h * 60 + m) * 60 + s) * 1000 + ms);
}

struct RankRow {
    std::string pod;
    int bestLapMs;
    int raceMs;
};

// The result page's rows, as it traces them.
std::vector<RankRow> RankingIn(const std::string& trace)
{
    std::vector<RankRow> rows;
    const std::regex row(R"(\n\[error\]   [1-8]\. (\S+)  best lap (\S+)  race (\S+))");
    for (auto m = std::sregex_iterator(trace.begin(), trace.end(), row); m != std::sregex_iterator(); ++m)
        rows.push_back({(*m)[1], TimeMs((*m)[2]), TimeMs((*m)[3])});
    return rows;
}

std::string Tail(const std::string& text) { return text.substr(text.size() > 4000 ? text.size() - 4000 : 0); }

// The environment the driver's log needs, for one run.
struct RaceLogEnvironment {
    RaceLogEnvironment()
    {
        setenv("KV_RACE_LOG", "race.log", 1);
        setenv("KV_RACE_LOG_MS", "50", 1);
    }
    ~RaceLogEnvironment()
    {
        unsetenv("KV_RACE_LOG");
        unsetenv("KV_RACE_LOG_MS");
    }
};

TEST(DemoRace, APlayerDrivesThreeLapsWithTheKeyboard)
{
    TestDir dir;
    const ProgramRun made = RunProgram({DEMODATA_PROGRAM, "."});
    ASSERT_EQ(made.exitCode, 0) << made.errors;

    RaceLogEnvironment log;
    const char* keys =
        "menu_main:RETURN menu_arcade:DOWN menu_arcade:DOWN menu_arcade:RETURN "
        "menu_result:RETURN menu_main:ESCAPE PopupQuit:DOWN PopupQuit:RETURN";
    const ProgramRun run =
        RunProgram({DEMORUN_PROGRAM, "--drive", "--keys", keys, "--screenshot", "result.png", "--screenshot-on",
                    "menu_result"},
                   std::chrono::milliseconds(0), "", std::chrono::seconds(600));
    ASSERT_EQ(run.exitCode, 0) << Tail(run.errors);
    const std::string& trace = run.errors;
    size_t at = 0;
    for (const char* step : {"Arcade: vul against 2 computer pilots on DEMO1", "race start: Player1",
                             "[demorun] driving on DEMO1", "race over: ", "ranking:", "best time saved: DEMO1",
                             "QuitGame", "Fin d'exectution du jeu normal"}) {
        const size_t found = trace.find(step, at);
        ASSERT_NE(found, std::string::npos) << "no '" << step << "' after the steps before it\n" << Tail(trace);
        at = found;
    }

    // The race log: the player's pod ran its three laps, moving from its
    // first sample on, and never got stuck for long.
    std::ifstream file("race.log");
    ASSERT_TRUE(file) << "no race log";
    std::vector<int> laps;
    std::vector<racedriver::PodPose> poses;
    for (std::string line; std::getline(file, line);) {
        int pod = 0, owner = 0, lap = 0;
        if (std::sscanf(line.c_str(), "LAP t=%*u pod=%d owner=%d lap=%d", &pod, &owner, &lap) == 3 && pod == 1)
            laps.push_back(lap);
        racedriver::PodPose pose;
        if (racedriver::ParsePodPose(line, &pose) && pose.pod == 1 && pose.owner == 1) poses.push_back(pose);
    }
    EXPECT_EQ(laps, (std::vector<int>{1, 2, 3})) << "the player's laps as the log has them";
    ASSERT_FALSE(poses.empty());
    EXPECT_EQ(poses.front().name, "Player1");
    float fastest = 0;
    for (const racedriver::PodPose& pose : poses) fastest = std::max(fastest, pose.kmh);
    EXPECT_GT(fastest, 100) << "the pod drove at speed";

    // The result page: every pod ranked with its times, the player's best lap
    // among them and in gold on the page.
    const std::vector<RankRow> ranking = RankingIn(trace);
    ASSERT_EQ(ranking.size(), 3u) << Tail(trace);
    const RankRow* player = nullptr;
    double computers = 0;
    for (const RankRow& row : ranking) {
        ASSERT_GT(row.raceMs, 0) << row.pod << " has a race time";
        if (row.pod == "Player1")
            player = &row;
        else
            computers += row.raceMs / 2.0;
    }
    ASSERT_NE(player, nullptr);
    ASSERT_GT(player->bestLapMs, 0);
    EXPECT_LT(player->raceMs, 2 * computers) << "the player against the computer pilots' mean race time";
    const e2e::RaceImage page = e2e::ReadPng("result.png");
    ASSERT_EQ(page.width, 640);
    EXPECT_GT(page.Share({255, 200, 40, 255}, 40), 0.001) << "the player's row in gold";

    // SAVE\game.dat holds the player's best lap of the track.
    e2e::SavedGame saved;
    ASSERT_EQ(saved.result, 1);
    const TTrackBest* best = saved.Arcade(demo::kTrackName);
    ASSERT_NE(best, nullptr) << "an Arcade best for DEMO1";
    EXPECT_EQ(best->values[0].value, player->bestLapMs);
    EXPECT_STREQ(best->values[0].holder, "PLAYER");
}

}  // namespace
