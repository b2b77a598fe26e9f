// A player's session of races in one process, played by keys pushed into
// SDL's queue on a copy of the demo set with one-lap races. The first session
// visits the CONTROLS and NETWORK pages, then races four times: kra, given
// up from the pause; vul, driven to the end; vul on DEMO2 (the track
// changed), given up; zil on DEMO1, driven to the end. Each race has the
// player's pod and one computer pilot for each other pod (the race log's pods,
// and the rank total the race interface shows); each finished race's result
// page has a row for every pod, the player's among them, and saves the
// player's best time. The Arcade page keeps the track and pod last chosen:
// the keys of each race only change what the race changes. The second session
// gives ten races up after a few seconds each: the tenth leaves as many
// entities, effects and sounds as the first, and not much more memory.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "SavedGame.h"
#include "TestDir.h"
#include "demorun/TraceLines.h"
#include "racedriver/RaceLogLine.h"

// Named: the unity build puts the suite's files together, each with helpers
// of the same names.
namespace demosession {

using pt::ProgramRun;
using pt::RunProgram;

using demotrace::Tail;

// One race of a session as the trace and the race log show it.
struct Race {
    std::string player;                    // the Arcade trace's pod
    demotrace::RaceLoaded loaded;          // demorun's count at the load
    demotrace::RaceOver over;              // what the process held once the page after the race showed
    std::set<std::string> logged;          // "number:name" of the race log's pods
    int logRanks = 0;                      // the highest rank the log gave
    bool givenUp = false;
    std::vector<demotrace::RankRow> rows;  // the result page's
    int bestSavedMs = -1;                  // the best race time the result page saved
};

// The races of a trace, each from its census line on to the next.
std::vector<Race> RacesIn(const std::string& trace)
{
    std::vector<Race> races;
    demotrace::ArcadeStart arcade;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        demotrace::RaceLoaded loaded;
        demotrace::RankRow row;
        demotrace::BestSaved saved;
        demotrace::RaceOver over;
        if (demotrace::ParseArcadeStart(line, &arcade)) continue;
        if (demotrace::ParseRaceLoaded(line, &loaded)) {
            races.emplace_back();
            races.back().player = arcade.pod;
            races.back().loaded = loaded;
            EXPECT_EQ(arcade.track, loaded.track) << "the track the Arcade mode named";
        } else if (races.empty()) {
            continue;
        } else if (line.find("race given up") != std::string::npos) {
            races.back().givenUp = true;
        } else if (demotrace::ParseRankRow(line, &row)) {
            races.back().rows.push_back(row);
        } else if (demotrace::ParseBestSaved(line, &saved)) {
            races.back().bestSavedMs = saved.raceMs;
        } else if (demotrace::ParseRaceOver(line, &over)) {
            races.back().over = over;
        }
    }
    return races;
}

// The race log's pods, race by race: a race's clock starts again from 0.
void AddLoggedPods(const std::string& log, std::vector<Race>* races)
{
    std::istringstream lines(log);
    size_t race = 0;
    uint64_t last = 0;
    bool any = false;
    for (std::string line; std::getline(lines, line);) {
        racedriver::PodPose pose;
        if (!racedriver::ParsePodPose(line, &pose)) continue;
        if (any && pose.t < last) ++race;
        any = true;
        last = pose.t;
        if (race >= races->size()) break;
        (*races)[race].logged.insert(std::to_string(pose.pod) + ":" + pose.name);
        (*races)[race].logRanks = std::max((*races)[race].logRanks, pose.rank);
    }
}

// A session on a fresh demo set of one-lap races, with its race log and
// what its saved game holds at the end.
struct Session {
    ProgramRun made, run;
    std::vector<Race> races;
    int saveRead = 0;
    int bestRaceMs = -1;  // DEMO1's Arcade best race, and who holds it
    std::string bestHolder;
    bool secondTrackBest = false;
};

void PlaySession(const std::string& keys, const std::vector<std::string>& options, Session* session,
                 const std::vector<std::pair<std::string, const char*>>& env = {})
{
    TestDir dir;
    // A race ends once every pod is in, or 40 s after the first: the driven
    // player's lap takes some 24 s of the race, the pilots' 15 to 18, and a
    // crash and a put-back cost the player a few more.
    session->made = RunProgram({DEMODATA_PROGRAM, "--laps", "1", "--grace", "40", "."});
    if (session->made.exitCode != 0) return;
    std::vector<std::string> argv = {DEMORUN_PROGRAM, "--keys", keys, "--longest-frame", "100"};
    argv.insert(argv.end(), options.begin(), options.end());
    pt::RunExtras extras;
    extras.env = env;
    extras.env.push_back({"KV_RACE_LOG", "race.log"});
    session->run = RunProgram(argv, std::chrono::milliseconds(0), "", std::chrono::seconds(900), extras);
    session->races = RacesIn(session->run.errors);
    AddLoggedPods(TestDir::Read("race.log"), &session->races);
    const e2e::SavedGame saved;
    session->saveRead = saved.result;
    if (const TTrackBest* best = saved.Arcade("DEMO1")) {
        session->bestRaceMs = best->values[1].value;
        session->bestHolder = best->values[1].holder;
    }
    session->secondTrackBest = saved.Arcade("DEMO2") != nullptr;
}

const char* const kPods[] = {"vul", "kra", "zil"};

// The player's pod and one computer pilot for each other pod, on the race
// log and on demorun's count, and a rank total of three.
void ExpectCleanGrid(const Race& race)
{
    std::set<std::string> census = {"Player1"}, logged = {"1:Player1"};
    int number = 9;
    for (const char* pod : kPods)
        if (race.player != pod) {
            census.insert(pod);
            logged.insert(std::to_string(number++) + ":" + pod);
        }
    EXPECT_EQ(std::set<std::string>(race.loaded.pods.begin(), race.loaded.pods.end()), census);
    // The pilots are numbered in the game's order of pods.
    std::set<std::string> names;
    for (const std::string& pod : race.logged) names.insert(pod.substr(pod.find(':') + 1));
    EXPECT_EQ(names, census) << "the race log's pods";
    EXPECT_EQ(race.logged.size(), 3u);
    EXPECT_EQ(race.loaded.rankTotal, 3u) << "the race interface's rank total";
    EXPECT_LE(race.logRanks, 3);
}

TEST(DemoSession, FourRacesInARowEachStartFromACleanGrid)
{
    // The CONTROLS page and the NETWORK page, left with Esc. Race 1: the pod
    // changed to kra, given up from the pause. Race 2: the page still on kra
    // and DEMO1, the pod changed back to vul, driven. Race 3: the track
    // changed to DEMO2, given up. Race 4: back to DEMO1, the pod changed to
    // zil (Left from vul), driven. Then the game is quit from the main menu.
    const std::string giveUp = " race:ESCAPE PopupInGame:DOWN PopupInGame:RETURN";
    const std::string keys =
        "menu_main:DOWN menu_main:DOWN menu_main:RETURN menu_controls:ESCAPE "
        "menu_main:DOWN menu_main:RETURN Menu_Multi:ESCAPE "
        "menu_main:RETURN menu_arcade:DOWN menu_arcade:RIGHT menu_arcade:DOWN menu_arcade:RETURN" + giveUp +
        " menu_main:RETURN menu_arcade:DOWN menu_arcade:LEFT menu_arcade:DOWN menu_arcade:RETURN menu_result:RETURN"
        " menu_main:RETURN menu_arcade:RIGHT menu_arcade:DOWN menu_arcade:DOWN menu_arcade:RETURN" + giveUp +
        " menu_main:RETURN menu_arcade:LEFT menu_arcade:DOWN menu_arcade:LEFT menu_arcade:DOWN menu_arcade:RETURN"
        " menu_result:RETURN menu_main:ESCAPE PopupQuit:DOWN PopupQuit:RETURN";
    Session session;
    // The NETWORK page searches for games on the loop-back network alone.
    PlaySession(keys, {"--drive", "--net-bind", "127.0.0.1", "--net-probe", "127.0.0.1"}, &session);
    ASSERT_EQ(session.made.exitCode, 0) << session.made.errors;
    const std::string& trace = session.run.errors;
    ASSERT_EQ(session.run.exitCode, 0) << Tail(trace);
    size_t at = 0;
    for (const char* page : {"): page menu_controls\n", "): page Menu_Multi\n", "): page menu_arcade\n"}) {
        at = trace.find(page, at);
        ASSERT_NE(at, std::string::npos) << "no '" << page << "' in its turn\n" << Tail(trace);
    }

    ASSERT_EQ(session.races.size(), 4u) << Tail(trace);
    const struct {
        const char* track;
        const char* player;
        bool givenUp;
    } expected[] = {{"DEMO1", "kra", true}, {"DEMO1", "vul", false}, {"DEMO2", "vul", true}, {"DEMO1", "zil", false}};
    int best = -1;
    for (size_t i = 0; i < session.races.size(); ++i) {
        const Race& race = session.races[i];
        SCOPED_TRACE("race " + std::to_string(i + 1));
        EXPECT_EQ(race.loaded.track, expected[i].track);
        EXPECT_EQ(race.player, expected[i].player);
        ExpectCleanGrid(race);
        EXPECT_EQ(race.givenUp, expected[i].givenUp);
        if (race.givenUp) {
            EXPECT_TRUE(race.rows.empty()) << "no result page";
            EXPECT_EQ(race.bestSavedMs, -1);
            continue;
        }
        // Every pod has its row, the player's with the player's name and pod.
        ASSERT_EQ(race.rows.size(), 3u);
        const std::string mine = std::string("PLAYER (") + expected[i].player + ")";
        int playerMs = -1;
        std::set<std::string> names;
        for (const demotrace::RankRow& row : race.rows) {
            names.insert(row.pod);
            if (row.pod == mine) playerMs = row.raceMs;
        }
        EXPECT_EQ(names.size(), 3u);
        ASSERT_GT(playerMs, 0) << "the player's row, finished";
        // The saved best race is the player's best of the session so far.
        best = best < 0 ? playerMs : std::min(best, playerMs);
        EXPECT_EQ(race.bestSavedMs, best);
    }

    ASSERT_EQ(session.saveRead, 1);
    EXPECT_EQ(session.bestRaceMs, best);
    EXPECT_EQ(session.bestHolder, "PLAYER");
    EXPECT_FALSE(session.secondTrackBest) << "no best of the race given up on DEMO2";
}

TEST(DemoSession, TenRacesLeaveNoMoreThanTheFirst)
{
    std::string keys;
    for (int i = 0; i < 10; ++i)
        keys += "menu_main:RETURN menu_arcade:DOWN menu_arcade:DOWN menu_arcade:RETURN race:UP+4000 race:ESCAPE "
                "PopupInGame:DOWN PopupInGame:RETURN ";
    keys += "menu_main:ESCAPE PopupQuit:DOWN PopupQuit:RETURN";
    // The sanitizers' quarantine of freed memory would hide the measure: it
    // is kept small.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string options = std::string(asan ? asan : "") + ":quarantine_size_mb=8";
    Session session;
    PlaySession(keys, {}, &session, {{"ASAN_OPTIONS", options.c_str()}});
    ASSERT_EQ(session.made.exitCode, 0) << session.made.errors;
    const std::string& trace = session.run.errors;
    ASSERT_EQ(session.run.exitCode, 0) << Tail(trace);
    ASSERT_EQ(session.races.size(), 10u) << Tail(trace);
    const Race& first = session.races.front();
    const Race& last = session.races.back();
    for (const Race& race : session.races) ExpectCleanGrid(race);
    ASSERT_GT(first.over.holdings.residentKb, 0) << "the page after the first race was counted";
    ASSERT_GT(last.over.holdings.residentKb, 0) << "the page after the tenth race was counted";
    EXPECT_EQ(last.loaded.entities, first.loaded.entities) << "the race's entities at its load";
    EXPECT_EQ(last.over.entities, first.over.entities) << "the main menu's entities";
    const demotrace::Holdings& before = first.over.holdings;
    const demotrace::Holdings& after = last.over.holdings;
    EXPECT_EQ(after.effects, before.effects);
    EXPECT_EQ(after.sounds, before.sounds);
    EXPECT_LE(after.scriptKb, before.scriptKb + before.scriptKb / 4) << "the scripts' memory";
    EXPECT_LE(after.residentKb, before.residentKb + before.residentKb / 10) << "resident memory, in kB";
    std::printf("after race 1: resident %ld kB, script %ld kB; after race 10: resident %ld kB, script %ld kB\n",
                before.residentKb, before.scriptKb, after.residentKb, after.scriptKb);
}

}  // namespace demosession
