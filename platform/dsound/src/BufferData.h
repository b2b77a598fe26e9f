#pragma once
// The sound data of a secondary buffer, shared with its duplicates: the bytes
// the caller locks, and the OpenAL buffers the sources play, kept mapped so
// that unlocked bytes reach the mixer even while it plays them.
//
// A 2D buffer is played by two sources with direct channels, one per output
// side, so that pan attenuates each side exactly as DirectSound does: its
// data is held twice in stereo form, once with only the left (or mono)
// channel and once with only the right. A 3D buffer is one spatialised source
// playing the data as it is.
#include "AlDevice.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace dsound {

class BufferData {
public:
    static HRESULT Create(AlDevice* device, const WAVEFORMATEX& format, DWORD bytes, bool spatial,
                          std::shared_ptr<BufferData>* out);
    ~BufferData();
    BufferData(const BufferData&) = delete;
    BufferData& operator=(const BufferData&) = delete;

    // Copies bytes [offset, offset + count) of the locked data to the mixer.
    void Upload(DWORD offset, DWORD count);

    const WAVEFORMATEX& Format() const { return m_format; }
    DWORD Size() const { return static_cast<DWORD>(m_bytes.size()); }
    DWORD Frames() const { return m_frames; }
    uint8_t* Bytes() { return m_bytes.data(); }
    bool Spatial() const { return m_spatial; }
    int AlBufferCount() const { return m_spatial ? 1 : 2; }
    ALuint AlBuffer(int index) const { return m_al[index]; }

private:
    BufferData(AlDevice* device, const WAVEFORMATEX& format, DWORD bytes, bool spatial);

    AlDevice* m_device;
    WAVEFORMATEX m_format;
    std::vector<uint8_t> m_bytes;
    DWORD m_frames;
    bool m_spatial;
    ALuint m_al[2] = {0, 0};
    uint8_t* m_mapped[2] = {nullptr, nullptr};
};

}  // namespace dsound
