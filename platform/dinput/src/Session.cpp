#include "Session.h"

#include "ScanCodes.h"
#include "platwin/WinWindowNative.h"

#include <SDL.h>

#include <mutex>

namespace {

constexpr Uint32 kSubsystems = SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER;
constexpr int kWheelDelta = 120;

struct Session {
    std::mutex lifeLock;  // opening and closing
    int users = 0;
    bool haptic = false;
    std::mutex eventLock;  // the pump may run on another thread than the reads
    dinput::InputEvents events;
};

Session& session()
{
    static Session s;
    return s;
}

// DirectInput numbers the mouse buttons left, right, middle, then the side ones.
int mouseButtonIndex(Uint8 sdlButton)
{
    switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    case SDL_BUTTON_X2: return 4;
    default: return -1;
    }
}

void onPumpedEvent(const void* event, void*)
{
    dinput::TakeEvent(event);
}

} // namespace

namespace dinput {

bool OpenSession()
{
    Session& s = session();
    std::lock_guard<std::mutex> hold(s.lifeLock);
    if (s.users == 0) {
        // Joysticks opened in background mode are read whichever window has the focus.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        if (SDL_InitSubSystem(kSubsystems) != 0) return false;
        s.haptic = SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0;
        {
            std::lock_guard<std::mutex> events(s.eventLock);
            s.events = InputEvents{};
        }
        WinAddEventListener(onPumpedEvent, nullptr);
    }
    ++s.users;
    return true;
}

void CloseSession()
{
    Session& s = session();
    std::lock_guard<std::mutex> hold(s.lifeLock);
    if (s.users == 0 || --s.users > 0) return;
    WinRemoveEventListener(onPumpedEvent, nullptr);
    if (s.haptic) SDL_QuitSubSystem(SDL_INIT_HAPTIC);
    s.haptic = false;
    SDL_QuitSubSystem(kSubsystems);
}

bool HapticAvailable()
{
    Session& s = session();
    std::lock_guard<std::mutex> hold(s.lifeLock);
    return s.haptic;
}

InputEvents SnapshotEvents()
{
    Session& s = session();
    std::lock_guard<std::mutex> hold(s.eventLock);
    return s.events;
}

void TakeEvent(const void* sdlEvent)
{
    const SDL_Event& e = *static_cast<const SDL_Event*>(sdlEvent);
    Session& s = session();
    std::lock_guard<std::mutex> hold(s.eventLock);
    InputEvents& in = s.events;
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (BYTE code = KeyCodeOfScancode(e.key.keysym.scancode)) in.keys[code] = e.type == SDL_KEYDOWN ? 0x80 : 0;
        break;
    case SDL_MOUSEMOTION:
        in.mouseX += e.motion.xrel;
        in.mouseY += e.motion.yrel;
        break;
    case SDL_MOUSEWHEEL:
        in.mouseWheel += int64_t(e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y) * kWheelDelta;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (int i = mouseButtonIndex(e.button.button); i >= 0)
            in.mouseButtons[size_t(i)] = e.type == SDL_MOUSEBUTTONDOWN ? 0x80 : 0;
        break;
    case SDL_WINDOWEVENT:
        // A key or button let go while another window has the focus is never
        // reported here: whatever was down is released now, or it would stay
        // held until pressed again.
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            in.keys.fill(0);
            in.mouseButtons.fill(0);
        }
        break;
    default:
        break;
    }
}

} // namespace dinput
