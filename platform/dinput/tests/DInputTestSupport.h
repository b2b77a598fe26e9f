/*
 * Wraps the DirectInput calls the tests repeat and turns its callback enumerations into vectors.
 * ListDevices and FindByName supply the instance GUID that OpenDevice takes. The interface
 * pointers returned belong to the caller, who hands them to a unique_ptr with ComRelease.
 */
#pragma once
// A DirectInput object and the devices a test opens from it, released in order.
#include "dinput/DInput.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace ditest {

// Gives back one reference instead of deleting, since a COM object ends its own life.
struct ComRelease {
    template <typename T>
    void operator()(T* p) const
    {
        if (p) p->Release();
    }
};

inline IDirectInput7* CreateDirectInput()
{
    void* out = nullptr;
    EXPECT_EQ(DirectInputCreateEx(GetModuleHandleA(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput7A, &out, nullptr),
              DI_OK);
    return static_cast<IDirectInput7*>(out);
}

inline std::vector<DIDEVICEINSTANCEA> ListDevices(IDirectInput7* di, DWORD type)
{
    std::vector<DIDEVICEINSTANCEA> list;
    di->EnumDevices(
        type,
        [](const DIDEVICEINSTANCEA* d, void* ctx) {
            // The lambda captures nothing, so that it converts to a plain callback; the vector
            // comes in through ctx. Entries are copied because d is good only during the call.
            static_cast<std::vector<DIDEVICEINSTANCEA>*>(ctx)->push_back(*d);
            return DIENUM_CONTINUE;
        },
        &list, DIEDFL_ATTACHEDONLY);
    return list;
}

inline std::vector<DIDEVICEOBJECTINSTANCEA> ListObjects(IDirectInputDevice7* device)
{
    std::vector<DIDEVICEOBJECTINSTANCEA> list;
    device->EnumObjects(
        [](const DIDEVICEOBJECTINSTANCEA* o, void* ctx) {
            static_cast<std::vector<DIDEVICEOBJECTINSTANCEA>*>(ctx)->push_back(*o);
            return DIENUM_CONTINUE;
        },
        &list, DIDFT_ALL);
    return list;
}

inline IDirectInputDevice7* OpenDevice(IDirectInput7* di, const GUID& instance)
{
    void* out = nullptr;
    EXPECT_EQ(di->CreateDeviceEx(instance, IID_IDirectInputDevice7A, &out, nullptr), DI_OK);
    return static_cast<IDirectInputDevice7*>(out);
}

// The last joystick listed under name (virtual ones come after the real ones).
inline const DIDEVICEINSTANCEA* FindByName(const std::vector<DIDEVICEINSTANCEA>& list, const char* name)
{
    const DIDEVICEINSTANCEA* found = nullptr;
    // Runs on after a match so that the last one wins. The result points into list and is null if
    // nothing matches.
    for (const DIDEVICEINSTANCEA& d : list)
        if (std::strcmp(d.tszInstanceName, name) == 0) found = &d;
    return found;
}

inline DIPROPRANGE Range(LONG min, LONG max)
{
    // Object 0 with DIPH_DEVICE addresses the whole device; for a single axis the caller changes
    // dwHow and dwObj.
    return DIPROPRANGE{{DIPROPRANGE_SIZE, DIPROPHEADER_SIZE, 0, DIPH_DEVICE}, min, max};
}

inline DIPROPDWORD Dword(DWORD value)
{
    return DIPROPDWORD{{DIPROPDWORD_SIZE, DIPROPHEADER_SIZE, 0, DIPH_DEVICE}, value};
}

} // namespace ditest
