// The unattended race on the second demo track, two laps (demodata --track
// DEMO2 --laps 2), run as the headless run plays it: demorun with its traces
// under the offscreen video and silent sound drivers. Every pod goes through
// both of the track's events, which the track script writes to the race log
// as each pod comes into the force field's and the jump's zones; the pods run
// their laps over the ramp's jump and through the tube; the pods fight with
// the modules' missiles and the bonuses on the track, as on DEMO1: missiles
// fired, mines laid, and a pod hit by one or the other; and the
// race ends with a best time saved for DEMO2. A player picks the track on
// the Arcade page, and a race the player does not finish saves no best.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "ProgramRun.h"
#include "SavedGame.h"
#include "TestDir.h"
#include "demorun/TraceLines.h"

namespace {

using pt::ProgramRun;
using pt::RunProgram;

TEST(DemoSecondTrackRace, EveryPodTakesBothTrackEventsAndRunsItsLapsToTheEnd)
{
    TestDir dir;
    // Two laps: on a loaded machine long frames let some shots and mines miss,
    // and one lap's fight could end without a hit.
    const ProgramRun made = RunProgram({DEMODATA_PROGRAM, "--autoplay", "--track", "DEMO2", "--laps", "2", "."});
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    // A lap takes some 20 to 30 s of game time; the limit only catches a race
    // that never ends.
    const ProgramRun run = RunProgram({DEMORUN_PROGRAM}, std::chrono::milliseconds(0), "", std::chrono::seconds(300));
    const std::string& trace = run.errors;
    ASSERT_EQ(run.exitCode, 0) << demotrace::Tail(trace);
    ASSERT_EQ(demotrace::FirstMissing(trace, {"race start: Player1 on the grid, 2 laps", "race over: ",
                                              "best time saved: DEMO2", "Fin d'exectution du jeu normal"}),
              "")
        << "not after the steps before it";
    auto count = [&trace](const std::string& pattern) { return demotrace::Count(trace, pattern); };
    // Every pod that runs its laps has been through both zones (a pod that has
    // finished drives on through them while it waits for the others). A pod
    // may die in the fight before it finishes, as on DEMO1: two of the three
    // run their laps.
    int finished = 0;
    for (const char* pod : {"Player1", "kra", "zil"}) {
        const std::string name = pod;
        if (count("lap: " + name + " lap 2 in \\d+ s$") == 0) continue;
        ++finished;
        EXPECT_GE(count("track event: force field boost takes " + name + "$"), 1) << pod;
        EXPECT_GE(count("track event: jump jump takes " + name + "$"), 1) << pod;
    }
    EXPECT_GE(finished, 2);
    EXPECT_GE(count(R"(missile: MISSILE\d+_\d+ fired by (Player1|kra|zil)$)"), 1);
    EXPECT_GE(count(R"(bonus: \S+ took (mines|energy)_\d$)"), 1);
    EXPECT_GE(count(R"(mine: MISSILE\d+_\d+ laid by (Player1|kra|zil)$)"), 1);
    EXPECT_GE(count(R"((missile|mine): MISSILE\d+_\d+ hit (Player1|kra|zil)$)"), 1);
    // Every model the race names opened.
    const size_t unopened = trace.find("impossible d'ouvrir ce fichier");
    EXPECT_EQ(unopened, std::string::npos) << demotrace::LineAt(trace, unopened);
}

// The player picks DEMO2 on the Arcade page with the keys (Right on the
// track's row, then down to the start), the race loads on it, and the player
// stays on the grid. The race, of one lap (the set's choice), ends 2 s after
// the first pilot has finished (in place of 60); the result page shows the
// player's row with no best lap and "not finished", and the game file holds
// no time of that race as the track's best. Enter on the result page leads
// back to the main menu, from which the game is quit.
TEST(DemoSecondTrackRace, ThePlayerPicksTheSecondTrackAndARaceNotFinishedSetsNoBest)
{
    TestDir dir;
    const ProgramRun made = RunProgram({DEMODATA_PROGRAM, "--track", "DEMO2", "--laps", "1", "--grace", "2", "."});
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    const char* keys =
        "menu_main:WAIT menu_main:RETURN "
        "menu_arcade:RIGHT menu_arcade:DOWN menu_arcade:DOWN menu_arcade:RETURN "
        "menu_result:RETURN menu_main:ESCAPE PopupQuit:DOWN PopupQuit:RETURN";
    const ProgramRun run =
        RunProgram({DEMORUN_PROGRAM, "--keys", keys}, std::chrono::milliseconds(0), "", std::chrono::seconds(300));
    const std::string& trace = run.errors;
    ASSERT_EQ(run.exitCode, 0) << demotrace::Tail(trace);
    ASSERT_EQ(demotrace::FirstMissing(
                  trace, {"Arcade: vul against 2 computer pilots on DEMO2", "race start: Player1 on the grid, 1 laps",
                          "race over: LooseRace", "ranking:", "PLAYER (vul)  best lap -:--:--.---  race not finished\n",
                          "best time saved: DEMO2 race -:--:--.--- lap -:--:--.---", "QuitGame",
                          "Fin d'exectution du jeu normal"}),
              "")
        << "not after the steps before it";
    const e2e::SavedGame saved;
    ASSERT_EQ(saved.result, 1);
    if (const TTrackBest* best = saved.Arcade("DEMO2")) {
        EXPECT_EQ(best->values[0].value, kNoBestTime) << "best lap";
        EXPECT_EQ(best->values[1].value, kNoBestTime) << "race";
    }
}

}  // namespace
