#pragma once
// The devices of the input library: the library-wide list of enumerated
// devices, and the device objects that read them through the library's own
// 304-byte data format.
#include "dinput/DInput.h"

#include <cstdint>
#include <deque>

class CInputDeviceEffects;
class CInputEffectManager;

// Device kinds of the enumerated list.
constexpr int kInputKindKeyboard = 1;
constexpr int kInputKindMouse = 2;
constexpr int kInputKindJoystick = 3;

// The device data block every opened device is read into.
constexpr DWORD kInputStateSize = 304;
constexpr DWORD kInputStateSliders = 24;  // 2 sliders
constexpr DWORD kInputStateHats = 32;     // 4 hats
constexpr DWORD kInputStateButtons = 48;  // 256 buttons or keys
constexpr int kInputMaxSliders = 2;
constexpr int kInputMaxHats = 4;
constexpr int kInputMaxButtons = 256;

// Object kinds given to the change callback.
enum InputObjectKind {
    kInputObjectX = 0,
    kInputObjectY = 1,
    kInputObjectZ = 2,
    kInputObjectRx = 3,
    kInputObjectRy = 4,
    kInputObjectRz = 5,
    kInputObjectSlider = 6,
    kInputObjectHat = 7,
    kInputObjectButton = 10,
};

// Called for each field of the state that changed in an update: the device id,
// the object kind, its instance, the new value inside the device's current
// state, and the value given with the callback.
using InputChangeCallback = void (*)(int deviceId, int objectKind, int instance, const void* value, uintptr_t user);

// Indices of InputDeviceRecord::objectCounts.
enum InputObjectCount {
    kCountX, kCountY, kCountZ, kCountRx, kCountRy, kCountRz, kCountButtons, kCountSliders, kCountKeys, kCountHats,
};

// One entry of the enumerated device list; its index is the device id.
struct InputDeviceRecord {
    int32_t kind;  // 0 while being enumerated
    GUID instanceId;
    char instanceName[256];
    GUID productId;
    char productName[256];
    IDirectInputDevice7* device;  // non-null only while the device is open
    DIDEVCAPS caps;
    GUID forceFeedbackDriverId;
    CInputDeviceEffects* effects;
    uint32_t objectCounts[10];
    uint32_t keyCodes[256];  // a keyboard's key codes, in the order reported
    uint8_t softwareRange;
    int32_t deviceMin;
    int32_t deviceMax;
    int32_t wantedMin;
    int32_t centre;
    int32_t wantedMax;
    float scale;
    float offset;
    uint8_t softwareDeadZone;
    uint32_t deadZone;
};

// What every CInputEx and device object shares.
struct InputLibraryState {
    HINSTANCE instance = nullptr;
    IDirectInput7* directInput = nullptr;
    uint32_t directInputUsers = 0;
    IDirectInput7** directInputLocation = nullptr;  // enumeration gives up while null
    std::deque<InputDeviceRecord> devices;          // entries never move while listed
};
InputLibraryState& InputLibrary();

class CInputDevice {
public:
    // An enumerator: it lists devices and owns none.
    CInputDevice();
    // A device object for list entry id, opened with the library's data format.
    CInputDevice(int id, bool absoluteAxes, bool forceFeedback, IDirectInput7** directInput,
                 CInputEffectManager* effects);
    virtual ~CInputDevice();
    CInputDevice(const CInputDevice&) = delete;
    CInputDevice& operator=(const CInputDevice&) = delete;

    virtual void Reset();
    // Appends the attached devices of the kind to the list; the number appended.
    virtual int Enumerate();

    // Reads the state once per frame and reports the changes.
    bool Update();
    bool SetRange(LONG min, LONG max);
    bool SetDeadZone(DWORD deadZone);
    bool SetAutoCenter(bool on);
    bool SetChangeCallback(InputChangeCallback callback, bool enabled, uintptr_t user);
    bool EnableChangeCallback(bool enabled);
    bool SetEffectsEnabled(bool on);
    void SetTag(uint8_t flag, DWORD value);

    DWORD GetKeyCodeAt(DWORD n) const;
    // Axis 0..5 (X, Y, Z, X/Y/Z rotation) with the software range and dead zone.
    LONG GetAxis(int axis) const;
    LONG GetSlider(int n) const;
    DWORD GetPOV(int n) const;
    bool IsKeyDown(int code) const;
    CInputDeviceEffects* Effects() const;
    int Id() const { return m_id; }
    const BYTE* CurrentState() const { return m_current; }

    // The enumerated list, by device id; each gives 0 or false outside it.
    static InputDeviceRecord* Entry(int id);
    static int GetKind(int id);
    static bool GetCaps(int id, DWORD* axes, DWORD* buttons, DWORD* hats, bool* forceFeedback);
    static bool GetDescription(int id, const GUID** productId, const char** productName, const GUID** instanceId,
                               const char** instanceName, const GUID** forceFeedbackDriverId);
    static bool SetCooperation(int id, HWND window, bool exclusive, bool foreground);
    static bool Acquire(int id);
    static bool Unacquire(int id);
    static bool ReadState(int id, BYTE* block);
    // Opens the entry's device with the data format; null on failure.
    static IDirectInputDevice7* OpenWithFormat(int id, bool absoluteAxes);
    static void ReleaseEntry(int id);

protected:
    int EnumerateKind(int kind, DWORD deviceType, bool absoluteAxes);

private:
    bool Init(int id, bool absoluteAxes, bool forceFeedback, IDirectInput7** directInput,
              CInputEffectManager* effects);
    static BOOL EnumDeviceStep(const DIDEVICEINSTANCEA* instance, void* context);
    static BOOL EnumObjectStep(const DIDEVICEOBJECTINSTANCEA* object, void* context);
    void ReportChanges();

    BYTE m_current[kInputStateSize];
    BYTE m_previous[kInputStateSize];
    CInputEffectManager* m_effectManager;
    uint8_t m_callbackEnabled;
    uint8_t m_enumerated;
    int m_id;
    int m_enumeratedCount;
    uintptr_t m_callbackUser;
    DWORD m_tagValue;
    uint8_t m_tagFlag;
    InputChangeCallback m_callback;
    bool m_ownsEntry = false;  // device objects release their entry; enumerators do not
};

class CInputJoystick : public CInputDevice {
public:
    using CInputDevice::CInputDevice;
    int Enumerate() override;
};

class CInputMouse : public CInputDevice {
public:
    using CInputDevice::CInputDevice;
    int Enumerate() override;
};

class CInputKeyboard : public CInputDevice {
public:
    using CInputDevice::CInputDevice;
    int Enumerate() override;
};
