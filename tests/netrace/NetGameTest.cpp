// A network game played from the menus as players play it: two plain demo
// sets in two demorun processes, their keys pressed into SDL's queue by
// demorun's key script and their pods driven by its race driver. The games'
// races are of one lap, and a player's pod is held back on the grid for 10 s
// of its race where the other is to win. Each case reads the stations'
// traces (the pages shown, the results page's own lines), race logs and exit
// statuses, and no results line of any case shows a time of 0:00:00.00. The harness follows each station's trace as it runs: every page
// or line a case's checks need is a step, and a step that does not come
// within KV_NETRACE_STEP_SECONDS (240 s by default) of the one before stops
// the stations and names it; KV_NETRACE_SECONDS bounds each case as a whole
// (900 s by default). Both are bounds against a hang, not the thing judged.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Network/NetworkSubsystem.h"
#include "RaceLogCheck.h"
#include "RaceStations.h"
#include "SubnetClaim.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using netrace::ReadFile;
using netrace::Station;

namespace {

std::chrono::seconds Seconds(const char* variable, int otherwise)
{
    const char* text = std::getenv(variable);
    return std::chrono::seconds(text ? std::atoi(text) : otherwise);
}
std::chrono::seconds GameLimit() { return Seconds("KV_NETRACE_SECONDS", 900); }
// The longest wait for a station's next step: a race's load under ASan on a
// busy machine, or the race's own waits (the grace of 60 s after the first
// finish and the 75 s a stopped station waits for the others) fit in it.
std::chrono::seconds StepLimit() { return Seconds("KV_NETRACE_STEP_SECONDS", 240); }

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The moment a line of the trace says the station came to: "page NAME",
// "popup NAME" or "race" (a race's track is loaded), as demorun traces them;
// empty for any other line.
std::string Moment(const std::string& line)
{
    if (line.rfind("[demorun] at ", 0) != 0) return {};
    const size_t at = line.find("): ");
    if (at == std::string::npos) return {};
    const std::string what = line.substr(at + 3);
    const bool moment = what == "race" || what.rfind("page ", 0) == 0 || what.rfind("popup ", 0) == 0;
    return moment && what != "page " ? what : std::string();
}

// A step given as "trace: TEXT" is a line of the trace holding TEXT; any
// other is a moment. A page's script traces in the pass that shows it, before
// demorun traces the page: its lines come before the page's step.
const std::string kTraceStep = "trace: ";

// Follows one station's trace as it grows, step by step.
class StepWatch {
public:
    StepWatch(std::string who, fs::path trace, std::vector<std::string> steps)
        : who_(std::move(who)), path_(std::move(trace)), steps_(std::move(steps))
    {
    }
    // Takes in what the trace has gained since the last look.
    void Read()
    {
        std::ifstream in(path_, std::ios::binary);
        if (!in || !in.seekg(offset_)) return;
        std::string gained((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        offset_ += std::streamoff(gained.size());
        partial_ += gained;
        size_t from = 0;
        for (size_t end; (end = partial_.find('\n', from)) != std::string::npos; from = end + 1)
            Take(partial_.substr(from, end - from));
        partial_.erase(0, from);
    }
    // The station starts now: its first step is awaited from then.
    void Started() { since_ = std::chrono::steady_clock::now(); }
    bool Done() const { return next_ == steps_.size(); }
    bool Overdue() const { return !Done() && std::chrono::steady_clock::now() - since_ > StepLimit(); }
    // Which step never came, after which, and what the station showed last.
    std::string Missing() const
    {
        std::ostringstream text;
        text << who_ << ": step " << next_ + 1 << " of " << steps_.size() << ", \"" << steps_[next_] << "\", ";
        text << "never came (" << (next_ ? "step " + std::to_string(next_) + ", \"" + steps_[next_ - 1] + "\", came "
                                         : "the station started ")
             << std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - since_).count()
             << " s before); shown last: " << (lastShown_.empty() ? "nothing" : lastShown_);
        return text.str();
    }

private:
    void Take(const std::string& line)
    {
        const std::string moment = Moment(line);
        if (!moment.empty()) lastShown_ = moment;
        if (Done()) return;
        const std::string& step = steps_[next_];
        const bool came = step.rfind(kTraceStep, 0) == 0 ? line.find(step.substr(kTraceStep.size())) != std::string::npos
                                                         : moment == step;
        if (!came) return;
        ++next_;
        since_ = std::chrono::steady_clock::now();
    }

    std::string who_;
    fs::path path_;
    std::vector<std::string> steps_;
    size_t next_ = 0;
    std::streamoff offset_ = 0;
    std::string partial_;
    std::string lastShown_;
    std::chrono::steady_clock::time_point since_ = std::chrono::steady_clock::now();
};

// The players' names: both profiles are fresh, and the joiner's player is
// told apart by its station's number.
const std::string kHostPlayer = "PLAYER";
const std::string kJoinerPlayer = "PLAYER 2";

// NETWORK, CREATE GAME.
const std::string kCreate = "menu_main:DOWN menu_main:RETURN Menu_Multi:DOWN Menu_Multi:RETURN";
// NETWORK, REFRESH (which waits for the answers), then the entry above
// REFRESH, the last game listed: the host's, the only one.
const std::string kJoin = "menu_main:DOWN menu_main:RETURN Menu_Multi:RETURN Menu_Multi:UP Menu_Multi:RETURN";
// Held back on the grid, the driver letting go: the other player wins.
const std::string kHeldBack = "race:LCONTROL+10000";
// Held back on the grid for 3 s: the other player leads.
const std::string kLateStart = "race:LCONTROL+3000";
// 6 s into the race, the race given up from the pause popup (QUIT RACE): the
// pod stops on the road where it gave up, in the way of a pod coming that way.
const std::string kGiveUp = "race@6:ESCAPE PopupInGame:DOWN PopupInGame:RETURN";
// The pause popup 13 s into the race, on the long straight, closed 15 s
// later.
const std::string kPause = "race@13:ESCAPE PopupInGame@15:ESCAPE";
// From the NETWORK page: the main menu, an Arcade race, its result page, and
// the end of the program.
const std::string kArcadeAndQuit = "Menu_Multi:ESCAPE menu_main:RETURN menu_arcade:RETURN menu_result:RETURN "
                                   "menu_main:ESCAPE PopupQuit:DOWN PopupQuit:RETURN";

// What a player does at a station, by its key script, and the steps its
// station is to show, in order (see StepWatch). Every station but the first
// starts once station `host` has created its `game`-th game, the one it is
// to join, and looks for games there.
struct Part {
    std::string keys;
    std::vector<std::string> steps;
    size_t host = 0;
    int game = 1;
};

// Stations of plain demo sets, one lap a race, started as players start
// them: the first hosts, each other once the game it joins exists. `during`
// is called every fifth of a second while they run. A station whose next
// step is overdue, or that ends (other than killed or asked to end by
// `during`) before its last step, stops every station: `failure` says which
// step never came.
struct Game {
    std::vector<Station> stations;
    bool ended = false;  // every station ended (or was killed) within the limit
    std::string failure;  // why the stations were stopped
    std::vector<std::string> traces;
    std::string hostTrace, joinerTrace;

    Game(const std::string& name, const Part& host, const Part& joiner,
         const std::function<void(Game&)>& during = nullptr)
        : Game(name, std::vector<Part>{host, joiner}, during)
    {
    }
    Game(const std::string& name, const std::vector<Part>& parts, const std::function<void(Game&)>& during = nullptr)
    {
        const std::vector<std::string> set = {"--laps", "1", "--grace", "20"};
        stations = netrace::PrepareSets(name, std::vector<std::vector<std::string>>(parts.size(), set));
        if (stations.size() != parts.size() || parts.size() < 2) return;
        const netrace::SubnetClaim claim(23, parts.size(), netkit::NetworkSubsystem::GetPortNumber());
        if (claim.Subnet() < 0) {
            stations.clear();
            return;
        }
        std::vector<StepWatch> watches;
        for (size_t k = 0; k < parts.size(); ++k) {
            stations[k].address = "127.0." + std::to_string(claim.Subnet()) + "." + std::to_string(k + 1);
            stations[k].program = {DEMORUN_PROGRAM, "--drive", "--keys", parts[k].keys};
            watches.emplace_back(k == 0 ? "the host" : k == 1 ? "the joiner" : "station " + std::to_string(k + 1),
                                 stations[k].folder / "err.txt", parts[k].steps);
        }
        stations[0].player = kHostPlayer;
        stations[1].player = kJoinerPlayer;
        std::vector<bool> started(parts.size(), false);
        const auto end = std::chrono::steady_clock::now() + GameLimit();
        // Whether the stations are to be stopped: a step overdue or never to
        // come, or the game's time up.
        auto stop = [&] {
            for (size_t k = 0; k < stations.size(); ++k) {
                if (!started[k]) continue;
                StepWatch& watch = watches[k];
                const bool gone = stations[k].pid <= 0;
                watch.Read();
                // What a station killed on purpose was still to show is not awaited.
                if (watch.Done() || stations[k].Departed()) continue;
                if (gone)
                    failure = watch.Missing() + "; the station ended with status " +
                              std::to_string(stations[k].exitCode) + " first";
                else if (watch.Overdue())
                    failure = watch.Missing() + "; the bound is " + std::to_string(StepLimit().count()) + " s";
                if (!failure.empty()) return true;
            }
            if (std::chrono::steady_clock::now() < end) return false;
            failure = "the game did not end within " + std::to_string(GameLimit().count()) + " s";
            for (size_t k = 0; k < stations.size(); ++k)
                if (started[k] && !watches[k].Done() && !stations[k].Departed()) failure += "; " + watches[k].Missing();
            return true;
        };
        // Starts the stations whose games exist; false when one's host ended
        // without creating it.
        auto startJoiners = [&] {
            for (size_t k = 1; k < stations.size(); ++k) {
                if (started[k]) continue;
                const Station& host = stations[parts[k].host];
                if (!started[parts[k].host]) continue;
                if (Count(ReadFile(host.folder / "err.txt"), "###Game created") >= parts[k].game) {
                    stations[k].Start({"--net-probe", host.address});
                    watches[k].Started();
                    started[k] = true;
                } else if (host.pid <= 0) {
                    failure = "station " + std::to_string(k + 1) + " never started: station " +
                              std::to_string(parts[k].host + 1) + " ended before its game " +
                              std::to_string(parts[k].game) + " was created";
                    return false;
                }
            }
            return true;
        };
        stations[0].Start({"--net-probe", stations[0].address});
        watches[0].Started();
        started[0] = true;
        while (failure.empty() && !ended) {
            std::this_thread::sleep_for(200ms);
            if (!startJoiners()) break;
            ended = true;
            for (size_t k = 0; k < stations.size(); ++k) ended = started[k] && stations[k].Poll() && ended;
            if (stop()) break;
            if (during && !ended) during(*this);
        }
        ended = ended && failure.empty();
        for (Station& s : stations) s.Kill();
        for (Station& s : stations) traces.push_back(ReadFile(s.folder / "err.txt"));
        hostTrace = ReadFile(Host().folder / "err.txt");
        joinerTrace = ReadFile(Joiner().folder / "err.txt");
        // A player without a race time (who did not finish) is said to be so.
        for (const std::string* trace : {&hostTrace, &joinerTrace})
            for (const std::string& line : Lines(*trace))
                if (line.find("network results: ") != std::string::npos && line.find("0:00:00.00") != std::string::npos)
                    ADD_FAILURE() << (trace == &hostTrace ? "the host: " : "the joiner: ") << line;
    }
    Station& Host() { return stations[0]; }
    Station& Joiner() { return stations[1]; }
    std::string Folder() const { return stations.empty() ? std::string() : stations[0].folder.parent_path().string(); }
    void RemoveUnless(bool failed) const
    {
        if (!failed && !stations.empty()) fs::remove_all(stations[0].folder.parent_path());
    }
    static int Count(const std::string& text, const std::string& what)
    {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
        return n;
    }
};

// A time of the results page, h:mm:ss.cc, in hundredths; -1 when malformed.
int Hundredths(const std::string& text)
{
    unsigned h = 0, m = 0, s = 0, c = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%u:%2u:%2u.%2u%c", &h, &m, &s, &c, &tail) != 4) return -1;
    return int(((h * 60 + m) * 60 + s) * 100 + c);
}

// One player's row of a results line: "1. PLAYER 2 0:00:24.33", or "2.
// PLAYER DID NOT FINISH", or without the rank where the station does not
// rank.
struct Row {
    int rank = 0;  // 0: none shown
    std::string name;
    int time = -1;  // hundredths
    bool finished = true;
};

// A line the results page traced: "network results: race N: ROWS[, did not
// win]" or "network results: totals after N race(s): ROWS".
struct Results {
    int race = 0;
    bool lost = false;  // said that its player did not win
    std::vector<Row> rows;
    std::string line;
};

Row ParseRow(std::string text)
{
    Row row;
    const size_t dot = text.find(". ");
    if (dot != std::string::npos && dot > 0 && text.find_first_not_of("0123456789") == dot) {
        row.rank = std::atoi(text.c_str());
        text = text.substr(dot + 2);
    }
    const std::string unfinished = " DID NOT FINISH";
    if (text.size() > unfinished.size() &&
        text.compare(text.size() - unfinished.size(), unfinished.size(), unfinished) == 0) {
        row.finished = false;
        row.name = text.substr(0, text.size() - unfinished.size());
        return row;
    }
    const size_t space = text.rfind(' ');
    if (space == std::string::npos) return row;
    row.name = text.substr(0, space);
    row.time = Hundredths(text.substr(space + 1));
    return row;
}

// The station's results lines of one kind ("race " or "totals after "), in order.
std::vector<Results> ResultLines(const std::string& trace, const std::string& kind)
{
    const std::string head = "network results: " + kind;
    std::vector<Results> found;
    for (const std::string& line : Lines(trace)) {
        const size_t at = line.find(head);
        if (at == std::string::npos) continue;
        Results results;
        results.line = line.substr(at);
        results.race = std::atoi(line.c_str() + at + head.size());
        std::string rows = line.substr(line.find(": ", at + head.size()) + 2);
        const std::string lost = ", did not win";
        if (rows.size() >= lost.size() && rows.compare(rows.size() - lost.size(), lost.size(), lost) == 0) {
            results.lost = true;
            rows.resize(rows.size() - lost.size());
        }
        for (size_t from = 0;;) {
            const size_t comma = rows.find(", ", from);
            results.rows.push_back(ParseRow(rows.substr(from, comma - from)));
            if (comma == std::string::npos) break;
            from = comma + 2;
        }
        found.push_back(results);
    }
    return found;
}

// The last line of each race: a total that waited for the race's end is
// traced again once it counts the race.
std::vector<Results> LastOfEachRace(const std::vector<Results>& lines)
{
    std::vector<Results> last;
    for (const Results& line : lines) {
        if (!last.empty() && last.back().race == line.race) last.pop_back();
        last.push_back(line);
    }
    return last;
}

// The times of a totals line by player.
std::map<std::string, int> TimesOf(const Results& totals)
{
    std::map<std::string, int> times;
    for (const Row& row : totals.rows) times[row.name] = row.time;
    return times;
}

// The results page of the station whose player won: every player ranked,
// its own first. `line` is the station's line of the race or the totals.
void ExpectRanked(const Results& line, const std::vector<std::string>& names, const std::string& who)
{
    EXPECT_FALSE(line.lost) << who << ": " << line.line;
    ASSERT_EQ(line.rows.size(), names.size()) << who << ": " << line.line;
    std::vector<std::string> shown;
    for (size_t i = 0; i < line.rows.size(); ++i) {
        EXPECT_EQ(line.rows[i].rank, int(i + 1)) << who << ": " << line.line;
        EXPECT_TRUE(line.rows[i].time >= 0 || !line.rows[i].finished) << who << ": " << line.line;
        EXPECT_TRUE(line.rows[i].finished || i + 1 == line.rows.size() || !line.rows[i + 1].finished)
            << who << ": a finisher behind a player who did not finish: " << line.line;
        shown.push_back(line.rows[i].name);
    }
    std::sort(shown.begin(), shown.end());
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(shown, sorted) << who << ": " << line.line;
}

// The page of a station whose player did not win: its own player's row
// alone, with no rank.
void ExpectOwnRowOnly(const Results& line, const std::string& player, const std::string& who)
{
    ASSERT_EQ(line.rows.size(), 1u) << who << ": " << line.line;
    EXPECT_EQ(line.rows[0].rank, 0) << who << " claims a rank: " << line.line;
    EXPECT_EQ(line.rows[0].name, player) << who << ": " << line.line;
    EXPECT_TRUE(line.rows[0].time >= 0 || !line.rows[0].finished) << who << ": " << line.line;
}

// The Arcade race after the network game: three pods on the grid, the
// player's pod among them, and the result page's three rows with the
// player's, its pod the one chosen on the Arcade page.
void ExpectArcadeRace(const std::string& trace, const std::string& pod, const std::string& who)
{
    EXPECT_NE(trace.find("Arcade: " + pod + " against 2 computer pilots on DEMO1"), std::string::npos) << who;
    const size_t loaded = trace.rfind(" loaded on DEMO1: pods ");
    ASSERT_NE(loaded, std::string::npos) << who << " loaded no race";
    const size_t line = trace.rfind('\n', loaded) + 1;
    const std::string census = trace.substr(line, trace.find('\n', loaded) - line);
    EXPECT_NE(census.find(": pods 3 (Player1 "), std::string::npos) << who << ": " << census;
    const size_t ranking = trace.rfind("ranking:");
    ASSERT_NE(ranking, std::string::npos) << who << " showed no result page";
    std::vector<std::string> rows;
    for (const std::string& line : Lines(trace.substr(ranking)))
        for (int rank = 1; rank <= 3; ++rank)
            if (line.find("  " + std::to_string(rank) + ". ") != std::string::npos) rows.push_back(line);
    EXPECT_EQ(rows.size(), 3u) << who << ": " << trace.substr(ranking, 400);
    int players = 0;
    for (const std::string& row : rows) players += row.find(". PLAYER (" + pod + ")") != std::string::npos;
    EXPECT_EQ(players, 1) << who << ": " << trace.substr(ranking, 400);
}

// The races in which a player's pod (numbered 1 to 8) finished on the
// station, by the LAP lines of its race log: its own player's pod, or the
// copies of the others'.
int PodFinishes(const Station& station, bool own)
{
    int finishes = 0;
    for (const std::string& line : Lines(ReadFile(station.folder / "race.log"))) {
        int pod = 0, owner = 0, lap = 0;
        if (std::sscanf(line.c_str(), "LAP t=%*u pod=%d owner=%d lap=%d", &pod, &owner, &lap) == 3 &&
            owner == (own ? 1 : 0) && pod >= 1 && pod <= 8 && lap == 1)
            ++finishes;
    }
    return finishes;
}
int OwnPodFinishes(const Station& station) { return PodFinishes(station, true); }

// The last line the lobby traced before `before` in the trace.
std::string LastLobbyBefore(const std::string& trace, const std::string& before)
{
    const size_t end = trace.find(before);
    const size_t at = trace.rfind("lobby: ", end);
    if (at == std::string::npos) return "";
    return trace.substr(at, trace.find('\n', at) - at);
}

// The pause of the race's player on `paused`'s station, in the race logs:
// its pod stood where the pause found it (demorun traces the pod's state as
// it pressed the key), and `other`'s copy of it stood there with it, not
// carried on along the pod's course (a passing pod may knock it).
void ExpectPausedPodStanding(const Station& paused, const std::string& pausedTrace, const Station& other)
{
    const std::string state = "[demorun] before ESCAPE: ";
    const size_t at = pausedTrace.find(state);
    ASSERT_NE(at, std::string::npos) << "no pause was traced";
    const std::string line = pausedTrace.substr(at, pausedTrace.find('\n', at) - at);
    double x = 0, z = 0;
    const size_t xAt = line.find(" x="), zAt = line.find(" z=");
    ASSERT_TRUE(xAt != std::string::npos && zAt != std::string::npos && std::sscanf(line.c_str() + xAt, " x=%lf", &x) == 1 &&
                std::sscanf(line.c_str() + zAt, " z=%lf", &z) == 1)
        << line;
    const std::vector<netrace::PodSample> logged = netrace::ParseRaceLog(ReadFile(paused.folder / "race.log"));
    const int pod = netrace::OwnPlayer(logged);
    std::vector<netrace::PodSample> own;
    for (const netrace::PodSample& s : logged)
        if (s.owner && s.pod == pod) own.push_back(s);
    // The pause: the longest stay of its own samples near that spot.
    size_t from = 0, to = 0;
    for (size_t i = 0, start = 0; i < own.size(); ++i) {
        const bool near = std::hypot(own[i].x - x, own[i].z - z) < 8;
        if (!near || (i > start && own[i].timeMs - own[i - 1].timeMs > 500)) start = i + (near ? 0 : 1);
        if (near && i > start && own[i].timeMs - own[start].timeMs > own[to].timeMs - own[from].timeMs)
            from = start, to = i;
    }
    ASSERT_FALSE(own.empty()) << "no samples of the paused pod";
    const uint64_t begin = own[from].timeMs, end = own[to].timeMs;
    ASSERT_GE(end - begin, 12000u) << "the paused pod stayed near " << x << ", " << z << " from " << begin << " to "
                                   << end << " ms only";
    // The copy on the other station, once the pause's state had reached it.
    int seen = 0;
    for (const netrace::PodSample& s : netrace::ParseRaceLog(ReadFile(other.folder / "race.log"))) {
        if (s.owner || s.pod != pod || s.timeMs < begin + 1500 || s.timeMs + 1500 > end) continue;
        const auto mine = std::min_element(own.begin() + long(from), own.begin() + long(to) + 1,
                                           [&](const netrace::PodSample& a, const netrace::PodSample& b) {
                                               return std::llabs(int64_t(a.timeMs) - int64_t(s.timeMs)) <
                                                      std::llabs(int64_t(b.timeMs) - int64_t(s.timeMs));
                                           });
        ++seen;
        EXPECT_LT(std::hypot(s.x - mine->x, s.z - mine->z), 4) << "the copy at " << s.timeMs << " ms is at " << s.x
                                                                << ", " << s.z << ", the pod at " << mine->x << ", "
                                                                << mine->z;
        if (::testing::Test::HasFailure()) return;
    }
    EXPECT_GE(seen, 10) << "the other station logged the copy " << seen << " times in the pause";
}

// The race log of a station whose race a pod left mid-race (the joiner's
// program ended, or the host gave the race up): the STATION line `gone` of
// that pod's station (" event=left player=2 "), and no pose of the pod after
// the frame it went in (the kit's thread reports it while a frame runs, and
// the pod goes in the next); left alone, the station stopped its race at its
// own player `own`'s finish, without the grace that waits for the others.
void ExpectPodOffTheRoad(const std::string& log, const std::string& who, const std::string& gone, int pod, int own)
{
    const std::vector<std::string> lines = Lines(log);
    const auto pose = [](const std::string& line, int* pod, int* owner) {
        return std::sscanf(line.c_str(), "POS t=%*u pod=%d owner=%d", pod, owner) == 2;
    };
    size_t left = lines.size();
    for (size_t i = 0; i < lines.size() && left == lines.size(); ++i)
        if (lines[i].rfind("STATION ", 0) == 0 && lines[i].find(gone) != std::string::npos) left = i;
    ASSERT_LT(left, lines.size()) << who << " never logged" << gone;
    int logged = 0, owner = 0, copies = 0;
    for (size_t i = 0; i < left; ++i) copies += pose(lines[i], &logged, &owner) && logged == pod && owner == 0;
    EXPECT_GT(copies, 0) << who << " never logged pod " << pod << " before it went";
    const std::string ownStop = " event=stopped player=" + std::to_string(own) + " ";
    const std::string ownLap = "LAP t=%llu pod=" + std::to_string(own) + " owner=1 lap=%d";
    unsigned long long finished = 0, stopped = 0, frame = 0;
    for (size_t i = left + 1; i < lines.size() && !finished; ++i) {
        unsigned long long t = 0;
        if (pose(lines[i], &logged, &owner) && std::sscanf(lines[i].c_str(), "POS t=%llu", &t) == 1) {
            if (!frame) frame = t;
            if (logged == pod && t > frame) ADD_FAILURE() << who << " still logs the pod: " << lines[i];
        }
        if (!stopped && std::sscanf(lines[i].c_str(), "STATION t=%llu", &t) == 1 &&
            lines[i].find(ownStop) != std::string::npos)
            stopped = t;
        int lap = 0;
        if (std::sscanf(lines[i].c_str(), ownLap.c_str(), &finished, &lap) != 2 || lap != 1) finished = 0;
    }
    ASSERT_GT(finished, 0u) << who << " never finished after pod " << pod << " went";
    EXPECT_TRUE(stopped > 0 && stopped + 1000 >= finished && stopped <= finished + 1000)
        << who << " finished at " << finished << " ms and stopped its race at " << stopped << " ms";
}

// Three network races in a row in the same two processes, then both players
// leave the game (the joiner from the results page, the host from its lobby
// once the joiner has gone) and each plays an Arcade race. In the first the
// joiner starts late and the host gives the race up from the pause popup in
// front of it: the host's pod leaves the joiner's race, and the joiner's race
// ends at its finish. In the second the host is held back on the grid, and
// the joiner, who would win, pauses 15 s mid-race: the host crosses the line
// first and wins. The host wins the third (the joiner held back).
TEST(NetGame, ThreeRacesWithResultsThenBothLeaveAndPlayArcade)
{
    const std::string hostKeys = kCreate + " lobby:RETURN " + kGiveUp + " menu_netresult:RETURN lobby:RETURN " +
                                 kHeldBack + " menu_netresult:RETURN lobby:RETURN menu_netresult:RETURN alone:ESCAPE " +
                                 kArcadeAndQuit;
    // The joiner's player first chooses the pod kra on the Arcade page.
    const std::string joinerKeys = "menu_main:RETURN menu_arcade:DOWN menu_arcade:RIGHT menu_arcade:ESCAPE " + kJoin +
                                   " " + kLateStart + " menu_netresult:RETURN " + kPause + " menu_netresult:RETURN " +
                                   kHeldBack + " menu_netresult:ESCAPE " + kArcadeAndQuit;
    // Each race: the race, its results page (with its lines), the lobby
    // again; the joiner leaves from the last results page. The host's total
    // after the race it gave up waits for the joiner's end of it.
    std::vector<std::string> host = {"page menu_main", "page Menu_Multi", "page menu_lobby"};
    std::vector<std::string> joiner = {"page menu_arcade", "page menu_main", "page Menu_Multi", "page menu_lobby"};
    for (int r = 1; r <= 3; ++r) {
        const std::string totals = kTraceStep + "network results: totals after " + std::to_string(r);
        std::vector<std::string> race = {"race", kTraceStep + "network results: race " + std::to_string(r), totals,
                                         "page menu_netresult", "page menu_lobby"};
        std::vector<std::string> hostRace = race, joinerRace = race;
        if (r == 1) {
            hostRace.insert(hostRace.begin() + 1, {"popup PopupInGame", kTraceStep + "race given up"});
            hostRace[4] += " race: " + kHostPlayer + " WAITING";
            hostRace.insert(hostRace.end() - 1, totals + " race: " + kHostPlayer + " 0:");
        }
        if (r == 2) joinerRace.insert(joinerRace.begin() + 1, {"popup PopupInGame", "race"});
        host.insert(host.end(), hostRace.begin(), hostRace.end());
        joiner.insert(joiner.end(), joinerRace.begin(), joinerRace.end() - (r < 3 ? 0 : 1));
    }
    for (std::vector<std::string>* shown : {&host, &joiner})
        shown->insert(shown->end(), {"page Menu_Multi", "page menu_main", "page menu_arcade", "race",
                                     "page menu_result", "page menu_main", "popup PopupQuit"});
    Game game("game-races", {hostKeys, host}, {joinerKeys, joiner});
    ASSERT_EQ(game.stations.size(), 2u) << "the demo builder failed, or no loop-back subnet was free";
    const std::string folder = game.Folder();
    ASSERT_TRUE(game.ended) << game.failure << "; see " << folder;
    EXPECT_EQ(game.Host().exitCode, 0) << "see " << folder;
    EXPECT_EQ(game.Joiner().exitCode, 0) << "see " << folder;

    // The race's results where the station ranks, else its own player's.
    const std::vector<Results> hostRaces = ResultLines(game.hostTrace, "race ");
    const std::vector<Results> joinerRaces = ResultLines(game.joinerTrace, "race ");
    const std::vector<Results> hostTotals = LastOfEachRace(ResultLines(game.hostTrace, "totals after "));
    const std::vector<Results> joinerTotals = LastOfEachRace(ResultLines(game.joinerTrace, "totals after "));
    ASSERT_EQ(hostRaces.size(), 3u) << game.hostTrace;
    ASSERT_EQ(joinerRaces.size(), 3u) << game.joinerTrace;
    ASSERT_EQ(hostTotals.size(), 3u);
    ASSERT_EQ(joinerTotals.size(), 3u);
    const std::vector<std::string> players = {kHostPlayer, kJoinerPlayer};
    std::map<std::string, int> raced;  // each player's race times so far, in hundredths
    for (int r = 0; r < 3; ++r) {
        const bool joinerWins = r == 0;
        const Results& won = joinerWins ? joinerRaces[r] : hostRaces[r];
        const Results& lost = joinerWins ? hostRaces[r] : joinerRaces[r];
        const Results& wonTotals = joinerWins ? joinerTotals[r] : hostTotals[r];
        const Results& lostTotals = joinerWins ? hostTotals[r] : joinerTotals[r];
        const std::string winner = joinerWins ? kJoinerPlayer : kHostPlayer;
        const std::string loser = joinerWins ? kHostPlayer : kJoinerPlayer;
        const std::string race = "race " + std::to_string(r + 1) + ", won by " + winner;
        for (const Results* line : {&won, &lost, &wonTotals, &lostTotals})
            EXPECT_EQ(line->race, r + 1) << race << ": " << line->line;
        ExpectRanked(won, players, race);
        if (!won.rows.empty()) {
            EXPECT_EQ(won.rows[0].name, winner) << race << ": " << won.line;
        }
        EXPECT_TRUE(lost.lost) << race << ": the loser's page does not say that it did not win: " << lost.line;
        ExpectOwnRowOnly(lost, loser, race);
        ExpectRanked(wonTotals, players, race);
        ExpectOwnRowOnly(lostTotals, loser, race);
        if (HasFailure()) break;
        // The loser's row and total as the winner's station has them: the
        // host, who gave the first race up, did not finish it.
        std::map<std::string, Row> rows;
        for (const Row& row : won.rows) rows[row.name] = row;
        EXPECT_EQ(rows[loser].finished, r != 0) << race << ": " << won.line;
        EXPECT_EQ(lost.rows[0].finished, rows[loser].finished) << race << ": " << lost.line << " | " << won.line;
        EXPECT_EQ(lost.rows[0].time, rows[loser].time) << race << ": " << lost.line << " | " << won.line;
        const std::map<std::string, int> totals = TimesOf(wonTotals);
        EXPECT_EQ(lostTotals.rows[0].time, totals.at(loser)) << race << ": " << lostTotals.line << " | "
                                                              << wonTotals.line;
        EXPECT_EQ(wonTotals.rows[0].name, winner) << race << ": " << wonTotals.line;
        // The joiner who paused raced on the race's time, as the others do:
        // it crossed the line after the host, and its time says so.
        if (r == 1) {
            EXPECT_GT(rows[kJoinerPlayer].time, rows[kHostPlayer].time) << race << ": " << won.line;
        }
        // Each total is the sum of the player's races so far, a race not
        // finished counting the longest race time of it (here the winner's)
        // and a millisecond more, but for the hundredths the page cuts off
        // each time.
        int longest = 0;
        for (const Row& row : won.rows) longest = std::max(longest, row.time);
        for (const std::string& player : players) {
            raced[player] += rows[player].finished ? rows[player].time : longest;
            const int over = totals.at(player) - raced[player];
            EXPECT_TRUE(over >= 0 && over <= r + 1) << race << ": " << player << "'s total " << totals.at(player)
                                                    << " for races adding up to " << raced[player] << ": "
                                                    << wonTotals.line;
        }
    }
    ExpectPausedPodStanding(game.Joiner(), game.joinerTrace, game.Host());
    // The host's pod left the joiner's race once the host gave it up, and
    // the joiner, left alone, ended it at its finish; the races after it had
    // both pods, each station's copy of the other's crossing the line.
    ExpectPodOffTheRoad(ReadFile(game.Joiner().folder / "race.log"), "the joiner", " event=stopped player=1 ", 1, 2);
    EXPECT_EQ(PodFinishes(game.Joiner(), false), 2) << "see " << folder;
    EXPECT_EQ(PodFinishes(game.Host(), false), 2) << "see " << folder;

    // The host's lobby showed the joiner gone before the host left.
    EXPECT_EQ(LastLobbyBefore(game.hostTrace, "network page: left the game"), "lobby: " + kHostPlayer + "  ready");
    for (const std::string* trace : {&game.hostTrace, &game.joinerTrace})
        EXPECT_NE(trace->find("network page: left the game"), std::string::npos);
    // Both pods raced every race but the one the host gave up: the network
    // races and the Arcade race.
    EXPECT_EQ(OwnPodFinishes(game.Host()), 3) << "see " << folder;
    EXPECT_EQ(OwnPodFinishes(game.Joiner()), 4) << "see " << folder;
    ExpectArcadeRace(game.hostTrace, "vul", "the host");
    ExpectArcadeRace(game.joinerTrace, "kra", "the joiner");
    game.RemoveUnless(HasFailure());
}

// The joiner's program is killed 5 s into the race: the host's race ends, its
// results page ranks the race, its lobby shows the joiner gone, and the host
// leaves and plays an Arcade race.
TEST(NetGame, AHostWhoseJoinerIsKilledMidRaceSeesItsResultsAndPlaysArcade)
{
    const std::string hostKeys = kCreate + " lobby:RETURN menu_netresult:RETURN alone:ESCAPE " + kArcadeAndQuit;
    const std::vector<std::string> host = {"page menu_lobby",
                                           "race",
                                           kTraceStep + "network results: race 1",
                                           kTraceStep + "network results: totals after 1",
                                           "page menu_netresult",
                                           "page menu_lobby",
                                           "page Menu_Multi",
                                           "page menu_main",
                                           "page menu_arcade",
                                           "race",
                                           "page menu_result",
                                           "popup PopupQuit"};
    uint64_t racingFrom = 0;
    Game game("game-killed", {hostKeys, host}, {kJoin, {"page menu_lobby", "race"}}, [&racingFrom](Game& g) {
        if (g.Joiner().Departed()) return;
        if (!racingFrom) {
            if (ReadFile(g.Joiner().folder / "err.txt").find("[demorun] driving on") != std::string::npos)
                racingFrom = g.Joiner().LoggedUpTo();
        } else if (g.Joiner().LoggedUpTo() >= racingFrom + 5000) {
            g.Joiner().Kill();
        }
    });
    ASSERT_EQ(game.stations.size(), 2u) << "the demo builder failed, or no loop-back subnet was free";
    const std::string folder = game.Folder();
    ASSERT_TRUE(game.ended) << game.failure << "; see " << folder;
    ASSERT_TRUE(game.Joiner().killed) << "the joiner ended before it was killed; see " << folder;
    EXPECT_EQ(game.Host().exitCode, 0) << "see " << folder;
    EXPECT_NE(ReadFile(game.Host().folder / "race.log").find("event=failed player=2"), std::string::npos)
        << "the host did not log the joiner's failure; see " << folder;

    const std::vector<Results> races = ResultLines(game.hostTrace, "race ");
    ASSERT_EQ(races.size(), 1u) << game.hostTrace;
    ExpectRanked(races[0], {kHostPlayer, kJoinerPlayer}, "the host");
    if (races[0].rows.size() == 2) {
        EXPECT_EQ(races[0].rows[0].name, kHostPlayer) << races[0].line;
        EXPECT_FALSE(races[0].rows[1].finished) << "the joiner killed mid-race finished: " << races[0].line;
    }
    // The joiner that never finished is behind the winner in the game too.
    const std::vector<Results> totals = ResultLines(game.hostTrace, "totals after ");
    ASSERT_EQ(totals.size(), 1u) << game.hostTrace;
    ExpectRanked(totals[0], {kHostPlayer, kJoinerPlayer}, "the host's totals");
    if (!totals[0].rows.empty()) {
        EXPECT_EQ(totals[0].rows[0].name, kHostPlayer) << totals[0].line;
    }
    EXPECT_EQ(LastLobbyBefore(game.hostTrace, "network page: left the game"), "lobby: " + kHostPlayer + "  ready");
    EXPECT_EQ(OwnPodFinishes(game.Host()), 2) << "see " << folder;
    ExpectArcadeRace(game.hostTrace, "vul", "the host");
    game.RemoveUnless(HasFailure());
}

// The host leaves its lobby once the joiner is in it: the joiner is told on
// the NETWORK page, and both play an Arcade race.
TEST(NetGame, AJoinerWhoseHostLeavesTheLobbyIsToldAndPlaysArcade)
{
    const std::vector<std::string> shown = {"page Menu_Multi", "page menu_lobby", "page Menu_Multi", "page menu_main",
                                            "page menu_arcade", "race", "page menu_result", "popup PopupQuit"};
    Game game("game-host-leaves", {kCreate + " lobby:ESCAPE " + kArcadeAndQuit, shown},
              {kJoin + " " + kArcadeAndQuit, shown});
    ASSERT_EQ(game.stations.size(), 2u) << "the demo builder failed, or no loop-back subnet was free";
    const std::string folder = game.Folder();
    ASSERT_TRUE(game.ended) << game.failure << "; see " << folder;
    EXPECT_EQ(game.Host().exitCode, 0) << "see " << folder;
    EXPECT_EQ(game.Joiner().exitCode, 0) << "see " << folder;
    const size_t told = game.joinerTrace.find("network page: THE HOST HAS LEFT THE GAME");
    EXPECT_NE(told, std::string::npos) << "the joiner was not told; see " << folder;
    EXPECT_NE(game.joinerTrace.rfind("lobby: " + kJoinerPlayer + "  ready, " + kHostPlayer + "  ready", told),
              std::string::npos)
        << "the joiner's lobby never showed both players; see " << folder;
    ExpectArcadeRace(game.hostTrace, "vul", "the host");
    ExpectArcadeRace(game.joinerTrace, "vul", "the joiner");
    game.RemoveUnless(HasFailure());
}

// A station's race time in its n-th race (its driver takes each race the
// station runs): the span of the session clock its race log has logged since
// that race began, 0 before.
class RaceTime {
public:
    explicit RaceTime(int race) : race_(race) {}
    uint64_t Of(const Station& station)
    {
        const std::string log = ReadFile(station.folder / "race.log");
        if (from_ == std::string::npos) {
            if (Game::Count(ReadFile(station.folder / "err.txt"), "[demorun] driving on") < race_) return 0;
            from_ = log.size();
        }
        if (log.size() <= from_) return 0;
        const std::vector<netrace::PodSample> samples = netrace::ParseRaceLog(log.substr(from_));
        return samples.empty() ? 0 : samples.back().timeMs - samples.front().timeMs;
    }

private:
    int race_;
    size_t from_ = std::string::npos;
};

// The kit's silence limit, and the time a station takes to end its race once
// it knows that its host has gone (the next frames, the quit message's way):
// the player is told within seconds.
constexpr int64_t kSilenceLimitMs = 5000;
constexpr uint64_t kToldMs = 3000;

// The longest frame gap a station logged: a stalled station is late for
// anything.
int64_t LongestStall(const std::vector<netrace::PodSample>& samples)
{
    int64_t stall = 0;
    for (const netrace::PodSample& s : samples) stall = std::max(stall, s.stallMs);
    return stall;
}

// The last session time at which the station logged its own pod numbered
// `pod` (in each race its player's number), 0 when it never did.
uint64_t LastOwnSample(const std::vector<netrace::PodSample>& samples, int pod)
{
    uint64_t last = 0;
    for (const netrace::PodSample& s : samples)
        if (s.owner && s.pod == pod) last = std::max(last, s.timeMs);
    return last;
}

// Stations that go mid-race, one after the other, each in a race of the
// menus, and what the others meet. Four stations take turns, two at a time:
//  1. station 2 joins station 1's game and its program is asked to end
//     (SIGTERM) 8 s into the race: its pod leaves station 1's race, which
//     ends when station 1's player finishes; its results show station 2's
//     player as not finished;
//  2. station 1 creates a game again, station 3 joins, and station 1 is
//     killed 10 s into the race: station 3 learns that its host failed and is
//     on the NETWORK page within seconds, told that the host has left, the
//     game no longer listed;
//  3. station 3 creates a game, station 4 joins, and station 3's program is
//     asked to end 10 s into the race: station 4 is on the NETWORK page,
//     told, within seconds, and plays an Arcade race.
TEST(NetGame, StationsThatGoMidRaceLeaveTheOthersRacesOrTheirGame)
{
    const std::string told = kTraceStep + "network page: THE HOST HAS LEFT THE GAME";
    const std::string unlisted = kTraceStep + "network page: games listed: 0";
    const std::string createAgain = " Menu_Multi:DOWN Menu_Multi:RETURN lobby:RETURN";
    const std::vector<Part> parts = {
        {kCreate + " lobby:RETURN menu_netresult:RETURN alone:ESCAPE" + createAgain,
         {"page menu_lobby", "race", kTraceStep + "network results: race 1", "page menu_netresult", "page menu_lobby",
          "page Menu_Multi", "page menu_lobby", "race"}},
        {kJoin, {"page menu_lobby", "race"}, 0, 1},
        {kJoin + createAgain,
         {"page menu_lobby", "race", told, unlisted, "page Menu_Multi", "page menu_lobby", "race"}, 0, 2},
        {kJoin + " " + kArcadeAndQuit,
         {"page menu_lobby", "race", told, unlisted, "page Menu_Multi", "page menu_main", "page menu_arcade", "race",
          "page menu_result", "popup PopupQuit"},
         2, 1},
    };
    RaceTime joinerRace(1), hostRace(2), thirdRace(2);
    Game game("game-stations-go", parts, [&](Game& g) {
        Station &first = g.stations[0], &second = g.stations[1], &third = g.stations[2];
        if (!second.Departed() && joinerRace.Of(second) >= 8000) second.Quit();
        if (!first.Departed() && hostRace.Of(first) >= 10000) first.Kill();
        if (!third.Departed() && thirdRace.Of(third) >= 10000) third.Quit();
    });
    ASSERT_EQ(game.stations.size(), 4u) << "the demo builder failed, or no loop-back subnet was free";
    const std::string folder = game.Folder();
    ASSERT_TRUE(game.ended) << game.failure << "; see " << folder;
    // A program asked to end, ends as a player ends it.
    for (size_t k : {1, 2}) {
        EXPECT_TRUE(game.stations[k].quit && !game.stations[k].killed) << "station " << k + 1 << "; see " << folder;
        EXPECT_EQ(game.stations[k].exitCode, 0) << "station " << k + 1 << "; see " << folder;
    }
    EXPECT_TRUE(game.stations[0].killed) << "see " << folder;
    EXPECT_EQ(game.stations[3].exitCode, 0) << "see " << folder;
    for (const std::string& trace : game.traces)
        for (const char* kind : {"race ", "totals after "})
            for (const Results& line : ResultLines(trace, kind))
                EXPECT_EQ(line.line.find("0:00:00.00"), std::string::npos) << line.line << "; see " << folder;

    // 1. The joiner's pod off the host's road, and its player not finished.
    const std::string firstLog = ReadFile(game.stations[0].folder / "race.log");
    for (const std::string& fault : netrace::CheckLeaveReported(netrace::ParseStationEvents(firstLog), 2))
        ADD_FAILURE() << "station 1: " << fault << "; see " << folder;
    ExpectPodOffTheRoad(firstLog, "station 1", " event=left player=2 ", 2, 1);
    const std::vector<Results> races = ResultLines(game.traces[0], "race ");
    ASSERT_FALSE(races.empty()) << game.traces[0];
    EXPECT_EQ(races[0].race, 1) << races[0].line;
    EXPECT_FALSE(races[0].lost) << races[0].line;
    ASSERT_EQ(races[0].rows.size(), 2u) << races[0].line;
    EXPECT_EQ(races[0].rows[0].rank, 1) << races[0].line;
    EXPECT_EQ(races[0].rows[0].name, kHostPlayer) << races[0].line;
    EXPECT_GE(races[0].rows[0].time, 0) << races[0].line;
    EXPECT_NE(races[0].line.find("2. " + kJoinerPlayer + " DID NOT FINISH"), std::string::npos) << races[0].line;

    // 2. Station 3 found its host failed within the kit's silence limit, and
    // its race ended then.
    const std::string thirdLog = ReadFile(game.stations[2].folder / "race.log");
    const std::vector<netrace::PodSample> thirdSamples = netrace::ParseRaceLog(thirdLog);
    const std::vector<netrace::StationEvent> events = netrace::ParseStationEvents(thirdLog);
    for (const std::string& fault : netrace::CheckFailureReported(events, thirdSamples, 1, kSilenceLimitMs))
        ADD_FAILURE() << "station 3: " << fault << "; see " << folder;
    const auto failed = std::find_if(events.begin(), events.end(),
                                     [](const netrace::StationEvent& e) { return e.event == "failed" && e.player == 1; });
    if (failed != events.end()) {
        EXPECT_LE(LastOwnSample(thirdSamples, 2), failed->timeMs + kToldMs + uint64_t(LongestStall(thirdSamples)))
            << "station 3 raced on after it found its host failed at " << failed->timeMs << " ms; see " << folder;
    }

    // 3. Station 4's race ended within seconds of its host's last frame.
    const std::vector<netrace::PodSample> hostSamples =
        netrace::ParseRaceLog(ReadFile(game.stations[2].folder / "race.log"));
    const std::vector<netrace::PodSample> lastSamples =
        netrace::ParseRaceLog(ReadFile(game.stations[3].folder / "race.log"));
    const uint64_t hostLast = LastOwnSample(hostSamples, 1);
    ASSERT_GT(hostLast, 0u) << "station 3 never raced as host; see " << folder;
    EXPECT_LE(LastOwnSample(lastSamples, 2), hostLast + kToldMs + uint64_t(LongestStall(lastSamples)))
        << "station 4 raced on after its host's last frame at " << hostLast << " ms; see " << folder;
    ExpectArcadeRace(game.traces[3], "vul", "station 4");
    game.RemoveUnless(HasFailure());
}

}  // namespace
