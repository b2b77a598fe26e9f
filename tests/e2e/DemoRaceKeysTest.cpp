// Each race key of the player's keyboard, pressed the way a keyboard does
// (key events in SDL's queue) in one Arcade race on DEMO1: demorun traces the
// player's pod and the race view before and after each key, and each key
// shows its own effect there.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "TestDir.h"

namespace {

using pt::ProgramRun;
using pt::RunProgram;

struct RaceState {
    float t = 0;  // seconds of racing
    float kmh = 0, x = 0, z = 0, hx = 0, hz = 0;
    int module = -1, mstate = -1, bonuses = -1, camera = -1;
    std::string popup;
};

bool ParseState(const std::string& text, RaceState* s)
{
    char popup[64] = {};
    if (std::sscanf(text.c_str(),
                    "t=%f kmh=%f x=%f z=%f hx=%f hz=%f module=%d mstate=%d bonuses=%d camera=%d popup=%63s", &s->t,
                    &s->kmh, &s->x, &s->z, &s->hx, &s->hz, &s->module, &s->mstate, &s->bonuses, &s->camera,
                    popup) != 11)
        return false;
    s->popup = popup;
    return true;
}

// The nose's turn from one state to the next: positive to the right (the
// world is right-handed with y up).
float Turn(const RaceState& a, const RaceState& b) { return a.hx * b.hz - a.hz * b.hx; }

// How fast a pod lost its speed over a step, as the rate of an exponential
// decay (a second): the drag of a coast grows with the speed, so that a
// faster pod loses more km/h a second without braking.
float Slowing(const RaceState& a, const RaceState& b)
{
    return b.t > a.t && a.kmh > 0 && b.kmh > 0 ? std::log(a.kmh / b.kmh) / (b.t - a.t) : 0;
}

using Step = std::pair<RaceState, RaceState>;

struct KeyCase {
    const char* step;  // a step of demorun --keys: "race:KEY*N", or "ready:KEY" once the module is ready
    const char* what;
    // Its effect, from the states before and after it and those of the step before it.
    std::function<bool(const Step& step, const Step& previous)> shows;
};

// In that order from the grid, all on the straight ahead of it: steering is
// strongest at low speeds, and a coast is the air brakes' measure.
const KeyCase kCases[] = {
    {"race:UP*20", "Up accelerates", [](auto& s, auto&) { return s.second.kmh > s.first.kmh + 30; }},
    {"race:LEFT*30", "Left steers left", [](auto& s, auto&) { return Turn(s.first, s.second) < -0.05f; }},
    {"race:RIGHT*30", "Right steers right", [](auto& s, auto& left) {
         return Turn(s.first, s.second) > Turn(left.first, left.second) + 0.05f;
     }},
    {"race:UP*20", "Up again", [](auto& s, auto&) { return s.second.kmh > s.first.kmh; }},
    {"race:DOWN*20", "Down with no bonus in store fires none: the pod coasts",
     [](auto& s, auto&) { return s.second.bonuses == 0 && s.second.kmh < s.first.kmh; }},
    {"race:LCONTROL*20", "Left Ctrl air-brakes: the pod slows faster than in the coast",
     [](auto& s, auto& coast) { return Slowing(s.first, s.second) > 1.5f * Slowing(coast.first, coast.second); }},
    {"race:F1", "F1 changes the camera",
     [](auto& s, auto&) { return s.second.camera == (s.first.camera + 1) % 3; }},
    {"ready:D", "d picks the defence module", [](auto& s, auto&) { return s.second.module == 1; }},
    {"ready:S", "s picks the speed module", [](auto& s, auto&) { return s.second.module == 2; }},
    {"ready:Q", "q picks the attack module", [](auto& s, auto&) { return s.second.module == 0; }},
    {"ready:SPACE", "Space picks the next module", [](auto& s, auto&) { return s.second.module == 1; }},
    {"ready:LSHIFT", "Left Shift activates it", [](auto& s, auto&) { return s.second.mstate != s.first.mstate; }},
    {"race:ESCAPE", "Esc pauses", [](auto& s, auto&) { return s.second.popup == "PopupInGame"; }},
};

TEST(DemoRaceKeys, EachRaceKeyShowsItsEffect)
{
    TestDir dir;
    const ProgramRun made = RunProgram({DEMODATA_PROGRAM, "."});
    ASSERT_EQ(made.exitCode, 0) << made.errors;

    std::string keys = "menu_main:RETURN menu_arcade:DOWN menu_arcade:DOWN menu_arcade:RETURN";
    for (const KeyCase& c : kCases) keys += std::string(" ") + c.step;
    // Continue, then give the race up and leave.
    keys += " PopupInGame:RETURN race:ESCAPE PopupInGame:DOWN PopupInGame:RETURN "
            "menu_main:ESCAPE PopupQuit:DOWN PopupQuit:RETURN";
    const ProgramRun run = RunProgram({DEMORUN_PROGRAM, "--keys", keys}, std::chrono::milliseconds(0), "",
                                      std::chrono::seconds(300));
    const std::string& trace = run.errors;
    ASSERT_EQ(run.exitCode, 0) << trace.substr(trace.size() > 4000 ? trace.size() - 4000 : 0);

    // The before and after states of the race steps, in order.
    std::vector<Step> states;
    size_t at = 0;
    for (;;) {
        const size_t before = trace.find("[demorun] before ", at);
        if (before == std::string::npos) break;
        const size_t after = trace.find("[demorun] after ", before);
        ASSERT_NE(after, std::string::npos);
        RaceState a, b;
        ASSERT_TRUE(ParseState(trace.substr(trace.find(": ", before) + 2), &a)) << trace.substr(before, 200);
        ASSERT_TRUE(ParseState(trace.substr(trace.find(": ", after) + 2), &b)) << trace.substr(after, 200);
        states.push_back({a, b});
        at = after + 1;
    }
    ASSERT_EQ(states.size(), std::size(kCases) + 1) << "every race step traced";
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const auto& [before, after] = states[i];
        EXPECT_TRUE(kCases[i].shows(states[i], states[i > 0 ? i - 1 : 0]))
            << kCases[i].what << ": " << before.t << " s, kmh " << before.kmh << " -> " << after.kmh << " at " << after.t << " s, nose (" << before.hx << ", "
            << before.hz << ") -> (" << after.hx << ", " << after.hz << "), module " << before.module << " -> "
            << after.module << ", state " << before.mstate << " -> " << after.mstate << ", camera "
            << before.camera << " -> " << after.camera << ", popup " << after.popup;
    }
    // Continue closed the pause: the next step found the race running.
    EXPECT_EQ(states.back().first.popup, "-") << "Continue resumes the race";
    EXPECT_NE(trace.find("race given up"), std::string::npos);
}

}  // namespace
