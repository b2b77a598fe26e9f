/*
 * Presents an SDL joystick or game controller as a DirectInput device. The constructor fills
 * objects_ with axes, hats and buttons, each keeping the SDL index to read in its source; the
 * reading methods pass that source to the controller API when controller_ is set and to the
 * joystick API otherwise. Refresh brings SDL's state up to date before values are read. If the
 * device has usable haptics, haptic_ is opened with it and lent to the effects NewEffect creates.
 */
#include "Joystick.h"

#include "HapticConvert.h"
#include "HapticEffect.h"
#include "Session.h"

#include <SDL.h>

#include <cstdio>
#include <iterator>

namespace dinput {

namespace {

// The constructor keeps a haptic device only if it supports at least one of these. SDL's
// left/right rumble is not among them, so a device offering nothing else reports no force
// feedback.
constexpr Uint32 kEffectKinds = SDL_HAPTIC_CONSTANT | SDL_HAPTIC_RAMP | SDL_HAPTIC_SINE | SDL_HAPTIC_TRIANGLE |
                                SDL_HAPTIC_SAWTOOTHUP | SDL_HAPTIC_SAWTOOTHDOWN | SDL_HAPTIC_SPRING |
                                SDL_HAPTIC_DAMPER | SDL_HAPTIC_INERTIA | SDL_HAPTIC_FRICTION;

// Both tables are indexed by axis instance and must keep the same order; addAxis also derives the
// data offset from that index.
const GUID* const kAxisTypes[] = {&GUID_XAxis, &GUID_YAxis, &GUID_ZAxis, &GUID_RxAxis, &GUID_RyAxis, &GUID_RzAxis};
const char* const kAxisNames[] = {"X Axis", "Y Axis", "Z Axis", "X Rotation", "Y Rotation", "Z Rotation"};

// Controller axes in the order a pad presents them to DirectInput: the left
// stick, the left trigger, the right stick, the right trigger.
constexpr SDL_GameControllerAxis kControllerAxes[] = {
    SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_AXIS_LEFTY, SDL_CONTROLLER_AXIS_TRIGGERLEFT,
    SDL_CONTROLLER_AXIS_RIGHTX, SDL_CONTROLLER_AXIS_RIGHTY, SDL_CONTROLLER_AXIS_TRIGGERRIGHT,
};
// The position here sets the button number, counting only buttons the controller has. The d-pad is
// left out because it is reported as a hat.
constexpr SDL_GameControllerButton kControllerButtons[] = {
    SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_X, SDL_CONTROLLER_BUTTON_Y,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDL_CONTROLLER_BUTTON_BACK,
    SDL_CONTROLLER_BUTTON_START, SDL_CONTROLLER_BUTTON_LEFTSTICK, SDL_CONTROLLER_BUTTON_RIGHTSTICK,
    SDL_CONTROLLER_BUTTON_GUIDE, SDL_CONTROLLER_BUTTON_MISC1, SDL_CONTROLLER_BUTTON_PADDLE1,
    SDL_CONTROLLER_BUTTON_PADDLE2, SDL_CONTROLLER_BUTTON_PADDLE3, SDL_CONTROLLER_BUTTON_PADDLE4,
    SDL_CONTROLLER_BUTTON_TOUCHPAD,
};
// In the order of PovFromDirections' arguments; PovValue passes the four states on by position.
constexpr SDL_GameControllerButton kDpad[] = {
    SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
    SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_CONTROLLER_BUTTON_DPAD_LEFT,
};

std::string numbered(const char* what, int n)
{
    char name[32];
    std::snprintf(name, sizeof name, "%s %d", what, n);
    return name;
}

class Joystick final : public Device {
public:
    // Takes over the open handle. The subtype goes in the second byte of the device type, hence
    // the shift by 8.
    Joystick(SDL_Joystick* joystick, SDL_GameController* controller)
        : Device(DIDEVTYPE_JOYSTICK |
                 ((controller ? DIDEVTYPEJOYSTICK_GAMEPAD : DIDEVTYPEJOYSTICK_TRADITIONAL) << 8)),
          joystick_(joystick), controller_(controller)
    {
        if (controller_) describeController();
        else describeJoystick();
        // SDL_JoystickIsHaptic can also answer -1 for an error, so only 1 counts as yes.
        if (HapticAvailable() && SDL_JoystickIsHaptic(joystick_) == 1) {
            haptic_ = SDL_HapticOpenFromJoystick(joystick_);
            if (haptic_ && (SDL_HapticQuery(haptic_) & kEffectKinds) == 0) {
                SDL_HapticClose(haptic_);
                haptic_ = nullptr;
            }
        }
    }

    ~Joystick() override
    {
        // The haptic device was opened from the joystick, so it closes first. With a controller,
        // joystick_ is borrowed from it and SDL_GameControllerClose releases both; closing the
        // joystick as well would drop a reference that was never taken.
        if (haptic_) SDL_HapticClose(haptic_);
        if (controller_) SDL_GameControllerClose(controller_);
        else SDL_JoystickClose(joystick_);
    }

protected:
    HRESULT Refresh() override
    {
        // SDL derives controller values from the joystick state, so this one call serves both
        // kinds of handle.
        SDL_JoystickUpdate();
        return DI_OK;
    }

    bool Attached() const override { return SDL_JoystickGetAttached(joystick_) == SDL_TRUE; }

    LONG AxisPosition(const DeviceObject& o) override
    {
        const int raw = controller_ ? SDL_GameControllerGetAxis(controller_, SDL_GameControllerAxis(o.source))
                                    : SDL_JoystickGetAxis(joystick_, o.source);
        return ScaleAxis(raw, o.axis);
    }

    bool ButtonDown(const DeviceObject& o) override
    {
        return controller_ ? SDL_GameControllerGetButton(controller_, SDL_GameControllerButton(o.source)) != 0
                           : SDL_JoystickGetButton(joystick_, o.source) != 0;
    }

    DWORD PovValue(const DeviceObject& o) override
    {
        // A controller has no hat index to read (its hat is added with source -1), so the four
        // d-pad buttons stand in for one.
        if (controller_) {
            bool pressed[4];
            for (size_t k = 0; k < 4; ++k) pressed[k] = SDL_GameControllerGetButton(controller_, kDpad[k]) != 0;
            return PovFromDirections(pressed[0], pressed[1], pressed[2], pressed[3]);
        }
        const Uint8 hat = SDL_JoystickGetHat(joystick_, o.source);
        // A diagonal sets two bits of the hat, so each direction is tested by itself.
        return PovFromDirections(hat & SDL_HAT_UP, hat & SDL_HAT_RIGHT, hat & SDL_HAT_DOWN, hat & SDL_HAT_LEFT);
    }

    DWORD ExtraCapabilities() const override
    {
        return DIDC_POLLEDDEVICE | (haptic_ ? DIDC_FORCEFEEDBACK : 0);
    }

    HRESULT SetAutoCenter(DWORD on) override
    {
        if (!haptic_ || !(SDL_HapticQuery(haptic_) & SDL_HAPTIC_AUTOCENTER)) return DIERR_UNSUPPORTED;
        // SDL takes a strength in percent: any nonzero request means full strength, zero turns
        // centring off.
        return SDL_HapticSetAutocenter(haptic_, on ? 100 : 0) == 0 ? DI_OK : DIERR_GENERIC;
    }

    HRESULT NewEffect(REFGUID type, const DIEFFECT* effect, IDirectInputEffect** out) override
    {
        if (!haptic_) return DIERR_UNSUPPORTED;
        const Uint16 kind = HapticTypeOf(type);
        // The kind must be one SDL knows and one this device supports.
        if (kind == 0 || !(SDL_HapticQuery(haptic_) & kind)) return DIERR_DEVICENOTREG;
        EffectParams params;
        params.type = type;
        // Without effect the object starts from the defaults of EffectParams, to be completed by
        // SetParameters. Nothing is sent to the device here; that waits for Download or Start. On
        // a failed merge *out is left untouched.
        if (effect) {
            if (HRESULT hr = MergeEffectParams(&params, effect, DIEP_ALLPARAMS); hr != DI_OK) return hr;
        }
        *out = NewHapticEffect(this, haptic_, std::move(params));
        return DI_OK;
    }

private:
    // Instances 0 to 5 are the named axes, four bytes each from offset 0; later ones are sliders
    // from offset 24. Instance 2 becomes "Z Axis" at 8; instance 7 becomes "Slider 1" at 24 + 1 *
    // 4 = 28.
    void addAxis(int source, int instance)
    {
        const bool named = instance < 6;
        const int slider = instance - 6;
        objects_.push_back(DeviceObject{named ? *kAxisTypes[instance] : GUID_Slider,
                                        DIDFT_ABSAXIS | DIDFT_MAKEINSTANCE(DWORD(instance)),
                                        DWORD(named ? instance * 4 : 24 + slider * 4), ObjectKind::Axis, source,
                                        named ? kAxisNames[instance] : numbered("Slider", slider), {}});
    }
    // Buttons take one byte each from offset 48, so button 3 lies at 51.
    void addButton(int source, int instance)
    {
        objects_.push_back(DeviceObject{GUID_Button, DIDFT_PSHBUTTON | DIDFT_MAKEINSTANCE(DWORD(instance)),
                                        DWORD(48 + instance), ObjectKind::Button, source,
                                        numbered("Button", instance), {}});
    }
    // Hats take four bytes each from offset 32, so hat 1 lies at 36.
    void addPov(int source, int instance)
    {
        objects_.push_back(DeviceObject{GUID_POV, DIDFT_POV | DIDFT_MAKEINSTANCE(DWORD(instance)),
                                        DWORD(32 + instance * 4), ObjectKind::Pov, source, numbered("Hat", instance),
                                        {}});
    }

    // Axes beyond the six named ones are sliders, as DirectInput reports them.
    void describeJoystick()
    {
        // Source and instance are equal here: SDL's own numbering is passed through.
        for (int i = 0, n = SDL_JoystickNumAxes(joystick_); i < n; ++i) addAxis(i, i);
        for (int i = 0, n = SDL_JoystickNumHats(joystick_); i < n; ++i) addPov(i, i);
        for (int i = 0, n = SDL_JoystickNumButtons(joystick_); i < n; ++i) addButton(i, i);
    }

    void describeController()
    {
        // Counts only the axes present, so instances have no gaps. On a pad without a left trigger
        // the right stick's X moves up to instance 2 and is named "Z Axis".
        int instance = 0;
        for (SDL_GameControllerAxis a : kControllerAxes)
            if (SDL_GameControllerHasAxis(controller_, a)) addAxis(a, instance++);
        // One direction button is enough to report the whole hat.
        bool dpad = false;
        for (SDL_GameControllerButton b : kDpad) dpad = dpad || SDL_GameControllerHasButton(controller_, b);
        if (dpad) addPov(-1, 0);
        // Buttons are numbered separately from axes; the type bits in the object id keep equal
        // instances apart.
        instance = 0;
        for (SDL_GameControllerButton b : kControllerButtons)
            if (SDL_GameControllerHasButton(controller_, b)) addButton(b, instance++);
    }

    // Owned when controller_ is null, otherwise borrowed from the controller.
    SDL_Joystick* joystick_;
    SDL_GameController* controller_;
    // Null without usable haptics; the capability flag, auto-centring and effect creation all
    // depend on it.
    SDL_Haptic* haptic_ = nullptr;
};

} // namespace

// Opposite directions cancel before the lookup. Up and right give (1 + 1) * 3 + (1 + 1) = 8, which
// is 4500; up, down and right together leave only right, index 5, which is 9000.
DWORD PovFromDirections(bool up, bool right, bool down, bool left)
{
    const int vertical = int(up) - int(down), horizontal = int(right) - int(left);
    if (vertical == 0 && horizontal == 0) return 0xFFFFFFFF;
    // Indexed by (vertical + 1) * 3 + (horizontal + 1).
    static const DWORD kAngles[9] = {22500, 18000, 13500, 27000, 0xFFFFFFFF, 9000, 31500, 0, 4500};
    return kAngles[(vertical + 1) * 3 + (horizontal + 1)];
}

IDirectInputDevice7* NewJoystick(int index, bool controller)
{
    // If the controller cannot be opened, pad stays null and the device is opened as a plain
    // joystick instead.
    SDL_GameController* pad = controller ? SDL_GameControllerOpen(index) : nullptr;
    SDL_Joystick* stick = pad ? SDL_GameControllerGetJoystick(pad) : SDL_JoystickOpen(index);
    if (!stick) return nullptr;
    return new Joystick(stick, pad);
}

} // namespace dinput
