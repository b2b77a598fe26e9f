/*
 * Declares the object through which a client lists devices, opens them, polls them and plays force
 * feedback. A per-device call names its target by id, which is looked up in m_devices; effect
 * calls add a set id and usually an index within that set. The sets live once in m_effects, while
 * each device keeps its own effect objects for the sets bound to it. The DirectInput object and
 * the device list sit in the InputLibraryState that all CInputEx objects share.
 */
#pragma once
// The input library: one CInputEx enumerates the keyboards, mice and joysticks,
// creates and polls the devices its client picks, names keys for the keyboard
// layout and drives force-feedback effects. Device ids are indices into the
// enumerated device list. Failures are return values, never messages.
#include "input/InputDevice.h"
#include "input/InputEffects.h"
#include "input/KeyNames.h"

#include <map>
#include <memory>

// The version text a client must present to CInputEx::CheckVersion.
constexpr const char* kInputLibraryVersion = "v1.01.00";

class CInputExBase {
public:
    CInputExBase();
    virtual ~CInputExBase() = default;

protected:
    HWND m_window;
    uint8_t m_versionChecked;
};

class CInputEx : public CInputExBase {
public:
    CInputEx();
    ~CInputEx() override;

    // DirectInput plays force feedback only on a device held exclusively, so forceFeedback needs
    // exclusive as well.
    virtual int CreateDevice(int id, BYTE absoluteAxes, BYTE exclusive, BYTE foreground, BYTE forceFeedback);
    virtual bool ReleaseDevice(int id);
    virtual int CountDevices();
    virtual int GetNbEnumeratedDevices();
    virtual bool IsDeviceCreated(int id);
    virtual bool SetAutoCenter(int id, BYTE on);
    virtual bool SetAxisRange(int id, LONG min, LONG max);
    virtual bool SetDeadZone(int id, DWORD deadZone);
    // Call this once per frame before reading axes, keys or hats; change callbacks are made during
    // the update too.
    virtual bool UpdateDevice(int id);
    virtual bool SetEffectsEnabled(int id, BYTE on);
    virtual bool SetChangeCallback(int id, InputChangeCallback callback, uintptr_t user, BYTE enabled);
    virtual bool ReservedOperation(int id, DWORD a, DWORD b);
    virtual int GetDeviceType(int id);
    virtual bool GetDeviceInfo(int id, const GUID** productId, const char** productName, const GUID** instanceId,
                               const char** instanceName, const GUID** forceFeedbackDriverId);
    virtual int GetNbAxes(int id);
    virtual int GetNbButtons(int id);
    virtual int GetNbPOVs(int id);
    virtual bool HasForceFeedback(int id);
    // The six axis getters match axis numbers 0 to 5 of CInputDevice::GetAxis, from X as 0 to Rz
    // as 5.
    virtual LONG GetAxisX(int id);
    virtual LONG GetAxisY(int id);
    virtual LONG GetAxisZ(int id);
    virtual LONG GetAxisRx(int id);
    virtual LONG GetAxisRy(int id);
    virtual LONG GetAxisRz(int id);
    virtual bool IsKeyDown(int id, int code);
    virtual DWORD GetKeyCodeAt(int id, DWORD n);
    virtual LONG GetSlider(int id, int n);
    virtual DWORD GetPOV(int id, int n);
    virtual int LoadEffectFile(const char* path);
    virtual bool StartEffect(int id, int set);
    virtual int AddEffect(int id, int kind, LONG strength, float angle);
    virtual bool CreateEffectObject(int id, int set);
    virtual bool ReleaseEffect(int id, int set);
    // Takes no device id because a set is shared between devices. No device's effect table may
    // still hold items of the set when the manager frees it.
    virtual void UnloadEffectFile(int set);
    virtual bool StopEffect(int id, int set);
    virtual int GetNbFileEffects(int id, int set);
    virtual bool GetFileEffectType(int id, int set, int i, InputEffectDescription* description);
    virtual bool GetFileEffectParams(int id, int set, int i, InputEffectParams* params);
    virtual bool SetFileEffectParams(int id, int set, int i, const InputEffectParams* params);
    virtual bool GetFileEffectAxes(int id, int set, int i, DWORD* axes);
    virtual bool SetFileEffectAxes(int id, int set, int i, const DWORD* axes);
    virtual bool GetFileEffectDirection(int id, int set, int i, LONG* direction);
    virtual bool SetFileEffectDirection(int id, int set, int i, const LONG* direction);
    virtual bool GetFileEffectEnvelope(int id, int set, int i, InputEffectEnvelope* envelope);
    virtual bool SetFileEffectEnvelope(int id, int set, int i, const InputEffectEnvelope* envelope);
    // conditions must have room for two DICONDITION blocks, although the setter takes only one.
    virtual bool GetFileEffectCondition(int id, int set, int i, DICONDITION* conditions);
    virtual bool SetFileEffectCondition(int id, int set, int i, const DICONDITION* condition);
    virtual bool GetFileEffectPeriodic(int id, int set, int i, DIPERIODIC* periodic);
    virtual bool SetFileEffectPeriodic(int id, int set, int i, const DIPERIODIC* periodic);
    virtual bool GetFileEffectConstantForce(int id, int set, int i, LONG* magnitude);
    virtual bool CopyFileEffectAxes(int id, int set, int i, const DWORD* axes);
    virtual bool GetFileEffectRamp(int id, int set, int i, DIRAMPFORCE* ramp);
    virtual bool SetFileEffectRamp(int id, int set, int i, const DIRAMPFORCE* ramp);
    // Sends the direction and the type-specific parameters to the live effect object.
    virtual bool ApplyFileEffectParams(int id, int set, int i);
    // 2 for the French language ids, 1 otherwise; a negative id asks for the current layout's.
    virtual int GetKeyboardLayoutType(int languageId);
    // 0: for the current layout; 1 or 2: that layout; anything else: nothing.
    virtual void BuildKeyNameTables(int layout);
    virtual bool CreateDirectInput();

    bool CheckVersion(const char* version);
    bool Init(HINSTANCE instance, HWND window);
    HINSTANCE GetInstanceHandle() const;
    HWND GetWindow() const;
    void SetDeviceTag(int id, BYTE flag, DWORD value);
    IDirectInputDevice7* GetDeviceInterface(int id);

private:
    CInputDevice* Find(int id) const;
    CInputDeviceEffects* EffectsOf(int id) const;

    // Owns the device objects, so a pointer from Find is good only while its entry stays here.
    // Members are destroyed in reverse order, m_effects before this map, yet the devices' effect
    // tables point into the manager's sets; the devices therefore have to go first, in the
    // destructor body.
    std::map<int, std::unique_ptr<CInputDevice>> m_devices;
    CInputEffectManager m_effects;
    uint32_t m_directInputUses = 0;  // how often this object counted itself a DirectInput user
};
