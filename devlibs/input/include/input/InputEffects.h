#pragma once
// Force-feedback effects: the effect sets of a CInputEx (effects read from one
// effect file, or one built-in effect), and the effect table of each device,
// which binds sets to the effect objects made on that device.
#include "dinput/DInput.h"

#include <cstdint>
#include <map>
#include <vector>

constexpr DWORD kInputEffectEntrySize = 284;

// One effect of a set. The description and the blocks it points to (axes,
// direction, envelope, type-specific block) belong to the set holding the entry.
struct CInputEffectEntry {
    DWORD size;
    GUID effectType;
    DIEFFECT* description;
    char name[260];
};

// Kinds of effect reported by the effect description.
constexpr DWORD kInputEffectConstant = 0;
constexpr DWORD kInputEffectRamp = 1;
constexpr DWORD kInputEffectPeriodic = 2;
constexpr DWORD kInputEffectCondition = 3;

// Built-in effects.
constexpr int kInputEffectCentrage = 0;  // a centring spring of the given strength
constexpr int kInputEffectShock = 1;     // a constant push from a direction

struct InputEffectDescription {
    const char* name;
    BYTE axisCount;
    BYTE envelopeCapable;
    BYTE hasEnvelope;
    BYTE blockCount;
    DWORD kind;
};

struct InputEffectParams {
    DWORD flags;
    DWORD duration;
    DWORD samplePeriod;
    DWORD gain;
    DWORD axisCount;
    DWORD startDelay;
};

struct InputEffectEnvelope {
    DWORD attackLevel;
    DWORD attackTime;
    DWORD fadeLevel;
    DWORD fadeTime;
};

// A new zeroed description (size 56), and the freeing of one with its blocks.
DIEFFECT* NewEffectDescription();
void FreeEffectDescription(DIEFFECT* description);

class CInputEffectManager {
public:
    CInputEffectManager() = default;
    virtual ~CInputEffectManager();
    CInputEffectManager(const CInputEffectManager&) = delete;
    CInputEffectManager& operator=(const CInputEffectManager&) = delete;

    // The effects of an effect file as a new set; -1 when it holds none (the id is spent).
    int LoadFile(const char* path);
    // Frees a set; no device effect table may still hold items of it.
    void UnloadSet(int set);
    std::vector<CInputEffectEntry>* FindSet(int set);
    // "Centrage" (kind 0, strength) or "Shock" (kind 1, strength, angle in
    // radians) as a new set; -1 for any other kind.
    int AddNamedEffect(int kind, LONG strength, float angle);

private:
    int NewSet();

    std::map<int, std::vector<CInputEffectEntry>> m_sets;
    int m_nextSetId = 0;
};

// The direction (x, y) of a "Shock" from an angle in radians; false for an
// angle that is not a finite number.
bool ShockDirection(float angle, LONG* x, LONG* y);

class CInputDeviceEffects {
public:
    CInputDeviceEffects(IDirectInputDevice7* device, CInputEffectManager* manager);
    // Unloads and releases every effect object; the sets stay with the manager.
    ~CInputDeviceEffects();
    CInputDeviceEffects(const CInputDeviceEffects&) = delete;
    CInputDeviceEffects& operator=(const CInputDeviceEffects&) = delete;

    int AddEffect(int kind, LONG strength, float angle);
    bool CreateEffectObjects(int set);
    bool Start(int set);
    bool Stop(int set);
    bool Release(int set);
    int Count(int set) const;
    // Releases a set's effect objects and forgets its items.
    void Drop(int set);

    bool GetDescription(int set, int i, InputEffectDescription* out) const;
    bool GetParams(int set, int i, InputEffectParams* out) const;
    bool SetParams(int set, int i, const InputEffectParams* in);
    bool GetAxes(int set, int i, DWORD* out) const;
    bool SetAxes(int set, int i, const DWORD* in);
    bool GetDirection(int set, int i, LONG* out) const;
    bool SetDirection(int set, int i, const LONG* in);
    bool GetEnvelope(int set, int i, InputEffectEnvelope* out) const;
    bool SetEnvelope(int set, int i, const InputEffectEnvelope* in);
    bool GetCondition(int set, int i, DICONDITION* out) const;  // two blocks
    bool SetCondition(int set, int i, const DICONDITION* in);   // the first block
    bool GetPeriodic(int set, int i, DIPERIODIC* out) const;
    bool SetPeriodic(int set, int i, const DIPERIODIC* in);
    bool GetConstantForce(int set, int i, LONG* out) const;
    bool GetRamp(int set, int i, DIRAMPFORCE* out) const;
    bool SetRamp(int set, int i, const DIRAMPFORCE* in);
    // Hands the effect's direction and type-specific parameters to its live effect object.
    bool Apply(int set, int i);

private:
    struct Item {
        IDirectInputEffect* effect;
        CInputEffectEntry* entry;
    };
    const Item* FindItem(int set, int i) const;
    DIEFFECT* Description(int set, int i) const;
    template <typename T>
    bool ReadBlock(int set, int i, T* out, size_t count) const;
    template <typename T>
    bool WriteBlock(int set, int i, const T* in) const;

    std::map<int, std::vector<Item>> m_items;
    CInputEffectManager* m_manager;
    IDirectInputDevice7* m_device;
};
