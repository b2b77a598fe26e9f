#pragma once
// The steps of demorun's key script (--keys), and the keyboard and SDL's
// virtual gamepad that press them as window events.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dinput/DInputTesting.h"

namespace demorun {

// A key press waiting for its moment: `when` is a menu page's name, a
// popup's name, "race" (a race runs and its countdown is over), "ready"
// (the race runs, no popup shows and the player's module would start on its
// key, as the game tells: TEntityPod::ModuleWouldStart), "bonus"
// (the race runs, no popup shows, and the player's pod holds a bonus and
// runs under 35 km/h, 2 s of the race after the last bonus key), "steady"
// (the same, and the driver has brought the pod slow, straight and near the
// path's middle, with a straight ahead), "lobby" (the menus show a network
// game's lobby, menu_lobby, without a popup, and the game has two or more
// stations, every one ready to load the race: a host's Enter there starts
// it) or "alone" (the lobby, and this station is the game's only one). A
// moment written WHEN@SECONDS comes once WHEN has shown for that long on the
// game's clock (the timer the race clocks run on): "race@8" is 8 s into the
// race, "PopupInGame@15" the pause popup 15 s after it opened.
struct KeyStep {
    std::string when;
    int afterMs = 0;    // how long `when` shows before the step's moment, when not 0
    uint8_t key;        // DirectInput key code
    int hold = 3;       // passes the key stays down on a page; a race's frame reads it once
    int holdFrames = 0;  // or frames of the game that run with it down, when not 0
    int holdMs = 0;     // or milliseconds of race frames' time, when not 0
    std::string name;   // as written
    int pad = -1;       // or a part of the pad (see KeySteps.cpp), when not -1
};
// "menu_main:RETURN menu_arcade:DOWN race:UP+900 race:ESCAPE ..." (keys
// RETURN, ESCAPE, UP, DOWN, LEFT, RIGHT, LCONTROL, LSHIFT, SPACE, F1, Q, D,
// S, each after a moment such as race@8 or PopupInGame@15; the pad's buttons PAD_A, PAD_B, PAD_X, PAD_Y, PAD_BACK, PAD_START,
// PAD_LSTICK, PAD_RSTICK, PAD_LB, PAD_RB, its D-pad DPAD_UP, DPAD_DOWN,
// DPAD_LEFT, DPAD_RIGHT and its left stick pushed all the way STICK_LEFT,
// STICK_RIGHT, STICK_UP, STICK_DOWN; and WAIT: 3 s on the page without a
// key; a key stays down 3 passes on a page, and in a race until a race frame
// has read it; *N holds it until N frames of the game, 1 to 100000, have run
// with it (a page that waits for a key or button once Enter is read wants
// Enter up by its next frame), and in a race +MS for MS milliseconds of the
// race frames' time, 1 to 100000); false with a message on a word it does
// not know.
bool ParseKeySteps(const std::string& text, std::vector<KeyStep>* steps, std::string* error);

// WAIT's key code: it presses nothing.
constexpr uint8_t kWait = 0;

// Passes a page shows before its key is pressed or its screenshot taken (its
// scripts have started), and passes a key stays down (a menu tick or two
// read it as one press).
constexpr int kSettlePasses = 30;

// A step taken in a race ("race", "ready", "bonus", "steady") rather than on
// a page or popup.
bool InRace(const std::string& when);

// Presses the steps' keys, and the pad's parts on SDL's virtual gamepad,
// which the game sees as a pad a player plugs in: attached before the game
// starts when a step names one.
class StepKeys {
public:
    explicit StepKeys(const std::vector<KeyStep>& steps);
    ~StepKeys();
    // A step's key or part of the pad goes down or up.
    void Press(const KeyStep& step, bool down);

private:
    std::unique_ptr<dinputtest::VirtualJoystick> pad_;
};

}  // namespace demorun
