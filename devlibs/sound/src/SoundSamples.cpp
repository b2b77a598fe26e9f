// Samples: the client loaders, filling new buffers from a sample, freeing it.
#include "sound/SoundManager.h"

#include <cstdlib>
#include <cstring>

namespace {

// Builds samples through client call-backs, copies or decodes their data into DirectSound buffers,
// and frees them with those buffers. A load runs info, then read, then close; info opens the
// source, so close follows only when info succeeded. A plain sample keeps its PCM data, an
// on-demand one keeps only the description and reads again for each fill, and a decoded one keeps
// the encoded source. The size in desc, set at load time, governs the later reads and fills. A
// sample must stay alive while pool buffers refer to it.
constexpr size_t kDataSpare = 16;  // bytes allocated after a sample's data

// Empties the record of a loader's sample and gives it a copy of the name;
// false, the record left invalid, when there is no memory for the copy.
bool StartRecord(SoundSample* sample, const char* name)
{
    *sample = SoundSample{};
    // Counts the terminating zero, so the copy is a complete string and the caller's may go away.
    const size_t n = std::strlen(name) + 1;
    sample->name = static_cast<char*>(std::malloc(n));
    if (!sample->name) return false;
    std::memcpy(sample->name, name, n);
    sample->size = SOUND_SAMPLE_SIZE;
    return true;
}

// The buffer flags of every sample: static, with frequency, pan and volume
// control, and the accurate play cursor.
constexpr DWORD kSampleBufferFlags = DSBCAPS_STATIC | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN |
                                     DSBCAPS_CTRLVOLUME | DSBCAPS_GETCURRENTPOSITION2;

}  // namespace

// User blocks handed over with SOUND_SAMPLE_OWNS_USER must come from malloc, since they end here.
void SoundManager::FreeOwnedUser(void* user) { std::free(user); }

// Describes a PCM buffer, with the format in a heap block that the caller must release with
// std::free. The values are not checked here. If memory runs out, lpwfxFormat is left null, so
// cleaning up afterwards is harmless.
int SoundManager::FillBufferDesc(DSBUFFERDESC* desc, uint32_t bytes, uint32_t frequency, uint32_t bits,
                                 uint32_t channels)
{
    ClearError();
    if (!desc) return Fail(SOUND_ERR_PARAM, 1);
    *desc = DSBUFFERDESC{};
    desc->dwSize = DSBUFFERDESC_BYTES;
    desc->dwFlags = kSampleBufferFlags;
    desc->dwBufferBytes = bytes;
    auto* f = static_cast<WAVEFORMATEX*>(std::calloc(1, sizeof(WAVEFORMATEX)));
    if (!f) return Fail(SOUND_ERR_MEMORY, 1);
    f->wFormatTag = WAVE_FORMAT_PCM;
    f->nChannels = static_cast<WORD>(channels);
    f->nSamplesPerSec = frequency;
    // Bytes of one frame over all channels: 16 bits and 2 channels give 16 / 8 * 2 = 4, and at
    // 44100 Hz the next line gives 176400 bytes per second.
    f->nBlockAlign = static_cast<WORD>(bits / 8 * channels);
    f->nAvgBytesPerSec = f->nBlockAlign * frequency;
    f->wBitsPerSample = static_cast<WORD>(bits);
    desc->lpwfxFormat = f;
    return 1;
}

// Frees what a loader allocated and marks the record invalid.
void SoundManager::FreeSampleLoader(SoundSample* sample)
{
    std::free(sample->name);
    std::free(sample->desc.lpwfxFormat);
    std::free(sample->data);
    sample->name = nullptr;
    sample->desc.lpwfxFormat = nullptr;
    sample->data = nullptr;
    sample->size = 0;
}

// Overwrites the record without freeing its old contents, so a sample in use must go through
// FreeSound first. On failure the record holds nothing allocated, and the user pointer is still
// the caller's to free, even with SOUND_SAMPLE_OWNS_USER.
int SoundManager::LoadSoundUser(const char* name, SoundSample* sample, SoundInfoCallback info,
                                SoundReadCallback read, SoundCloseCallback close, void* user, uint32_t flags)
{
    ClearError();
    if (!name) return Fail(SOUND_ERR_PARAM, 1);
    if (!sample) return Fail(SOUND_ERR_PARAM, 2);
    if (!info) return Fail(SOUND_ERR_PARAM, 3);
    if (!read) return Fail(SOUND_ERR_PARAM, 4);
    if (!close) return Fail(SOUND_ERR_PARAM, 5);
    if (!StartRecord(sample, name)) return Fail(SOUND_ERR_MEMORY, 2);
    sample->info = info;
    sample->read = read;
    sample->close = close;
    sample->user = user;
    sample->flags = flags;

    uint32_t bytes = 0, frequency = 0, bits = 0, channels = 0;
    // A failed info counts as a source that never opened, so close is not called.
    if (!info(sample->name, &bytes, &frequency, &bits, &channels, user)) {
        FreeSampleLoader(sample);
        return Fail(SOUND_ERR_USER_INFO, 0);
    }
    if (!FillBufferDesc(&sample->desc, bytes, frequency, bits, channels)) {
        // The error is kept across close, which is client code and might use the manager, and is
        // then reported again.
        const int32_t code = m_lastError;
        const uint32_t detail = m_lastDetail;
        close(user);
        FreeSampleLoader(sample);
        return Fail(code, detail);
    }
    // Only the name, call-backs and description remain; FillBufferFromSample opens the source
    // again through info.
    if (flags & SOUND_SAMPLE_ON_DEMAND) {
        close(user);
        return 1;
    }
    // The source is still open from the info call above, hence no reopening.
    if (ReadSampleData(sample, false)) return 1;
    const int32_t code = m_lastError;  // the source has been closed
    const uint32_t detail = m_lastDetail;
    FreeSampleLoader(sample);
    return Fail(code, detail);
}

// Reads the whole source into a new block and closes it, whether the read worked or not. With
// reopen false the caller must have opened it through info.
int SoundManager::ReadSampleData(SoundSample* sample, bool reopen)
{
    ClearError();
    if (!ValidSample(sample) || !sample->info || !sample->read || !sample->close) return Fail(SOUND_ERR_PARAM, 1);
    if (reopen) {
        // The values from reopening are dropped: the size comes from desc, which the buffers were
        // created with. A source that has changed its length since loading is still read for the
        // old length.
        uint32_t bytes, frequency, bits, channels;
        if (!sample->info(sample->name, &bytes, &frequency, &bits, &channels, sample->user))
            return Fail(SOUND_ERR_USER_INFO, 0);
    }
    std::free(sample->data);
    const uint32_t bytes = sample->desc.dwBufferBytes;
    // The spare bytes are not passed to read as part of the size; they also keep the request above
    // zero for an empty sound.
    sample->data = static_cast<uint8_t*>(std::malloc(size_t(bytes) + kDataSpare));
    if (!sample->data) {
        sample->close(sample->user);
        return Fail(SOUND_ERR_MEMORY, 1);
    }
    if (sample->read(sample->data, bytes, sample->user)) {
        sample->close(sample->user);
        return 1;
    }
    std::free(sample->data);
    sample->data = nullptr;
    sample->close(sample->user);
    return Fail(SOUND_ERR_USER_READ, 2);
}

// Works with two sizes: pcmBytes describes the buffer to be created, sourceBytes the encoded block
// kept in data. A source of 10000 bytes may thus stand for a buffer of 40000.
int SoundManager::LoadSoundUserDecoded(const char* name, SoundSample* sample, SoundDecodedInfoCallback info,
                                       SoundReadCallback read, SoundCloseCallback close, SoundDecodeCallback decode,
                                       void* user, uint32_t flags)
{
    ClearError();
    if (!name) return Fail(SOUND_ERR_PARAM, 1);
    if (!sample) return Fail(SOUND_ERR_PARAM, 2);
    if (!info) return Fail(SOUND_ERR_PARAM, 3);
    if (!read) return Fail(SOUND_ERR_PARAM, 4);
    if (!close) return Fail(SOUND_ERR_PARAM, 5);
    if (!decode) return Fail(SOUND_ERR_PARAM, 6);
    if (!StartRecord(sample, name)) return Fail(SOUND_ERR_MEMORY, 2);
    sample->decodedInfo = info;
    sample->decodedRead = read;
    sample->decodedClose = close;
    sample->decode = decode;
    sample->user = user;
    // The source is always kept: buffers are decoded from it.
    sample->flags = (flags & ~SOUND_SAMPLE_ON_DEMAND) | SOUND_SAMPLE_DECODED;

    uint32_t pcmBytes = 0, sourceBytes = 0, frequency = 0, bits = 0, channels = 0;
    if (!info(sample->name, &pcmBytes, &sourceBytes, &frequency, &bits, &channels, user)) {
        FreeSampleLoader(sample);
        return Fail(SOUND_ERR_USER_INFO, 0);
    }
    int32_t code = 0;
    uint32_t detail = 0;
    // The steps form one chain, so the first failure skips the rest and all outcomes meet at the
    // single close below.
    if (!FillBufferDesc(&sample->desc, pcmBytes, frequency, bits, channels)) {
        code = m_lastError;
        detail = m_lastDetail;
    } else if (!(sample->data = static_cast<uint8_t*>(std::malloc(size_t(sourceBytes) + kDataSpare)))) {
        code = SOUND_ERR_MEMORY;
        detail = 1;
    } else if (!read(sample->data, sourceBytes, user)) {
        code = SOUND_ERR_USER_READ;
        detail = 2;
    }
    close(user);
    if (code) {
        FreeSampleLoader(sample);
        return Fail(code, detail);
    }
    Log("\tSound (%s) just loaded...", sample->name);
    return 1;
}

// Buffers already filled keep playing, as they have their own copy. A sample not loaded on demand
// can fill no further buffer after this, because the fill refuses a null source.
int SoundManager::FreeSampleData(SoundSample* sample)
{
    ClearError();
    if (!ValidSample(sample)) return Fail(SOUND_ERR_PARAM, 1);
    std::free(sample->data);
    sample->data = nullptr;
    return 1;
}

// Chooses the way by the sample's flags: decode from the kept source, or copy PCM, which is read
// first and dropped afterwards when loaded on demand. The buffer must have been created with at
// least dwBufferBytes.
int SoundManager::FillBufferFromSample(SoundBuffer* buffer, SoundSample* sample)
{
    ClearError();
    if (!m_opened) return Fail(SOUND_ERR_NOT_OPENED);
    if (!ValidBuffer(buffer)) return Fail(SOUND_ERR_PARAM, 1);
    if (!ValidSample(sample)) return Fail(SOUND_ERR_PARAM, 2);
    if (sample->flags & SOUND_SAMPLE_DECODED)
        return FillBufferDecoded(buffer, sample->decode, sample->desc.dwBufferBytes, sample->data, sample->user);
    const bool onDemand = (sample->flags & SOUND_SAMPLE_ON_DEMAND) != 0;
    if (onDemand) ReadSampleData(sample, true);
    // When an on-demand read fails after allocating, data is null and the copy refuses it, so the
    // failure still reaches the caller.
    const int result = CopyToBuffer(buffer, 0, sample->desc.dwBufferBytes, sample->data);
    if (onDemand) {
        std::free(sample->data);
        sample->data = nullptr;
    }
    return result;
}

namespace {

// Locks a buffer, taking it back once when it was lost.
HRESULT LockBuffer(IDirectSoundBuffer* b, DWORD offset, DWORD bytes, void** p1, DWORD* n1, void** p2, DWORD* n2,
                   bool* lost)
{
    // DirectSound may return the range in two parts when it runs past the buffer's end. Restore
    // recovers the memory of a lost buffer but not its sound, which the caller is about to write.
    HRESULT hr = b->Lock(offset, bytes, p1, n1, p2, n2, 0);
    *lost = false;
    if (hr == DSERR_BUFFERLOST) {
        *lost = true;
        hr = b->Restore();
        if (SUCCEEDED(hr)) hr = b->Lock(offset, bytes, p1, n1, p2, n2, 0);
    }
    return hr;
}

}  // namespace

// Writes bytes at offset, continuing at the buffer's start when the range passes its end; the
// stream's circular buffer can be filled this way.
int SoundManager::CopyToBuffer(SoundBuffer* buffer, uint32_t offset, uint32_t bytes, const void* source)
{
    ClearError();
    if (!m_opened) return Fail(SOUND_ERR_NOT_OPENED);
    if (!ValidBuffer(buffer) || !buffer->buffer) return Fail(SOUND_ERR_PARAM, 1);
    if (!source) return Fail(SOUND_ERR_PARAM, 4);
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    bool lost;
    HRESULT hr = LockBuffer(buffer->buffer, offset, bytes, &p1, &n1, &p2, &n2, &lost);
    // The lost flag picks the error code: a failure after the buffer was found lost, in Restore or
    // in the second Lock, is reported as a lost buffer.
    if (FAILED(hr)) return Fail(lost ? SOUND_ERR_BUFFER_LOST : SOUND_ERR_LOCK, static_cast<uint32_t>(hr));
    std::memcpy(p1, source, n1);
    // The second part continues the source where the first stopped. In a buffer of 1000, 300 bytes
    // at offset 900 give n1 = 100 and n2 = 200, copied from source + 100.
    if (p2 && n2) std::memcpy(p2, static_cast<const uint8_t*>(source) + n1, n2);
    hr = buffer->buffer->Unlock(p1, n1, p2, n2);
    if (FAILED(hr)) return Fail(SOUND_ERR_UNLOCK, static_cast<uint32_t>(hr));
    return 1;
}

int SoundManager::FillBufferDecoded(SoundBuffer* buffer, SoundDecodeCallback decode, uint32_t bytes,
                                    const void* source, void* user)
{
    ClearError();
    if (!m_opened) return Fail(SOUND_ERR_NOT_OPENED);
    if (!ValidBuffer(buffer) || !buffer->buffer) return Fail(SOUND_ERR_PARAM, 1);
    if (!decode) return Fail(SOUND_ERR_PARAM, 2);
    if (!source) return Fail(SOUND_ERR_PARAM, 4);
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    bool lost;
    HRESULT hr = LockBuffer(buffer->buffer, 0, bytes, &p1, &n1, &p2, &n2, &lost);
    if (FAILED(hr)) return Fail(lost ? SOUND_ERR_BUFFER_LOST : SOUND_ERR_LOCK, static_cast<uint32_t>(hr));
    // The size passed is that of the PCM to produce, not of the encoded source, so the decoder has
    // to know from its data or the user pointer where the source ends. Locking from offset 0 gives
    // a single part as long as bytes does not exceed the buffer.
    decode(p1, source, n1, user);
    if (p2 && n2) Log("Problem : should not have two buffers portions");
    hr = buffer->buffer->Unlock(p1, n1, p2, n2);
    if (FAILED(hr)) return Fail(SOUND_ERR_UNLOCK, static_cast<uint32_t>(hr));
    return 1;
}

// Empties the sample but does not delete the record, which stays the caller's. Its buffers are
// stopped and removed from the pool, so this is not for use from one of their own call-backs.
int SoundManager::FreeSound(SoundSample* sample)
{
    ClearError();
    if (!ValidSample(sample)) return Fail(SOUND_ERR_PARAM, 1);
    // Buffers go first, because freeing each record still looks up the sample's list. Slots are
    // emptied, not erased, so the index stays right during the loop.
    for (size_t i = 0; i < m_pool.size(); ++i)
        if (m_pool[i] && m_pool[i]->sample == sample) FreePoolRecord(static_cast<int32_t>(i));
    std::free(sample->instances);
    sample->instances = nullptr;
    sample->instanceSlots = 0;
    sample->instanceCount = 0;
    if (sample->flags & SOUND_SAMPLE_OWNS_USER) FreeOwnedUser(sample->user);
    sample->user = nullptr;
    if (!(sample->flags & SOUND_SAMPLE_ON_DEMAND)) std::free(sample->data);
    sample->data = nullptr;
    std::free(sample->desc.lpwfxFormat);
    sample->desc.lpwfxFormat = nullptr;
    std::free(sample->name);
    sample->name = nullptr;
    // Marks the record invalid, as FreeSampleLoader does.
    sample->size = 0;
    ClearError();
    return 1;
}
