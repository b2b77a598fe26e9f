/*
 * Implements the system keyboard and mouse as devices over the session's event state. Refresh
 * pumps the window's events, which the session's listener records; BeginRead then copies that
 * record into events_, and the axis and button methods answer from the copy. BeginRead therefore
 * has to come before them, and the values of one read all belong to the same moment.
 */
#include "SystemDevices.h"

#include "ScanCodes.h"
#include "Session.h"
#include "platwin/WinWindowNative.h"

#include <cstdio>

namespace dinput {

namespace {

class Keyboard final : public Device {
public:
    Keyboard() : Device(DIDEVTYPE_KEYBOARD)
    {
        // The key code serves as instance, data offset and source alike, so code 0x1E is "Key 1E"
        // at offset 30 and is read from keys[30].
        for (BYTE code : KeyboardKeyCodes()) {
            char name[16];
            std::snprintf(name, sizeof name, "Key %02X", code);
            objects_.push_back(DeviceObject{GUID_Key, DIDFT_PSHBUTTON | DIDFT_MAKEINSTANCE(code), code,
                                            ObjectKind::Button, code, name, {}});
        }
    }

protected:
    HRESULT Refresh() override
    {
        WinPumpEvents();
        // A success code: events arrive through the pump, so the device does not depend on
        // polling.
        return DI_NOEFFECT;
    }
    void BeginRead() override { events_ = SnapshotEvents(); }
    LONG AxisPosition(const DeviceObject&) override { return 0; }
    bool ButtonDown(const DeviceObject& o) override { return events_.keys[size_t(o.source)] != 0; }

private:
    InputEvents events_;
};

class Mouse final : public Device {
public:
    Mouse() : Device(DIDEVTYPE_MOUSE)
    {
        const GUID* axes[] = {&GUID_XAxis, &GUID_YAxis, &GUID_ZAxis};
        const char* axisNames[] = {"X-axis", "Y-axis", "Wheel"};
        // Three four-byte axes at offsets 0, 4 and 8; the buttons follow from 12, one byte each.
        for (DWORD i = 0; i < 3; ++i)
            objects_.push_back(DeviceObject{*axes[i], DIDFT_RELAXIS | DIDFT_MAKEINSTANCE(i), i * 4,
                                            ObjectKind::Axis, int(i), axisNames[i], {}});
        // The order must match the session's mouseButtons, which ButtonDown indexes by source.
        const char* buttonNames[kMouseButtons] = {"Left", "Right", "Middle", "Button 4", "Button 5"};
        for (DWORD i = 0; i < DWORD(kMouseButtons); ++i)
            objects_.push_back(DeviceObject{GUID_Button, DIDFT_PSHBUTTON | DIDFT_MAKEINSTANCE(i), 12 + i,
                                            ObjectKind::Button, int(i), buttonNames[i], {}});
    }

protected:
    HRESULT Refresh() override
    {
        WinPumpEvents();
        return DI_NOEFFECT;
    }
    void BeginRead() override { events_ = SnapshotEvents(); }
    // Summed motion, wrapped to 32 bits as a relative report would accumulate.
    LONG AxisPosition(const DeviceObject& o) override
    {
        const int64_t sums[] = {events_.mouseX, events_.mouseY, events_.mouseWheel};
        // Going through uint32_t keeps the low 32 bits: a sum of 4294967301 reads as 5, and -3
        // stays -3. Differences between two reads stay right across the wrap.
        return LONG(uint32_t(sums[o.source]));
    }
    bool ButtonDown(const DeviceObject& o) override { return events_.mouseButtons[size_t(o.source)] != 0; }

private:
    InputEvents events_;
};

} // namespace

IDirectInputDevice7* NewKeyboard()
{
    return new Keyboard();
}

IDirectInputDevice7* NewMouse()
{
    return new Mouse();
}

} // namespace dinput
