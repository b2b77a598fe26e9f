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
    float kmh = 0, x = 0, z = 0, hx = 0, hz = 0;
    int module = -1, mstate = -1, bonuses = -1, camera = -1;
    std::string popup;
};

bool ParseState(const std::string& text, RaceState* s)
{
    char popup[64] = {};
    if (std::sscanf(text.c_str(), "kmh=%f x=%f z=%f hx=%f hz=%f module=%d mstate=%d bonuses=%d camera=%d popup=%63s",
                    &s->kmh, &s->x, &s->z, &s->hx, &s->hz, &s->module, &s->mstate, &s->bonuses, &s->camera,
                    popup) != 10)
        return false;
    s->popup = popup;
    return true;
}

// The nose's turn from one state to the next: positive to the right (the
// world is right-handed with y up).
float Turn(const RaceState& a, const RaceState& b) { return a.hx * b.hz - a.hz * b.hx; }

struct KeyCase {
    const char* step;  // a "race:KEY*N" step of demorun --keys
    const char* what;
    std::function<bool(const RaceState& before, const RaceState& after)> shows;
};

const KeyCase kCases[] = {
    {"race:UP*90", "Up accelerates", [](auto& a, auto& b) { return b.kmh > a.kmh + 40; }},
    {"race:LEFT*30", "Left steers left", [](auto& a, auto& b) { return Turn(a, b) < -0.05f; }},
    {"race:RIGHT*30", "Right steers right", [](auto& a, auto& b) { return Turn(a, b) > 0.05f; }},
    {"race:UP*60", "Up again", [](auto& a, auto& b) { return b.kmh > a.kmh; }},
    {"race:F1*20", "F1 changes the camera", [](auto& a, auto& b) { return b.camera == (a.camera + 1) % 3; }},
    {"race:UP*60", "Up again", [](auto& a, auto& b) { return b.kmh > a.kmh; }},
    {"race:LCONTROL*20", "Left Ctrl air-brakes", [](auto& a, auto& b) { return b.kmh < a.kmh - 20; }},
    {"race:D", "d picks the defence module", [](auto&, auto& b) { return b.module == 1; }},
    {"race:S", "s picks the speed module", [](auto&, auto& b) { return b.module == 2; }},
    {"race:Q", "q picks the attack module", [](auto&, auto& b) { return b.module == 0; }},
    {"race:SPACE", "Space picks the next module", [](auto& a, auto& b) { return b.module == (a.module + 1) % 3; }},
    {"race:LSHIFT", "Left Shift activates it", [](auto& a, auto& b) { return b.mstate != a.mstate; }},
    {"race:ESCAPE", "Esc pauses", [](auto&, auto& b) { return b.popup == "PopupInGame"; }},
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
    std::vector<std::pair<RaceState, RaceState>> states;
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
        EXPECT_TRUE(kCases[i].shows(before, after))
            << kCases[i].what << ": kmh " << before.kmh << " -> " << after.kmh << ", nose (" << before.hx << ", "
            << before.hz << ") -> (" << after.hx << ", " << after.hz << "), module " << before.module << " -> "
            << after.module << ", state " << before.mstate << " -> " << after.mstate << ", camera "
            << before.camera << " -> " << after.camera << ", popup " << after.popup;
    }
    // Continue closed the pause: the next step found the race running.
    EXPECT_EQ(states.back().first.popup, "-") << "Continue resumes the race";
    EXPECT_NE(trace.find("race given up"), std::string::npos);
}

}  // namespace
