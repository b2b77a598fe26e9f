// A player's own race on the demo set, played the way a person plays it: key
// events pushed into SDL's queue lead from the main menu to the controls page,
// where a pad (SDL's virtual gamepad, which demorun plugs in) takes its
// controls, and on to an Arcade race on DEMO1. In the race each key of the
// player's keyboard and each part of the pad is pressed in turn and demorun
// traces the player's pod and the race view before and after it (the
// keyboard's and the pad's driving keys each from a pod the driver has
// brought slow and straight on a clear straight); then the
// race driver (demorun --drive) holds Up, Left, Right and Left Ctrl by the
// player's pose in the race log for the three laps, and takes the pod through
// a bonus for each bonus key. The result page, the saved game and the log
// show the race; what the player hears goes to a wave file, where the mines
// each bonus key lays are heard around their keys, and the missile of the
// attack module and the defence and speed modules switched on around the
// game's trace of each module's start. One program run serves both suites:
// the first test to ask for it runs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "RaceImage.h"
#include "SavedGame.h"
#include "HeardOnTimeline.h"
#include "SessionAudio.h"
#include "TestDir.h"
#include "demodata/Sounds.h"
#include "demodata/Track.h"
#include "demorun/TraceLines.h"
#include "racedriver/RaceLogLine.h"

namespace {

using pt::ProgramRun;
using pt::RunProgram;

// ---- the keys

using demotrace::RaceState;
using Step = demotrace::StepStates;

// How fast a pod lost its speed over a step: the growth of 1/speed (h/km) a
// second of the race frames' time. A pod's drag grows with the square of its
// speed, so a coast gains the same 1/speed a second from any speed (a rate of
// exponential decay, or km/h a second, would grow with the speed the coast
// starts from, which the driver's start leaves 10-20 % apart); the air
// brake's constant push adds to it.
float Slowing(const RaceState& a, const RaceState& b)
{
    return b.frames > a.frames && a.kmh > 0 && b.kmh > 0 ? (1 / b.kmh - 1 / a.kmh) / (b.frames - a.frames) : 0;
}

// A step's effect, from the states of that step and of the step its case
// compares it with.
using Effect = std::function<bool(const Step& step, const Step& other)>;

// A coast is the air brakes' measure.
enum class Role { none, coast, brake };

struct KeyCase {
    // A step of demorun --keys: "race:KEY+MS", "ready:KEY" once the module is
    // ready and the pod could start it or "bonus:KEY" once the pod holds a
    // bonus (the driver takes it to one); the pad's parts as demorun names
    // them.
    const char* step;
    const char* what;
    Effect shows;
    const char* then = "";  // further steps, off the race (a popup's keys)
    Role role = Role::none;
};

const Effect kSpeedsUp = [](const Step& s, const Step&) { return s.after.kmh > s.before.kmh + 30; };
const Effect kGoesOn = [](const Step& s, const Step&) { return s.after.kmh > s.before.kmh; };
// A steer key turns the nose its way by the end of the hold, and more its
// way than at the start: the pod keeps turning a while after a key, so a
// steer the other way just before still turns it at first.
Effect Turns(float right)
{
    return [right](const Step& s, const Step&) {
        constexpr float kRate = 0.2f;  // radians a second
        return right * s.after.turn > kRate && right * (s.after.turn - s.before.turn) > kRate;
    };
}
const Effect kTurnsLeft = Turns(-1), kTurnsRight = Turns(1);
// With no bonus in store (the driver may have taken the pod through some
// before the step) the key fires none.
const Effect kCoasts = [](const Step& s, const Step&) {
    return (s.before.bonuses > 0 || s.after.bonuses == 0) && s.after.kmh < s.before.kmh;
};
// Against a coast, at speed (a coast gains about 0.012 h/km a second, the
// brake from 110 km/h about 0.028; from a higher speed its push counts for
// less against the drag).
const Effect kBrakes = [](const Step& s, const Step& coast) {
    return Slowing(s.before, s.after) > 1.5f * Slowing(coast.before, coast.after);
};
const Effect kNextCamera = [](const Step& s, const Step&) { return s.after.camera == (s.before.camera + 1) % 3; };
Effect PicksModule(int module)
{
    return [module](const Step& s, const Step&) { return s.after.module == module; };
}
const Effect kActivates = [](const Step& s, const Step&) { return s.after.mstate != s.before.mstate; };
// The pod may drive through a further bonus meanwhile: the bonus's own trace
// tells that one was used.
const Effect kFiresBonus = [](const Step& s, const Step&) {
    return s.before.bonuses >= 1 && s.traces.find("bonus: Player1 used mines_") != std::string::npos;
};
const Effect kPauses = [](const Step& s, const Step&) { return s.after.popup == "PopupInGame"; };

// The race keys in that order. The driving keys of the keyboard, then of the
// pad's parts the controls page gave the same controls, each start once the
// driver has brought the pod slow and straight on a straight with no pod on
// it (first on the grid, once the pilots have gone). A coast, then the air
// brakes at speed: the quieter of the two coasts is their measure. The steers
// come last, from a middling speed: the pod keeps turning after them, and
// the driver takes it over. Then the pauses (the pad cannot open one: only
// its Continue is the pad's). Then the bonus keys, each once the pod holds a
// mine (the coasts' keys are the bonus keys too, and used up what it held):
// they come early, for the row of mines is passed once a lap. Then the module
// keys, each once the module is ready again (the driver drives meanwhile):
// last, so that no pause holds the sound of a module that has just started.
const KeyCase kCases[] = {
    {"steady:UP+500", "Up accelerates", kSpeedsUp},
    {"race:DOWN+300", "Down coasts", kCoasts, "", Role::coast},
    {"race:UP+300", "Up again, back to speed", kGoesOn},
    {"race:LCONTROL+300", "Left Ctrl air-brakes: the pod slows faster than in a coast", kBrakes, "", Role::brake},
    {"race:UP+200", "Up again, for the steers", kGoesOn},
    {"race:LEFT+500", "Left steers left", kTurnsLeft},
    {"race:RIGHT+500", "Right steers right", kTurnsRight},
    {"race:F1", "F1 changes the camera", kNextCamera},
    {"steady:PAD_A+500", "the pad's A accelerates", kSpeedsUp},
    {"race:PAD_Y+300", "Y coasts", kCoasts, "", Role::coast},
    {"race:PAD_A+300", "A again, back to speed", kGoesOn},
    {"race:PAD_X+300", "X air-brakes", kBrakes, "", Role::brake},
    {"race:PAD_A+200", "A again, for the steers", kGoesOn},
    {"race:STICK_LEFT+500", "the stick steers left", kTurnsLeft},
    {"race:STICK_RIGHT+500", "the stick steers right", kTurnsRight},
    {"race:PAD_START", "Start changes the camera", kNextCamera},
    {"race:ESCAPE", "Esc pauses; Enter on CONTINUE goes on", kPauses, " PopupInGame:RETURN"},
    {"race:ESCAPE", "Esc pauses; the pad's A on CONTINUE goes on", kPauses, " PopupInGame:PAD_A"},
    {"bonus:DOWN", "Down fires the bonus the pod took", kFiresBonus},
    {"bonus:PAD_Y", "the pad's Y fires the bonus the pod took", kFiresBonus},
    {"ready:D", "d picks the defence module", PicksModule(1)},
    {"ready:S", "s picks the speed module", PicksModule(2)},
    {"ready:Q", "q picks the attack module", PicksModule(0)},
    {"ready:LSHIFT", "Left Shift activates the attack module: its missile is launched", kActivates},
    {"ready:SPACE", "Space picks the next module", PicksModule(1)},
    {"ready:LSHIFT", "Left Shift activates it", kActivates},
    {"ready:PAD_RSTICK", "the right stick's click picks the speed module", PicksModule(2)},
    {"ready:PAD_LB", "the left shoulder picks the attack module", PicksModule(0)},
    {"ready:PAD_LSTICK", "the left stick's click picks the defence module", PicksModule(1)},
    {"ready:PAD_BACK", "Back picks the next module", PicksModule(2)},
    {"ready:PAD_RB", "the right shoulder activates it", kActivates},
};

// The controls page, on the pad's configuration: each control in turn takes
// the pad's part pressed for it, and the page traces what it holds then. The
// D-pad is a hat, which no control takes: the last one keeps its button.
struct PadControl {
    const char* part;
    const char* control;
    const char* shown;
};
const PadControl kPadControls[] = {
    {"PAD_A", "ACCELERATE", "JB0"},         {"STICK_LEFT", "LEFT", "JLF"},
    {"STICK_RIGHT", "RIGHT", "JRG"},        {"PAD_X", "AIR BRAKE", "JB2"},
    {"PAD_Y", "USE BONUS", "JB3"},          {"PAD_RB", "ACTIVATE MODULE", "JB5"},
    {"PAD_LB", "ATTACK MODULE", "JB4"},     {"PAD_LSTICK", "DEFENCE MODULE", "JB8"},
    {"PAD_RSTICK", "SPEED MODULE", "JB9"},  {"PAD_BACK", "NEXT MODULE", "JB6"},
    {"PAD_START", "CAMERA", "JB7"},         {"DPAD_UP", "CAMERA", "JB7"},
};
const char kPadName[] = "demorun pad";

// ---- the run

struct PlayerRace {
    ProgramRun made;
    ProgramRun run;
    e2e::Wave wave;  // what the player heard
    std::string log;  // race.log
    e2e::RaceImage resultPage;
    int saveRead = 0;
    bool arcadeBest = false;
    int32_t bestLapMs = 0;
    std::string bestHolder;
};

PlayerRace Play()
{
    PlayerRace race;
    TestDir dir;
    // The pilots wait two minutes, not one, for the player once the first
    // has finished: the player's keys and the drives to where they start
    // take a while on a loaded machine.
    race.made = RunProgram({DEMODATA_PROGRAM, "--grace", "120", "."});
    if (race.made.exitCode != 0) return race;

    // The controls page gives the pad its controls: Enter and the pad's part
    // are each let go after the frame that read them (the page looks for the
    // part from the frame after Enter's, and Enter still down there ends its
    // wait with nothing; the pad's A still down after the page took it is the
    // pad's Enter, which starts the next control's wait). Then the menus to
    // the race, each key, Continue from the pauses; the driver takes over
    // once no race key waits, and after the result the game ends.
    std::string keys = "menu_main:DOWN menu_main:DOWN menu_main:RETURN menu_controls:RIGHT menu_controls:DOWN";
    for (const PadControl& c : kPadControls)
        keys += std::string(" menu_controls:RETURN*1 menu_controls:") + c.part + "*1";
    keys += " menu_controls:ESCAPE menu_main:RETURN menu_arcade:DOWN menu_arcade:DOWN menu_arcade:RETURN";
    for (const KeyCase& c : kCases) keys += std::string(" ") + c.step + c.then;
    keys += " menu_result:RETURN menu_main:ESCAPE PopupQuit:DOWN PopupQuit:RETURN";
    setenv("KV_RACE_LOG", "race.log", 1);
    setenv("KV_RACE_LOG_MS", "50", 1);
    // Frames of the game no longer than 100 ms: a starved machine runs the
    // race slower, not in frames so long that a key's hold is one or two
    // jumps and the driver cannot line the pod up.
    std::optional<e2e::WaveOutput> heard(std::in_place, "session.wav");
    race.run = RunProgram({DEMORUN_PROGRAM, "--drive", "--keys", keys, "--screenshot", "result.png",
                           "--screenshot-on", "menu_result", "--longest-frame", "100"},
                          std::chrono::milliseconds(0), "", std::chrono::seconds(600));
    heard.reset();
    race.wave = e2e::ReadWave("session.wav");
    unsetenv("KV_RACE_LOG");
    unsetenv("KV_RACE_LOG_MS");

    race.log = TestDir::Read("race.log");
    race.resultPage = e2e::ReadPng("result.png");
    e2e::SavedGame saved;
    race.saveRead = saved.result;
    if (const TTrackBest* best = saved.Arcade(demo::kTrackName)) {
        race.arcadeBest = true;
        race.bestLapMs = best->values[0].value;
        race.bestHolder = best->values[0].holder;
    }
    return race;
}

const PlayerRace& ThePlayerRace()
{
    static const PlayerRace race = Play();
    return race;
}

// What a run that failed tells: demorun's own lines (a key step left undone
// names itself there, as does the step the key script waited on when the
// game ended), the laps the driver drove, the keys, the steps taken again and
// how the pod stood in a long wait for a steady or a bonus step;
// the laps of every pod in the race log and the player's last poses there,
// a second apart; then the end of the trace.
std::string Outcome(const PlayerRace& race)
{
    constexpr size_t kPoses = 20;
    const std::string& trace = race.run.errors;
    std::string said;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("demorun: ", 0) == 0 || line.rfind("[demorun] driven to lap ", 0) == 0 ||
            line.rfind("[demorun] race step ", 0) == 0 || line.rfind("[demorun] key ", 0) == 0 ||
            line.rfind("[demorun] the ", 0) == 0)
            said += line + "\n";
    said += "the race log's laps:\n";
    std::vector<racedriver::PodPose> poses;
    std::istringstream log(race.log);
    for (std::string line; std::getline(log, line);) {
        racedriver::PodLap lap;
        racedriver::PodPose pose;
        if (racedriver::ParsePodLap(line, &lap))
            said += line + "\n";
        else if (racedriver::ParsePodPose(line, &pose) && pose.pod == 1 && pose.owner == 1)
            poses.push_back(pose);
    }
    std::vector<const racedriver::PodPose*> last;
    for (auto p = poses.rbegin(); p != poses.rend() && last.size() < kPoses; ++p)
        if (last.empty() || p->t + 1000 <= last.back()->t) last.push_back(&*p);
    said += "the player's last poses:\n";
    char text[200];
    for (auto p = last.rbegin(); p != last.rend(); ++p) {
        const racedriver::PodPose& pose = **p;
        std::snprintf(text, sizeof text, "  t=%.1f s lap %d cp %lld rank %d at (%.1f, %.1f) %.1f km/h nose (%.2f, %.2f)%s\n",
                      double(pose.t) / 1000, pose.lap, pose.checkpoint, pose.rank, double(pose.x), double(pose.z),
                      double(pose.kmh), double(pose.hx), double(pose.hz), pose.dead ? " dead" : "");
        said += text;
    }
    return said + demotrace::Tail(trace);
}

// ---- the race's checks

TEST(DemoPlayerRace, APlayerDrivesThreeLapsWithTheKeyboard)
{
    const PlayerRace& race = ThePlayerRace();
    ASSERT_EQ(race.made.exitCode, 0) << race.made.errors;
    const std::string& trace = race.run.errors;
    ASSERT_EQ(race.run.exitCode, 0) << Outcome(race);
    const std::string missing = demotrace::FirstMissing(
        trace, {"Arcade: vul against 2 computer pilots on DEMO1", "race start: Player1", "[demorun] driving on DEMO1",
                "race over: ", "ranking:", "best time saved: DEMO1", "QuitGame", "Fin d'exectution du jeu normal"});
    ASSERT_EQ(missing, "") << "not after the steps before it\n" << Outcome(race);

    // The race log: every pod by its name, the player's three laps, and its
    // pod at speed.
    std::istringstream log(race.log);
    std::vector<int> laps;
    std::set<std::string> names;
    float fastest = 0;
    for (std::string line; std::getline(log, line);) {
        racedriver::PodLap lap;
        if (racedriver::ParsePodLap(line, &lap) && lap.pod == 1) laps.push_back(lap.lap);
        racedriver::PodPose pose;
        if (!racedriver::ParsePodPose(line, &pose)) continue;
        names.insert(pose.name);
        if (pose.pod == 1 && pose.owner == 1) fastest = std::max(fastest, pose.kmh);
    }
    EXPECT_EQ(names, (std::set<std::string>{"Player1", "kra", "zil"}));
    EXPECT_EQ(laps, (std::vector<int>{1, 2, 3})) << "the player's laps as the log has them\n" << Outcome(race);
    EXPECT_GT(fastest, 100) << "the pod drove at speed";

    // The result page: every pod ranked with its times, the player's best lap
    // among them and its row in gold on the page.
    const std::vector<demotrace::RankRow> ranking = demotrace::Ranking(trace);
    ASSERT_EQ(ranking.size(), 3u) << demotrace::Tail(trace);
    const demotrace::RankRow* player = nullptr;
    double computers = 0;
    for (const demotrace::RankRow& row : ranking) {
        ASSERT_GT(row.raceMs, 0) << row.pod << " has a race time";
        if (row.pod == "PLAYER (vul)")
            player = &row;
        else
            computers += row.raceMs / 2.0;
    }
    ASSERT_NE(player, nullptr);
    ASSERT_GT(player->bestLapMs, 0);
    // The driving keys, and the driver's slow drive to where each device's
    // keys start, held the pod back until the pad's last: that time is
    // theirs, not the driver's.
    std::vector<Step> steps;
    std::string error;
    ASSERT_TRUE(demotrace::RaceSteps(trace, &steps, &error)) << error;
    const auto padStart = std::find_if(steps.rbegin(), steps.rend(), [](const Step& s) { return s.key == "PAD_START"; });
    ASSERT_NE(padStart, steps.rend());
    const RaceState& held = padStart->after;
    EXPECT_LT(player->raceMs - 1000 * held.t, 2 * computers)
        << "the driven player against the computer pilots' mean race time (" << held.t << " s of key steps)";
    ASSERT_EQ(race.resultPage.width, 640);
    EXPECT_GT(race.resultPage.Share({255, 200, 40, 255}, 40), 0.001) << "the player's row in gold";

    // SAVE\game.dat holds the player's best lap of the track.
    ASSERT_EQ(race.saveRead, 1);
    ASSERT_TRUE(race.arcadeBest) << "an Arcade best for DEMO1";
    EXPECT_EQ(race.bestLapMs, player->bestLapMs);
    EXPECT_EQ(race.bestHolder, "PLAYER");
}

TEST(DemoRaceKeys, TheControlsPageGivesThePadItsControls)
{
    const PlayerRace& race = ThePlayerRace();
    ASSERT_EQ(race.made.exitCode, 0) << race.made.errors;
    const std::string& trace = race.run.errors;
    ASSERT_EQ(race.run.exitCode, 0) << Outcome(race);
    size_t at = trace.find("[demorun] at ", 0);
    for (const PadControl& c : kPadControls) {
        const std::string line = std::string("controls: ") + kPadName + ": " + c.control + " = ";
        const size_t found = trace.find(line, at);
        ASSERT_NE(found, std::string::npos) << "no '" << line << "' for " << c.part << "\n" << demotrace::Tail(trace);
        EXPECT_EQ(demotrace::LineAt(trace, found).substr(demotrace::LineAt(trace, found).find(line) + line.size()),
                  c.shown)
            << c.part;
        at = found + line.size();
    }
    EXPECT_NE(trace.find(std::string("controls: player 1 races with ") + kPadName, at), std::string::npos)
        << "leaving the page gives player 1 the pad";
}

TEST(DemoRaceKeys, EachRaceKeyShowsItsEffect)
{
    const PlayerRace& race = ThePlayerRace();
    ASSERT_EQ(race.made.exitCode, 0) << race.made.errors;
    const std::string& trace = race.run.errors;
    ASSERT_EQ(race.run.exitCode, 0) << Outcome(race);

    // The before and after states of the race steps, in order. Steps the
    // race spoiled (the pod crashed or was hit during them) were taken again
    // from their first: the states from there on are the later ones.
    std::vector<Step> states;
    std::string error;
    ASSERT_TRUE(demotrace::RaceSteps(trace, &states, &error)) << error;
    ASSERT_EQ(states.size(), std::size(kCases)) << "every race step traced";
    // The air brakes are measured against the quieter coast: a coast that
    // meets a pod or a mine on its way loses more than a coast does.
    const Step* coast = nullptr;
    for (size_t i = 0; i < std::size(kCases); ++i)
        if (kCases[i].role == Role::coast &&
            (!coast || Slowing(states[i].before, states[i].after) < Slowing(coast->before, coast->after)))
            coast = &states[i];
    ASSERT_NE(coast, nullptr);
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const RaceState &before = states[i].before, &after = states[i].after;
        const Step& other = kCases[i].role == Role::brake ? *coast : states[i];
        EXPECT_TRUE(kCases[i].shows(states[i], other))
            << kCases[i].what << ": " << before.frames << " s, kmh " << before.kmh << " -> " << after.kmh << " at "
            << after.frames << " s of race frames, nose (" << before.hx << ", " << before.hz << ") -> ("
            << after.hx << ", " << after.hz << "), turning " << before.turn << " -> " << after.turn
            << " rad/s, module " << before.module << " -> " << after.module << ", state " << before.mstate
            << " -> " << after.mstate << ", bonuses " << before.bonuses << " -> " << after.bonuses << ", camera "
            << before.camera << " -> " << after.camera << ", popup " << after.popup
            << (kCases[i].role == Role::brake ? "; the coast: kmh " + std::to_string(other.before.kmh) + " -> " +
                                                    std::to_string(other.after.kmh) + " over " +
                                                    std::to_string(other.after.frames - other.before.frames) + " s"
                                              : std::string())
            << "\nthe step's traces:\n" << demotrace::Tail(states[i].traces);
    }
    // Continue closed each pause: the race went on.
    const std::vector<demotrace::Scene> timeline = demotrace::Timeline(trace);
    int pauses = 0;
    for (size_t i = 0; i < timeline.size(); ++i) {
        if (timeline[i].what != "popup PopupInGame") continue;
        ++pauses;
        ASSERT_LT(i + 1, timeline.size());
        EXPECT_EQ(timeline[i + 1].what, "race") << "Continue resumes the race";
    }
    EXPECT_EQ(pauses, 2);
}

// The sound each of the player's keys sets off, sought in what was heard
// from a second before the moment it was set off (the sound device mixes in
// bursts on a loaded machine) to two seconds after it: the mines around the
// bonus keys (they drop half a second apart), the missile and the modules
// switched on around the game's trace of each module's start, between the
// timeline's times before and after that line. Where the sound is not, its
// closest match in such a stretch of the race came out below 0.1 (below 0.2
// for the mine, whose knock is near the engines' hum); heard over the race's
// music and engines, from 0.3 to 0.9, but for the mines of one bonus key,
// twice in twenty loaded runs at 0.26-0.28: the better of the two bonus keys
// counts.
TEST(DemoRaceKeys, ThePlayersLaunchMineDropAndModuleAreHeard)
{
    const PlayerRace& race = ThePlayerRace();
    ASSERT_EQ(race.made.exitCode, 0) << race.made.errors;
    const std::string& trace = race.run.errors;
    ASSERT_GT(race.wave.rate, 0u) << "no wave written";
    const std::vector<demotrace::Scene> timeline = demotrace::Timeline(trace);
    const demotrace::Scene* device = e2e::LastSoundDevice(timeline);
    ASSERT_NE(device, nullptr) << "no sound device in the timeline";
    auto sample = [](const char* name) {
        for (const demo::SoundSpec& sound : demo::DemoSounds())
            if (sound.path == std::string("SONS\\") + name + ".apc") return sound.pcm;
        ADD_FAILURE() << "no sample " << name;
        return demo::Pcm{};
    };
    // Set off between `from` and `to` seconds of the timeline.
    const auto heard = [&](const char* sound, double from, double to) {
        return e2e::BestMatch(race.wave, sample(sound), from - device->at - 1.0, to - device->since + 2.0);
    };

    double mines = 0;
    for (const char* key : {"bonus:DOWN", "bonus:PAD_Y"}) {
        const std::vector<double> downs = demotrace::KeyDowns(trace, key);
        ASSERT_FALSE(downs.empty()) << "no " << key << " went down";
        ASSERT_GT(downs[0], device->at) << key << " went down before the last sound device opened";
        mines = std::max(mines, heard(demo::kMineDropSound, downs[0], downs[0]));
    }
    std::printf("  the mines the bonus keys lay (%s): %.2f\n", demo::kMineDropSound, mines);
    EXPECT_GT(mines, 0.3) << demo::kMineDropSound << " is not heard around either bonus key";

    // The player's keys started each module: the attack module and the
    // defence module by Left Shift, the speed module by the pad's right
    // shoulder.
    std::vector<std::string> started;
    for (const demotrace::ModuleStart& start : demotrace::ModuleStarts(trace)) {
        if (start.pod != "Player1") continue;
        started.push_back(start.kind);
        const demotrace::Stretch within = demotrace::WrittenWithin(trace, start.offset);
        ASSERT_GE(within.to, 0) << "nothing timed after " << demotrace::LineAt(trace, start.offset);
        ASSERT_GT(within.from, device->at) << start.kind << " started before the last sound device opened";
        const char* sound = start.kind == "attack" ? demo::kLaunchSound : demo::kModuleOnSound;
        const double match = heard(sound, within.from, within.to);
        std::printf("  the %s module started (%s): %.2f\n", start.kind.c_str(), sound, match);
        EXPECT_GT(match, 0.2) << sound << " is not heard as the " << start.kind << " module started, between "
                              << within.from << " s and " << within.to << " s into the run";
    }
    EXPECT_EQ(started, (std::vector<std::string>{"attack", "defence", "speed"})) << "the modules the keys started";
}

}  // namespace
