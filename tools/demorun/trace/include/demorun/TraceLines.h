#pragma once
// The lines a run of demorun writes, as the tests and benchmarks read them:
// demorun's own ("[demorun] ..." on standard error, "demorun: ..." reports on
// its output) and the game's traces among them ("[error] ...", "[info] ...").
// demorun writes the race state of its key steps through this library too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace demotrace {

// ---- Reading a trace

// The last `n` characters, for a failure's message.
std::string Tail(const std::string& text, size_t n = 4000);
// The whole line at `offset` (without its end); empty at npos.
std::string LineAt(const std::string& text, size_t offset);
// The first of `steps` that is not found after the one before it; empty
// when each one is.
std::string FirstMissing(const std::string& trace, const std::vector<std::string>& steps);
// How many lines hold a match of the regular expression.
long Count(const std::string& trace, const std::string& pattern);

// ---- demorun's timeline: times in seconds since the watch started

// A change of what shows: "[demorun] at MS ms (since MS ms): WHAT", the
// change having come between the two times ("page NAME", "popup NAME",
// "loading", "race", "sound on", "sound off").
struct Scene {
    double since = 0, at = 0;
    std::string what;
};
std::vector<Scene> Timeline(const std::string& trace);

// The times of the timeline between which the line at `offset` was
// written: the last line before it and the first after it that tell a
// time (the scenes, "[demorun] key STEP down at MS ms", "[demorun] module M
// state S at MS ms (since MS ms)"); `to` is negative when none follows.
struct Stretch {
    double from = 0, to = -1;
};
Stretch WrittenWithin(const std::string& trace, size_t offset);

// The times a key step ("WHEN:KEY", as in --keys) went down, in order:
// "[demorun] key STEP down at MS ms".
std::vector<double> KeyDowns(const std::string& trace, const std::string& step);
// The key steps off the race taken: "[demorun] key STEP pressed".
int KeyPresses(const std::string& trace, const std::string& step);

// ---- The race steps

// The player's pod and the race view, as demorun traces them around each
// race step.
struct RaceState {
    float t = 0;       // seconds of racing
    float frames = 0;  // the race frames' time: what the physics ran
    float kmh = 0, x = 0, z = 0;
    float hx = 0, hz = 0;  // the nose's direction
    float turn = 0;    // the nose's rate of turn, radians a second to the right
    int module = -1, mstate = -1, bonuses = -1, camera = -1;
    std::string popup = "-";  // the popup's name; "-" for none
};
// "t=... frames=... kmh=... x=... z=... hx=... hz=... turn=... module=...
// mstate=... bonuses=... camera=... popup=..."
std::string FormatRaceState(const RaceState& state);
bool ParseRaceState(const std::string& text, RaceState* state);

// A race step's states before and after it ("[demorun] before KEY: STATE",
// "[demorun] after KEY: STATE"), and the trace between the two lines.
struct StepStates {
    std::string key;
    RaceState before, after;
    std::string traces;
};
// The race steps in order. Steps the race spoiled were taken again from the
// one a line "[demorun] race step N (KEY) disturbed: WHY; again from race
// step M (KEY)" names: their later takes replace the earlier. False with
// the line at fault otherwise.
bool RaceSteps(const std::string& trace, std::vector<StepStates>* steps, std::string* error);

// ---- demorun's census of a session's races

// What the process holds beside a race's or a page's entities: the effect
// manager's effects, the samples the sound manager holds, the memory of the
// scripts' state and the process's resident memory.
struct Holdings {
    unsigned effects = 0, sounds = 0;
    long scriptKb = 0, residentKb = 0;
};
// A race's load: "[demorun] race N loaded on TRACK: pods P (NAME ...), rank
// total R, entities E, HOLDINGS", with HOLDINGS "effects F, sounds S, script
// K kB, resident M kB".
struct RaceLoaded {
    int race = 0;
    std::string track;
    unsigned podCount = 0;
    std::vector<std::string> pods;  // their names
    unsigned rankTotal = 0;         // as the race interface shows it
    unsigned entities = 0;
    Holdings holdings;
};
std::string FormatRaceLoaded(const RaceLoaded& loaded);
bool ParseRaceLoaded(const std::string& line, RaceLoaded* loaded);
// The page the menus show after a race: "[demorun] race N over, page PAGE:
// entities E, HOLDINGS" (the page's entities).
struct RaceOver {
    int race = 0;
    std::string page;
    unsigned entities = 0;
    Holdings holdings;
};
std::string FormatRaceOver(const RaceOver& over);
bool ParseRaceOver(const std::string& line, RaceOver* over);

// ---- The game's traces

// A module starting to act: "module: NAME (KIND) started by POD".
struct ModuleStart {
    std::string module, kind, pod;
    size_t offset = 0;  // of its line in the trace
};
std::vector<ModuleStart> ModuleStarts(const std::string& trace);

// A pod's lap: "lap: POD lap N in S s".
struct Lap {
    std::string pod;
    int number = 0;
    int seconds = 0;
};
std::vector<Lap> Laps(const std::string& trace);

// A row of the result page: "[error]   RANK. NAME  best lap TIME  race TIME",
// the times "H:MM:SS.mmm", "-:--:--.---" for none or "not finished".
struct RankRow {
    int rank = 0;
    std::string pod;
    std::string bestLap, race;  // as written
    int bestLapMs = -1, raceMs = -1;  // -1: none
};
std::vector<RankRow> Ranking(const std::string& trace);
bool ParseRankRow(const std::string& line, RankRow* row);
// "H:MM:SS.mmm" in milliseconds; -1 for anything else.
int TimeMs(const std::string& text);

// The demo set's Arcade mode starting a race: "Arcade: POD against N
// computer pilots on TRACK".
struct ArcadeStart {
    std::string pod, track;
    int pilots = 0;
};
bool ParseArcadeStart(const std::string& line, ArcadeStart* start);

// The demo set's result page saving the track's best: "best time saved:
// TRACK race TIME lap TIME", the times as the result rows write them.
struct BestSaved {
    std::string track;
    int raceMs = -1, lapMs = -1;  // -1: none
};
bool ParseBestSaved(const std::string& line, BestSaved* saved);

// ---- demorun's reports on its output

// "demorun: the race's start showed N frames, M of one light colour".
bool LoadingFrames(const std::string& output, int* frames, int* light);
// "demorun: race view WxH: F fps over N frames, C ms processor time a frame".
struct ViewRate {
    unsigned width = 0, height = 0;
    double fps = 0, cpuMs = 0;
    long long frames = 0;
};
bool RaceViewRate(const std::string& output, ViewRate* rate);

}  // namespace demotrace
