/*
 * Ties three lifetimes together: the primary buffer holds the DirectSound object, which holds the
 * OpenAL device. The way back from object to primary is a plain pointer that the dying primary
 * clears, so the two do not keep each other alive. Listener settings are kept in the device, not
 * in the primary, which just edits them; format, volume, pan and play state belong to the primary
 * itself.
 */
#pragma once
// The DirectSound object and its primary buffer, which carries the device's
// 3D listener.
#include "AlDevice.h"

#include <atomic>

namespace dsound {

class PrimaryBuffer;

class DirectSoundObject final : public IDirectSound {
public:
    // Takes over the caller's reference to the device, so there is no AddRef here.
    explicit DirectSoundObject(AlDevice* device) : m_device(device) {}

    AlDevice* Device() const { return m_device; }
    DWORD Level() const { return m_level; }
    // Called by the primary's destructor under the layer lock, so that the next primary request
    // makes a new one.
    void PrimaryGone() { m_primary = nullptr; }

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer, IUnknown* outer) override;
    HRESULT GetCaps(DSCAPS* caps) override;
    HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** duplicate) override;
    HRESULT SetCooperativeLevel(HWND window, DWORD level) override;
    HRESULT Compact() override;
    HRESULT GetSpeakerConfig(DWORD* config) override;
    HRESULT SetSpeakerConfig(DWORD config) override;
    HRESULT Initialize(const GUID* device) override;

private:
    // Private, so that the object can end only through its own Release.
    ~DirectSoundObject() override;

    // Starts at one, the reference handed to whoever created the object.
    std::atomic<ULONG> m_refs{1};
    AlDevice* m_device;  // one reference
    // 0 means that no level has been set yet, and CreateSoundBuffer refuses to work.
    DWORD m_level = 0;
    PrimaryBuffer* m_primary = nullptr;  // not counted: the primary holds this object
};

// One object with one count behind two interfaces, so a listener pointer alone keeps the primary
// buffer alive.
class PrimaryBuffer final : public IDirectSoundBuffer, public IDirectSound3DListener {
public:
    PrimaryBuffer(DirectSoundObject* owner, DWORD flags);
    void AddFlags(DWORD flags) { m_flags |= flags; }

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT GetCaps(DSBCAPS* caps) override;
    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override;
    HRESULT GetFormat(WAVEFORMATEX* format, DWORD sizeAllocated, DWORD* sizeWritten) override;
    HRESULT GetVolume(LONG* volume) override;
    HRESULT GetPan(LONG* pan) override;
    HRESULT GetFrequency(DWORD* frequency) override;
    HRESULT GetStatus(DWORD* status) override;
    HRESULT Initialize(IDirectSound* directSound, const DSBUFFERDESC* desc) override;
    HRESULT Lock(DWORD offset, DWORD bytes, void** audio1, DWORD* bytes1, void** audio2, DWORD* bytes2,
                 DWORD flags) override;
    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override;
    HRESULT SetCurrentPosition(DWORD position) override;
    HRESULT SetFormat(const WAVEFORMATEX* format) override;
    HRESULT SetVolume(LONG volume) override;
    HRESULT SetPan(LONG pan) override;
    HRESULT SetFrequency(DWORD frequency) override;
    HRESULT Stop() override;
    HRESULT Unlock(void* audio1, DWORD bytes1, void* audio2, DWORD bytes2) override;
    HRESULT Restore() override;

    HRESULT GetAllParameters(DS3DLISTENER* params) override;
    HRESULT GetDistanceFactor(float* factor) override;
    HRESULT GetDopplerFactor(float* factor) override;
    HRESULT GetOrientation(D3DVECTOR* front, D3DVECTOR* top) override;
    HRESULT GetPosition(D3DVECTOR* position) override;
    HRESULT GetRolloffFactor(float* factor) override;
    HRESULT GetVelocity(D3DVECTOR* velocity) override;
    HRESULT SetAllParameters(const DS3DLISTENER* params, DWORD apply) override;
    HRESULT SetDistanceFactor(float factor, DWORD apply) override;
    HRESULT SetDopplerFactor(float factor, DWORD apply) override;
    HRESULT SetOrientation(float frontX, float frontY, float frontZ, float topX, float topY, float topZ,
                           DWORD apply) override;
    HRESULT SetPosition(float x, float y, float z, DWORD apply) override;
    HRESULT SetRolloffFactor(float factor, DWORD apply) override;
    HRESULT SetVelocity(float x, float y, float z, DWORD apply) override;
    HRESULT CommitDeferredSettings() override;

private:
    ~PrimaryBuffer() override;
    // Runs change on a copy of the pending listener settings and stores the copy only if it is
    // valid; the setters below are built on it.
    template <typename Change>
    HRESULT ChangeListener(DWORD apply, Change change);
    // Reads the one field that the member pointer names, under the layer lock.
    template <typename T>
    HRESULT GetListener(T* out, T DS3DLISTENER::*field);

    std::atomic<ULONG> m_refs{1};
    DirectSoundObject* m_owner;  // one reference
    // Not counted here: it stays valid because m_owner holds a reference to it.
    AlDevice* m_device;
    DWORD m_flags;
    // Kept to be reported by GetFormat and GetCaps; setting it does not change OpenAL's output.
    WAVEFORMATEX m_format;
    // Reported by GetStatus; Play and Stop change this flag and leave the sources alone.
    bool m_playing = false;
    LONG m_volume = 0;
    // Kept for GetPan; unlike the volume, it is not passed to OpenAL.
    LONG m_pan = 0;
};

}  // namespace dsound
