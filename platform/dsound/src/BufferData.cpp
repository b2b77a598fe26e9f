/*
 * Turns a block of PCM bytes into mapped OpenAL buffers. Create allocates the byte copy, generates
 * and maps one OpenAL buffer for 3D sound or two for 2D, and uploads the whole block; later
 * uploads refresh just the changed frames through the same mappings. The mappings stay open until
 * the destructor, so Upload relies on Create having succeeded.
 */
#include "BufferData.h"

#include <algorithm>
#include <cstring>

namespace dsound {

BufferData::BufferData(AlDevice* device, const WAVEFORMATEX& format, DWORD bytes, bool spatial)
    : m_device(device), m_format(format), m_bytes(bytes, 0), m_frames(bytes / format.nBlockAlign), m_spatial(spatial)
{
    // Taken after m_bytes is allocated: if that throws, the device's count has not moved, and no
    // destructor runs to lower it.
    m_device->AddRef();
}

HRESULT BufferData::Create(AlDevice* device, const WAVEFORMATEX& format, DWORD bytes, bool spatial,
                           std::shared_ptr<BufferData>* out)
{
    AlDevice::Use use(device);
    std::shared_ptr<BufferData> data;
    try {
        data.reset(new BufferData(device, format, bytes, spatial));
    } catch (const std::bad_alloc&) {
        return DSERR_OUTOFMEMORY;
    }
    const bool wide = format.wBitsPerSample == 16;
    ALenum alFormat;
    DWORD alBytes;
    if (spatial) {
        alFormat = format.nChannels == 1 ? (wide ? AL_FORMAT_MONO16 : AL_FORMAT_MONO8)
                                         : (wide ? AL_FORMAT_STEREO16 : AL_FORMAT_STEREO8);
        alBytes = data->m_frames * format.nBlockAlign;
    } else {
        alFormat = wide ? AL_FORMAT_STEREO16 : AL_FORMAT_STEREO8;
        // Each side's copy holds two samples a frame: 1000 bytes of 16-bit mono are 500 frames, so
        // 2000 bytes here.
        alBytes = data->m_frames * 2 * (format.wBitsPerSample / 8);
    }
    const AlApi& api = device->Api();
    alGetError();
    for (int i = 0; i < data->AlBufferCount(); ++i) {
        alGenBuffers(1, &data->m_al[i]);
        if (alGetError() != AL_NO_ERROR) {
            // Zero tells the destructor, which runs as data goes out of scope, that there is
            // nothing to delete at this index.
            data->m_al[i] = 0;
            return DSERR_OUTOFMEMORY;
        }
        api.bufferStorage(data->m_al[i], alFormat, nullptr, static_cast<ALsizei>(alBytes),
                          static_cast<ALsizei>(format.nSamplesPerSec), kMapWrite | kMapPersistent);
        data->m_mapped[i] = static_cast<uint8_t*>(
            api.mapBuffer(data->m_al[i], 0, static_cast<ALsizei>(alBytes), kMapWrite | kMapPersistent));
        if (alGetError() != AL_NO_ERROR || !data->m_mapped[i]) {
            data->m_mapped[i] = nullptr;
            return DSERR_OUTOFMEMORY;
        }
    }
    data->Upload(0, bytes);
    *out = std::move(data);
    return DS_OK;
}

BufferData::~BufferData()
{
    {
        AlDevice::Use use(m_device);
        for (int i = 0; i < 2; ++i) {
            if (m_mapped[i]) m_device->Api().unmapBuffer(m_al[i]);
            if (m_al[i]) alDeleteBuffers(1, &m_al[i]);
        }
    }
    // Comes after the block above has closed, as the Use guard works on the device that this may
    // give up.
    m_device->Release();
}

void BufferData::Upload(DWORD offset, DWORD count)
{
    const DWORD align = m_format.nBlockAlign;
    const DWORD first = offset / align;
    // Rounds outwards to whole frames and leaves out a partial one at the end of the data: with
    // 4-byte frames, offset 6 and count 3 give frames 1 and 2.
    const DWORD end = std::min<DWORD>((offset + count + align - 1) / align, m_frames);
    if (first >= end) return;
    if (m_spatial) {
        std::memcpy(m_mapped[0] + first * align, m_bytes.data() + first * align, (end - first) * align);
        return;
    }
    const DWORD sample = m_format.wBitsPerSample / 8;
    // 8-bit PCM is unsigned with its midpoint at 0x80; 16-bit PCM is signed around zero.
    const uint8_t silence = sample == 1 ? 0x80 : 0x00;
    const DWORD right = (m_format.nChannels - 1) * sample;  // the right channel; a mono buffer's only one
    for (DWORD f = first; f < end; ++f) {
        const uint8_t* in = m_bytes.data() + f * align;
        uint8_t* l = m_mapped[0] + f * 2 * sample;
        uint8_t* r = m_mapped[1] + f * 2 * sample;
        std::memcpy(l, in, sample);
        std::memset(l + sample, silence, sample);
        std::memset(r, silence, sample);
        std::memcpy(r + sample, in + right, sample);
    }
}

}  // namespace dsound
