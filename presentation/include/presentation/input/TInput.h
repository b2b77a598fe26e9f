#pragma once
// The player controls: 54 controls, each a 16-bit state fed by up to two
// bindings (a primary one, usually on a keyboard, and a secondary one, usually
// on a joystick). The base keeps the states and computes them each frame from
// the raw binding values its device-specific subclass reads.
#include <cstdint>

#include "game/core/TClock.h"

constexpr int kControlCount = 54;

// Binding key codes: 0-255 a key or a button, and these.
constexpr int16_t kKeyNone = -1;
constexpr int16_t kKeyAxisXNegative = -2;
constexpr int16_t kKeyAxisXPositive = -3;
constexpr int16_t kKeyAxisYPositive = -4;
constexpr int16_t kKeyAxisYNegative = -5;

// Controls read by name elsewhere.
enum TControlIndex : int {
    kControlMenuUp = 20,
    kControlMenuDown = 21,
    kControlMenuLeft = 22,
    kControlMenuRight = 23,
    kControlMenuEsc = 24,
    kControlMenuEnter = 25,
    kControlMenuTab = 26,
    kControlMenuC = 27,
    kControlEscape = 37,
};

struct TControlBinding {
    int32_t device;
    int16_t key;
    int16_t required1, required2;
    int16_t alternative2, alternative3;
    int16_t excluding1, excluding2;
    int32_t analog;
    int32_t progressive;
    float factor;
    int32_t repeat;
    uint16_t repeatCounter;
};

struct TControl {
    int16_t state;
    TControlBinding* primary;
    TControlBinding* secondary;
};

class TInput {
public:
    TInput();
    virtual ~TInput();
    TInput(const TInput&) = delete;
    TInput& operator=(const TInput&) = delete;

    // Copies the binding over the primary binding of control 1-53; 1 or 0.
    virtual int SetBinding(int control, const TControlBinding& binding) = 0;
    // The raw value of one 16-bit field (0 key ... 6 excluding 2) of the
    // primary (0) or secondary (1) binding.
    virtual uint16_t GetControlValue(int control, int field, int which) = 0;
    virtual void PollDevices() = 0;
    virtual void UpdateAcquisition() = 0;

    // Every state to 0. The menus reset the controls when a page or popup
    // comes or goes and a key capture starts or ends: a menu key down at the
    // last update then reads 0 until it is let go, whatever its repeat.
    void ResetControls();
    void ResetControl(int control);
    // The state; 0 for an index outside 0-53.
    int16_t GetState(int control) const;

    TControl controls[kControlCount];
    int16_t rampRate = 1000;        // state units per second
    uint16_t repeatInterval = 200;  // ms
    TClock frameClock;
    // Bit n for control n: its inputs were down at the last update; it waits
    // for their release.
    uint64_t down = 0;
    uint64_t heldOver = 0;

protected:
    // Steps 2 and 3 of the frame update: every control's state from its bindings.
    void ComputeStates();
};
