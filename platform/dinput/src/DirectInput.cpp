// The DirectInput object: lists the attached devices and makes device objects.
#include "TestHooks.h"
#include "Joystick.h"
#include "Session.h"
#include "SystemDevices.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <vector>

namespace dinput {

// constinit fixes the null at compile time, so dynamic initialisers elsewhere can already read or
// set the pointer.
constinit TestHooks* gTestHooks = nullptr;

namespace {

// The force-feedback driver every haptic device is reported with.
constexpr GUID kHapticDriver = {0x4B56FFB0, 0x5DA1, 0x4E3B, {0x9A, 0x10, 'S', 'D', 'L', 'H', 'A', 'P'}};

// One entry of the device list: what the enumeration callback is shown, plus what NewJoystick
// needs to open it.
struct Attached {
    DIDEVICEINSTANCEA instance;
    int joystick;  // SDL device index; -1 for the keyboard and the mouse
    bool controller;
};

// Assembles the words lowest byte first whatever the host's byte order: bytes 03 00 00 00 give
// Data1 = 3.
GUID guidFromBytes(const Uint8 (&b)[16])
{
    GUID g{};
    g.Data1 = DWORD(b[0]) | DWORD(b[1]) << 8 | DWORD(b[2]) << 16 | DWORD(b[3]) << 24;
    g.Data2 = WORD(b[4] | b[5] << 8);
    g.Data3 = WORD(b[6] | b[7] << 8);
    for (int i = 0; i < 8; ++i) g.Data4[i] = b[8 + i];
    return g;
}

// Product identifiers follow DirectInput's pattern: vendor and product ids in
// the first word, "PIDVID" at the end.
GUID productGuid(int index)
{
    // SDL gives 0 for an id it does not know. Vendor 0x1234 and product 0x5678 give 0x56781234.
    const Uint16 vendor = SDL_JoystickGetDeviceVendor(index), product = SDL_JoystickGetDeviceProduct(index);
    return GUID{DWORD(vendor) | DWORD(product) << 16, 0, 0, {0, 0, 'P', 'I', 'D', 'V', 'I', 'D'}};
}

Attached systemDevice(const GUID& guid, DWORD type, const char* name)
{
    // The zeroed guidFFDriver is what keeps these devices out of a force-feedback enumeration.
    Attached a{};
    a.instance.dwSize = sizeof a.instance;
    a.instance.guidInstance = guid;
    a.instance.guidProduct = guid;
    a.instance.dwDevType = type;
    std::snprintf(a.instance.tszInstanceName, sizeof a.instance.tszInstanceName, "%s", name);
    std::snprintf(a.instance.tszProductName, sizeof a.instance.tszProductName, "%s", name);
    a.joystick = -1;
    return a;
}

// SDL answers the haptic question only for an open joystick. It counts opens, so closing here does
// not shut a joystick that is also open elsewhere.
bool joystickIsHaptic(int index)
{
    if (!HapticAvailable() || SDL_NumHaptics() <= 0) return false;
    SDL_Joystick* j = SDL_JoystickOpen(index);
    if (!j) return false;
    // The call returns -1 on error, which must not count as haptic.
    const bool haptic = SDL_JoystickIsHaptic(j) == 1;
    SDL_JoystickClose(j);
    return haptic;
}

// Joysticks in SDL's order, then the mouse, then the keyboard. A joystick's
// instance identifier is its SDL GUID, told apart from identical devices by
// its rank among them, so it names the same device from run to run.
std::vector<Attached> attachedDevices()
{
    SDL_JoystickUpdate();  // notices devices plugged in since the last look
    std::vector<Attached> list;
    const int count = SDL_NumJoysticks();
    std::vector<SDL_JoystickGUID> seen;
    for (int i = 0; i < count; ++i) {
        const SDL_JoystickGUID sdlGuid = SDL_JoystickGetDeviceGUID(i);
        int rank = 0;
        // Counts the earlier devices with the same GUID: the first of two alike gets rank 0, the
        // second rank 1.
        for (const SDL_JoystickGUID& s : seen) rank += SDL_memcmp(&s, &sdlGuid, sizeof s) == 0;
        seen.push_back(sdlGuid);
        Attached a{};
        a.joystick = i;
        a.controller = SDL_IsGameController(i) == SDL_TRUE;
        DIDEVICEINSTANCEA& d = a.instance;
        d.dwSize = sizeof d;
        d.guidInstance = guidFromBytes(sdlGuid.data);
        // Rank 0 leaves the identifier as it was; rank 300 (0x12C) flips 0x2C into byte 6 and 0x01
        // into byte 7. CreateDeviceEx compares against this same value, so a change here changes
        // which identifiers it accepts.
        d.guidInstance.Data4[6] ^= BYTE(rank);
        d.guidInstance.Data4[7] ^= BYTE(rank >> 8);
        d.guidProduct = productGuid(i);
        // Type in the low byte, subtype in the next, so EnumDevices can filter on the type alone.
        d.dwDevType = DIDEVTYPE_JOYSTICK |
                      ((a.controller ? DIDEVTYPEJOYSTICK_GAMEPAD : DIDEVTYPEJOYSTICK_TRADITIONAL) << 8);
        // SDL may return null for a name, and %s must not be given null.
        const char* name = a.controller ? SDL_GameControllerNameForIndex(i) : SDL_JoystickNameForIndex(i);
        std::snprintf(d.tszInstanceName, sizeof d.tszInstanceName, "%s", name ? name : "Joystick");
        std::snprintf(d.tszProductName, sizeof d.tszProductName, "%s", name ? name : "Joystick");
        if (joystickIsHaptic(i)) d.guidFFDriver = kHapticDriver;
        list.push_back(a);
    }
    list.push_back(systemDevice(GUID_SysMouse, DIDEVTYPE_MOUSE, "Mouse"));
    list.push_back(systemDevice(GUID_SysKeyboard, DIDEVTYPE_KEYBOARD, "Keyboard"));
    return list;
}

class DirectInput final : public IDirectInput7 {
public:
    ULONG AddRef() override { return ++refs_; }

    ULONG Release() override
    {
        // The last reference balances the OpenSession call in DirectInputCreateEx; devices make
        // their own pair of calls.
        const ULONG left = --refs_;
        if (left == 0) {
            CloseSession();
            delete this;
        }
        return left;
    }

    HRESULT EnumDevices(DWORD devType, LPDIENUMDEVICESCALLBACKA callback, void* context, DWORD flags) override
    {
        HRESULT hr;
        if (StagedFailure("EnumDevices", &hr)) return hr;
        if (!callback || devType > DIDEVTYPE_JOYSTICK) return DIERR_INVALIDPARAM;
        // The list is a snapshot that lives until the loop ends, so the callback's pointer is good
        // only during the enumeration, and a device plugged in meanwhile is not reported.
        for (const Attached& a : attachedDevices()) {
            if (devType != 0 && GET_DIDEVICE_TYPE(a.instance.dwDevType) != devType) continue;
            const bool forceFeedback = !IsEqualGUID(a.instance.guidFFDriver, GUID{});
            if ((flags & DIEDFL_FORCEFEEDBACK) && !forceFeedback) continue;
            if (callback(&a.instance, context) == DIENUM_STOP) break;
        }
        return DI_OK;
    }

    HRESULT CreateDeviceEx(REFGUID instance, REFIID iid, void** out, void* outer) override
    {
        HRESULT hr;
        if (StagedFailure("CreateDeviceEx", &hr)) return hr;
        if (!out) return DIERR_INVALIDPARAM;
        *out = nullptr;
        if (outer) return DIERR_NOAGGREGATION;
        if (!IsEqualGUID(iid, IID_IDirectInputDevice7A)) return DIERR_NOINTERFACE;
        IDirectInputDevice7* device = nullptr;
        if (IsEqualGUID(instance, GUID_SysKeyboard)) {
            device = NewKeyboard();
        } else if (IsEqualGUID(instance, GUID_SysMouse)) {
            device = NewMouse();
        } else {
            // SDL's device indexes shift as joysticks come and go, so the list is built anew and
            // the identifier, not an index from an earlier enumeration, selects the device.
            for (const Attached& a : attachedDevices())
                if (a.joystick >= 0 && IsEqualGUID(a.instance.guidInstance, instance)) {
                    device = NewJoystick(a.joystick, a.controller);
                    if (!device) return DIERR_GENERIC;
                }
        }
        // Reached, for example, when a joystick was unplugged after it was enumerated.
        if (!device) return DIERR_DEVICENOTREG;
        *out = device;
        return DI_OK;
    }

private:
    // Private, so the object cannot live on the stack; Release ends it.
    ~DirectInput() override = default;
    std::atomic<ULONG> refs_{1};
};

} // namespace

} // namespace dinput

HRESULT DirectInputCreateEx(HINSTANCE instance, DWORD version, REFIID iid, void** out, void* outer)
{
    HRESULT hr;
    if (dinput::StagedFailure("DirectInputCreateEx", &hr)) return hr;
    if (!out) return DIERR_INVALIDPARAM;
    *out = nullptr;
    if (outer) return DIERR_NOAGGREGATION;
    if (!instance) return DIERR_INVALIDPARAM;
    // Together the two tests accept DIRECTINPUT_VERSION alone.
    if (version < DIRECTINPUT_VERSION) return DIERR_OLDDIRECTINPUTVERSION;
    if (version > DIRECTINPUT_VERSION) return DIERR_BETADIRECTINPUTVERSION;
    if (!IsEqualGUID(iid, IID_IDirectInput7A)) return DIERR_NOINTERFACE;
    // Comes after the argument checks, so a call they refuse leaves no session open.
    if (!dinput::OpenSession()) return DIERR_GENERIC;
    *out = static_cast<IDirectInput7*>(new dinput::DirectInput());
    return DI_OK;
}
