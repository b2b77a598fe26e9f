// A device object: opened with the library's data format, polled once per
// frame, read through the software range and dead zone when the device
// refused them.
#include "input/InputDevice.h"
#include "input/InputEffects.h"

#include <cmath>
#include <cstring>

namespace {

// A value truncated toward zero into 32 bits; out-of-range values clamp.
LONG truncateToLong(double value)
{
    // NaN compares false against both limits below, and converting it to an integer is undefined,
    // so it has to be caught first.
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return 2147483647;
    if (value <= -2147483648.0) return -2147483647 - 1;
    return LONG(value);
}

LONG readLong(const BYTE* state, DWORD offset)
{
    // Copying the four bytes avoids a pointer cast, so the offset needs no alignment. The caller
    // keeps offset + 4 inside the block.
    LONG v;
    std::memcpy(&v, state + offset, 4);
    return v;
}

} // namespace

CInputDevice::CInputDevice()
{
    Reset();
}

CInputDevice::CInputDevice(int id, bool absoluteAxes, bool forceFeedback, IDirectInput7** directInput,
                           CInputEffectManager* effects)
{
    std::memset(m_current, 0, sizeof m_current);
    std::memset(m_previous, 0, sizeof m_previous);
    Init(id, absoluteAxes, forceFeedback, directInput, effects);
}

CInputDevice::~CInputDevice()
{
    // Init sets this flag before it tries to open the device, so an entry left behind by a failed
    // Init is released here too.
    if (m_ownsEntry) ReleaseEntry(m_id);
}

// The two state blocks and m_ownsEntry keep their values. Clearing m_enumerated lets EnumerateKind
// run again for this object.
void CInputDevice::Reset()
{
    m_effectManager = nullptr;
    m_callbackEnabled = 0;
    m_enumerated = 0;
    m_id = 0;
    m_enumeratedCount = 0;
    m_callbackUser = 0;
    m_tagValue = 0;
    m_tagFlag = 0;
    m_callback = nullptr;
}

int CInputDevice::Enumerate()
{
    return 0;
}

bool CInputDevice::Init(int id, bool absoluteAxes, bool forceFeedback, IDirectInput7** directInput,
                        CInputEffectManager* effects)
{
    Reset();
    // OpenWithFormat finds DirectInput through this library-wide location, so it must be stored
    // before the open below.
    InputLibrary().directInputLocation = directInput;
    m_effectManager = effects;
    m_id = id;
    m_ownsEntry = true;
    if (!OpenWithFormat(id, absoluteAxes)) return false;
    InputDeviceRecord* e = Entry(id);
    // The caps come from the earlier enumeration. A device without force feedback still
    // initialises successfully and just has no effect table.
    if (forceFeedback && (e->caps.dwFlags & DIDC_FORCEFEEDBACK)) e->effects = new CInputDeviceEffects(e->device, effects);
    return true;
}

// Saves the old block before reading, so that m_previous and m_current hold two successive polls.
// A failed read leaves m_current zeroed, and with the callback enabled a button held until then is
// reported as changed to 0.
bool CInputDevice::Update()
{
    std::memcpy(m_previous, m_current, kInputStateSize);
    const bool read = ReadState(m_id, m_current);
    if (m_callbackEnabled) ReportChanges();
    return read;
}

// Compares the two blocks field by field and passes the callback the object kind, its index and a
// pointer into m_current. Axis values are the raw ones, before the software range of GetAxis, and
// the next Update overwrites them. It must run only while m_callbackEnabled is set, because
// m_callback is not tested here.
void CInputDevice::ReportChanges()
{
    auto changed = [this](DWORD offset, DWORD size) {
        return std::memcmp(m_current + offset, m_previous + offset, size) != 0;
    };
    // The axis constants must be consecutive from kInputObjectX: axis 2 is reported as
    // kInputObjectX + 2 and lies at byte 8.
    for (int a = 0; a < 6; ++a)
        if (changed(DWORD(a) * 4, 4)) m_callback(m_id, kInputObjectX + a, 0, m_current + a * 4, m_callbackUser);
    for (int k = 0; k < kInputMaxSliders; ++k) {
        const DWORD offset = kInputStateSliders + DWORD(k) * 4;
        if (changed(offset, 4)) m_callback(m_id, kInputObjectSlider, k, m_current + offset, m_callbackUser);
    }
    for (int k = 0; k < kInputMaxHats; ++k) {
        const DWORD offset = kInputStateHats + DWORD(k) * 4;
        if (changed(offset, 4)) m_callback(m_id, kInputObjectHat, k, m_current + offset, m_callbackUser);
    }
    for (int k = 0; k < kInputMaxButtons; ++k) {
        const DWORD offset = kInputStateButtons + DWORD(k);
        if (changed(offset, 1)) m_callback(m_id, kInputObjectButton, k, m_current + offset, m_callbackUser);
    }
}

// Tries the device first and otherwise stores a linear mapping that GetAxis applies. For a device
// range of 0 to 65535 and a wanted -1000 to 1000, scale is 2000 / 65535, offset is -1000 and
// centre is 1000 - 1000 = 0. A raw 16384 then gives about -499.99, which truncates to -499.
bool CInputDevice::SetRange(LONG min, LONG max)
{
    InputDeviceRecord* e = Entry(m_id);
    if (!e || !e->device) return false;
    DIPROPRANGE range{{DIPROPRANGE_SIZE, DIPROPHEADER_SIZE, 0, DIPH_DEVICE}, min, max};
    if (e->device->SetProperty(DIPROP_RANGE, &range.diph) >= 0) return true;
    DIPROPRANGE own{{DIPROPRANGE_SIZE, DIPROPHEADER_SIZE, 0, DIPH_DEVICE}, 0, 0};
    if (e->device->GetProperty(DIPROP_RANGE, &own.diph) < 0) {
        own.lMin = 0;
        own.lMax = 65535;
    }
    e->deviceMin = own.lMin;
    e->deviceMax = own.lMax;
    e->wantedMin = min;
    e->wantedMax = max;
    // Both differences are taken in 64 bits, since a range such as -2147483648 to 2147483647 would
    // overflow a LONG.
    e->scale = float(int64_t(max) - min) / float(int64_t(own.lMax) - own.lMin);
    // The device minimum maps to the wanted minimum: the offset is added after scaling.
    e->offset = float(min);
    e->centre = truncateToLong(float((int64_t(max) - min) / 2) + e->offset);
    e->softwareRange = 1;
    return true;
}

bool CInputDevice::SetDeadZone(DWORD deadZone)
{
    InputDeviceRecord* e = Entry(m_id);
    if (!e || !e->device) return false;
    DIPROPDWORD property{{DIPROPDWORD_SIZE, DIPROPHEADER_SIZE, 0, DIPH_DEVICE}, deadZone};
    // Only DI_OK counts as accepted. Other success codes, such as the one for a property without
    // effect, also switch on the software dead zone.
    if (e->device->SetProperty(DIPROP_DEADZONE, &property.diph) == DI_OK) return true;
    e->deadZone = deadZone;
    e->softwareDeadZone = 1;
    return true;
}

bool CInputDevice::SetAutoCenter(bool on)
{
    InputDeviceRecord* e = Entry(m_id);
    if (!e || !e->device) return false;
    // DirectInput refuses to change auto-centring on an acquired device, so it is released around
    // the call. The result tells only whether the property was set, not whether the device was
    // acquired again.
    Unacquire(m_id);
    DIPROPDWORD property{{DIPROPDWORD_SIZE, DIPROPHEADER_SIZE, 0, DIPH_DEVICE},
                         on ? DIPROPAUTOCENTER_ON : DIPROPAUTOCENTER_OFF};
    const HRESULT hr = e->device->SetProperty(DIPROP_AUTOCENTER, &property.diph);
    Acquire(m_id);
    return hr >= 0;
}

bool CInputDevice::SetChangeCallback(InputChangeCallback callback, bool enabled, uintptr_t user)
{
    // Clearing the enabled flag together with the pointer keeps the rule that an enabled callback
    // is never null, which ReportChanges relies on.
    if (!callback) {
        m_callback = nullptr;
        m_callbackEnabled = 0;
        return false;
    }
    m_callback = callback;
    m_callbackUser = user;
    m_callbackEnabled = enabled;
    return enabled;
}

// Without a callback the request is ignored, so the returned state can differ from the one asked
// for.
bool CInputDevice::EnableChangeCallback(bool enabled)
{
    if (m_callback) m_callbackEnabled = enabled;
    return m_callbackEnabled;
}

bool CInputDevice::SetEffectsEnabled(bool on)
{
    InputDeviceRecord* e = Entry(m_id);
    if (!e) return false;
    if (on) {
        if (!e->effects) e->effects = new CInputDeviceEffects(e->device, m_effectManager);
        return true;
    }
    if (!e->effects) return false;
    // Deleting the table also unloads and releases the effect objects in it. The table belongs to
    // the list entry, so pointers obtained from Effects() end here.
    delete e->effects;
    e->effects = nullptr;
    return true;
}

void CInputDevice::SetTag(uint8_t flag, DWORD value)
{
    m_tagFlag = flag;
    m_tagValue = value;
}

DWORD CInputDevice::GetKeyCodeAt(DWORD n) const
{
    const InputDeviceRecord* e = Entry(m_id);
    if (!e || n >= 256) return 0;
    // Only keyboards have a code table; for other kinds the index is itself the code. The count
    // can exceed 256, so the limit on n above is what bounds the table access.
    if (e->kind != kInputKindKeyboard) return n;
    return n < e->objectCounts[kCountKeys] ? e->keyCodes[n] : 0;
}

LONG CInputDevice::GetAxis(int axis) const
{
    const InputDeviceRecord* e = Entry(m_id);
    if (!e || axis < 0 || axis >= 6) return 0;
    // An axis the device lacks reads as resting at the centre.
    if (e->objectCounts[axis] == 0) return e->centre;
    const LONG field = readLong(m_current, DWORD(axis) * 4);
    LONG value = field;
    // The product keeps more than float precision, so the top of the device
    // range reads just below the wanted maximum rather than on it.
    if (e->softwareRange) value = truncateToLong(double(int64_t(field) - e->deviceMin) * e->scale + e->offset);
    // Both limits are inclusive: with a dead zone of 100, -100 and 100 give the centre and 101
    // passes. The test uses the value after scaling, and 64 bits are needed because negating an
    // unsigned DWORD would wrap.
    if (e->softwareDeadZone && int64_t(value) >= -int64_t(e->deadZone) && int64_t(value) <= int64_t(e->deadZone))
        return e->centre;
    return value;
}

LONG CInputDevice::GetSlider(int n) const
{
    const InputDeviceRecord* e = Entry(m_id);
    // Both limits are needed: objectCounts holds what the device reported, which may be more
    // sliders than the state block has room for.
    if (!e || n < 0 || n >= kInputMaxSliders || uint32_t(n) >= e->objectCounts[kCountSliders]) return 0;
    return readLong(m_current, kInputStateSliders + DWORD(n) * 4);
}

DWORD CInputDevice::GetPOV(int n) const
{
    const InputDeviceRecord* e = Entry(m_id);
    if (!e || n < 0 || n >= kInputMaxHats || uint32_t(n) >= e->objectCounts[kCountHats]) return 0;
    return DWORD(readLong(m_current, kInputStateHats + DWORD(n) * 4));
}

// For a keyboard the code is the key's own offset, because OpenWithFormat places each key at that
// position in the button area.
bool CInputDevice::IsKeyDown(int code) const
{
    return code >= 0 && code < kInputMaxButtons && m_current[kInputStateButtons + DWORD(code)] != 0;
}

CInputDeviceEffects* CInputDevice::Effects() const
{
    const InputDeviceRecord* e = Entry(m_id);
    return e ? e->effects : nullptr;
}
