/*
 * Turns the key script's text into steps and presses them as keyboard events or as parts of one
 * virtual gamepad. Parsing cuts each word at its colon, takes the hold off the key and the delay
 * off the moment, and looks the key up in two tables. A pad step carries its index in the pad
 * table, which pressing uses to find the button or axis again. The pad exists only if the steps
 * given to the constructor name a part of it, so the steps pressed later must come from that same
 * list.
 */
#include "KeySteps.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "dinput/DInputKeys.h"

namespace demorun {

namespace {

struct KeyName {
    const char* name;
    uint8_t code;
};
// WAIT presses nothing: the page stays a while, as a player looking at it.
constexpr KeyName kKeys[] = {{"RETURN", DIK_RETURN}, {"ESCAPE", DIK_ESCAPE},     {"UP", DIK_UP},
                             {"DOWN", DIK_DOWN},     {"LEFT", DIK_LEFT},         {"RIGHT", DIK_RIGHT},
                             {"LCONTROL", DIK_LCONTROL}, {"LSHIFT", DIK_LSHIFT}, {"SPACE", DIK_SPACE},
                             {"F1", DIK_F1},         {"Q", DIK_Q},               {"D", DIK_D},
                             {"S", DIK_S},           {"WAIT", kWait}};

// The parts of SDL's virtual gamepad (its standard mapping: buttons A, B,
// X, Y, back, guide, start, the stick clicks, the shoulders, the D-pad's
// up, down, left and right; axes left X and Y first), each with the raw
// value it takes when pressed.
struct PadPart {
    const char* name;
    bool axis;
    int index;
    int value;
};
// A step stores its row here as an index. The stick's opposite directions share an axis, and their
// ends differ by one because a signed 16-bit value runs from -32768 to 32767.
constexpr PadPart kPadParts[] = {
    {"PAD_A", false, 0, 1},       {"PAD_B", false, 1, 1},         {"PAD_X", false, 2, 1},
    {"PAD_Y", false, 3, 1},       {"PAD_BACK", false, 4, 1},      {"PAD_START", false, 6, 1},
    {"PAD_LSTICK", false, 7, 1},  {"PAD_RSTICK", false, 8, 1},    {"PAD_LB", false, 9, 1},
    {"PAD_RB", false, 10, 1},     {"DPAD_UP", false, 11, 1},      {"DPAD_DOWN", false, 12, 1},
    {"DPAD_LEFT", false, 13, 1},  {"DPAD_RIGHT", false, 14, 1},   {"STICK_LEFT", true, 0, -32768},
    {"STICK_RIGHT", true, 0, 32767}, {"STICK_UP", true, 1, -32768}, {"STICK_DOWN", true, 1, 32767},
};
constexpr int kPadAxes = 6, kPadButtons = 15;

}  // namespace

// Steps are appended as they are parsed, so after a false return the words before the bad one are
// still in `steps`.
bool ParseKeySteps(const std::string& text, std::vector<KeyStep>* steps, std::string* error)
{
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        const size_t colon = word.find(':');
        if (colon == std::string::npos || colon == 0) {
            *error = "'" + word + "' is not page:KEY";
            return false;
        }
        std::string key = word.substr(colon + 1);
        int holdFrames = 0, holdMs = 0;
        // "UP+900" gives holdMs 900 and the key "UP"; "UP*5" gives holdFrames 5. The suffix must
        // go before the lookup, which compares whole names.
        if (const size_t mark = key.find_first_of("*+"); mark != std::string::npos) {
            char* end = nullptr;
            const long n = std::strtol(key.c_str() + mark + 1, &end, 10);
            if (mark + 1 == key.size() || *end || n < 1 || n > 100000) {
                *error = "'" + word + "' holds a key for 1 to 100000 frames or milliseconds";
                return false;
            }
            (key[mark] == '*' ? holdFrames : holdMs) = int(n);
            key.resize(mark);
        }
        const KeyName* found = nullptr;
        for (const KeyName& k : kKeys)
            if (key == k.name) found = &k;
        int pad = -1;
        for (size_t p = 0; p < std::size(kPadParts); ++p)
            if (key == kPadParts[p].name) pad = int(p);
        if (!found && pad < 0) {
            *error = "unknown key '" + key + "'";
            return false;
        }
        KeyStep step;
        step.when = word.substr(0, colon);
        if (const size_t at = step.when.find('@'); at != std::string::npos) {
            char* end = nullptr;
            const double seconds = std::strtod(step.when.c_str() + at + 1, &end);
            // The negated range also turns away "nan", which strtod accepts. "race@8" passes and
            // becomes the moment "race" with afterMs 8000.
            if (at == 0 || at + 1 == step.when.size() || *end || !(seconds > 0 && seconds <= 3600)) {
                *error = "'" + word + "' waits 0 to 3600 seconds after its moment";
                return false;
            }
            step.afterMs = int(seconds * 1000);
            step.when.resize(at);
        }
        // A pad step's 0xFF is never pushed as a key, since Press looks at `pad` first.
        step.key = found ? found->code : uint8_t(0xFF);
        step.holdFrames = holdFrames;
        step.holdMs = holdMs;
        step.name = key;
        step.pad = pad;
        steps->push_back(step);
    }
    return true;
}

// Expects the bare moment, with any "@SECONDS" already cut off; "lobby" and "alone" count as
// pages.
bool InRace(const std::string& when)
{
    return when == "race" || when == "ready" || when == "bonus" || when == "steady";
}

StepKeys::StepKeys(const std::vector<KeyStep>& steps)
{
    for (const KeyStep& step : steps)
        if (step.pad >= 0 && !pad_) {
            pad_ = std::make_unique<dinputtest::VirtualJoystick>(kPadAxes, kPadButtons, 0, true, "demorun pad");
            if (!pad_->attached()) std::fprintf(stderr, "demorun: SDL's virtual pad could not be attached\n");
        }
}

StepKeys::~StepKeys() = default;

void StepKeys::Press(const KeyStep& step, bool down)
{
    if (step.pad < 0) {
        dinputtest::PushKey(step.key, down);
        return;
    }
    const PadPart& part = kPadParts[step.pad];
    // Letting go of a direction centres its whole axis, even if the opposite direction was pressed
    // meanwhile.
    if (part.axis)
        pad_->SetAxis(part.index, down ? part.value : 0);
    else
        pad_->SetButton(part.index, down);
}

}  // namespace demorun
