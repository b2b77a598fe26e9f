#pragma once
// A secondary buffer: its own sources over shared data (BufferData), with the
// 3D-buffer interface and the EAX buffer property set when it has 3D control.
#include "BufferData.h"

#include <atomic>
#include <memory>

namespace dsound {

class SecondaryBuffer final : public IDirectSoundBuffer, public IDirectSound3DBuffer, public IKsPropertySet {
public:
    // The description is checked by the caller (DirectSound object).
    static HRESULT Create(AlDevice* device, const DSBUFFERDESC& desc, IDirectSoundBuffer** out);
    static HRESULT Duplicate(SecondaryBuffer* original, IDirectSoundBuffer** out);

    AlDevice* Device() const { return m_device; }
    // The OpenAL sources: two (left and right side) for a 2D buffer, one for 3D.
    int SourceCount() const { return m_sourceCount; }
    ALuint Source(int index) const { return m_sources[index]; }

    // For the device: deferred 3D settings, and the listener having moved.
    bool Dirty3D() const { return m_dirty3D; }
    void Commit3D();
    void Refresh3D();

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

    HRESULT GetAllParameters(DS3DBUFFER* params) override;
    HRESULT GetConeAngles(DWORD* inside, DWORD* outside) override;
    HRESULT GetConeOrientation(D3DVECTOR* orientation) override;
    HRESULT GetConeOutsideVolume(LONG* volume) override;
    HRESULT GetMaxDistance(float* distance) override;
    HRESULT GetMinDistance(float* distance) override;
    HRESULT GetMode(DWORD* mode) override;
    HRESULT GetPosition(D3DVECTOR* position) override;
    HRESULT GetVelocity(D3DVECTOR* velocity) override;
    HRESULT SetAllParameters(const DS3DBUFFER* params, DWORD apply) override;
    HRESULT SetConeAngles(DWORD inside, DWORD outside, DWORD apply) override;
    HRESULT SetConeOrientation(float x, float y, float z, DWORD apply) override;
    HRESULT SetConeOutsideVolume(LONG volume, DWORD apply) override;
    HRESULT SetMaxDistance(float distance, DWORD apply) override;
    HRESULT SetMinDistance(float distance, DWORD apply) override;
    HRESULT SetMode(DWORD mode, DWORD apply) override;
    HRESULT SetPosition(float x, float y, float z, DWORD apply) override;
    HRESULT SetVelocity(float x, float y, float z, DWORD apply) override;

    HRESULT Get(REFGUID set, ULONG id, void* instanceData, ULONG instanceLength, void* propertyData,
                ULONG dataLength, ULONG* bytesReturned) override;
    HRESULT Set(REFGUID set, ULONG id, void* instanceData, ULONG instanceLength, void* propertyData,
                ULONG dataLength) override;
    HRESULT QuerySupport(REFGUID set, ULONG id, ULONG* support) override;

private:
    SecondaryBuffer(AlDevice* device, std::shared_ptr<BufferData> data, DWORD flags);
    ~SecondaryBuffer() override;
    HRESULT CreateSources();
    bool Has3D() const { return (m_flags & DSBCAPS_CTRL3D) != 0; }
    ALint State() const;
    // The cursor in frames; notices a buffer that has played to its end,
    // whose cursor stays at the end until it is played or moved again.
    DWORD CursorFrame();
    void MoveTo(DWORD frame);
    void ApplyGains();
    void ApplyPitch();
    void ApplySend();
    void Apply3D();
    template <typename T>
    HRESULT Get3D(T* out, T DS3DBUFFER::*field);
    // Stores a changed copy of the pending 3D values; commits it unless deferred.
    template <typename Change>
    HRESULT Change3D(DWORD apply, Change change);

    std::atomic<ULONG> m_refs{1};
    AlDevice* m_device;
    std::shared_ptr<BufferData> m_data;
    const DWORD m_flags;
    ALuint m_sources[2] = {0, 0};
    int m_sourceCount = 0;
    ALuint m_sendFilter = 0;
    LONG m_volume = 0;
    LONG m_pan = 0;
    DWORD m_frequency = DSBFREQUENCY_ORIGINAL;
    bool m_looping = false;
    bool m_started = false;   // played since the cursor was last placed
    bool m_atEnd = false;     // played to its end, not started or moved since
    DWORD m_startFrame = 0;   // where a stopped buffer starts
    DS3DBUFFER m_pending3D{};
    DS3DBUFFER m_current3D{};
    bool m_dirty3D = false;
    bool m_muted = false;
    float m_reverbMix = EAX_REVERBMIX_USEDISTANCE;
};

}  // namespace dsound
