/*
 * Gives callers one object through which input devices and force-feedback effects are driven by
 * integer ids. Calls run in order: CheckVersion, then Init, which stores the window and creates
 * DirectInput, then CountDevices to enumerate, CreateDevice for an id, and UpdateDevice before
 * reading axes, buttons or hats. Device objects belong to this object, while the enumerated
 * records and the DirectInput interface sit in the shared InputLibrary() state with a user count.
 * Effect sets live in m_effects, which every created device gets a pointer to, so a loaded set is
 * not tied to one device. Most methods look the device up and pass the call on, answering false,
 * 0, null or -1 when there is none.
 */
#include "input/InputEx.h"

#include "dinput/KeyboardLayout.h"
#include "platwin/FileAccess.h"

#include <cstring>

CInputExBase::CInputExBase() : m_window(nullptr), m_versionChecked(0)
{
    // The instance is shared library state, not a member, so constructing an object clears it for
    // all until the next Init.
    InputLibrary().instance = nullptr;
}

CInputEx::CInputEx()
{
    // Stores the address of the slot rather than the interface, which may not exist yet. Readers
    // going through the location see the interface once CreateDirectInput fills the slot.
    InputLibrary().directInputLocation = &InputLibrary().directInput;
}

CInputEx::~CInputEx()
{
    // Devices go first: they were given pointers to m_effects and to the DirectInput slot, and
    // both must still be there while they are torn down.
    for (auto& [id, device] : m_devices) device.reset();
    InputLibraryState& lib = InputLibrary();
    // Entries another object still reads lose their device with the list.
    for (size_t id = 0; id < lib.devices.size(); ++id) CInputDevice::ReleaseEntry(int(id));
    lib.devices.clear();
    lib.directInputLocation = nullptr;
    // Only the uses this object counted are given back, so an object that
    // never created DirectInput cannot release another's.
    if (m_directInputUses > 0 && lib.directInputUsers > 0 && --lib.directInputUsers == 0 && lib.directInput) {
        lib.directInput->Release();
        lib.directInput = nullptr;
    }
}

// Opens the way for Init, which refuses to run before a match. A later mismatch returns false but
// does not take an earlier success back.
bool CInputEx::CheckVersion(const char* version)
{
    // Compares the 9 bytes of the version and its NUL without reading past the caller's text.
    if (!version || std::strncmp(version, kInputLibraryVersion, 9) != 0) return false;
    m_versionChecked = 1;
    return true;
}

bool CInputEx::Init(HINSTANCE instance, HWND window)
{
    if (!m_versionChecked) return false;
    // Instance and window are stored before the null check, so the getters return what was passed
    // even when Init fails.
    InputLibrary().instance = instance;
    m_window = window;
    if (!window || !instance) return false;
    return CreateDirectInput();
}

// Shares one DirectInput interface between objects. The first caller creates it, later callers
// only add to the counts.
bool CInputEx::CreateDirectInput()
{
    InputLibraryState& lib = InputLibrary();
    // The shared count and this object's own count move together, and before the creation, so a
    // failed attempt is counted as well. The destructor relies on the own count to know whether it
    // has a use to give back.
    ++lib.directInputUsers;
    ++m_directInputUses;
    if (lib.directInput) return true;
    void* out = nullptr;
    const HRESULT hr = DirectInputCreateEx(lib.instance, DIRECTINPUT_VERSION, IID_IDirectInput7A, &out, nullptr);
    lib.directInput = static_cast<IDirectInput7*>(out);
    return hr == DI_OK;
}

HINSTANCE CInputEx::GetInstanceHandle() const
{
    return InputLibrary().instance;
}

HWND CInputEx::GetWindow() const
{
    return m_window;
}

// Null both for an id without an entry and for an entry whose device has been reset, so callers
// need a single check.
CInputDevice* CInputEx::Find(int id) const
{
    auto it = m_devices.find(id);
    return it == m_devices.end() ? nullptr : it->second.get();
}

// Null when the device does not exist or has no effects part. The effect methods below treat both
// cases alike.
CInputDeviceEffects* CInputEx::EffectsOf(int id) const
{
    CInputDevice* device = Find(id);
    return device ? device->Effects() : nullptr;
}

// Returns the id on success, 0 for an id of no known kind and -1 when the cooperation level is
// refused. The id should come from an enumeration, and Init must have set the window.
int CInputEx::CreateDevice(int id, BYTE absoluteAxes, BYTE exclusive, BYTE foreground, BYTE forceFeedback)
{
    auto it = m_devices.find(id);
    // An older device under the same id is destroyed before the new one is built, so the two never
    // exist together.
    if (it != m_devices.end()) it->second.reset();
    // Devices get the address of the shared slot, not the interface stored in it at this moment.
    IDirectInput7** location = &InputLibrary().directInput;
    std::unique_ptr<CInputDevice> device;
    switch (CInputDevice::GetKind(id)) {
    case kInputKindKeyboard:
        device = std::make_unique<CInputKeyboard>(id, absoluteAxes, forceFeedback, location, &m_effects);
        break;
    case kInputKindMouse:
        device = std::make_unique<CInputMouse>(id, absoluteAxes, forceFeedback, location, &m_effects);
        break;
    case kInputKindJoystick:
        device = std::make_unique<CInputJoystick>(id, absoluteAxes, forceFeedback, location, &m_effects);
        break;
    default:
        return 0;
    }
    // Stored before the cooperation level is set, so the device stays in the map even when -1 is
    // returned.
    m_devices[id] = std::move(device);
    if (!CInputDevice::SetCooperation(id, m_window, exclusive, foreground)) return -1;
    return id;
}

// Erasing the entry destroys the device object. The enumerated record is not erased from the
// shared list here.
bool CInputEx::ReleaseDevice(int id)
{
    auto it = m_devices.find(id);
    if (it == m_devices.end()) return false;
    m_devices.erase(it);
    return true;
}

// Enumerates through three temporary devices, one per kind, that never enter m_devices. Returns
// the sum of what joysticks, mice and keyboards report.
int CInputEx::CountDevices()
{
    CInputJoystick joysticks;
    CInputMouse mice;
    CInputKeyboard keyboards;
    int count = 0;
    for (CInputDevice* enumerator : {static_cast<CInputDevice*>(&joysticks), static_cast<CInputDevice*>(&mice),
                                     static_cast<CInputDevice*>(&keyboards)})
        count += enumerator->Enumerate();
    return count;
}

// Size of the shared list as it stands. Nothing is enumerated here, so it follows the last
// CountDevices.
int CInputEx::GetNbEnumeratedDevices()
{
    return int(InputLibrary().devices.size());
}

bool CInputEx::IsDeviceCreated(int id)
{
    return m_devices.count(id) != 0;
}

bool CInputEx::SetAutoCenter(int id, BYTE on)
{
    CInputDevice* device = Find(id);
    return device && device->SetAutoCenter(on != 0);
}

// True does not mean that the device took the range: when it refuses, the library scales the
// readings itself. SetDeadZone falls back in the same way.
bool CInputEx::SetAxisRange(int id, LONG min, LONG max)
{
    CInputDevice* device = Find(id);
    return device && device->SetRange(min, max);
}

bool CInputEx::SetDeadZone(int id, DWORD deadZone)
{
    CInputDevice* device = Find(id);
    return device && device->SetDeadZone(deadZone);
}

// Reads the device and refreshes the state the getters below return. A lost device is acquired
// again and read once more; if the read still fails, the state is cleared and the result is false.
bool CInputEx::UpdateDevice(int id)
{
    CInputDevice* device = Find(id);
    return device && device->Update();
}

bool CInputEx::SetEffectsEnabled(int id, BYTE on)
{
    CInputDevice* device = Find(id);
    return device && device->SetEffectsEnabled(on != 0);
}

// The result tells whether changes are now reported, not whether the callback was stored:
// installing it with enabled 0 returns false, and so does a null callback. Note that the device
// takes enabled before user.
bool CInputEx::SetChangeCallback(int id, InputChangeCallback callback, uintptr_t user, BYTE enabled)
{
    CInputDevice* device = Find(id);
    return device && device->SetChangeCallback(callback, enabled != 0, user);
}

bool CInputEx::ReservedOperation(int, DWORD, DWORD)
{
    return false;  // kept so that the operations after it keep their places
}

// This and the queries down to HasForceFeedback go by the enumerated id through static functions,
// so they do not look for a created device.
int CInputEx::GetDeviceType(int id)
{
    return CInputDevice::GetKind(id);
}

bool CInputEx::GetDeviceInfo(int id, const GUID** productId, const char** productName, const GUID** instanceId,
                             const char** instanceName, const GUID** forceFeedbackDriverId)
{
    return CInputDevice::GetDescription(id, productId, productName, instanceId, instanceName, forceFeedbackDriverId);
}

int CInputEx::GetNbAxes(int id)
{
    // Starts at 0 so that an id for which GetCaps fills nothing in reads as having no axes. Null
    // is passed for the values not wanted.
    DWORD axes = 0;
    CInputDevice::GetCaps(id, &axes, nullptr, nullptr, nullptr);
    return int(axes);
}

int CInputEx::GetNbButtons(int id)
{
    DWORD buttons = 0;
    CInputDevice::GetCaps(id, nullptr, &buttons, nullptr, nullptr);
    return int(buttons);
}

int CInputEx::GetNbPOVs(int id)
{
    DWORD hats = 0;
    CInputDevice::GetCaps(id, nullptr, nullptr, &hats, nullptr);
    return int(hats);
}

bool CInputEx::HasForceFeedback(int id)
{
    bool forceFeedback = false;
    CInputDevice::GetCaps(id, nullptr, nullptr, nullptr, &forceFeedback);
    return forceFeedback;
}

// Value from the last UpdateDevice. A missing device gives 0, which a centred or cleared axis can
// read as well, so the value alone does not show that the device exists.
LONG CInputEx::GetAxisX(int id)
{
    CInputDevice* device = Find(id);
    return device ? device->GetAxis(kInputObjectX) : 0;
}

LONG CInputEx::GetAxisY(int id)
{
    CInputDevice* device = Find(id);
    return device ? device->GetAxis(kInputObjectY) : 0;
}

LONG CInputEx::GetAxisZ(int id)
{
    CInputDevice* device = Find(id);
    return device ? device->GetAxis(kInputObjectZ) : 0;
}

LONG CInputEx::GetAxisRx(int id)
{
    CInputDevice* device = Find(id);
    return device ? device->GetAxis(kInputObjectRx) : 0;
}

LONG CInputEx::GetAxisRy(int id)
{
    CInputDevice* device = Find(id);
    return device ? device->GetAxis(kInputObjectRy) : 0;
}

LONG CInputEx::GetAxisRz(int id)
{
    CInputDevice* device = Find(id);
    return device ? device->GetAxis(kInputObjectRz) : 0;
}

bool CInputEx::IsKeyDown(int id, int code)
{
    // Checked before the lookup so that no index outside the button block reaches the device. A
    // button number past the limit simply reads as up.
    if (code < 0 || code >= kInputMaxButtons) return false;
    CInputDevice* device = Find(id);
    return device && device->IsKeyDown(code);
}

// For a keyboard, the n-th of its key codes in rising order, with 0 once n passes the last key.
DWORD CInputEx::GetKeyCodeAt(int id, DWORD n)
{
    CInputDevice* device = Find(id);
    return device ? device->GetKeyCodeAt(n) : 0;
}

LONG CInputEx::GetSlider(int id, int n)
{
    CInputDevice* device = Find(id);
    return device ? device->GetSlider(n) : 0;
}

// Angle in hundredths of a degree, so down is 18000; a centred hat reads 0xFFFFFFFF. The 0 for a
// missing device is the same value as a hat pushed up.
DWORD CInputEx::GetPOV(int id, int n)
{
    CInputDevice* device = Find(id);
    return device ? device->GetPOV(n) : 0;
}

// Returns the id of the new set, which any device of this object may then use, or -1.
int CInputEx::LoadEffectFile(const char* path)
{
    // Mode 4 asks for read permission. Turning an unreadable path away here means that no set id
    // is used up for it.
    if (!path || _access(path, 4) != 0) return -1;
    return m_effects.LoadFile(path);
}

bool CInputEx::StartEffect(int id, int set)
{
    CInputDeviceEffects* effects = EffectsOf(id);
    return effects && effects->Start(set);
}

// Unlike LoadEffectFile, this goes through a device, so it gives -1 until that device is created
// and has an effects part.
int CInputEx::AddEffect(int id, int kind, LONG strength, float angle)
{
    CInputDeviceEffects* effects = EffectsOf(id);
    return effects ? effects->AddEffect(kind, strength, angle) : -1;
}

bool CInputEx::CreateEffectObject(int id, int set)
{
    CInputDeviceEffects* effects = EffectsOf(id);
    return effects && effects->CreateEffectObjects(set);
}

bool CInputEx::ReleaseEffect(int id, int set)
{
    CInputDeviceEffects* effects = EffectsOf(id);
    return effects && effects->Release(set);
}

// Takes no device id because the sets are common to all devices of this object. ReleaseEffect, by
// contrast, concerns one device and does not unload the set.
void CInputEx::UnloadEffectFile(int set)
{
    // Devices still bound to the set let go of it first, so none keeps an entry that is freed here.
    for (auto& [id, device] : m_devices)
        if (CInputDeviceEffects* effects = device ? device->Effects() : nullptr) effects->Drop(set);
    m_effects.UnloadSet(set);
}

bool CInputEx::StopEffect(int id, int set)
{
    CInputDeviceEffects* effects = EffectsOf(id);
    return effects && effects->Stop(set);
}

int CInputEx::GetNbFileEffects(int id, int set)
{
    CInputDeviceEffects* effects = EffectsOf(id);
    return effects ? effects->Count(set) : 0;
}

// In this and the following methods, set is an effect set id and i the position of one effect in
// it. False covers a missing device, a device without effects and a refusal by the effects part.
bool CInputEx::GetFileEffectType(int id, int set, int i, InputEffectDescription* description)
{
    CInputDeviceEffects* effects = EffectsOf(id);
    return effects && effects->GetDescription(set, i, description);
}

bool CInputEx::GetFileEffectParams(int id, int set, int i, InputEffectParams* params)
{
    CInputDeviceEffects* effects = EffectsOf(id);
    return effects && effects->GetParams(set, i, params);
}

bool CInputEx::SetFileEffectParams(int id, int set, int i, const InputEffectParams* params)
{
    CInputDeviceEffects* effects = EffectsOf(id);
    return effects && effects->SetParams(set, i, params);
}

bool CInputEx::GetFileEffectAxes(int id, int set, int i, DWORD* axes)
{
    CInputDeviceEffects* effects = EffectsOf(id);
    return effects && effects->GetAxes(set, i, axes);
}

bool CInputEx::SetFileEffectAxes(int id, int set, int i, const DWORD* axes)
{
    CInputDeviceEffects* effects = EffectsOf(id);
    return effects && effects->SetAxes(set, i, axes);
}

bool CInputEx::GetFileEffectDirection(int id, int set, int i, LONG* direction)
{
    CInputDeviceEffects* effects = EffectsOf(id);
    return effects && effects->GetDirection(set, i, direction);
}

bool CInputEx::SetFileEffectDirection(int id, int set, int i, const LONG* direction)
{
    CInputDeviceEffects* effects = EffectsOf(id);
    return effects && effects->SetDirection(set, i, direction);
}

bool CInputEx::GetFileEffectEnvelope(int id, int set, int i, InputEffectEnvelope* envelope)
{
    CInputDeviceEffects* effects = EffectsOf(id);
    return effects && effects->GetEnvelope(set, i, envelope);
}

bool CInputEx::SetFileEffectEnvelope(int id, int set, int i, const InputEffectEnvelope* envelope)
{
    CInputDeviceEffects* effects = EffectsOf(id);
    return effects && effects->SetEnvelope(set, i, envelope);
}

bool CInputEx::GetFileEffectCondition(int id, int set, int i, DICONDITION* conditions)
{
    CInputDeviceEffects* effects = EffectsOf(id);
    return effects && effects->GetCondition(set, i, conditions);
}

bool CInputEx::SetFileEffectCondition(int id, int set, int i, const DICONDITION* condition)
{
    CInputDeviceEffects* effects = EffectsOf(id);
    return effects && effects->SetCondition(set, i, condition);
}

bool CInputEx::GetFileEffectPeriodic(int id, int set, int i, DIPERIODIC* periodic)
{
    CInputDeviceEffects* effects = EffectsOf(id);
    return effects && effects->GetPeriodic(set, i, periodic);
}

bool CInputEx::SetFileEffectPeriodic(int id, int set, int i, const DIPERIODIC* periodic)
{
    CInputDeviceEffects* effects = EffectsOf(id);
    return effects && effects->SetPeriodic(set, i, periodic);
}

bool CInputEx::GetFileEffectConstantForce(int id, int set, int i, LONG* magnitude)
{
    CInputDeviceEffects* effects = EffectsOf(id);
    return effects && effects->GetConstantForce(set, i, magnitude);
}

// Same operation as SetFileEffectAxes under a second name.
bool CInputEx::CopyFileEffectAxes(int id, int set, int i, const DWORD* axes)
{
    return SetFileEffectAxes(id, set, i, axes);
}

bool CInputEx::GetFileEffectRamp(int id, int set, int i, DIRAMPFORCE* ramp)
{
    CInputDeviceEffects* effects = EffectsOf(id);
    return effects && effects->GetRamp(set, i, ramp);
}

bool CInputEx::SetFileEffectRamp(int id, int set, int i, const DIRAMPFORCE* ramp)
{
    CInputDeviceEffects* effects = EffectsOf(id);
    return effects && effects->SetRamp(set, i, ramp);
}

bool CInputEx::ApplyFileEffectParams(int id, int set, int i)
{
    CInputDeviceEffects* effects = EffectsOf(id);
    return effects && effects->Apply(set, i);
}

// A negative id asks for the language of the calling thread's current keyboard layout; 0 and above
// are taken as a language id.
int CInputEx::GetKeyboardLayoutType(int languageId)
{
    const uint32_t id = languageId < 0 ? KeyboardLayoutLanguage(GetKeyboardLayout(0)) : uint32_t(languageId);
    // Only the low 16 bits hold the language. 0x040C gives the AZERTY type, while 0x0409, like
    // every language not listed, falls through to QWERTY.
    switch (id & 0xFFFF) {
    case 0x040C:  // France
    case 0x080C:  // Belgium
    case 0x100C:  // Switzerland
    case 0x140C:  // Luxembourg
    case 0x180C:  // Monaco
        return kKeyLayoutAzerty;
    default:
        return kKeyLayoutQwerty;
    }
}

// Layout 0 means detect. Other numbers go on unchanged, and BuildKeyNames ignores those it does
// not know.
void CInputEx::BuildKeyNameTables(int layout)
{
    if (layout == 0) layout = GetKeyboardLayoutType(-1);
    BuildKeyNames(layout);
}

void CInputEx::SetDeviceTag(int id, BYTE flag, DWORD value)
{
    if (CInputDevice* device = Find(id)) device->SetTag(flag, value);
}

IDirectInputDevice7* CInputEx::GetDeviceInterface(int id)
{
    // The record list is shared, so this check keeps the call from handing out a device that this
    // object has not created.
    if (!Find(id)) return nullptr;
    const InputDeviceRecord* e = CInputDevice::Entry(id);
    // No reference is added for the caller, who must not release the pointer or keep it after the
    // device is gone.
    return e ? e->device : nullptr;
}
