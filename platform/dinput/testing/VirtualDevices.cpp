// The virtual devices and pushed events of DInputTesting.h.
#include "ScanCodes.h"
#include "dinput/DInputTesting.h"

#include <SDL.h>

namespace dinputtest {

namespace {

SDL_Joystick* joystick(void* handle)
{
    return static_cast<SDL_Joystick*>(handle);
}

// SDL copies the event into its queue, so callers can pass a local. It changes the input state
// only once the queue is pumped.
void push(SDL_Event& e)
{
    SDL_PushEvent(&e);
}

} // namespace

// On failure m_handle stays null, and the setters and Detach then do nothing.
VirtualJoystick::VirtualJoystick(int axes, int buttons, int hats, bool gamepad, const char* name)
    : m_handle(nullptr), m_instance(-1)
{
    // This hold on the subsystem lasts as long as the handle; Detach gives it back.
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return;
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = Uint16(gamepad ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_UNKNOWN);
    desc.naxes = Uint16(axes);
    desc.nbuttons = Uint16(buttons);
    desc.nhats = Uint16(hats);
    desc.name = name;
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index >= 0) {
        // Device indices shift as devices come and go, so the instance id is kept for finding this
        // one again in Detach.
        m_instance = SDL_JoystickGetDeviceInstanceID(index);
        m_handle = SDL_JoystickOpen(index);
    }
    // Undoes the steps that succeeded: the device may be attached but not opened.
    if (!m_handle) {
        if (index >= 0) SDL_JoystickDetachVirtual(index);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }
}

VirtualJoystick::~VirtualJoystick()
{
    Detach();
}

// The value shows after the next SDL_JoystickUpdate. Values outside 16 bits wrap in the cast:
// 40000 becomes -25536.
void VirtualJoystick::SetAxis(int axis, int raw)
{
    if (m_handle) SDL_JoystickSetVirtualAxis(joystick(m_handle), axis, Sint16(raw));
}

void VirtualJoystick::SetButton(int button, bool down)
{
    if (m_handle) SDL_JoystickSetVirtualButton(joystick(m_handle), button, down ? SDL_PRESSED : SDL_RELEASED);
}

void VirtualJoystick::SetHat(int hat, BYTE directions)
{
    if (m_handle) SDL_JoystickSetVirtualHat(joystick(m_handle), hat, directions);
}

void VirtualJoystick::Detach()
{
    // Makes a second call harmless, such as the destructor's after an explicit Detach.
    if (!m_handle) return;
    SDL_JoystickClose(joystick(m_handle));
    m_handle = nullptr;
    // Searches by instance id for the current index. The subsystem is released last, since these
    // calls need it running.
    for (int i = 0, n = SDL_NumJoysticks(); i < n; ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == m_instance) SDL_JoystickDetachVirtual(i);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

void PushKey(BYTE keyCode, bool down)
{
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    // A key code without a scancode gives 0, SDL's unknown key.
    e.key.keysym.scancode = SDL_Scancode(dinput::ScancodeOfKeyCode(keyCode));
    e.key.keysym.sym = SDL_GetKeyFromScancode(e.key.keysym.scancode);
    push(e);
}

// Makes the session release every key and mouse button it holds as down.
void PushFocusLost()
{
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    push(e);
}

void PushMouseMotion(int dx, int dy)
{
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEMOTION;
    // Only the relative fields are filled, as the session sums those and does not use the
    // position.
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    push(e);
}

void PushMouseWheel(int notches)
{
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEWHEEL;
    // Positive is away from the user; the session counts 120 per notch, so 2 becomes 240.
    e.wheel.y = notches;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    push(e);
}

void PushMouseButton(int button, bool down)
{
    // Indexed by DirectInput button number, the reverse of the session's mapping; other numbers
    // push nothing.
    static const Uint8 kButtons[] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE, SDL_BUTTON_X1, SDL_BUTTON_X2};
    if (button < 0 || button >= int(SDL_arraysize(kButtons))) return;
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = kButtons[button];
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    push(e);
}

bool HapticDevicePresent()
{
    // SDL counts subsystem starts, so the matching quit below leaves a session's own haptic use
    // running.
    if (SDL_InitSubSystem(SDL_INIT_HAPTIC) != 0) return false;
    const bool present = SDL_NumHaptics() > 0;
    SDL_QuitSubSystem(SDL_INIT_HAPTIC);
    return present;
}

} // namespace dinputtest
