/*
 * Carries a caller's DirectInput device calls to the values a concrete device supplies through
 * virtual hooks. SetDataFormat matches the caller's entries to objects_ and records the pairs in
 * placed_; Acquire needs that format and takes a starting position for each placed axis;
 * GetDeviceState then walks placed_ to fill the caller's block. The format can change only while
 * the device is not acquired. Range and dead zone sit in each object's axis settings, which
 * SetProperty writes and ScaleAxis turns into reported numbers.
 */
#include "Device.h"

#include "TestHooks.h"
#include "Session.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace dinput {

namespace {

constexpr double kHalfTravel = 32767.5;  // SDL axes run -32768..32767 around -0.5

// Bytes the object takes in the state block; SetDataFormat uses it for both the bounds and the
// alignment check, and GetDeviceState writes exactly this many.
DWORD objectSize(const DeviceObject& o)
{
    return o.kind == ObjectKind::Button ? 1 : 4;
}

bool isAbsoluteAxis(const DeviceObject& o)
{
    return o.kind == ObjectKind::Axis && (o.dwType & DIDFT_ABSAXIS) != 0;
}

// An entry fits when its GUID, if given, is equal, its type shares a bit with the object's, and
// its instance is equal or 0xFFFF, which accepts any instance.
bool matches(const DIOBJECTDATAFORMAT& f, const DeviceObject& o)
{
    if (f.pguid && !IsEqualGUID(*f.pguid, o.type)) return false;
    if ((f.dwType & o.dwType & 0xFF) == 0) return false;
    const DWORD instance = DIDFT_GETINSTANCE(f.dwType);
    return instance == 0xFFFF || instance == DIDFT_GETINSTANCE(o.dwType);
}

// Returns the staged result from the method that uses it, so it stands first there, ahead of
// argument checks and state changes.
#define DINPUT_STAGED(method)                                 \
    do {                                                      \
        HRESULT staged_;                                      \
        if (StagedFailure(method, &staged_)) return staged_;  \
    } while (0)

} // namespace

LONG ScaleAxis(int raw, const AxisSettings& s)
{
    const double n = (raw + 0.5) / kHalfTravel;
    const double deadZone = s.deadZone / 10000.0;
    double travel = 0.0;  // -1..1 outside the dead zone
    // With a dead zone of 10000 this is false for every raw value in SDL's range, so the division
    // by zero below is not reached.
    if (std::fabs(n) > deadZone) {
        travel = std::fmin(1.0, (std::fabs(n) - deadZone) / (1.0 - deadZone));
        if (n < 0) travel = -travel;
    }
    // Taken in double because max - min can exceed a LONG.
    const double span = double(s.max) - double(s.min);
    return LONG(std::lround(s.min + span * (travel + 1.0) / 2.0));
}

Device::Device(DWORD devType) : devType_(devType)
{
    OpenSession();  // cannot fail: the DirectInput object that makes devices holds the session open
}

// Pairs with the OpenSession call in the constructor. A derived class's destructor runs before
// this one, so its clean-up still comes ahead of the close.
Device::~Device()
{
    CloseSession();
}

ULONG Device::AddRef()
{
    return ++refs_;
}

// The count starts at 1 for the creator. The new count is kept in a local because the members are
// gone after delete this.
ULONG Device::Release()
{
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT Device::GetCapabilities(DIDEVCAPS* caps)
{
    DINPUT_STAGED("GetCapabilities");
    if (!caps || caps->dwSize != DIDEVCAPS_SIZE) return DIERR_INVALIDPARAM;
    // Kept aside because the whole structure is cleared next and dwSize must survive for the
    // caller.
    const DWORD size = caps->dwSize;
    *caps = DIDEVCAPS{};
    caps->dwSize = size;
    caps->dwFlags = (Attached() ? DIDC_ATTACHED : 0) | ExtraCapabilities();
    caps->dwDevType = devType_;
    for (const DeviceObject& o : objects_) {
        if (o.kind == ObjectKind::Axis) ++caps->dwAxes;
        if (o.kind == ObjectKind::Button) ++caps->dwButtons;
        if (o.kind == ObjectKind::Pov) ++caps->dwPOVs;
    }
    return DI_OK;
}

HRESULT Device::EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, void* context, DWORD types)
{
    DINPUT_STAGED("EnumObjects");
    if (!callback) return DIERR_INVALIDPARAM;
    for (const DeviceObject& o : objects_) {
        // Only the low type byte is compared, so the instance number in the higher bits plays no
        // part in the filter.
        if (types != DIDFT_ALL && (o.dwType & types & 0xFF) == 0) continue;
        DIDEVICEOBJECTINSTANCEA info{};
        info.dwSize = sizeof info;
        info.guidType = o.type;
        info.dwOfs = o.defaultOffset;
        info.dwType = o.dwType;
        std::snprintf(info.tszName, sizeof info.tszName, "%s", o.name.c_str());
        if (callback(&info, context) == DIENUM_STOP) break;
    }
    return DI_OK;
}

// Entries are served in order and each takes the first free object that fits, so two entries for
// any button get the first two buttons of objects_. The result is built in locals, and a refused
// format leaves the earlier one in force.
HRESULT Device::SetDataFormat(const DIDATAFORMAT* format)
{
    DINPUT_STAGED("SetDataFormat");
    if (acquired_) return DIERR_ACQUIRED;
    if (!format || format->dwSize != DIDATAFORMAT_SIZE || format->dwObjSize != DIOBJECTDATAFORMAT_SIZE ||
        format->dwDataSize % 4 != 0 || (format->dwNumObjs > 0 && !format->rgodf))
        return DIERR_INVALIDPARAM;
    std::vector<Placed> placed;
    std::vector<bool> used(objects_.size(), false);
    for (DWORD i = 0; i < format->dwNumObjs; ++i) {
        const DIOBJECTDATAFORMAT& f = format->rgodf[i];
        size_t found = objects_.size();
        for (size_t k = 0; k < objects_.size() && found == objects_.size(); ++k)
            if (!used[k] && matches(f, objects_[k])) found = k;
        if (found == objects_.size()) {
            // An optional entry with no object gets no Placed record, so GetDeviceState has no
            // value to write for it.
            if (f.dwType & DIDFT_OPTIONAL) continue;
            return DIERR_INVALIDPARAM;
        }
        const DWORD size = objectSize(objects_[found]);
        // The sum is 64-bit: offset 0xFFFFFFFC plus 4 would wrap to 0 in a DWORD and pass.
        // Four-byte values must sit on multiples of 4, while a button may sit at any offset.
        if (uint64_t(f.dwOfs) + size > format->dwDataSize || f.dwOfs % size != 0) return DIERR_INVALIDPARAM;
        used[found] = true;
        placed.push_back(Placed{found, f.dwOfs, 0});
    }
    placed_ = std::move(placed);
    dataSize_ = format->dwDataSize;
    relativeAxes_ = (format->dwFlags & DIDF_RELAXIS) != 0;
    formatSet_ = true;
    return DI_OK;
}

HRESULT Device::SetCooperativeLevel(HWND window, DWORD flags)
{
    DINPUT_STAGED("SetCooperativeLevel");
    if (acquired_) return DIERR_ACQUIRED;
    const bool exclusive = flags & DISCL_EXCLUSIVE, shared = flags & DISCL_NONEXCLUSIVE;
    const bool foreground = flags & DISCL_FOREGROUND, background = flags & DISCL_BACKGROUND;
    // exclusive == shared holds when both or neither are given, so exactly one flag of each pair
    // is required; bits above the low four are refused.
    if (exclusive == shared || foreground == background || (flags & ~DWORD(0xF))) return DIERR_INVALIDPARAM;
    if (!window && (exclusive || foreground)) return DIERR_INVALIDPARAM;
    // The system keyboard cannot be held exclusively while the program is in the background.
    if (GET_DIDEVICE_TYPE(devType_) == DIDEVTYPE_KEYBOARD && exclusive && background) return DIERR_UNSUPPORTED;
    return DI_OK;
}

HRESULT Device::Acquire()
{
    DINPUT_STAGED("Acquire");
    if (!formatSet_) return DIERR_INVALIDPARAM;
    if (!Attached()) return DIERR_UNPLUGGED;
    if (acquired_) return DI_NOEFFECT;
    // Set before the hooks run, so Acquired() is already true inside BeginRead and AxisPosition.
    acquired_ = true;
    BeginRead();
    // Starting points for relative reports: with position 100 here and 130 at the first read, that
    // read gives 30.
    for (Placed& p : placed_)
        if (objects_[p.object].kind == ObjectKind::Axis) p.lastPosition = AxisPosition(objects_[p.object]);
    return DI_OK;
}

HRESULT Device::Unacquire()
{
    DINPUT_STAGED("Unacquire");
    if (!acquired_) return DI_NOEFFECT;
    acquired_ = false;
    return DI_OK;
}

HRESULT Device::Poll()
{
    DINPUT_STAGED("Poll");
    if (!acquired_) return DIERR_NOTACQUIRED;
    return Refresh();
}

HRESULT Device::GetDeviceState(DWORD size, void* data)
{
    DINPUT_STAGED("GetDeviceState");
    if (!acquired_) return DIERR_NOTACQUIRED;
    if (!data || size != dataSize_) return DIERR_INVALIDPARAM;
    if (!Attached()) {
        // Dropping the acquisition makes later reads and polls return DIERR_NOTACQUIRED until
        // Acquire succeeds again.
        acquired_ = false;
        return DIERR_INPUTLOST;
    }
    auto* block = static_cast<BYTE*>(data);
    std::memset(block, 0, size);
    BeginRead();
    for (Placed& p : placed_) {
        const DeviceObject& o = objects_[p.object];
        switch (o.kind) {
        case ObjectKind::Axis: {
            const LONG position = AxisPosition(o);
            // The 64-bit difference cut back to a LONG stays right when a summed position wraps:
            // from 2147483647 to -2147483648 it gives 1.
            const LONG value = relativeAxes_ ? LONG(int64_t(position) - p.lastPosition) : position;
            p.lastPosition = position;
            std::memcpy(block + p.offset, &value, 4);
            break;
        }
        case ObjectKind::Pov: {
            const DWORD value = PovValue(o);
            std::memcpy(block + p.offset, &value, 4);
            break;
        }
        case ObjectKind::Button:
            block[p.offset] = ButtonDown(o) ? 0x80 : 0;
            break;
        }
    }
    return DI_OK;
}

// Collects pointers into objects_, which hold only while that vector is not resized. DI_OK means
// at least one axis was found, which lets the callers use front(). Lookup by offset goes through
// placed_ and so needs a data format; relative axes are skipped in both modes.
HRESULT Device::selectAxes(const DIPROPHEADER* header, DWORD size, std::vector<DeviceObject*>* axes)
{
    if (!header || header->dwSize != size || header->dwHeaderSize != DIPROPHEADER_SIZE) return DIERR_INVALIDPARAM;
    if (header->dwHow == DIPH_DEVICE) {
        if (header->dwObj != 0) return DIERR_INVALIDPARAM;
        for (DeviceObject& o : objects_)
            if (isAbsoluteAxis(o)) axes->push_back(&o);
    } else if (header->dwHow == DIPH_BYOFFSET) {
        for (const Placed& p : placed_)
            if (p.offset == header->dwObj && isAbsoluteAxis(objects_[p.object])) axes->push_back(&objects_[p.object]);
        if (axes->empty()) return DIERR_OBJECTNOTFOUND;
    } else {
        return DIERR_INVALIDPARAM;
    }
    return axes->empty() ? DIERR_UNSUPPORTED : DI_OK;
}

HRESULT Device::GetProperty(DIPROPID property, DIPROPHEADER* header)
{
    DINPUT_STAGED("GetProperty");
    std::vector<DeviceObject*> axes;
    switch (property) {
    case DIPROP_RANGE: {
        if (HRESULT hr = selectAxes(header, DIPROPRANGE_SIZE, &axes); hr != DI_OK) return hr;
        auto* range = reinterpret_cast<DIPROPRANGE*>(header);
        // For the whole device the first absolute axis answers, even if single axes were given
        // other ranges by offset.
        range->lMin = axes.front()->axis.min;
        range->lMax = axes.front()->axis.max;
        return DI_OK;
    }
    case DIPROP_DEADZONE:
        if (HRESULT hr = selectAxes(header, DIPROPDWORD_SIZE, &axes); hr != DI_OK) return hr;
        reinterpret_cast<DIPROPDWORD*>(header)->dwData = axes.front()->axis.deadZone;
        return DI_OK;
    case DIPROP_AUTOCENTER:
        if (!header || header->dwSize != DIPROPDWORD_SIZE || header->dwHeaderSize != DIPROPHEADER_SIZE ||
            header->dwHow != DIPH_DEVICE || header->dwObj != 0)
            return DIERR_INVALIDPARAM;
        if (!(ExtraCapabilities() & DIDC_FORCEFEEDBACK)) return DIERR_UNSUPPORTED;
        reinterpret_cast<DIPROPDWORD*>(header)->dwData = autoCenter_;
        return DI_OK;
    }
    return DIERR_UNSUPPORTED;
}

HRESULT Device::SetProperty(DIPROPID property, const DIPROPHEADER* header)
{
    DINPUT_STAGED("SetProperty");
    std::vector<DeviceObject*> axes;
    switch (property) {
    case DIPROP_RANGE: {
        if (HRESULT hr = selectAxes(header, DIPROPRANGE_SIZE, &axes); hr != DI_OK) return hr;
        const auto* range = reinterpret_cast<const DIPROPRANGE*>(header);
        // Equal or reversed limits are refused before an axis is touched, so ScaleAxis can count
        // on min < max.
        if (range->lMin >= range->lMax) return DIERR_INVALIDPARAM;
        for (DeviceObject* o : axes) {
            o->axis.min = range->lMin;
            o->axis.max = range->lMax;
        }
        return DI_OK;
    }
    case DIPROP_DEADZONE: {
        if (HRESULT hr = selectAxes(header, DIPROPDWORD_SIZE, &axes); hr != DI_OK) return hr;
        const DWORD deadZone = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
        if (deadZone > 10000) return DIERR_INVALIDPARAM;
        for (DeviceObject* o : axes) o->axis.deadZone = deadZone;
        return DI_OK;
    }
    case DIPROP_AUTOCENTER: {
        if (!header || header->dwSize != DIPROPDWORD_SIZE || header->dwHeaderSize != DIPROPHEADER_SIZE ||
            header->dwHow != DIPH_DEVICE || header->dwObj != 0)
            return DIERR_INVALIDPARAM;
        const DWORD on = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
        if (on > DIPROPAUTOCENTER_ON) return DIERR_INVALIDPARAM;
        const HRESULT hr = SetAutoCenter(on);
        // The remembered value changes only on success, so GetProperty does not report a setting
        // the device refused.
        if (hr >= 0) autoCenter_ = on;
        return hr;
    }
    }
    return DIERR_UNSUPPORTED;
}

HRESULT Device::CreateEffect(REFGUID type, const DIEFFECT* effect, IDirectInputEffect** out, void* outer)
{
    DINPUT_STAGED("CreateEffect");
    if (!out) return DIERR_INVALIDPARAM;
    *out = nullptr;
    if (outer) return DIERR_NOAGGREGATION;
    return NewEffect(type, effect, out);
}

// Offsets are looked up in the current data format, ids in the full object list, so a button the
// format left out can still be named by id.
int Device::TriggerButton(DWORD trigger, DWORD effectFlags) const
{
    if (trigger == DIEB_NOTRIGGER) return -1;
    if (effectFlags & DIEFF_OBJECTOFFSETS) {
        for (const Placed& p : placed_)
            if (p.offset == trigger && objects_[p.object].kind == ObjectKind::Button) return objects_[p.object].source;
        return -1;
    }
    // The top byte is masked off on both sides, leaving type and instance to compare.
    for (const DeviceObject& o : objects_)
        if (o.kind == ObjectKind::Button && (o.dwType & 0xFFFFFF) == (trigger & 0xFFFFFF)) return o.source;
    return -1;
}

} // namespace dinput
