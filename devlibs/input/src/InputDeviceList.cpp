// The enumerated device list and the operations on its entries by device id.
#include "input/InputDevice.h"
#include "input/InputEffects.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr DWORD kAnyAxis = DIDFT_AXIS | DIDFT_ANYINSTANCE;      // 0x00FFFF03
constexpr DWORD kAnyPov = DIDFT_POV | DIDFT_ANYINSTANCE;        // 0x00FFFF10
constexpr DWORD kAnyButton = DIDFT_BUTTON | DIDFT_ANYINSTANCE;  // 0x00FFFF0C

// The position in this table is the axis number everywhere: it indexes objectCounts and, times 4,
// gives the byte offset in the state block.
const GUID* const kAxisTypes[6] = {&GUID_XAxis, &GUID_YAxis, &GUID_ZAxis, &GUID_RxAxis, &GUID_RyAxis, &GUID_RzAxis};

void copyName(char (&to)[256], const char* from)
{
    // The precision caps both the text and the bytes read from the source, so a longer name is cut
    // to 255 characters plus the terminator.
    std::snprintf(to, sizeof to, "%.255s", from);
}

} // namespace

InputLibraryState& InputLibrary()
{
    // Constructed on the first call and shared by all devices; it holds the record list and the
    // DirectInput location.
    static InputLibraryState state;
    return state;
}

// A device id is an index into the shared list. The returned pointer goes stale when enumeration
// appends records, so look it up again rather than storing it.
InputDeviceRecord* CInputDevice::Entry(int id)
{
    auto& list = InputLibrary().devices;
    if (id < 0 || size_t(id) >= list.size()) return nullptr;
    return &list[size_t(id)];
}

int CInputDevice::GetKind(int id)
{
    const InputDeviceRecord* e = Entry(id);
    return e ? e->kind : 0;
}

bool CInputDevice::GetCaps(int id, DWORD* axes, DWORD* buttons, DWORD* hats, bool* forceFeedback)
{
    const InputDeviceRecord* e = Entry(id);
    if (!e) return false;
    if (axes) *axes = e->caps.dwAxes;
    if (buttons) *buttons = e->caps.dwButtons;
    if (hats) *hats = e->caps.dwPOVs;
    // The caps, this flag included, were captured at enumeration, so no open device is needed.
    if (forceFeedback) *forceFeedback = (e->caps.dwFlags & DIDC_FORCEFEEDBACK) == DIDC_FORCEFEEDBACK;
    return true;
}

// Hands out pointers into the record instead of copies. They hold only until the list grows. Any
// output may be null.
bool CInputDevice::GetDescription(int id, const GUID** productId, const char** productName, const GUID** instanceId,
                                  const char** instanceName, const GUID** forceFeedbackDriverId)
{
    const InputDeviceRecord* e = Entry(id);
    if (!e) return false;
    if (productId) *productId = &e->productId;
    if (productName) *productName = e->productName;
    if (instanceId) *instanceId = &e->instanceId;
    if (instanceName) *instanceName = e->instanceName;
    if (forceFeedbackDriverId) *forceFeedbackDriverId = &e->forceFeedbackDriverId;
    return true;
}

bool CInputDevice::SetCooperation(int id, HWND window, bool exclusive, bool foreground)
{
    const InputDeviceRecord* e = Entry(id);
    if (!e || !e->device) return false;
    const DWORD flags = (exclusive ? DISCL_EXCLUSIVE : DISCL_NONEXCLUSIVE) |
                        (foreground ? DISCL_FOREGROUND : DISCL_BACKGROUND);
    return e->device->SetCooperativeLevel(window, flags) == DI_OK;
}

bool CInputDevice::Acquire(int id)
{
    const InputDeviceRecord* e = Entry(id);
    // Acquiring an already acquired device returns a non-negative code, so it counts as success.
    return e && e->device && e->device->Acquire() >= 0;
}

bool CInputDevice::Unacquire(int id)
{
    const InputDeviceRecord* e = Entry(id);
    return e && e->device && e->device->Unacquire() >= 0;
}

// Polls the device and fills the block, reacquiring after a lost or missing acquisition. Each
// stage tries again only once, so an unavailable device costs one failed frame rather than a loop.
// On failure the block is zeroed, so no stale button stays pressed.
bool CInputDevice::ReadState(int id, BYTE* block)
{
    const InputDeviceRecord* e = Entry(id);
    auto fail = [block] {
        std::memset(block, 0, kInputStateSize);
        return false;
    };
    if (!e || !e->device) return fail();
    HRESULT hr = e->device->Poll();
    // Other poll errors are not fatal here; GetDeviceState below decides the outcome.
    if (hr == DIERR_INPUTLOST || hr == DIERR_NOTACQUIRED) {
        if (!Acquire(id) || e->device->Poll() < 0) return fail();
    }
    hr = e->device->GetDeviceState(kInputStateSize, block);
    if (hr == DI_OK) return true;
    if (hr == DIERR_INPUTLOST) {
        if (!Acquire(id) || e->device->GetDeviceState(kInputStateSize, block) != DI_OK) return fail();
        return true;
    }
    return fail();
}

// Runs once for each object on the device and tallies it by type. It ignores the state block's
// limits; OpenWithFormat applies them later.
BOOL CInputDevice::EnumObjectStep(const DIDEVICEOBJECTINSTANCEA* object, void* context)
{
    auto* e = static_cast<InputDeviceRecord*>(context);
    const GUID& type = object->guidType;
    for (int a = 0; a < 6; ++a)
        if (IsEqualGUID(type, *kAxisTypes[a])) {
            ++e->objectCounts[a];
            return DIENUM_CONTINUE;
        }
    if (IsEqualGUID(type, GUID_Slider)) {
        ++e->objectCounts[kCountSliders];
    } else if (IsEqualGUID(type, GUID_Button)) {
        ++e->objectCounts[kCountButtons];
    } else if (IsEqualGUID(type, GUID_Key)) {
        // Codes past the 256th are not stored, yet the count goes on, so readers of keyCodes need
        // their own bound.
        if (e->objectCounts[kCountKeys] < 256) e->keyCodes[e->objectCounts[kCountKeys]] = object->dwOfs;
        ++e->objectCounts[kCountKeys];
    } else if (IsEqualGUID(type, GUID_POV)) {
        ++e->objectCounts[kCountHats];
    }
    return DIENUM_CONTINUE;
}

// Creates the device, counts its objects and builds a data format in which each object lands at
// the offset the getters read. Axis 5 goes to byte 20, and a key with code 30 to
// kInputStateButtons + 30, where IsKeyDown(30) looks. Acquiring the device is left to the caller.
IDirectInputDevice7* CInputDevice::OpenWithFormat(int id, bool absoluteAxes)
{
    InputDeviceRecord* e = Entry(id);
    IDirectInput7** location = InputLibrary().directInputLocation;
    if (!e || !location || !*location) return nullptr;
    void* out = nullptr;
    if ((*location)->CreateDeviceEx(e->instanceId, IID_IDirectInputDevice7A, &out, nullptr) != DI_OK || !out)
        return nullptr;
    e->device = static_cast<IDirectInputDevice7*>(out);
    // The callback increments these counts, so opening an entry a second time without clearing
    // them would double them.
    std::memset(e->objectCounts, 0, sizeof e->objectCounts);
    std::memset(e->keyCodes, 0, sizeof e->keyCodes);
    if (e->device->EnumObjects(EnumObjectStep, e, DIDFT_ALL) < 0) return nullptr;

    // Objects beyond the block's room (2 sliders, 4 hats, 256 buttons or keys) stay out of the format.
    std::vector<DIOBJECTDATAFORMAT> objects;
    for (DWORD a = 0; a < 6; ++a)
        if (e->objectCounts[a]) objects.push_back({kAxisTypes[a], a * 4, kAnyAxis, 0});
    for (DWORD k = 0; k < e->objectCounts[kCountSliders] && k < DWORD(kInputMaxSliders); ++k)
        objects.push_back({&GUID_Slider, kInputStateSliders + k * 4, kAnyAxis, 0});
    for (DWORD k = 0; k < e->objectCounts[kCountHats] && k < DWORD(kInputMaxHats); ++k)
        objects.push_back({&GUID_POV, kInputStateHats + k * 4, kAnyPov, 0});
    for (DWORD k = 0; k < e->objectCounts[kCountButtons] && k < DWORD(kInputMaxButtons); ++k)
        objects.push_back({&GUID_Button, kInputStateButtons + k, kAnyButton, 0});
    // Keys share the button area but are placed by code, not by order of discovery. A code outside
    // that area is left out, as it would write past the block.
    for (DWORD k = 0; k < e->objectCounts[kCountKeys] && k < DWORD(kInputMaxButtons); ++k)
        if (e->keyCodes[k] < DWORD(kInputMaxButtons))
            objects.push_back({&GUID_Key, kInputStateButtons + e->keyCodes[k], kAnyButton, 0});
    const DIDATAFORMAT format{DIDATAFORMAT_SIZE, DIOBJECTDATAFORMAT_SIZE, absoluteAxes ? DIDF_ABSAXIS : DIDF_RELAXIS,
                              kInputStateSize, DWORD(objects.size()), objects.data()};
    if (e->device->SetDataFormat(&format) < 0) {
        ReleaseEntry(id);
        return nullptr;
    }
    return e->device;
}

void CInputDevice::ReleaseEntry(int id)
{
    InputDeviceRecord* e = Entry(id);
    if (!e) return;
    // The effect objects were made on this device and are unloaded by this delete, so it has to
    // precede the device's Release.
    delete e->effects;
    e->effects = nullptr;
    if (e->device) {
        e->device->Unacquire();
        e->device->Release();
        // The record stays in the list with a null device, so the ids of other devices do not
        // shift and this one can be opened again.
        e->device = nullptr;
    }
}

BOOL CInputDevice::EnumDeviceStep(const DIDEVICEINSTANCEA* instance, void* context)
{
    (void)context;
    InputDeviceRecord e{};
    // GetCapabilities, called later by EnumerateKind, requires the structure's size to be filled
    // in beforehand.
    e.caps.dwSize = DIDEVCAPS_SIZE;
    e.instanceId = instance->guidInstance;
    e.productId = instance->guidProduct;
    copyName(e.instanceName, instance->tszInstanceName);
    copyName(e.productName, instance->tszProductName);
    e.forceFeedbackDriverId = instance->guidFFDriver;
    IDirectInput7** location = InputLibrary().directInputLocation;
    void* out = nullptr;
    // A device that cannot be created ends the enumeration; those appended before it remain in the
    // list.
    if (!location || !*location ||
        (*location)->CreateDeviceEx(e.instanceId, IID_IDirectInputDevice7A, &out, nullptr) != DI_OK || !out)
        return DIENUM_STOP;
    e.device = static_cast<IDirectInputDevice7*>(out);
    // The list's copy takes over the one device reference, which EnumerateKind releases once the
    // caps are read.
    InputLibrary().devices.push_back(e);
    return DIENUM_CONTINUE;
}

// Appends the attached devices of one type to the shared list and returns how many were added.
// With two entries already present and three found, the new ids are 2, 3 and 4 and the result is
// 3. Later calls return the stored count without enumerating again.
int CInputDevice::EnumerateKind(int kind, DWORD deviceType, bool absoluteAxes)
{
    if (m_enumerated) return m_enumeratedCount;
    m_enumerated = 1;
    IDirectInput7** location = InputLibrary().directInputLocation;
    if (!location || !*location) return 0;
    auto& list = InputLibrary().devices;
    const size_t before = list.size();
    (*location)->EnumDevices(deviceType, EnumDeviceStep, this, DIEDFL_ATTACHEDONLY);
    for (size_t i = before; i < list.size(); ++i) {
        InputDeviceRecord& e = list[i];
        e.kind = kind;
        if (!e.device && !OpenWithFormat(int(i), absoluteAxes)) continue;
        if (e.device->GetCapabilities(&e.caps) < 0) return 0;
        // Enumeration only needs the capabilities. Init creates the device again from the stored
        // instance id.
        e.device->Release();
        e.device = nullptr;
    }
    m_enumeratedCount = int(list.size() - before);
    return m_enumeratedCount;
}

int CInputJoystick::Enumerate()
{
    return EnumerateKind(kInputKindJoystick, DIDEVTYPE_JOYSTICK, true);
}

int CInputMouse::Enumerate()
{
    // The false asks for relative axes, meaning movement since the last read. It matters only if
    // EnumerateKind has to open the device; Init takes its own setting.
    return EnumerateKind(kInputKindMouse, DIDEVTYPE_MOUSE, false);
}

int CInputKeyboard::Enumerate()
{
    return EnumerateKind(kInputKindKeyboard, DIDEVTYPE_KEYBOARD, true);
}
