// RIFF WAVE files through mmio: the reader behind the sample loader and the
// stream opener, and the file forms of loading and streaming.
#include "ArchiveHook.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr FOURCC kWave = mmioFOURCC('W', 'A', 'V', 'E');
constexpr FOURCC kFormat = mmioFOURCC('f', 'm', 't', ' ');
constexpr FOURCC kData = mmioFOURCC('d', 'a', 't', 'a');
constexpr uint32_t kFormatBytes = 20;     // what the reader keeps of "fmt "
constexpr uint32_t kMinFormatBytes = 16;  // a WAVEFORMAT without the extra size field

// WAVE fields are stored low byte first, so the bytes 44 AC (hex) give 0xAC44, a rate of 44100.
uint16_t Le16(const uint8_t* b) { return uint16_t(b[0] | b[1] << 8); }
uint32_t Le32(const uint8_t* b) { return uint32_t(Le16(b)) | uint32_t(Le16(b + 2)) << 16; }

// Finds the format and the data, leaving the file at the start of the data.
bool ReadHeader(WavReader* r)
{
    HMMIO f = r->file;
    r->riff = MMCKINFO{};
    r->riff.fccType = kWave;
    // The descended RIFF chunk is kept because it is the parent that confines both later chunk
    // searches.
    if (mmioDescend(f, &r->riff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR) return false;
    r->chunk = MMCKINFO{};
    r->chunk.ckid = kFormat;
    // Chunks ahead of the format are skipped. Searches only run forward, so a file whose data
    // precedes its format is refused.
    if (mmioDescend(f, &r->chunk, &r->riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) return false;
    r->formatBytes = r->chunk.cksize;
    if (r->formatBytes < kMinFormatBytes) return false;
    // A longer chunk keeps its first 20 bytes; the ascent skips the rest.
    uint8_t raw[kFormatBytes] = {};
    // A 16-byte chunk fills only raw[0..15]; the zeroed rest makes the extra size field read as 0.
    // A 40-byte chunk is cut to 20.
    const LONG wanted = LONG(std::min(r->formatBytes, kFormatBytes));
    if (mmioRead(f, reinterpret_cast<char*>(raw), wanted) != wanted) return false;
    r->format = WAVEFORMATEX{Le16(raw), Le16(raw + 2), Le32(raw + 4), Le32(raw + 8), Le16(raw + 12), Le16(raw + 14),
                             Le16(raw + 16)};
    // Without the ascent, the next search would start inside the format chunk and take its
    // leftover bytes for a chunk header.
    if (mmioAscend(f, &r->chunk, 0) != MMSYSERR_NOERROR) return false;

    r->chunk.ckid = kData;
    if (mmioDescend(f, &r->chunk, &r->riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) return false;
    // The size is the file's word: no more is reported than the file holds.
    const LONG start = LONG(r->chunk.dwDataOffset);
    const LONG end = mmioSeek(f, 0, SEEK_END);
    // Measuring the length moved the file position; this puts it back on the first data byte,
    // where the first WavRead must begin.
    if (end < 0 || mmioSeek(f, start, SEEK_SET) != start) return false;
    r->dataBytes = std::min(r->chunk.cksize, uint32_t(end));
    return r->dataBytes != 0;
}

WavReader* Reader(void* user) { return static_cast<WavReader*>(user); }

}  // namespace

// On failure the outputs stay unwritten and no file is left open. On success the position is the
// start of the data, which the stream opener records through a zero seek and returns to when
// looping.
int WavInfo(const char* name, uint32_t* bytes, uint32_t* frequency, uint32_t* bits, uint32_t* channels, void* user)
{
    WavReader* r = Reader(user);
    WavClose(r);  // a source opened again without a close in between
    r->file = r->manager->OpenWavFile(name, r);
    if (!r->file) return 0;
    if (!ReadHeader(r)) {
        WavClose(r);  // the loaders close only what opened successfully
        return 0;
    }
    *bytes = r->dataBytes;
    *frequency = r->format.nSamplesPerSec;
    *bits = r->format.wBitsPerSample;
    *channels = r->format.nChannels;
    return 1;
}

// All or nothing: a short read counts as failure, so callers must not ask for more than remains.
// The stream refill ends the stream's notifications when this returns 0.
int WavRead(void* destination, uint32_t bytes, void* user)
{
    // mmioRead takes a signed count, which a larger value would turn negative.
    if (bytes > uint32_t(INT32_MAX)) return 0;
    return mmioRead(Reader(user)->file, static_cast<char*>(destination), LONG(bytes)) == LONG(bytes);
}

// Offsets count from the start of the file, not of the data: with a plain 44-byte header, the
// first sample is at 44. Returns the new position, or -1 on failure.
int32_t WavSeek(int32_t offset, uint32_t origin, void* user)
{
    int whence;
    switch (origin) {
    case SOUND_SEEK_SET: whence = SEEK_SET; break;
    case SOUND_SEEK_CUR: whence = SEEK_CUR; break;
    case SOUND_SEEK_END: whence = SEEK_END; break;
    default: return -1;
    }
    return mmioSeek(Reader(user)->file, offset, whence);
}

// Clearing the handle makes a repeated close harmless. The reader itself survives, since WavInfo
// may open it again; whoever owns it frees it.
int WavClose(void* user)
{
    WavReader* r = Reader(user);
    if (r->file) mmioClose(r->file, 0);
    r->file = nullptr;
    return 1;
}

HMMIO SoundManager::OpenWavFile(const char* name, WavReader* reader)
{
    soundarchive::Lock lock(m_lockCreated ? &m_lock : nullptr);
    if (reader->firstOpen) {
        // Remembered because another archive may be current by the time the source is opened
        // again.
        reader->archive = soundarchive::Current();
        reader->firstOpen = 0;
        return mmioOpenA(name, nullptr, MMIO_READ);
    }
    // Opened again (data on demand, a short stream): from the same archive.
    BigFileArchive* previous = soundarchive::Exchange(reader->archive);
    HMMIO file = mmioOpenA(name, nullptr, MMIO_READ);
    // Put back whether or not the open succeeded, so other opens keep their archive.
    soundarchive::Exchange(previous);
    return file;
}

// The zeroed memory matters: WavInfo closes before it opens, and a null file handle makes that
// first close do nothing.
WavReader* SoundManager::NewWavReader()
{
    // Freed with std::free along with its sample or stream.
    auto* reader = static_cast<WavReader*>(std::calloc(1, sizeof(WavReader)));
    if (!reader) return nullptr;
    reader->manager = this;
    reader->firstOpen = 1;
    return reader;
}

int SoundManager::LoadSoundFile(const char* name, SoundSample* sample, uint32_t flags)
{
    ClearError();
    if (!m_opened) return Fail(SOUND_ERR_NOT_OPENED);
    if (!name) return Fail(SOUND_ERR_PARAM, 1);
    if (!sample) return Fail(SOUND_ERR_PARAM, 2);
    WavReader* reader = NewWavReader();
    if (!reader) return Fail(SOUND_ERR_MEMORY, 0);
    char resolved[SOUND_MAX_PATH + 1];
    if (!ResolveArchiveName(name, resolved) ||
        !LoadSoundUser(resolved, sample, WavInfo, WavRead, WavClose, reader, flags)) {
        std::free(reader);
        return 0;
    }
    // Ownership passes to the sample only after a successful load; on every earlier failure the
    // reader is freed here.
    sample->flags |= SOUND_SAMPLE_OWNS_USER;
    return 1;
}

// The ownership flag goes in with the open, unlike in LoadSoundFile, because a worker may use the
// stream before this returns. A failed open deletes its stream without freeing the reader, so that
// is done here.
int SoundManager::OpenStreamFileCommon(const SoundStreamEvents* events, const char* name, bool threeD,
                                       Sound3DParams* params, uint32_t flags, SoundStream** stream)
{
    ClearError();
    if (!name) return Fail(SOUND_ERR_PARAM, 1);
    // Cleared early so that a failed allocation or name resolution also leaves null. A null
    // pointer is refused later, by OpenStreamCommon.
    if (stream) *stream = nullptr;
    WavReader* reader = NewWavReader();
    if (!reader) return Fail(SOUND_ERR_MEMORY, 0);
    char resolved[SOUND_MAX_PATH + 1];
    if (!ResolveArchiveName(name, resolved) ||
        !OpenStreamCommon(resolved, threeD, params, flags, stream, WavInfo, WavRead, WavSeek, WavClose, reader, events,
                          SOUND_STREAM_OWNS_USER)) {
        std::free(reader);
        return 0;
    }
    return 1;
}

int SoundManager::OpenStreamFile(const char* name, uint32_t flags, SoundStream** stream)
{
    return OpenStreamFileCommon(nullptr, name, false, nullptr, flags, stream);
}

// The call-back pointers are copied into the stream, so the events record need not outlive this
// call.
int SoundManager::OpenStreamFileWithEvents(const SoundStreamEvents* events, const char* name, uint32_t flags,
                                           SoundStream** stream)
{
    return OpenStreamFileCommon(events, name, false, nullptr, flags, stream);
}

// Fails if the manager was not opened for 3D or the parameters are invalid. For a circular buffer
// they are applied before it starts, so the first sound is already placed.
int SoundManager::Open3DStreamFile(const char* name, Sound3DParams* params, uint32_t flags, SoundStream** stream)
{
    return OpenStreamFileCommon(nullptr, name, true, params, flags, stream);
}

int SoundManager::Open3DStreamFileWithEvents(const SoundStreamEvents* events, const char* name,
                                             Sound3DParams* params, uint32_t flags, SoundStream** stream)
{
    return OpenStreamFileCommon(events, name, true, params, flags, stream);
}
