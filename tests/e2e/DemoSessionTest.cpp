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
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "SavedGame.h"
#include "TestDir.h"
#include "racedriver/RaceLogLine.h"

// Named: the unity build puts the suite's files together, each with helpers
// of the same names.
namespace demosession {

using pt::ProgramRun;
using pt::RunProgram;

std::string Tail(const std::string& text) { return text.substr(text.size() > 4000 ? text.size() - 4000 : 0); }

// "H:MM:SS.mmm" in milliseconds; -1 for anything else.
int TimeMs(const std::string& text)
{
    unsigned h, m, s, ms;
    char end;
    if (std::sscanf(text.c_str(), "%u:%u:%u.%u%c", &h, &m, &s, &ms, &end) != 4) return -1;
    return int(((h * 60 + m) * 60 + s) * 1000 + ms);
}

// One race of a session as the trace and the race log show it.
struct Race {
    std::string track, player;     // the Arcade trace's track and player's pod
    std::set<std::string> census;  // the pods demorun counted at the load
    int rankTotal = 0;
    int entities = 0;  // the race's at its load
    std::set<std::string> logged;  // "number:name" of the race log's pods
    int logRanks = 0;              // the highest rank the log gave
    bool givenUp = false;
    struct Row {
        std::string name;
        int raceMs;
    };
    std::vector<Row> rows;  // the result page's
    int bestSavedMs = -1;   // the best race time the result page saved
    // What the process held once the page after the race showed.
    int pageEntities = -1, effects = -1, sounds = -1;
    long scriptKb = -1, residentKb = -1;
};

// The races of a trace, each from its census line on to the next.
std::vector<Race> RacesIn(const std::string& trace)
{
    std::vector<Race> races;
    const std::regex loaded(R"(\[demorun\] race \d+ loaded on (\S+): pods \d+ \(([^)]*)\), rank total (\d+), )"
                            R"(entities (\d+))");
    const std::regex arcade(R"(Arcade: (\S+) against \d+ computer pilots on (\S+))");
    const std::regex row(R"(^\[error\]   [1-8]\. (.+?)  best lap \S+  race (\S+))");
    const std::regex saved(R"(best time saved: \S+ race (\S+))");
    const std::regex over(R"(\[demorun\] race \d+ over, page \S+: entities (\d+), effects (\d+), sounds (\d+), )"
                          R"(script (\d+) kB, resident (\d+) kB)");
    std::string player, track;
    std::istringstream lines(trace);
    std::smatch m;
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_search(line, m, arcade)) {
            player = m[1];
            track = m[2];
        } else if (std::regex_search(line, m, loaded)) {
            races.emplace_back();
            Race& race = races.back();
            race.player = player;
            race.track = m[1];
            std::istringstream pods(m[2].str());
            for (std::string pod; pods >> pod;) race.census.insert(pod);
            race.rankTotal = std::stoi(m[3]);
            race.entities = std::stoi(m[4]);
            EXPECT_EQ(track, race.track) << "the track the Arcade mode named";
        } else if (races.empty()) {
            continue;
        } else if (line.find("race given up") != std::string::npos) {
            races.back().givenUp = true;
        } else if (std::regex_search(line, m, row)) {
            races.back().rows.push_back({m[1], TimeMs(m[2])});
        } else if (std::regex_search(line, m, saved)) {
            races.back().bestSavedMs = TimeMs(m[1]);
        } else if (std::regex_search(line, m, over)) {
            Race& race = races.back();
            race.pageEntities = std::stoi(m[1]);
            race.effects = std::stoi(m[2]);
            race.sounds = std::stoi(m[3]);
            race.scriptKb = std::stol(m[4]);
            race.residentKb = std::stol(m[5]);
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
    EXPECT_EQ(race.census, census);
    // The pilots are numbered in the game's order of pods.
    std::set<std::string> names;
    for (const std::string& pod : race.logged) names.insert(pod.substr(pod.find(':') + 1));
    EXPECT_EQ(names, census) << "the race log's pods";
    EXPECT_EQ(race.logged.size(), 3u);
    EXPECT_EQ(race.rankTotal, 3) << "the race interface's rank total";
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
        EXPECT_EQ(race.track, expected[i].track);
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
        for (const Race::Row& row : race.rows) {
            names.insert(row.name);
            if (row.name == mine) playerMs = row.raceMs;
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
    ASSERT_GT(first.residentKb, 0) << "the page after the first race was counted";
    ASSERT_GT(last.residentKb, 0) << "the page after the tenth race was counted";
    EXPECT_EQ(last.entities, first.entities) << "the race's entities at its load";
    EXPECT_EQ(last.pageEntities, first.pageEntities) << "the main menu's entities";
    EXPECT_EQ(last.effects, first.effects);
    EXPECT_EQ(last.sounds, first.sounds);
    EXPECT_LE(last.scriptKb, first.scriptKb + first.scriptKb / 4) << "the scripts' memory";
    EXPECT_LE(last.residentKb, first.residentKb + first.residentKb / 10) << "resident memory, in kB";
    std::printf("after race 1: resident %ld kB, script %ld kB; after race 10: resident %ld kB, script %ld kB\n",
                first.residentKb, first.scriptKb, last.residentKb, last.scriptKb);
}

}  // namespace demosession
