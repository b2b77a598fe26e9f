#pragma once
// The common part of every device: its objects, the data format that places
// them in the caller's state block, acquisition, cooperative level and the
// axis properties. Keyboard, mouse and joystick supply the values.
#include "dinput/DInput.h"

#include <atomic>
#include <string>
#include <vector>

namespace dinput {

enum class ObjectKind { Axis, Button, Pov };

// Range and dead zone of one absolute axis; the raw value is SDL's -32768..32767.
struct AxisSettings {
    LONG min = -32768;
    LONG max = 32767;
    DWORD deadZone = 0;  // ten-thousandths of the half travel around the centre
};

// An absolute axis value in its settings: values within the dead zone read as
// the centre, the rest of the travel is spread over the whole range.
LONG ScaleAxis(int raw, const AxisSettings& settings);

struct DeviceObject {
    GUID type;
    DWORD dwType;  // DIDFT_* with the instance number
    DWORD defaultOffset;
    ObjectKind kind;
    int source;  // index in the device's own numbering (axis, button, hat, key code)
    std::string name;
    AxisSettings axis;
};

class Device : public IDirectInputDevice7 {
public:
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetCapabilities(DIDEVCAPS* caps) override;
    HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, void* context, DWORD types) override;
    HRESULT GetProperty(DIPROPID property, DIPROPHEADER* header) override;
    HRESULT SetProperty(DIPROPID property, const DIPROPHEADER* header) override;
    HRESULT Acquire() override;
    HRESULT Unacquire() override;
    HRESULT GetDeviceState(DWORD size, void* data) override;
    HRESULT SetDataFormat(const DIDATAFORMAT* format) override;
    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override;
    HRESULT CreateEffect(REFGUID type, const DIEFFECT* effect, IDirectInputEffect** out, void* outer) override;
    HRESULT Poll() override;

    // The button a trigger-button word names (a format offset or an object id,
    // by the effect flags), or -1.
    int TriggerButton(DWORD trigger, DWORD effectFlags) const;

protected:
    explicit Device(DWORD devType);
    ~Device() override;

    // Brings the device's values up to date (the work of Poll).
    virtual HRESULT Refresh() = 0;
    virtual bool Attached() const { return true; }
    // Position of an axis: scaled for absolute axes, summed motion for relative ones.
    virtual LONG AxisPosition(const DeviceObject& object) = 0;
    virtual bool ButtonDown(const DeviceObject& object) = 0;
    virtual DWORD PovValue(const DeviceObject&) { return 0xFFFFFFFF; }
    // Called once per state read before the values are asked for.
    virtual void BeginRead() {}
    virtual DWORD ExtraCapabilities() const { return 0; }
    virtual HRESULT SetAutoCenter(DWORD) { return DIERR_UNSUPPORTED; }
    virtual HRESULT NewEffect(REFGUID, const DIEFFECT*, IDirectInputEffect**) { return DIERR_UNSUPPORTED; }
    bool Acquired() const { return acquired_; }

    std::vector<DeviceObject> objects_;
    const DWORD devType_;

private:
    struct Placed {
        size_t object;
        DWORD offset;
        LONG lastPosition;  // for relative reports of absolute axes
    };

    // The objects a property header names (the whole device or one offset).
    HRESULT selectAxes(const DIPROPHEADER* header, DWORD size, std::vector<DeviceObject*>* axes);

    std::atomic<ULONG> refs_{1};
    std::vector<Placed> placed_;
    DWORD dataSize_ = 0;
    bool formatSet_ = false;
    bool relativeAxes_ = false;
    bool acquired_ = false;
    DWORD autoCenter_ = DIPROPAUTOCENTER_ON;
};

} // namespace dinput
