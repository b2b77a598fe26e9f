// The controls' states and their per-frame computation from the bindings.
#include "presentation/input/TInput.h"

#include <algorithm>

#include "game/core/GameMemory.h"

namespace {

// Turns each control's one or two bindings into a state, by default 0 or 255, once per call of
// ComputeStates. The device reading comes from GetControlValue; required and excluded controls,
// ramping and key repeat are then applied to it. Two 64-bit masks with one bit per control carry
// key history between calls: keys now down, and page keys held over from before a reset.
// ResetControls fills the second mask from the first, and a release empties it.
constexpr uint64_t Bit(int control) { return uint64_t{1} << control; }

// The controls a page or a popup reads: the menu keys, and the race's key
// that opens its pause popup.
constexpr uint64_t kPageControls = Bit(kControlMenuUp) | Bit(kControlMenuDown) | Bit(kControlMenuLeft) |
                                   Bit(kControlMenuRight) | Bit(kControlMenuEsc) | Bit(kControlMenuEnter) |
                                   Bit(kControlMenuTab) | Bit(kControlMenuC) | Bit(kControlEscape);

}  // namespace

TInput::TInput()
{
    for (TControl& control : controls) control = TControl{0, nullptr, nullptr};
}

TInput::~TInput()
{
    for (TControl& control : controls) {
        MemFree(control.primary);
        MemFree(control.secondary);
        control.primary = control.secondary = nullptr;
    }
}

void TInput::ResetControls()
{
    for (TControl& control : controls) control.state = 0;
    // A key held on from the page before would act on the new one at its
    // next repeat (an Enter held 250 ms opened a page and chose on it). One
    // pressed since the last update is the new page's.
    heldOver |= down & kPageControls;
}

void TInput::ResetControl(int control)
{
    if (control >= 0 && control < kControlCount) controls[control].state = 0;
}

int16_t TInput::GetState(int control) const
{
    return control >= 0 && control < kControlCount ? controls[control].state : 0;
}

void TInput::ComputeStates()
{
    const uint32_t elapsed = frameClock.Elapsed();
    frameClock.Start();
    // The fraction is dropped: 30 ms at a rampRate of 250 per second gives a step of 7, not 7.5.
    const int step = static_cast<int>(static_cast<float>(elapsed) * 0.001f * rampRate);

    for (int c = 0; c < kControlCount; ++c) {
        TControl& control = controls[c];
        bool pressed = false;
        for (int which = 0; which < 2; ++which) {
            TControlBinding* binding = which == 0 ? control.primary : control.secondary;
            if (!binding) continue;
            if (which == 1 && control.state != 0) break;

            int value = 0;
            if (binding->key != kKeyNone) {
                value = GetControlValue(c, 0, which);
                // Fields 3 and 4 are the alternative keys, read only while the keys before them
                // give 0.
                if (value == 0 && binding->alternative2 != -1) value = GetControlValue(c, 3, which);
                if (value == 0 && binding->alternative3 != -1) value = GetControlValue(c, 4, which);
            }
            // Controls are computed in ascending order, so a rule that names a lower number, such
            // as control 4 requiring 2, sees this frame's state.
            for (int16_t required : {binding->required1, binding->required2})
                if (required != -1 && GetState(required) == 0) value = 0;
            if (value != 0)
                for (int16_t excluding : {binding->excluding1, binding->excluding2})
                    if (excluding != -1 && GetState(excluding) != 0) value = 0;
            // Taken from the value and not the state, because repeat zeroes the state of a key
            // that is still held.
            if (value != 0) pressed = true;

            if (binding->analog) {
                // A full axis reads 256, which a factor of 1 cuts to 255; a factor of 0 passes the
                // value uncut.
                control.state = binding->factor == 0.0f
                                    ? static_cast<int16_t>(value)
                                    : static_cast<int16_t>(std::min(255, static_cast<int>(value * binding->factor)));
            } else if (binding->progressive) {
                const int state = value != 0 ? std::min(255, control.state + step) : std::max(0, control.state - step);
                control.state = static_cast<int16_t>(state);
            } else {
                control.state = value != 0 ? 255 : 0;
            }

            if (binding->repeat) {
                if (control.state == 0) {
                    binding->repeatCounter = 0;
                } else if (binding->repeatCounter == 0) {
                    // The first update of a press lets the state through and sets the counter to
                    // 1. Later updates are silent and add the elapsed time until the interval is
                    // passed. With 20 ms frames and an interval of 250, the counter reaches 261
                    // after 13 silent updates, and the next one passes again.
                    binding->repeatCounter = 1;
                } else {
                    control.state = 0;
                    binding->repeatCounter = static_cast<uint16_t>(binding->repeatCounter + elapsed);
                    if (binding->repeatCounter > repeatInterval) binding->repeatCounter = 0;
                }
            }
        }
        if (pressed) {
            down |= Bit(c);
        } else {
            down &= ~Bit(c);
            heldOver &= ~Bit(c);
        }
        // Last, so that it overrides whatever the bindings gave; the bit goes only when the key is
        // released.
        if (heldOver & Bit(c)) control.state = 0;
    }
}
