// Instances and playback: creating 2D instances, the operations on instance
// numbers, on every instance of a sample and on one buffer, and the decibel scales.
#include "InstanceWalk.h"

#include "platwin/WinTime.h"

#include <algorithm>
#include <cmath>

namespace {

// Starts, controls and queries playing sounds at three levels: one buffer, one instance number, or
// every buffer of a sample. The instance and sample calls find their buffers and hand over to the
// buffer methods, which talk to DirectSound. Play2D acquires a buffer and StartInstance starts it
// and records its number. A number stops being valid when its buffer goes to another instance or,
// unless the manager keeps instances, once its sound is found to have ended.
constexpr int32_t kIndexMask = (1 << 20) - 1;
// An instance number has the pool index in its low 20 bits and the slot's generation above them.
// Number 3145733 is 3 * 1048576 + 5, so slot 5 in generation 3.
constexpr int32_t kIndexBits = 20;

}  // namespace

// Gives hundredths of a decibel, from DSBVOLUME_MIN for silence to 0 for full. In 0 to 100, a
// value of 50 has the ratio 2, and -2000 * log10(2) is -602 once the fraction is dropped.
int32_t SoundManager::VolumeToDb(int32_t minimum, int32_t maximum, int32_t value)
{
    if (minimum > maximum) return DSBVOLUME_MIN;
    value = std::clamp(value, minimum, maximum);
    // Tested before the maximum, so a range of a single value counts as silence.
    if (value == minimum) return DSBVOLUME_MIN;
    if (value == maximum) return 0;
    // A value of 0 can get here only when the range runs from below 0 to above it; the special
    // case avoids dividing by it.
    const double ratio = value == 0 ? double(minimum) + maximum : (double(minimum) + maximum) / value;
    const double db = -2000.0 * std::log10(ratio);
    // A range through 0 can give a ratio of 0 or below: kept within the scale.
    if (!(db >= DSBVOLUME_MIN)) return DSBVOLUME_MIN;
    // A ratio of 0 makes db infinite, and the upper limit keeps the cast to an integer defined.
    return static_cast<int32_t>(std::min(db, 10000.0));
}

int32_t SoundManager::PanToDb(int32_t minimum, int32_t maximum, int32_t value)
{
    return VolumeToDb(minimum, maximum, value);
}

// DirectSound takes a negative pan as quietening the right side and a positive one as quietening
// the left. A pan of 50 gives q = 150 and the result 602; -50 gives q = 50 and -602. With stereo
// swapped, the two change places.
int32_t SoundManager::PanValueToDb(int32_t pan) const
{
    if (m_swapStereo) pan = -pan;
    const int32_t q = pan + 100;
    if (q < 100) return PanToDb(0, 100, q);
    if (q == 100) return 0;
    return -PanToDb(0, 100, 200 - q);
}

// Stores the values unchecked for later starts. StartBuffer uses them only when SOUND_PLAY_PARAMS
// is passed, and they stay in force until set again.
int SoundManager::SetPlayParams(int32_t pan, int32_t volume, int32_t frequency, int32_t position)
{
    ClearError();
    m_playParams[0] = pan;
    m_playParams[1] = volume;
    m_playParams[2] = frequency;
    m_playParams[3] = position;
    return 1;
}

// Centre, full volume, start of the data, and frequency 0, which DirectSound takes as the sound's
// own rate.
int SoundManager::ResetPlayParams() { return SetPlayParams(0, 100, 0, 0); }

// --- One buffer -------------------------------------------------------------

int SoundManager::StopBuffer(SoundBuffer* buffer)
{
    ClearError();
    if (!m_opened) return Fail(SOUND_ERR_NOT_OPENED);
    if (!ValidBuffer(buffer) || !buffer->buffer) return Fail(SOUND_ERR_PARAM, 1);
    // DirectSound's Stop leaves the play position where it is, so stopping and pausing make the
    // same call and differ in the paused flag.
    const HRESULT hr = buffer->buffer->Stop();
    if (FAILED(hr)) return Fail(SOUND_ERR_STOP, static_cast<uint32_t>(hr));
    buffer->flags &= ~SOUND_BUFFER_PAUSED;
    // Done only for a real stop, not by PauseBuffer, and only once DirectSound has accepted it.
    StopNotifyWorker(buffer);
    return 1;
}

int SoundManager::PauseBuffer(SoundBuffer* buffer)
{
    ClearError();
    if (!m_opened) return Fail(SOUND_ERR_NOT_OPENED);
    if (!ValidBuffer(buffer) || !buffer->buffer) return Fail(SOUND_ERR_PARAM, 1);
    const HRESULT hr = buffer->buffer->Stop();
    if (FAILED(hr)) return Fail(SOUND_ERR_PAUSE, static_cast<uint32_t>(hr));
    // The flag does more than allow ContinueBuffer: it keeps a silent buffer from being taken for
    // a finished one by InstanceBuffer and IsInstancePlaying.
    buffer->flags |= SOUND_BUFFER_PAUSED;
    return 1;
}

int SoundManager::ContinueBuffer(SoundBuffer* buffer)
{
    ClearError();
    if (!m_opened) return Fail(SOUND_ERR_NOT_OPENED);
    if (!ValidBuffer(buffer) || !buffer->buffer) return Fail(SOUND_ERR_PARAM, 1);
    const uint32_t flags = buffer->flags;
    if (!(flags & SOUND_BUFFER_PAUSED)) return Fail(SOUND_ERR_CONTINUE, 0);
    // Play needs to be told about looping again, so the answer comes from the flags that the
    // buffer has kept since its start.
    const bool loop = (flags & (SOUND_BUFFER_LOOP | SOUND_BUFFER_CIRCULAR)) != 0;
    const HRESULT hr = buffer->buffer->Play(0, 0, loop ? DSBPLAY_LOOPING : 0);
    if (FAILED(hr)) return Fail(SOUND_ERR_CONTINUE, static_cast<uint32_t>(hr));
    // Cleared only after Play succeeds, so that a failed attempt can be repeated.
    buffer->flags &= ~SOUND_BUFFER_PAUSED;
    return 1;
}

int SoundManager::IsBufferPlaying(SoundBuffer* buffer)
{
    const int idle = IsBufferIdle(buffer);
    return !idle && m_lastError == 0;  // a failed query is not taken for playing
}

int SoundManager::SetBufferVolume(SoundBuffer* buffer, int32_t volume)
{
    ClearError();
    if (!m_opened) return Fail(SOUND_ERR_NOT_OPENED);
    if (!ValidBuffer(buffer) || !buffer->buffer) return Fail(SOUND_ERR_PARAM, 1);
    if (volume < 0 || volume > 100) return Fail(SOUND_ERR_PARAM, 2);
    // The global volume scales the volume itself, so that lowering it quietens.
    const int32_t db = VolumeToDb(0, 100, volume * m_globalVolume / 100);
    // With a volume of 80 and a global volume of 50 the scaled value is 40, the ratio 2.5 and the
    // result -795.
    const HRESULT hr = buffer->buffer->SetVolume(db);
    if (FAILED(hr)) return Fail(SOUND_ERR_VOLUME, static_cast<uint32_t>(hr));
    return 1;
}

int SoundManager::SetBufferPan(SoundBuffer* buffer, int32_t pan)
{
    ClearError();
    if (!m_opened) return Fail(SOUND_ERR_NOT_OPENED);
    if (!ValidBuffer(buffer) || !buffer->buffer) return Fail(SOUND_ERR_PARAM, 1);
    if (pan < -100 || pan > 100) return Fail(SOUND_ERR_PARAM, 2);
    const HRESULT hr = buffer->buffer->SetPan(PanValueToDb(pan));
    if (FAILED(hr)) return Fail(SOUND_ERR_PAN, static_cast<uint32_t>(hr));
    return 1;
}

int SoundManager::SetBufferFrequency(SoundBuffer* buffer, int32_t frequency)
{
    ClearError();
    if (!m_opened) return Fail(SOUND_ERR_NOT_OPENED);
    if (!ValidBuffer(buffer) || !buffer->buffer) return Fail(SOUND_ERR_PARAM, 1);
    // 0 asks DirectSound for the original rate and must not be clamped. Other values are moved
    // into the range: 50 becomes 100 and 200000 becomes 100000.
    if (frequency != 0) frequency = std::clamp(frequency, 100, 100000);
    const HRESULT hr = buffer->buffer->SetFrequency(static_cast<DWORD>(frequency));
    if (FAILED(hr)) return Fail(SOUND_ERR_FREQUENCY, static_cast<uint32_t>(hr));
    return 1;
}

int SoundManager::SetBufferPosition(SoundBuffer* buffer, uint32_t position)
{
    ClearError();
    if (!m_opened) return Fail(SOUND_ERR_NOT_OPENED);
    if (!ValidBuffer(buffer) || !buffer->buffer) return Fail(SOUND_ERR_PARAM, 1);
    if (ValidSample(buffer->sample) && position > buffer->sample->desc.dwBufferBytes)
        position = buffer->sample->desc.dwBufferBytes - 1;
    // A position past the end has become the last byte by now: 5000 in a sample of 1000 bytes is
    // 999. Without a valid sample there is no size to compare with, and the position goes through
    // as given.
    const HRESULT hr = buffer->buffer->SetCurrentPosition(position);
    if (FAILED(hr)) return Fail(SOUND_ERR_SET_POSITION, static_cast<uint32_t>(hr));
    return 1;
}

int SoundManager::GetBufferPosition(SoundBuffer* buffer, uint32_t* position)
{
    ClearError();
    if (!m_opened) return Fail(SOUND_ERR_NOT_OPENED);
    if (!ValidBuffer(buffer) || !buffer->buffer) return Fail(SOUND_ERR_PARAM, 1);
    if (!position) return Fail(SOUND_ERR_PARAM, 2);
    DWORD play = 0;
    // Only the play cursor is wanted. The caller's variable is written after success, so a failure
    // leaves its old value.
    const HRESULT hr = buffer->buffer->GetCurrentPosition(&play, nullptr);
    if (FAILED(hr)) return Fail(SOUND_ERR_GET_POSITION, static_cast<uint32_t>(hr));
    *position = play;
    return 1;
}

int SoundManager::GetBufferInfo(SoundBuffer* buffer, SoundBufferInfo* info)
{
    ClearError();
    if (!m_opened) return Fail(SOUND_ERR_NOT_OPENED);
    if (!ValidBuffer(buffer) || !buffer->buffer) return Fail(SOUND_ERR_PARAM, 1);
    if (!info) return Fail(SOUND_ERR_PARAM, 2);
    HRESULT hr = buffer->buffer->GetFormat(&info->format, WAVEFORMATEX_BYTES, nullptr);
    if (FAILED(hr)) return Fail(SOUND_ERR_BUFFER_FORMAT, static_cast<uint32_t>(hr));
    info->caps = DSBCAPS{};
    // GetCaps needs the size filled in beforehand. If it fails, the format part of the caller's
    // record has already been overwritten.
    info->caps.dwSize = DSBCAPS_BYTES;
    hr = buffer->buffer->GetCaps(&info->caps);
    if (FAILED(hr)) return Fail(SOUND_ERR_BUFFER_CAPS, static_cast<uint32_t>(hr));
    return 1;
}

// Sets the buffer up and plays it. A bit of 1 in keepFlags keeps the pan and a bit of 2 the
// volume; 3D emulation passes 3 to keep both.
int SoundManager::StartBuffer(SoundBuffer* buffer, uint32_t playFlags, uint32_t keepFlags)
{
    ClearError();
    if (!m_opened) return Fail(SOUND_ERR_NOT_OPENED);
    if (!ValidBuffer(buffer) || !buffer->buffer) return Fail(SOUND_ERR_PARAM, 1);
    // The flags stay with the buffer: this is how the held mark arrives from the Create calls.
    buffer->flags |= playFlags;
    // Failures of the parameters do not stop the start.
    if (playFlags & SOUND_PLAY_PARAMS) {
        SetBufferPan(buffer, m_playParams[0]);
        SetBufferVolume(buffer, m_playParams[1]);
        SetBufferFrequency(buffer, m_playParams[2]);
        SetBufferPosition(buffer, static_cast<uint32_t>(m_playParams[3]));
    } else {
        // Without play parameters everything goes back to its default, so that a reused buffer
        // does not carry over settings from its last sound. keepFlags counts only in this branch.
        if (!(keepFlags & 1)) SetBufferPan(buffer, 0);
        if (!(keepFlags & 2)) SetBufferVolume(buffer, 100);
        SetBufferFrequency(buffer, 0);
        SetBufferPosition(buffer, 0);
    }
    // Drops errors left by the setters, so that a successful start does not report one.
    ClearError();
    const HRESULT hr = buffer->buffer->Play(0, 0, (playFlags & SOUND_PLAY_LOOP) ? DSBPLAY_LOOPING : 0);
    if (FAILED(hr)) return Fail(SOUND_ERR_PLAY, static_cast<uint32_t>(hr));
    buffer->lastStart = timeGetTime();
    return 1;
}

// --- Instances --------------------------------------------------------------

SoundBuffer* SoundManager::InstanceBuffer(int32_t instance, bool releaseFinished, int* result)
{
    *result = 0;
    // *result is 0 on every way out, and the comma expressions set the error and return null in
    // one statement. Callers return *result when they get no buffer.
    if (!m_opened) return Fail(SOUND_ERR_NOT_OPENED), nullptr;
    const int32_t index = instance & kIndexMask;
    // The sign has to be tested on the whole number, because the mask turns -1 into an index that
    // looks ordinary.
    if (instance < 0 || index >= GetPoolSize()) return Fail(SOUND_ERR_PARAM, 1), nullptr;
    SoundBuffer* b = m_pool[static_cast<size_t>(index)];
    // An empty slot gives null without setting an error.
    if (!b) return nullptr;
    // A number from before the buffer was handed to another instance.
    if (instance >> kIndexBits != m_generations[static_cast<size_t>(index)])
        return Fail(SOUND_ERR_INSTANCE_GONE, 0), nullptr;
    // Finding that a sound has ended also gives up its hold, so that asking is what frees it.
    // Paused buffers are spared, and so is everything when the manager was opened to keep
    // instances.
    if (releaseFinished && !(m_openFlags & SOUND_OPEN_KEEP_INSTANCES) && !(b->flags & SOUND_BUFFER_PAUSED) &&
        !IsBufferPlaying(b)) {
        b->flags &= ~SOUND_BUFFER_HELD;
        return Fail(SOUND_ERR_INSTANCE_GONE, 0), nullptr;
    }
    ClearError();
    return b;
}

int SoundManager::ReleaseInstance(int32_t instance)
{
    ClearError();
    int result;
    // Passes false so that a finished instance can still be released without an error. Only the
    // hold is dropped; a sound that is playing goes on.
    SoundBuffer* b = InstanceBuffer(instance, false, &result);
    if (!b) return result;
    b->flags &= ~SOUND_BUFFER_HELD;
    return 1;
}

int SoundManager::IsInstancePlaying(int32_t instance)
{
    ClearError();
    int result;
    SoundBuffer* b = InstanceBuffer(instance, false, &result);
    if (!b) return result;
    if (IsBufferPlaying(b)) return 1;
    // A finished sound answers 0 with SOUND_ERR_INSTANCE_GONE and loses its hold. A paused or kept
    // one answers 0 with no error, and its number remains usable.
    if (!(m_openFlags & SOUND_OPEN_KEEP_INSTANCES) && !(b->flags & SOUND_BUFFER_PAUSED)) {
        b->flags &= ~SOUND_BUFFER_HELD;
        return Fail(SOUND_ERR_INSTANCE_GONE, 0);
    }
    ClearError();
    return 0;
}

int SoundManager::StopInstance(int32_t instance)
{
    ClearError();
    int result;
    SoundBuffer* b = InstanceBuffer(instance, false, &result);
    if (!b) return result;
    const int stopped = StopBuffer(b);
    // The hold is dropped even when the stop failed; the failure is still what the caller gets
    // back.
    if (!(m_openFlags & SOUND_OPEN_KEEP_INSTANCES)) b->flags &= ~SOUND_BUFFER_HELD;
    return stopped;
}

int SoundManager::PauseInstance(int32_t instance)
{
    // Goes through OnInstance, which turns away a sound that has already ended, so only one that
    // is playing or already paused can be paused unless instances are kept.
    return OnInstance(instance, [&](SoundBuffer* b) { return PauseBuffer(b); });
}

int SoundManager::ContinueInstance(int32_t instance)
{
    return OnInstance(instance, [&](SoundBuffer* b) { return ContinueBuffer(b); });
}

int SoundManager::SetInstanceFrequency(int32_t instance, int32_t frequency)
{
    return OnInstance(instance, [&](SoundBuffer* b) { return SetBufferFrequency(b, frequency); });
}

int SoundManager::SetInstanceVolume(int32_t instance, int32_t volume)
{
    return OnInstance(instance, [&](SoundBuffer* b) { return SetBufferVolume(b, volume); });
}

int SoundManager::SetInstancePosition(int32_t instance, uint32_t position)
{
    return OnInstance(instance, [&](SoundBuffer* b) { return SetBufferPosition(b, position); });
}

int SoundManager::GetInstancePosition(int32_t instance, uint32_t* position)
{
    return OnInstance(instance, [&](SoundBuffer* b) { return GetBufferPosition(b, position); });
}

int SoundManager::GetInstanceInfo(int32_t instance, SoundBufferInfo* info)
{
    return OnInstance(instance, [&](SoundBuffer* b) { return GetBufferInfo(b, info); });
}

int SoundManager::SetInstanceReverbMix(int32_t instance, float mix)
{
    return OnInstance(instance, [&](SoundBuffer* b) { return SetBufferReverbMix(b, mix); });
}

int SoundManager::SetInstancePan(int32_t instance, int32_t pan)
{
    return OnInstance(instance, [&](SoundBuffer* b) {
        return pan < -100 || pan > 100 ? Fail(SOUND_ERR_PARAM, 2) : SetBufferPan(b, pan);
    });
}

// For managers that keep instances: gathers the numbers of sounds that have ended and gives up
// their holds. Without that option it answers 0 and sets no error.
int SoundManager::FreeAllInstaces(int32_t* instances, int32_t* count, int32_t capacity)
{
    ClearError();
    if (!instances) return Fail(SOUND_ERR_PARAM, 1);
    if (!count) return Fail(SOUND_ERR_PARAM, 2);
    *count = 0;
    if (!(m_openFlags & SOUND_OPEN_KEEP_INSTANCES)) return 0;
    for (size_t i = 0; i < m_pool.size(); ++i) {
        SoundBuffer* b = m_pool[i];
        if (!b || !b->buffer || !(b->flags & SOUND_BUFFER_HELD_INSTANCE) || (b->flags & SOUND_BUFFER_PAUSED) ||
            IsBufferPlaying(b))
            continue;
        // An instance that does not fit stays held, so a later call with more room can still
        // report it. The walk goes on and logs each one left out.
        if (*count >= capacity) {
            Log("FreeAllInstaces : No enough memory to store freed instances");
            continue;
        }
        b->flags &= ~SOUND_BUFFER_HELD;
        instances[(*count)++] = InstanceNumber(static_cast<int32_t>(i));
    }
    ClearError();
    return 1;
}

// --- Creation ---------------------------------------------------------------

int SoundManager::Play2D(SoundSample* sample, uint32_t playFlags)
{
    ClearError();
    if (!m_opened) return Fail(SOUND_ERR_NOT_OPENED);
    if (!ValidSample(sample)) return Fail(SOUND_ERR_PARAM, 1);
    Log("Playing 2D sound %s", sample->name);
    SoundBuffer* b = AcquireBuffer(sample, SOUND_KIND_2D);
    return b && StartInstance(b, playFlags, 0, "2D");
}

int SoundManager::StartInstance(SoundBuffer* b, uint32_t playFlags, uint32_t keepFlags, const char* kind)
{
    if (!StartBuffer(b, playFlags, keepFlags)) {
        // The flag was set by StartBuffer before Play was tried; left in place, it would keep a
        // buffer held for which nobody has a number.
        b->flags &= ~SOUND_BUFFER_HELD;  // no instance was handed out
        return 0;
    }
    const int32_t index = GetPoolIndex(b);
    // Create2DInstance and Create3DInstance read the number from here straight after a successful
    // start; the next start replaces it.
    m_lastInstance = InstanceNumber(index);
    Log("Playing DS %s sound buffer at %x. Sound instance=%d", kind,
        static_cast<unsigned>(reinterpret_cast<uintptr_t>(b->buffer)), index);
    return 1;
}

int SoundManager::Create2DInstance(SoundSample* sample, uint32_t playFlags, int32_t* instance)
{
    ClearError();
    if (!ValidSample(sample)) return Fail(SOUND_ERR_PARAM, 1);
    if (!instance) return Fail(SOUND_ERR_PARAM, 3);
    *instance = 0;
    // The held flag travels with the play flags into StartBuffer. The caller's number stays 0 if
    // the start fails.
    if (!Play2D(sample, playFlags | SOUND_BUFFER_HELD)) return 0;
    *instance = m_lastInstance;
    return 1;
}

// --- Every instance of a sample ----------------------------------------------

int SoundManager::StopSound(SoundSample* sample)
{
    ClearError();
    if (!ValidSample(sample)) return Fail(SOUND_ERR_PARAM, 1);
    // A sample without buffers counts as success. The first buffer that fails ends the walk with
    // its error set, and those in later slots are not touched.
    return ForEachInstance(sample, [&](SoundBuffer* b) { return StopBuffer(b); });
}

int SoundManager::PauseSound(SoundSample* sample)
{
    ClearError();
    if (!ValidSample(sample)) return Fail(SOUND_ERR_PARAM, 1);
    return ForEachInstance(sample, [&](SoundBuffer* b) { return PauseBuffer(b); });
}

int SoundManager::ContinueSound(SoundSample* sample)
{
    ClearError();
    if (!ValidSample(sample)) return Fail(SOUND_ERR_PARAM, 1);
    return ForEachInstance(sample, [&](SoundBuffer* b) { return ContinueBuffer(b); });
}

int SoundManager::SetSoundVolume(SoundSample* sample, int32_t volume)
{
    ClearError();
    if (!ValidSample(sample)) return Fail(SOUND_ERR_PARAM, 1);
    // Checked before the walk so that a bad value is reported even when the sample has no buffers.
    if (volume < 0 || volume > 100) return Fail(SOUND_ERR_PARAM, 2);
    return ForEachInstance(sample, [&](SoundBuffer* b) { return SetBufferVolume(b, volume); });
}

int SoundManager::SetSoundPan(SoundSample* sample, int32_t pan)
{
    ClearError();
    if (!ValidSample(sample)) return Fail(SOUND_ERR_PARAM, 1);
    if (pan < -100 || pan > 100) return Fail(SOUND_ERR_PARAM, 2);
    return ForEachInstance(sample, [&](SoundBuffer* b) { return SetBufferPan(b, pan); });
}

int SoundManager::SetSoundFrequency(SoundSample* sample, int32_t frequency)
{
    ClearError();
    if (!ValidSample(sample)) return Fail(SOUND_ERR_PARAM, 1);
    // No range check is needed here, because SetBufferFrequency clamps the value for each buffer.
    return ForEachInstance(sample, [&](SoundBuffer* b) { return SetBufferFrequency(b, frequency); });
}

int SoundManager::SetSoundPosition(SoundSample* sample, uint32_t position)
{
    ClearError();
    if (!ValidSample(sample)) return Fail(SOUND_ERR_PARAM, 1);
    return ForEachInstance(sample, [&](SoundBuffer* b) { return SetBufferPosition(b, position); });
}

int SoundManager::IsSoundPlaying(SoundSample* sample)
{
    ClearError();
    if (!ValidSample(sample)) return Fail(SOUND_ERR_PARAM, 1);
    // Stops the walk (answers 0) at the first instance that is not idle.
    const bool allIdle = ForEachInstance(sample, [&](SoundBuffer* b) { return IsBufferIdle(b); });
    ClearError();
    return allIdle ? 0 : 1;
}

int SoundManager::SetSoundReverbMix(SoundSample* sample, float mix)
{
    ClearError();
    if (!ValidSample(sample)) return Fail(SOUND_ERR_PARAM, 1);
    // Ends with 0 and no error at the first buffer that cannot take a reverb mix.
    return ForEachInstance(sample, [&](SoundBuffer* b) { return SetBufferReverbMix(b, mix); });
}
