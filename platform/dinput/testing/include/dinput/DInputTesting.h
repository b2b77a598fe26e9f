#pragma once
// For tests and test tools (the library plat_dinput_testing; no program links
// it): staged failures of the layer's calls, as a device that refuses a
// property or loses its input would answer, and virtual devices to read.
#include "platwin/WinTypes.h"

#include <string>

namespace dinputtest {

// The next `times` calls of method (by its name: "GetDeviceState",
// "SetProperty", "CreateDeviceEx", ...) answer hr instead of running.
void failNext(const std::string& method, HRESULT hr, int times = 1);
// Drops every staged failure.
void reset();

// Hat directions of a virtual joystick; combine two for a diagonal.
constexpr BYTE kHatCentred = 0x0;
constexpr BYTE kHatUp = 0x1;
constexpr BYTE kHatRight = 0x2;
constexpr BYTE kHatDown = 0x4;
constexpr BYTE kHatLeft = 0x8;

// A joystick attached for as long as the object lives, listed after the real
// ones. A gamepad one has SDL's standard controller mapping: buttons A, B, X,
// Y, back, guide, start, the stick clicks, the shoulders, then the pad's up,
// down, left and right; axes left X and Y, right X and Y, left and right triggers.
class VirtualJoystick {
public:
    VirtualJoystick(int axes, int buttons, int hats, bool gamepad = false, const char* name = nullptr);
    ~VirtualJoystick();
    VirtualJoystick(const VirtualJoystick&) = delete;
    VirtualJoystick& operator=(const VirtualJoystick&) = delete;

    bool attached() const { return m_handle != nullptr; }
    // Raw axis values run -32768..32767. The device shows them at its next poll.
    void SetAxis(int axis, int raw);
    void SetButton(int button, bool down);
    void SetHat(int hat, BYTE directions);
    // Unplugs the device now (the object then does nothing more).
    void Detach();

private:
    void* m_handle;  // the open SDL joystick
    int m_instance;
};

// Events as the window's pump would take them, by DirectInput key code and
// mouse button number (0 left, 1 right, 2 middle).
void PushKey(BYTE keyCode, bool down);
void PushMouseMotion(int dx, int dy);
void PushMouseWheel(int notches);
void PushMouseButton(int button, bool down);
// The window losing the keyboard focus to another program.
void PushFocusLost();

// Whether SDL drives any force-feedback device on this machine.
bool HapticDevicePresent();

} // namespace dinputtest
