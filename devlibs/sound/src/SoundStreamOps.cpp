// The operations that address a stream: on its sample when it was loaded
// whole, else on its circular buffer; its counts, source and chunking.
#include "sound/SoundManager.h"

#include "platwin/WinTime.h"

#include <climits>

// Carries out stream operations by passing each to the matching sound or buffer call. OnStream
// makes the shared checks, then runs exactly one of two lambdas: the first if the stream has a
// sample, the second if it has only a buffer. The chosen call's result is returned unchanged. The
// queries and setters further down bypass it and work on the stream's or the manager's fields
// directly. SetStreamSource installs the call-backs that the refill uses without checking, so it
// has to refuse missing ones.
template <typename OnSample, typename OnBuffer>
int SoundManager::OnStream(SoundStream* stream, OnSample onSample, OnBuffer onBuffer)
{
    ClearError();
    if (!m_opened) return Fail(SOUND_ERR_NOT_OPENED);
    if (!ValidStream(stream)) return Fail(SOUND_ERR_PARAM, 1);
    if (stream->sample) return onSample(stream->sample);
    // No buffer either: it went with the device when the manager was closed.
    if (!stream->buffer) return Fail(SOUND_ERR_PARAM, 1);
    return onBuffer(stream->buffer);
}

int SoundManager::StopStream(SoundStream* stream)
{
    return OnStream(stream, [&](SoundSample* s) { return StopSound(s); },
                    [&](SoundBuffer* b) { return StopBuffer(b); });
}

int SoundManager::PauseStream(SoundStream* stream)
{
    return OnStream(stream, [&](SoundSample* s) { return PauseSound(s); },
                    [&](SoundBuffer* b) { return PauseBuffer(b); });
}

int SoundManager::ContinueStream(SoundStream* stream)
{
    return OnStream(stream, [&](SoundSample* s) { return ContinueSound(s); },
                    [&](SoundBuffer* b) {
                        // Counted from the last refill, a long pause would look like a
                        // worker a whole buffer behind, and the first refill would move
                        // the cursor back over what has just played.
                        stream->lastRefill = timeGetTime();
                        // Runs after the refill time is set, so a refill that follows the restart
                        // at once already measures from now.
                        return ContinueBuffer(b);
                    });
}

int SoundManager::SetStreamVolume(SoundStream* stream, int32_t volume)
{
    return OnStream(stream, [&](SoundSample* s) { return SetSoundVolume(s, volume); },
                    [&](SoundBuffer* b) { return SetBufferVolume(b, volume); });
}

int SoundManager::SetStreamPan(SoundStream* stream, int32_t pan)
{
    return OnStream(stream, [&](SoundSample* s) { return SetSoundPan(s, pan); },
                    [&](SoundBuffer* b) { return SetBufferPan(b, pan); });
}

int SoundManager::SetStreamFrequency(SoundStream* stream, int32_t frequency)
{
    return OnStream(stream, [&](SoundSample* s) { return SetSoundFrequency(s, frequency); },
                    [&](SoundBuffer* b) { return SetBufferFrequency(b, frequency); });
}

// A 0 can also mean that the stream was refused; the last error tells the difference.
int SoundManager::IsStreamPlaying(SoundStream* stream)
{
    return OnStream(stream, [&](SoundSample* s) { return IsSoundPlaying(s); },
                    [&](SoundBuffer* b) { return IsBufferPlaying(b); });
}

int SoundManager::ApplyStream3DParams(SoundStream* stream, Sound3DParams* params)
{
    return OnStream(stream, [&](SoundSample* s) { return ApplySound3DParams(s, params); },
                    [&](SoundBuffer* b) { return ApplyBuffer3DParams(b, params); });
}

int SoundManager::GetStreamInfo(SoundStream* stream, SoundBufferInfo* info)
{
    ClearError();
    if (!ValidStream(stream)) return Fail(SOUND_ERR_PARAM, 1);
    if (!info) return Fail(SOUND_ERR_PARAM, 2);
    return GetBufferInfo(stream->buffer, info);
}

// Takes the figure given by SetStreamSource. Unlike the OnStream operations, it does not ask here
// whether the manager is open.
int SoundManager::GetStreamTotalBytes(SoundStream* stream, int32_t* bytes)
{
    ClearError();
    if (!ValidStream(stream)) return Fail(SOUND_ERR_PARAM, 1);
    if (!bytes) return Fail(SOUND_ERR_PARAM, 2);
    *bytes = stream->totalBytes;
    return 1;
}

int SoundManager::GetStreamReadBytes(SoundStream* stream, int32_t* bytes)
{
    ClearError();
    if (!ValidStream(stream)) return Fail(SOUND_ERR_PARAM, 1);
    if (!bytes) return Fail(SOUND_ERR_PARAM, 2);
    *bytes = stream->readBytes;
    return 1;
}

// Copies the fields one by one, so the source structure may be temporary, but what user points to
// must live as long as the call-backs can run. The fields are written without a lock here, and
// nothing is read or sought yet.
int SoundManager::SetStreamSource(SoundStream* stream, const SoundStreamSource* source)
{
    ClearError();
    if (!ValidStream(stream)) return Fail(SOUND_ERR_PARAM, 1);
    // The refill calls these without looking.
    if (!source || !source->read || !source->seek || !source->close) return Fail(SOUND_ERR_PARAM, 2);
    stream->dataStart = source->dataStart;
    stream->totalBytes = source->totalBytes;
    stream->readBytes = source->readBytes;
    // info, onEnd, onLoop and onChunk are accepted even when null, unlike the three checked above.
    stream->info = source->info;
    stream->read = source->read;
    stream->seek = source->seek;
    stream->close = source->close;
    stream->onEnd = source->onEnd;
    stream->onLoop = source->onLoop;
    stream->onChunk = source->onChunk;
    stream->user = source->user;
    return 1;
}

// Sets the manager's chunk count and size together, or neither when one is refused. Nothing here
// alters a stream that already exists.
int SoundManager::SetStreamChunking(int32_t count, int32_t bytes)
{
    ClearError();
    if (count < 1) return Fail(SOUND_ERR_PARAM, 1);
    // The product is formed in 64 bits, as it could overflow in 32: 65536 chunks of 32768 bytes
    // make 2147483648, one more than INT32_MAX, and are refused, while 65535 such chunks pass.
    if (bytes < 1 || int64_t(count) * bytes > INT32_MAX) return Fail(SOUND_ERR_PARAM, 2);
    m_streamChunkCount = count;
    m_streamChunkBytes = bytes;
    return 1;
}

// The default makes 32 * 8192 = 262144 bytes in all.
int SoundManager::ResetStreamChunking() { return SetStreamChunking(32, 8192); }
