#pragma once
// One open OpenAL device with its context, shared by every DirectSound object
// created on it and kept alive by them and by their buffers. It holds what
// DirectSound keeps per device: the 3D listener, the EAX reverb (one EFX
// effect slot) and the registry of 3D buffers that listener changes reach.
// Every member is used under LayerLock with the context current.
#include "Layer.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <string>
#include <vector>

namespace dsound {

class SecondaryBuffer;

// Access bits of mapped buffer storage (AL_SOFT_map_buffer).
using MapBits = unsigned int;

// Extension entry points, loaded once the context is current.
struct AlApi {
    // Buffer storage that stays mapped while sources play it.
    void (*bufferStorage)(ALuint, ALenum, const ALvoid*, ALsizei, ALsizei, MapBits) = nullptr;
    void* (*mapBuffer)(ALuint, ALsizei, ALsizei, MapBits) = nullptr;
    void (*unmapBuffer)(ALuint) = nullptr;
    LPALDEFERUPDATESSOFT deferUpdates = nullptr;
    LPALPROCESSUPDATESSOFT processUpdates = nullptr;
    LPALGENEFFECTS genEffects = nullptr;
    LPALDELETEEFFECTS deleteEffects = nullptr;
    LPALEFFECTI effecti = nullptr;
    LPALEFFECTF effectf = nullptr;
    LPALEFFECTFV effectfv = nullptr;
    LPALGENFILTERS genFilters = nullptr;
    LPALDELETEFILTERS deleteFilters = nullptr;
    LPALFILTERI filteri = nullptr;
    LPALFILTERF filterf = nullptr;
    LPALGENAUXILIARYEFFECTSLOTS genSlots = nullptr;
    LPALDELETEAUXILIARYEFFECTSLOTS deleteSlots = nullptr;
    LPALAUXILIARYEFFECTSLOTI sloti = nullptr;
    LPALAUXILIARYEFFECTSLOTF slotf = nullptr;
};

constexpr MapBits kMapWrite = 0x2;
constexpr MapBits kMapPersistent = 0x4;

// One entry of DirectSoundEnumerateA.
struct DeviceEntry {
    bool hasGuid;
    GUID guid;
    std::string description;
    std::string alName;  // empty: OpenAL's default device
};

std::vector<DeviceEntry> ListDevices();

class AlDevice {
public:
    // The device a GUID names (null: the default), shared with whoever has it open.
    static HRESULT Acquire(const GUID* guid, AlDevice** device);
    void AddRef() { ++m_refs; }
    void Release();

    // Locks the layer and makes the device's context current on this thread
    // for the scope, giving the thread its previous context back after it, so
    // that other users of OpenAL in the process are not disturbed.
    class Use {
    public:
        explicit Use(AlDevice* device) : m_guard(LayerLock()), m_previous(device->Enter()) {}
        ~Use() { Leave(m_previous); }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        LayerGuard m_guard;
        ALCcontext* m_previous;
    };

    const AlApi& Api() const { return m_api; }
    ALCdevice* Handle() const { return m_device; }
    bool IsStandIn() const { return m_standIn; }

    void FillCaps(DSCAPS* caps) const;
    DWORD SpeakerConfig() const { return m_speakerConfig; }
    void SetSpeakerConfig(DWORD config) { m_speakerConfig = config; }
    void BufferCreated() { ++m_liveBuffers; }
    void BufferDestroyed() { --m_liveBuffers; }

    // The listener: what was set last (`pending`), and what the mixer uses.
    DS3DLISTENER pending;
    DS3DLISTENER current;
    bool listenerDirty = false;
    // Applies the pending listener, and every deferred 3D-buffer setting too
    // when `all` is set, in one update of the mixer.
    void Commit(bool all);

    // Reverb: an EFX effect slot standing in for the EAX 1.0 listener set.
    bool HasReverb() const { return m_slot != 0; }
    ALuint ReverbSlot() const { return m_slot; }
    const EAX_REVERBPROPERTIES& Reverb() const { return m_eax; }
    void SetReverb(const EAX_REVERBPROPERTIES& eax);

    void Register3D(SecondaryBuffer* buffer);
    void Unregister3D(SecondaryBuffer* buffer);

private:
    ALCcontext* Enter();
    static void Leave(ALCcontext* previous);
    AlDevice() = default;
    ~AlDevice();
    // Opens the system device of that OpenAL name (empty: the default), or the stand-in.
    HRESULT Open(const std::string& key, const StandInDevice* standIn);
    bool LoadApi();
    void CreateReverb();
    void ApplyListener();

    int m_refs = 1;
    std::string m_key;  // the OpenAL name, or the stand-in's key
    bool m_standIn = false;
    bool m_staticHardwareOnly = false;
    ALCdevice* m_device = nullptr;
    ALCcontext* m_context = nullptr;
    AlApi m_api;
    DWORD m_speakerConfig = DSSPEAKER_COMBINED(DSSPEAKER_STEREO, DSSPEAKER_GEOMETRY_WIDE);
    int m_liveBuffers = 0;
    ALuint m_effect = 0;
    ALuint m_slot = 0;
    ALenum m_effectType = 0;
    EAX_REVERBPROPERTIES m_eax{};
    std::vector<SecondaryBuffer*> m_3dBuffers;
};

// Direct3D's left-handed space to OpenAL's right-handed one.
inline void ToAl(const D3DVECTOR& v, ALfloat out[3])
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = -v.z;
}

}  // namespace dsound
