// Streams: opening (a circular buffer refilled chunk by chunk, or a sample
// for a sound shorter than that buffer), the refill and end call-backs that
// run on the notification worker, and closing.
#include "sound/SoundManager.h"

#include "platwin/WinTime.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr int32_t kStreamChunks = 32;

// The stream whose notification is being dispatched: the current entry's context.
SoundStream* DispatchedStream(SoundBuffer* buffer)
{
    return static_cast<SoundStream*>(buffer->notifications[buffer->nextNotification].context);
}

// Ends the stream's notifications from inside their dispatch: the buffer is
// stopped and the table removed once the call-back has returned.
void EndFromCallback(SoundManager* manager, SoundBuffer* buffer) { manager->StopNotifyWorker(buffer); }

// The byte that sounds as silence: 8-bit PCM is unsigned.
uint8_t Silence(SoundBuffer* buffer)
{
    WAVEFORMATEX f{};
    const HRESULT hr = SoundManager::IDirectSoundBuffer_GetFormat(buffer->buffer, &f, WAVEFORMATEX_BYTES, nullptr);
    return SUCCEEDED(hr) && f.wBitsPerSample == 8 ? 0x80 : 0x00;
}

}  // namespace

void StreamRefillNotify(SoundManager* manager, SoundBuffer* buffer, int32_t value)
{
    SoundStream* s = DispatchedStream(buffer);
    if (s->onChunk) s->onChunk(manager, s, s->user);
    const uint32_t now = timeGetTime();
    const uint32_t elapsed = now - s->lastRefill;
    s->lastRefill = now;
    // A whole buffer late: the cursor has wrapped round into chunks not yet
    // refilled, so it goes back to where this refill belongs.
    if (elapsed > s->bufferMs) manager->SetBufferPosition(buffer, static_cast<uint32_t>(value));

    const int32_t chunk = s->chunkBytes;
    const uint32_t start = static_cast<uint32_t>(value - chunk + 1);  // the chunk just played
    uint8_t* memory = s->chunkMemory;
    const int32_t readBytes = s->readBytes;
    // Bounded by the chunk, whatever SetStreamSource put in the counts.
    const int32_t n = static_cast<int32_t>(std::clamp<int64_t>(int64_t(s->totalBytes) - readBytes, 0, chunk));
    if (n > 0 && !s->read(memory, static_cast<uint32_t>(n), s->user)) return EndFromCallback(manager, buffer);
    if (n == chunk) {
        s->readBytes = readBytes + n;
    } else if (s->flags & SOUND_STREAM_LOOPING) {
        if (s->onLoop) s->onLoop(manager, s, s->user);
        if (s->seek(s->dataStart, SOUND_SEEK_SET, s->user) < 0 ||
            !s->read(memory + n, static_cast<uint32_t>(chunk - n), s->user))
            return EndFromCallback(manager, buffer);
        s->readBytes = chunk - n;
    } else {
        // Silence until the end position is reached.
        s->readBytes = readBytes + n;
        std::memset(memory + n, Silence(buffer), static_cast<size_t>(chunk - n));
    }
    if (!manager->CopyToBuffer(buffer, start, static_cast<uint32_t>(chunk), memory))
        EndFromCallback(manager, buffer);
}

void StreamEndNotify(SoundManager* manager, SoundBuffer* buffer, int32_t)
{
    SoundStream* s = DispatchedStream(buffer);
    if (s->flags & SOUND_STREAM_LOOPING) return;
    if (--s->lapsLeft >= 0) return;
    EndFromCallback(manager, buffer);
    SoundManager::IDirectSoundBuffer_Stop(buffer->buffer);
    if (s->onEnd) s->onEnd(manager, s, s->user);
}

bool SoundManager::ValidStream(const SoundStream* stream) const
{
    // Looked up before it is read, so that a stream already closed is refused.
    return stream && std::find(m_streams.begin(), m_streams.end(), stream) != m_streams.end() &&
           stream->size == SOUND_STREAM_SIZE;
}

int SoundManager::OpenStream(const char* name, uint32_t flags, SoundStream** stream, SoundInfoCallback info,
                             SoundReadCallback read, SoundSeekCallback seek, SoundCloseCallback close, void* user)
{
    return OpenStreamCommon(name, false, nullptr, flags, stream, info, read, seek, close, user, nullptr, 0);
}

int SoundManager::OpenStreamWithEvents(const SoundStreamEvents* events, const char* name, uint32_t flags,
                                       SoundStream** stream, SoundInfoCallback info, SoundReadCallback read,
                                       SoundSeekCallback seek, SoundCloseCallback close, void* user)
{
    return OpenStreamCommon(name, false, nullptr, flags, stream, info, read, seek, close, user, events, 0);
}

int SoundManager::Open3DStream(const char* name, Sound3DParams* params, uint32_t flags, SoundStream** stream,
                               SoundInfoCallback info, SoundReadCallback read, SoundSeekCallback seek,
                               SoundCloseCallback close, void* user)
{
    return OpenStreamCommon(name, true, params, flags, stream, info, read, seek, close, user, nullptr, 0);
}

int SoundManager::Open3DStreamWithEvents(const SoundStreamEvents* events, const char* name, Sound3DParams* params,
                                         uint32_t flags, SoundStream** stream, SoundInfoCallback info,
                                         SoundReadCallback read, SoundSeekCallback seek, SoundCloseCallback close,
                                         void* user)
{
    return OpenStreamCommon(name, true, params, flags, stream, info, read, seek, close, user, events, 0);
}

// The events and the library's flags are in place before any worker can see
// the stream.
int SoundManager::OpenStreamCommon(const char* name, bool threeD, Sound3DParams* params, uint32_t flags,
                                   SoundStream** out, SoundInfoCallback info, SoundReadCallback read,
                                   SoundSeekCallback seek, SoundCloseCallback close, void* user,
                                   const SoundStreamEvents* events, uint32_t ownFlags)
{
    ClearError();
    if (!name) return Fail(SOUND_ERR_PARAM, 1);
    if (!info || !read || !seek || !close) return Fail(SOUND_ERR_PARAM, 4);
    if (!out) return Fail(SOUND_ERR_PARAM, 3);
    *out = nullptr;
    if (!m_opened) return Fail(SOUND_ERR_NOT_OPENED);
    if (threeD && !Opened3D()) return 0;
    if (threeD && !Valid3D(params)) return Fail(SOUND_ERR_PARAM, 2);
    try {
        m_streams.reserve(m_streams.size() + 1);
    } catch (const std::bad_alloc&) {
        return Fail(SOUND_ERR_MEMORY, 0);
    }
    auto* stream = new (std::nothrow) SoundStream();
    if (!stream) return Fail(SOUND_ERR_MEMORY, 0);
    if (flags & SOUND_STREAM_LOOP) flags |= SOUND_STREAM_LOOPING;
    stream->flags = flags | ownFlags;
    stream->info = info;
    stream->read = read;
    stream->seek = seek;
    stream->close = close;
    stream->user = user;
    if (events) {
        stream->onEnd = events->onEnd;
        stream->onLoop = events->onLoop;
        stream->onChunk = events->onChunk;
    }

    uint32_t bytes = 0, frequency = 0, bits = 0, channels = 0;
    if (!info(name, &bytes, &frequency, &bits, &channels, user)) {
        delete stream;
        return Fail(SOUND_ERR_USER_INFO);
    }
    // The source's word on its format, checked before any size is worked out from it.
    const uint64_t frame = uint64_t(bits / 8) * channels;
    if (bytes > uint32_t(INT32_MAX) || frame == 0 || frame > 0xFFFF || frequency == 0) {
        close(user);
        delete stream;
        return Fail(SOUND_ERR_USER_INFO);
    }
    stream->totalBytes = static_cast<int32_t>(bytes);
    const uint64_t perSecond = frame * frequency;
    int64_t count = kStreamChunks;
    int64_t chunk = int64_t((perSecond + kStreamChunks - 1) / kStreamChunks + 3) / 4 * 4;
    if (flags & SOUND_STREAM_CHUNKING) {
        count = m_streamChunkCount;
        chunk = m_streamChunkBytes;
    }
    const int64_t bufferBytes = count * chunk;
    if (bufferBytes > int64_t(bytes)) {
        if (!OpenWholeStream(stream, name, threeD, params, flags)) return 0;
        *out = stream;
        m_streams.push_back(stream);
        return 1;
    }

    uint32_t kind = SOUND_KIND_2D | SOUND_KIND_NOTIFY;
    if (threeD)
        kind = (m_openFlags & SOUND_OPEN_EMULATE_3D) ? SOUND_KIND_2D | SOUND_KIND_NOTIFY | SOUND_KIND_EMULATED_3D
                                                     : SOUND_KIND_3D | SOUND_KIND_NOTIFY;
    SoundBuffer* buffer = CreateRawBuffer(static_cast<int32_t>(bufferBytes), frequency, bits, channels, kind);
    if (!buffer) {
        const int32_t code = m_lastError;
        const uint32_t detail = m_lastDetail;
        close(user);
        delete stream;
        return Fail(code, detail);
    }
    uint8_t* staging = nullptr;
    SoundNotification* table = nullptr;
    // Nothing of a failed open stays behind, its buffer included.
    auto abandon = [&](int32_t code, uint32_t detail) {
        FreePoolRecord(GetPoolIndex(buffer));  // ends its notifications first
        close(user);
        std::free(staging);
        std::free(table);
        std::free(stream->chunkMemory);
        delete stream;
        return Fail(code, detail);
    };
    buffer->flags |= SOUND_BUFFER_CIRCULAR | SOUND_BUFFER_HELD_BIT;
    staging = static_cast<uint8_t*>(std::malloc(size_t(bufferBytes)));
    if (!staging) return abandon(SOUND_ERR_MEMORY, 0);
    stream->dataStart = seek(0, SOUND_SEEK_CUR, user);
    if (!read(staging, static_cast<uint32_t>(bufferBytes), user)) return abandon(SOUND_ERR_READ_FILE, 0);
    stream->readBytes = static_cast<int32_t>(bufferBytes);
    stream->chunkMemory = static_cast<uint8_t*>(std::malloc(size_t(chunk)));
    if (!stream->chunkMemory) return abandon(SOUND_ERR_MEMORY, 0);
    table = static_cast<SoundNotification*>(std::malloc(sizeof(SoundNotification) * size_t(count + 1)));
    if (!table) return abandon(SOUND_ERR_MEMORY, 0);

    for (int64_t i = 0; i < count; ++i)
        table[i] = {SOUND_NOTIFY_BYTES, int32_t(chunk * (i + 1) - 1), StreamRefillNotify, stream, 0};
    // The end may not share a sample frame with a chunk's notification.
    int32_t end = static_cast<int32_t>(int64_t(bytes) % bufferBytes);
    for (int64_t i = 0; i < count; ++i) {
        if (end / int64_t(frame) == (chunk * (i + 1) - 1) / int64_t(frame)) {
            end = static_cast<int32_t>((end / int64_t(frame) - 1) * int64_t(frame));
            break;
        }
    }
    table[count] = {SOUND_NOTIFY_BYTES, end, StreamEndNotify, stream, 0};
    stream->lapsLeft = static_cast<int32_t>(int64_t(bytes) / bufferBytes);
    stream->chunkCount = static_cast<int32_t>(count);
    stream->chunkBytes = static_cast<int32_t>(chunk);
    stream->bufferMs = static_cast<uint32_t>(uint64_t(bufferBytes) * 1000 / perSecond);
    stream->buffer = buffer;
    if (flags & SOUND_STREAM_LOOPING) buffer->flags |= SOUND_STREAM_LOOPING;
    stream->lastRefill = timeGetTime();

    if (!CopyToBuffer(buffer, 0, static_cast<uint32_t>(bufferBytes), staging) ||
        !SetNotifications(buffer, static_cast<int32_t>(count + 1), table))
        return abandon(m_lastError, m_lastDetail);
    std::free(table);
    table = nullptr;
    if (threeD) {
        CommitListener();
        if (!ApplyBuffer3DParams(buffer, params)) return abandon(m_lastError, m_lastDetail);
    }
    // The circular buffer always loops. Emulated 3D keeps the pan and volume just computed.
    const uint32_t keep = threeD && (m_openFlags & SOUND_OPEN_EMULATE_3D) ? 3 : 0;
    if (!StartBuffer(buffer, flags | SOUND_PLAY_LOOP, keep)) return abandon(m_lastError, m_lastDetail);
    std::free(staging);
    *out = stream;
    m_streams.push_back(stream);
    Log("Streaming file %s : %x", name, static_cast<unsigned>(reinterpret_cast<uintptr_t>(buffer)));
    return 1;
}

// A sound shorter than the circular buffer, loaded whole (the loader opens
// the source again) and played as a sample.
int SoundManager::OpenWholeStream(SoundStream* stream, const char* name, bool threeD, Sound3DParams* params,
                                  uint32_t flags)
{
    stream->close(stream->user);
    auto* sample = new (std::nothrow) SoundSample{};
    if (!sample) {
        delete stream;
        return Fail(SOUND_ERR_MEMORY, 0);
    }
    if (!LoadSoundUser(name, sample, stream->info, stream->read, stream->close, stream->user, 0)) {
        delete sample;
        delete stream;
        return 0;
    }
    const uint32_t playFlags = flags | ((flags & SOUND_STREAM_LOOPING) ? SOUND_PLAY_LOOP : 0);
    if (!(threeD ? Play3D(sample, params, playFlags) : Play2D(sample, playFlags))) {
        const int32_t code = m_lastError;
        const uint32_t detail = m_lastDetail;
        FreeSound(sample);
        delete sample;
        delete stream;
        return Fail(code, detail);
    }
    stream->sample = sample;
    return 1;
}

int SoundManager::CloseStream(SoundStream* stream)
{
    ClearError();
    if (!ValidStream(stream)) return Fail(SOUND_ERR_PARAM, 1);
    if (m_opened) StopStream(stream);
    if (SoundSample* sample = stream->sample) {
        FreeSound(sample);
        delete sample;
    } else {
        // Once this returns no call-back of the stream runs, in either worker mode.
        if (stream->buffer) StopNotifyWorker(stream->buffer);
        stream->close(stream->user);
        if (stream->buffer) FreePoolRecord(GetPoolIndex(stream->buffer));
    }
    std::free(stream->chunkMemory);
    // Loaded whole, the sample did not own the reader: the stream frees it either way.
    if (stream->flags & SOUND_STREAM_OWNS_USER) FreeOwnedUser(stream->user);
    m_streams.erase(std::find(m_streams.begin(), m_streams.end(), stream));
    stream->size = 0;
    delete stream;
    ClearError();
    return 1;
}
