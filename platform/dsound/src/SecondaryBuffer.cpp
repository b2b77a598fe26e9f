/*
 * Plays a sound buffer through OpenAL sources: one for a 3D buffer, or a left and right pair for a
 * 2D one. Create and Duplicate build the object, then CreateSources makes the sources and applies
 * the stored settings. Lock hands out the shared bytes and Unlock uploads them to the mapped
 * OpenAL buffers. While a source plays or is paused, the cursor is read from OpenAL; otherwise it
 * follows from m_startFrame, m_atEnd and m_started, which CursorFrame, MoveTo and Play keep in
 * step. The pair is started, paused and rewound with the vector calls so that both sides stay
 * aligned.
 */
#include "SecondaryBuffer.h"

#include <cstring>

namespace dsound {

namespace {

// How far the write cursor runs ahead of the play cursor while playing.
constexpr DWORD kWriteAheadMs = 10;

}  // namespace

SecondaryBuffer::SecondaryBuffer(AlDevice* device, std::shared_ptr<BufferData> data, DWORD flags)
    : m_device(device), m_data(std::move(data)), m_flags(flags)
{
    m_device->AddRef();
    m_device->BufferCreated();
    m_pending3D.dwSize = DS3DBUFFER_BYTES;
    m_pending3D.dwInsideConeAngle = m_pending3D.dwOutsideConeAngle = DS3D_DEFAULTCONEANGLE;
    m_pending3D.vConeOrientation = {0.0f, 0.0f, 1.0f};
    m_pending3D.lConeOutsideVolume = DS3D_DEFAULTCONEOUTSIDEVOLUME;
    m_pending3D.flMinDistance = DS3D_DEFAULTMINDISTANCE;
    m_pending3D.flMaxDistance = DS3D_DEFAULTMAXDISTANCE;
    m_pending3D.dwMode = DS3DMODE_NORMAL;
    // Pending and current settings start out equal, so there is no difference to commit at first.
    m_current3D = m_pending3D;
}

SecondaryBuffer::~SecondaryBuffer()
{
    {
        AlDevice::Use use(m_device);
        if (m_sourceCount) {
            // The sources go before the data: OpenAL does not delete a buffer that is still
            // attached to a source.
            alSourceStopv(m_sourceCount, m_sources);
            alDeleteSources(m_sourceCount, m_sources);
        }
        if (m_sendFilter) m_device->Api().deleteFilters(1, &m_sendFilter);
        // Also reached if CreateSources failed before it registered the buffer, so Unregister3D
        // must accept one it does not know.
        if (Has3D()) m_device->Unregister3D(this);
        m_device->BufferDestroyed();
        // Dropped here rather than with the other members, while the device is still in use. The
        // OpenAL buffers are freed only if no duplicate shares them.
        m_data.reset();
    }
    // Last, and outside the block, because the guard and the clean-up above need the device.
    m_device->Release();
}

HRESULT SecondaryBuffer::Create(AlDevice* device, const DSBUFFERDESC& desc, IDirectSoundBuffer** out)
{
    AlDevice::Use use(device);
    const bool spatial = (desc.dwFlags & DSBCAPS_CTRL3D) != 0;
    std::shared_ptr<BufferData> data;
    const HRESULT hr = BufferData::Create(device, *desc.lpwfxFormat, desc.dwBufferBytes, spatial, &data);
    if (FAILED(hr)) return hr;
    SecondaryBuffer* buffer = new SecondaryBuffer(device, std::move(data), desc.dwFlags);
    const HRESULT created = buffer->CreateSources();
    if (FAILED(created)) {
        // Leads to the destructor, which clears up whatever CreateSources had made before it
        // failed.
        buffer->Release();
        return created;
    }
    *out = buffer;
    return DS_OK;
}

// The duplicate shares the sound data, so bytes unlocked through either buffer are heard in both,
// but it has sources of its own. Play position and looping are not copied.
HRESULT SecondaryBuffer::Duplicate(SecondaryBuffer* original, IDirectSoundBuffer** out)
{
    AlDevice::Use use(original->m_device);
    SecondaryBuffer* buffer = new SecondaryBuffer(original->m_device, original->m_data, original->m_flags);
    // The settings are copied before CreateSources, because that is what applies them to the new
    // sources.
    buffer->m_volume = original->m_volume;
    buffer->m_pan = original->m_pan;
    buffer->m_frequency = original->m_frequency;
    buffer->m_pending3D = original->m_pending3D;
    buffer->m_current3D = original->m_current3D;
    buffer->m_dirty3D = original->m_dirty3D;
    buffer->m_reverbMix = original->m_reverbMix;
    const HRESULT created = buffer->CreateSources();
    if (FAILED(created)) {
        buffer->Release();
        return created;
    }
    *out = buffer;
    return DS_OK;
}

HRESULT SecondaryBuffer::CreateSources()
{
    const int count = m_data->AlBufferCount();
    // Clears an older error, so that the checks below judge these calls alone.
    alGetError();
    alGenSources(count, m_sources);
    if (alGetError() != AL_NO_ERROR) return DSERR_ALLOCATED;
    // Set only once the sources exist, since the destructor deletes as many as this says.
    m_sourceCount = count;
    for (int i = 0; i < count; ++i) {
        alSourcei(m_sources[i], AL_BUFFER, static_cast<ALint>(m_data->AlBuffer(i)));
        alSourcef(m_sources[i], AL_MAX_GAIN, 1.0f);
    }
    if (Has3D()) {
        // OpenAL places mono sounds in space but by default plays stereo ones as they are; the
        // extension, where present, overrides that.
        if (m_data->Format().nChannels == 2 && alIsExtensionPresent("AL_SOFT_source_spatialize"))
            alSourcei(m_sources[0], AL_SOURCE_SPATIALIZE_SOFT, AL_TRUE);
        if (m_device->HasReverb()) {
            const AlApi& api = m_device->Api();
            api.genFilters(1, &m_sendFilter);
            api.filteri(m_sendFilter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
            // OpenAL keeps the first error until it is read, so this also catches a failure in the
            // source calls above.
            if (alGetError() != AL_NO_ERROR) return DSERR_ALLOCATED;
        }
        m_device->Register3D(this);
        Apply3D();
        ApplySend();
    } else {
        for (int i = 0; i < count; ++i) {
            // Direct channels send each side straight to its own output speaker. A relative source
            // without rolloff also ignores where the listener stands, so pan and volume alone set
            // the level.
            alSourcei(m_sources[i], AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
            alSourcei(m_sources[i], AL_SOURCE_RELATIVE, AL_TRUE);
            alSourcef(m_sources[i], AL_ROLLOFF_FACTOR, 0.0f);
        }
    }
    ApplyGains();
    ApplyPitch();
    // One check covers the calls since the last alGetError, because the error is kept until read.
    return alGetError() == AL_NO_ERROR ? DS_OK : DSERR_ALLOCATED;
}

HRESULT SecondaryBuffer::QueryInterface(REFIID iid, void** object)
{
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid == IID_IUnknown || iid == IID_IDirectSoundBuffer) {
        *object = static_cast<IDirectSoundBuffer*>(this);
    } else if (iid == IID_IDirectSound3DBuffer && Has3D()) {
        if (HRESULT hr = Fault(DSoundOp::Query3DBuffer); FAILED(hr)) return hr;
        *object = static_cast<IDirectSound3DBuffer*>(this);
    } else if (iid == IID_IKsPropertySet && Has3D()) {
        if (HRESULT hr = Fault(DSoundOp::QueryPropertySet); FAILED(hr)) return hr;
        *object = static_cast<IKsPropertySet*>(this);
    } else {
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG SecondaryBuffer::AddRef() { return ++m_refs; }

ULONG SecondaryBuffer::Release()
{
    const ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
}

ALint SecondaryBuffer::State() const
{
    ALint state = AL_INITIAL;
    // The first source speaks for both, as the pair changes state together.
    alGetSourcei(m_sources[0], AL_SOURCE_STATE, &state);
    return state;
}

// Gives the play position in frames and also notes when the sound has run out, so some callers use
// it for that effect alone. After a buffer of 1000 frames has played to its end it returns 1000,
// one past the last frame, until Play or MoveTo sets a new position.
DWORD SecondaryBuffer::CursorFrame()
{
    const ALint state = State();
    if (state == AL_PLAYING || state == AL_PAUSED) {
        ALint frame = 0;
        alGetSourcei(m_sources[0], AL_SAMPLE_OFFSET, &frame);
        return static_cast<DWORD>(frame);
    }
    // Stop pauses instead of stopping, so a stopped source with m_started set has reached its end
    // by itself. Clearing the flag makes this happen once for each run.
    if (state == AL_STOPPED && m_started) {
        m_started = false;
        m_atEnd = true;
        m_startFrame = 0;  // the next Play starts over
    }
    return m_atEnd ? m_data->Frames() : m_startFrame;
}

void SecondaryBuffer::MoveTo(DWORD frame)
{
    const ALint state = State();
    if (state == AL_PLAYING || state == AL_PAUSED) {
        // Both sides move between two mixes, not one on each side of one.
        if (state == AL_PLAYING) alSourcePausev(m_sourceCount, m_sources);
        for (int i = 0; i < m_sourceCount; ++i) alSourcei(m_sources[i], AL_SAMPLE_OFFSET, static_cast<ALint>(frame));
        if (state == AL_PLAYING) alSourcePlayv(m_sourceCount, m_sources);
        return;
    }
    // Clearing m_started matters if the source ran out unnoticed: CursorFrame would otherwise
    // report the end and reset the frame stored here.
    m_started = false;
    m_atEnd = false;
    m_startFrame = frame;
}

void SecondaryBuffer::ApplyGains()
{
    const float volume = GainOfHundredthsDb(m_volume);
    if (Has3D()) {
        // A 3D buffer has one source, and muting overrides its volume without changing the stored
        // value.
        alSourcef(m_sources[0], AL_GAIN, m_muted ? 0.0f : volume);
        return;
    }
    float left, right;
    PanGains(m_pan, &left, &right);
    // The gains multiply: volume -600 with pan 1000 gives about 0.5 * 0.32 = 0.16 on the left and
    // 0.5 on the right.
    alSourcef(m_sources[0], AL_GAIN, volume * left);
    alSourcef(m_sources[1], AL_GAIN, volume * right);
}

void SecondaryBuffer::ApplyPitch()
{
    const float rate = static_cast<float>(m_data->Format().nSamplesPerSec);
    // Pitch is relative to the recorded rate: 44100 on a sound of 22050 Hz gives 2.0, twice the
    // speed.
    const float pitch = m_frequency == DSBFREQUENCY_ORIGINAL ? 1.0f : static_cast<float>(m_frequency) / rate;
    for (int i = 0; i < m_sourceCount; ++i) alSourcef(m_sources[i], AL_PITCH, pitch);
}

HRESULT SecondaryBuffer::GetCaps(DSBCAPS* caps)
{
    if (!caps || caps->dwSize != DSBCAPS_BYTES) return DSERR_INVALIDPARAM;
    if (HRESULT hr = Fault(DSoundOp::GetBufferCaps); FAILED(hr)) return hr;
    // A buffer counts as hardware unless its creator asked for software.
    caps->dwFlags = m_flags | ((m_flags & DSBCAPS_LOCSOFTWARE) ? 0 : DSBCAPS_LOCHARDWARE);
    caps->dwBufferBytes = m_data->Size();
    caps->dwUnlockTransferRate = 0;
    caps->dwPlayCpuOverhead = 0;
    return DS_OK;
}

HRESULT SecondaryBuffer::GetCurrentPosition(DWORD* play, DWORD* write)
{
    if (!play && !write) return DSERR_INVALIDPARAM;
    if (HRESULT hr = Fault(DSoundOp::GetCurrentPosition); FAILED(hr)) return hr;
    AlDevice::Use use(m_device);
    const WAVEFORMATEX& f = m_data->Format();
    const DWORD cursor = CursorFrame() * f.nBlockAlign;
    if (play) *play = cursor;
    if (write) {
        // Dividing before the multiplication keeps the lead on a whole frame: 22050 Hz in 16-bit
        // mono gives 220 frames, or 440 bytes. With the cursor at 1900 of 2000 bytes, the write
        // cursor wraps to 340. When the buffer is not playing, the two cursors are equal.
        const DWORD ahead = f.nSamplesPerSec * kWriteAheadMs / 1000 * f.nBlockAlign;
        *write = State() == AL_PLAYING ? (cursor + ahead) % m_data->Size() : cursor;
    }
    return DS_OK;
}

HRESULT SecondaryBuffer::GetFormat(WAVEFORMATEX* format, DWORD sizeAllocated, DWORD* sizeWritten)
{
    // The data's format is fixed at creation, so it is read without entering the device.
    if (HRESULT hr = Fault(DSoundOp::GetFormat); FAILED(hr)) return hr;
    if (!format) {
        if (!sizeWritten) return DSERR_INVALIDPARAM;
        *sizeWritten = WAVEFORMATEX_BYTES;
        return DS_OK;
    }
    const DWORD n = std::min(sizeAllocated, WAVEFORMATEX_BYTES);
    std::memcpy(format, &m_data->Format(), n);
    if (sizeWritten) *sizeWritten = n;
    return DS_OK;
}

HRESULT SecondaryBuffer::GetVolume(LONG* volume)
{
    if (!volume) return DSERR_INVALIDPARAM;
    if (!(m_flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    AlDevice::Use use(m_device);
    *volume = m_volume;
    return DS_OK;
}

HRESULT SecondaryBuffer::GetPan(LONG* pan)
{
    if (!pan) return DSERR_INVALIDPARAM;
    if (!(m_flags & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    AlDevice::Use use(m_device);
    *pan = m_pan;
    return DS_OK;
}

HRESULT SecondaryBuffer::GetFrequency(DWORD* frequency)
{
    if (!frequency) return DSERR_INVALIDPARAM;
    if (!(m_flags & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
    AlDevice::Use use(m_device);
    *frequency = m_frequency == DSBFREQUENCY_ORIGINAL ? m_data->Format().nSamplesPerSec : m_frequency;
    return DS_OK;
}

HRESULT SecondaryBuffer::GetStatus(DWORD* status)
{
    if (!status) return DSERR_INVALIDPARAM;
    if (HRESULT hr = Fault(DSoundOp::GetStatus); FAILED(hr)) return hr;
    AlDevice::Use use(m_device);
    // Called for its effect: it records a sound that has run out since the last call.
    CursorFrame();
    *status = (m_flags & DSBCAPS_LOCSOFTWARE) ? DSBSTATUS_LOCSOFTWARE : DSBSTATUS_LOCHARDWARE;
    if (State() == AL_PLAYING) *status |= DSBSTATUS_PLAYING | (m_looping ? DSBSTATUS_LOOPING : 0);
    return DS_OK;
}

HRESULT SecondaryBuffer::Initialize(IDirectSound*, const DSBUFFERDESC*) { return DSERR_ALREADYINITIALIZED; }

HRESULT SecondaryBuffer::Lock(DWORD offset, DWORD bytes, void** audio1, DWORD* bytes1, void** audio2, DWORD* bytes2,
                              DWORD flags)
{
    if (!audio1 || !bytes1) return DSERR_INVALIDPARAM;
    if (HRESULT hr = Fault(DSoundOp::Lock); FAILED(hr)) return hr;
    AlDevice::Use use(m_device);
    const DWORD size = m_data->Size();
    if (flags & DSBLOCK_FROMWRITECURSOR) GetCurrentPosition(nullptr, &offset);
    // Replaces the count but not the offset, so the whole buffer can still come back in two parts.
    if (flags & DSBLOCK_ENTIREBUFFER) bytes = size;
    if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
    // The range may wrap round the end: 300 bytes from offset 900 of 1000 give 100 bytes there and
    // 200 from the start. A caller that passes no second pair gets just the first part and must go
    // by bytes1.
    const DWORD first = std::min(bytes, size - offset);
    *audio1 = m_data->Bytes() + offset;
    *bytes1 = first;
    if (audio2 && bytes2) {
        *audio2 = bytes > first ? m_data->Bytes() : nullptr;
        *bytes2 = bytes - first;
    }
    return DS_OK;
}

HRESULT SecondaryBuffer::Unlock(void* audio1, DWORD bytes1, void* audio2, DWORD bytes2)
{
    if (HRESULT hr = Fault(DSoundOp::Unlock); FAILED(hr)) return hr;
    AlDevice::Use use(m_device);
    uint8_t* base = m_data->Bytes();
    const DWORD size = m_data->Size();
    // Turns a pointer back into an offset and checks that the count fits behind it. The end
    // address itself passes with a count of zero.
    auto inside = [&](void* p, DWORD n, DWORD* offset) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        if (b < base || b > base + size) return false;
        *offset = static_cast<DWORD>(b - base);
        return n <= size - *offset;
    };
    DWORD offset1 = 0, offset2 = 0;
    if (!audio1 || !inside(audio1, bytes1, &offset1)) return DSERR_INVALIDPARAM;
    // Both ranges are checked before either is uploaded, so a refused call changes nothing in the
    // mixer.
    if (audio2 && !inside(audio2, bytes2, &offset2)) return DSERR_INVALIDPARAM;
    // The counts may be smaller than those locked; the upload covers the frames these bytes touch.
    m_data->Upload(offset1, bytes1);
    if (audio2) m_data->Upload(offset2, bytes2);
    return DS_OK;
}

HRESULT SecondaryBuffer::Play(DWORD, DWORD, DWORD flags)
{
    if (HRESULT hr = Fault(DSoundOp::Play); FAILED(hr)) return hr;
    AlDevice::Use use(m_device);
    m_looping = (flags & DSBPLAY_LOOPING) != 0;
    // Read before CursorFrame, which sets m_startFrame back to 0 if the last run has reached its
    // end.
    const ALint state = State();
    CursorFrame();
    // Done before the early return, so that Play on a sounding buffer can switch looping on or off
    // without restarting it.
    for (int i = 0; i < m_sourceCount; ++i) alSourcei(m_sources[i], AL_LOOPING, m_looping ? AL_TRUE : AL_FALSE);
    if (state == AL_PLAYING) return DS_OK;
    if (state != AL_PAUSED) {
        // Rewinding puts stopped sources back in their initial state, from which they start at the
        // offset set next. Paused sources skip this and resume where they were.
        alSourceRewindv(m_sourceCount, m_sources);
        for (int i = 0; i < m_sourceCount; ++i)
            alSourcei(m_sources[i], AL_SAMPLE_OFFSET, static_cast<ALint>(m_startFrame));
    }
    // One call for both sides, so they begin in the same mix.
    alSourcePlayv(m_sourceCount, m_sources);
    m_started = true;
    m_atEnd = false;
    return DS_OK;
}

HRESULT SecondaryBuffer::SetCurrentPosition(DWORD position)
{
    if (HRESULT hr = Fault(DSoundOp::SetCurrentPosition); FAILED(hr)) return hr;
    AlDevice::Use use(m_device);
    if (position >= m_data->Size()) return DSERR_INVALIDPARAM;
    // Rounds down to a whole frame and stays within the last one: 10 bytes of 4-byte frames hold 2
    // frames, so position 9 gives 2 and is held to 1.
    MoveTo(std::min(position / m_data->Format().nBlockAlign, m_data->Frames() ? m_data->Frames() - 1 : 0));
    return DS_OK;
}

// Only the primary buffer's format can be changed.
HRESULT SecondaryBuffer::SetFormat(const WAVEFORMATEX*) { return DSERR_INVALIDCALL; }

HRESULT SecondaryBuffer::SetVolume(LONG volume)
{
    if (!(m_flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    if (HRESULT hr = Fault(DSoundOp::SetVolume); FAILED(hr)) return hr;
    AlDevice::Use use(m_device);
    m_volume = volume;
    ApplyGains();
    return DS_OK;
}

HRESULT SecondaryBuffer::SetPan(LONG pan)
{
    if (!(m_flags & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
    if (HRESULT hr = Fault(DSoundOp::SetPan); FAILED(hr)) return hr;
    AlDevice::Use use(m_device);
    m_pan = pan;  // kept but not heard on a 3D buffer, whose position decides
    ApplyGains();
    return DS_OK;
}

HRESULT SecondaryBuffer::SetFrequency(DWORD frequency)
{
    if (!(m_flags & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
    // DSBFREQUENCY_ORIGINAL lies outside the permitted range and so is let through separately.
    if (frequency != DSBFREQUENCY_ORIGINAL && (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX))
        return DSERR_INVALIDPARAM;
    if (HRESULT hr = Fault(DSoundOp::SetFrequency); FAILED(hr)) return hr;
    AlDevice::Use use(m_device);
    m_frequency = frequency;
    ApplyPitch();
    return DS_OK;
}

HRESULT SecondaryBuffer::Stop()
{
    if (HRESULT hr = Fault(DSoundOp::Stop); FAILED(hr)) return hr;
    AlDevice::Use use(m_device);
    // Paused, not stopped: the next Play resumes at the cursor.
    if (State() == AL_PLAYING) alSourcePausev(m_sourceCount, m_sources);
    // If the sound had already run out there was nothing to pause, and this records the end so
    // that the next Play starts over.
    CursorFrame();
    return DS_OK;
}

// The bytes live in ordinary memory and are not lost as DirectSound's hardware memory can be, so
// there is nothing to bring back.
HRESULT SecondaryBuffer::Restore() { return Fault(DSoundOp::Restore); }

}  // namespace dsound
