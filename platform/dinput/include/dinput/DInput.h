#pragma once
// Our DirectInput 7: the system keyboard and mouse, joysticks and game
// controllers, their data formats, properties and force-feedback effects, with
// the call shapes the input library uses. Objects are reference counted; the
// last Release frees one.
#include "dinput/DInputKeys.h"
#include "dinput/DInputTypes.h"
#include "platwin/WinInstance.h"
#include "platwin/WinWindow.h"

using LPDIENUMDEVICESCALLBACKA = BOOL (*)(const DIDEVICEINSTANCEA* device, void* context);
using LPDIENUMDEVICEOBJECTSCALLBACKA = BOOL (*)(const DIDEVICEOBJECTINSTANCEA* object, void* context);

struct IDirectInputEffect {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    // Changes the parameters named by flags (DIEP_*); a downloaded effect is
    // updated at once, and DIEP_START starts it.
    virtual HRESULT SetParameters(const DIEFFECT* effect, DWORD flags) = 0;
    // Plays the effect iterations times (DI_INFINITE: until stopped),
    // downloading it to the device first when needed.
    virtual HRESULT Start(DWORD iterations, DWORD flags) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Download() = 0;
    // Removes the effect from the device; a later Start downloads it again.
    virtual HRESULT Unload() = 0;

protected:
    virtual ~IDirectInputEffect() = default;
};

struct IDirectInputDevice7 {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT GetCapabilities(DIDEVCAPS* caps) = 0;
    // Every object whose type shares a bit with types (DIDFT_ALL: every object).
    virtual HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, void* context, DWORD types) = 0;
    virtual HRESULT GetProperty(DIPROPID property, DIPROPHEADER* header) = 0;
    virtual HRESULT SetProperty(DIPROPID property, const DIPROPHEADER* header) = 0;
    virtual HRESULT Acquire() = 0;
    virtual HRESULT Unacquire() = 0;
    // The device's state in the layout of the data format, size bytes.
    virtual HRESULT GetDeviceState(DWORD size, void* data) = 0;
    virtual HRESULT SetDataFormat(const DIDATAFORMAT* format) = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
    virtual HRESULT CreateEffect(REFGUID type, const DIEFFECT* effect, IDirectInputEffect** out, void* outer) = 0;
    // Brings the state up to date: DI_NOEFFECT for devices that need no polling.
    virtual HRESULT Poll() = 0;

protected:
    virtual ~IDirectInputDevice7() = default;
};

struct IDirectInput7 {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    // devType 0 lists every device, else the devices of that DIDEVTYPE_*:
    // joysticks in their system order, then the mouse, then the keyboard.
    virtual HRESULT EnumDevices(DWORD devType, LPDIENUMDEVICESCALLBACKA callback, void* context, DWORD flags) = 0;
    virtual HRESULT CreateDeviceEx(REFGUID instance, REFIID iid, void** out, void* outer) = 0;

protected:
    virtual ~IDirectInput7() = default;
};

HRESULT DirectInputCreateEx(HINSTANCE instance, DWORD version, REFIID iid, void** out, void* outer);
