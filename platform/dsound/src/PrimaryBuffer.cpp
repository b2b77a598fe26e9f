/*
 * Stands in for DirectSound's primary buffer, although OpenAL does the mixing. Most buffer calls
 * just keep or report state, or refuse; the volume is the exception and becomes the gain of the
 * OpenAL listener. The 3D setters all pass through ChangeListener, which edits the device's
 * pending settings and commits them at once or leaves them for CommitDeferredSettings. Calls that
 * reach OpenAL enter the device with AlDevice::Use, while those that touch only stored state take
 * the layer lock.
 */
#include "DirectSound.h"

#include <cmath>
#include <cstring>

namespace dsound {

namespace {

// A NaN fails these comparisons and so is rejected. The distance factor has no upper limit, which
// is why infinity needs its own test.
bool ValidListener(const DS3DLISTENER& l)
{
    return l.dwSize == DS3DLISTENER_BYTES && l.flDistanceFactor > 0.0f && std::isfinite(l.flDistanceFactor) &&
           l.flRolloffFactor >= DS3D_MINROLLOFFFACTOR && l.flRolloffFactor <= DS3D_MAXROLLOFFFACTOR &&
           l.flDopplerFactor >= DS3D_MINDOPPLERFACTOR && l.flDopplerFactor <= DS3D_MAXDOPPLERFACTOR;
}

}  // namespace

PrimaryBuffer::PrimaryBuffer(DirectSoundObject* owner, DWORD flags)
    : m_owner(owner), m_device(owner->Device()), m_flags(flags)
{
    // Keeps the owner, and through it the device, alive for as long as the primary exists.
    m_owner->AddRef();
    // The mixing format of a fresh device: 22050 Hz, 8 bits, stereo.
    m_format = WAVEFORMATEX{WAVE_FORMAT_PCM, 2, 22050, 44100, 2, 8, 0};
}

PrimaryBuffer::~PrimaryBuffer()
{
    {
        LayerGuard guard(LayerLock());
        // Must come before the Release below, which may delete the owner. After that call neither
        // m_owner nor m_device may be used.
        m_owner->PrimaryGone();
    }
    m_owner->Release();
}

// Both interfaces share one reference count. The listener is offered only if some creation request
// carried DSBCAPS_CTRL3D. IUnknown gives the same pointer as IDirectSoundBuffer, as COM identity
// requires.
HRESULT PrimaryBuffer::QueryInterface(REFIID iid, void** object)
{
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid == IID_IUnknown || iid == IID_IDirectSoundBuffer) {
        *object = static_cast<IDirectSoundBuffer*>(this);
    } else if (iid == IID_IDirectSound3DListener && (m_flags & DSBCAPS_CTRL3D)) {
        if (HRESULT hr = Fault(DSoundOp::QueryListener); FAILED(hr)) return hr;
        *object = static_cast<IDirectSound3DListener*>(this);
    } else {
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG PrimaryBuffer::AddRef() { return ++m_refs; }

ULONG PrimaryBuffer::Release()
{
    const ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
}

HRESULT PrimaryBuffer::GetCaps(DSBCAPS* caps)
{
    if (!caps || caps->dwSize != DSBCAPS_BYTES) return DSERR_INVALIDPARAM;
    if (HRESULT hr = Fault(DSoundOp::GetBufferCaps); FAILED(hr)) return hr;
    LayerGuard guard(LayerLock());
    // Reported as a hardware buffer whatever location the caller asked for.
    caps->dwFlags = m_flags | DSBCAPS_LOCHARDWARE;
    // A nominal size of a tenth of a second: 4410 bytes for the initial format with its 44100
    // bytes a second.
    caps->dwBufferBytes = m_format.nAvgBytesPerSec / 10;
    caps->dwUnlockTransferRate = 0;
    caps->dwPlayCpuOverhead = 0;
    return DS_OK;
}

// The mix itself is OpenAL's: the primary buffer has no cursor and no data.
HRESULT PrimaryBuffer::GetCurrentPosition(DWORD* play, DWORD* write)
{
    if (!play && !write) return DSERR_INVALIDPARAM;
    if (play) *play = 0;
    if (write) *write = 0;
    return DS_OK;
}

// With a null format this just reports the size needed. Otherwise it copies as much as fits, so a
// caller with room for the shorter PCM structures gets the leading fields, and sizeWritten says
// how many bytes were filled.
HRESULT PrimaryBuffer::GetFormat(WAVEFORMATEX* format, DWORD sizeAllocated, DWORD* sizeWritten)
{
    if (HRESULT hr = Fault(DSoundOp::GetFormat); FAILED(hr)) return hr;
    LayerGuard guard(LayerLock());
    if (!format) {
        if (!sizeWritten) return DSERR_INVALIDPARAM;
        *sizeWritten = WAVEFORMATEX_BYTES;
        return DS_OK;
    }
    const DWORD n = std::min(sizeAllocated, WAVEFORMATEX_BYTES);
    std::memcpy(format, &m_format, n);
    if (sizeWritten) *sizeWritten = n;
    return DS_OK;
}

HRESULT PrimaryBuffer::GetVolume(LONG* volume)
{
    if (!volume) return DSERR_INVALIDPARAM;
    LayerGuard guard(LayerLock());
    *volume = m_volume;
    return DS_OK;
}

HRESULT PrimaryBuffer::GetPan(LONG* pan)
{
    if (!pan) return DSERR_INVALIDPARAM;
    LayerGuard guard(LayerLock());
    *pan = m_pan;
    return DS_OK;
}

HRESULT PrimaryBuffer::GetFrequency(DWORD*) { return DSERR_CONTROLUNAVAIL; }

// Playing and looping are reported together, since Play accepts nothing but looping playback.
HRESULT PrimaryBuffer::GetStatus(DWORD* status)
{
    if (!status) return DSERR_INVALIDPARAM;
    if (HRESULT hr = Fault(DSoundOp::GetStatus); FAILED(hr)) return hr;
    LayerGuard guard(LayerLock());
    *status = DSBSTATUS_LOCHARDWARE | (m_playing ? DSBSTATUS_PLAYING | DSBSTATUS_LOOPING : 0);
    return DS_OK;
}

HRESULT PrimaryBuffer::Initialize(IDirectSound*, const DSBUFFERDESC*) { return DSERR_ALREADYINITIALIZED; }

HRESULT PrimaryBuffer::Lock(DWORD, DWORD, void** audio1, DWORD* bytes1, void**, DWORD*, DWORD)
{
    // The pointers are checked first, so bad arguments and the standing refusal give different
    // errors.
    if (!audio1 || !bytes1) return DSERR_INVALIDPARAM;
    return DSERR_PRIOLEVELNEEDED;  // writing the mix directly is not offered
}

HRESULT PrimaryBuffer::Unlock(void*, DWORD, void*, DWORD) { return DSERR_INVALIDCALL; }

HRESULT PrimaryBuffer::Play(DWORD, DWORD, DWORD flags)
{
    // A primary buffer has no end to stop at, so DirectSound demands the looping flag.
    if (!(flags & DSBPLAY_LOOPING)) return DSERR_INVALIDPARAM;
    if (HRESULT hr = Fault(DSoundOp::Play); FAILED(hr)) return hr;
    LayerGuard guard(LayerLock());
    m_playing = true;
    return DS_OK;
}

HRESULT PrimaryBuffer::SetCurrentPosition(DWORD) { return DSERR_INVALIDCALL; }

HRESULT PrimaryBuffer::SetFormat(const WAVEFORMATEX* format)
{
    if (!ValidPcmFormat(format)) return DSERR_BADFORMAT;
    if (HRESULT hr = Fault(DSoundOp::SetFormat); FAILED(hr)) return hr;
    LayerGuard guard(LayerLock());
    // Read under the same lock that SetCooperativeLevel holds when it changes the level.
    if (m_owner->Level() < DSSCL_PRIORITY) return DSERR_PRIOLEVELNEEDED;
    m_format = *format;
    // PCM has no extra bytes after the structure, so GetFormat must not announce a count taken
    // over from the caller.
    m_format.cbSize = 0;
    return DS_OK;
}

HRESULT PrimaryBuffer::SetVolume(LONG volume)
{
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    if (HRESULT hr = Fault(DSoundOp::SetVolume); FAILED(hr)) return hr;
    AlDevice::Use use(m_device);
    m_volume = volume;
    // The listener's gain scales the sources in its context together, which makes this the master
    // volume: -2000 gives 0.1.
    alListenerf(AL_GAIN, GainOfHundredthsDb(volume));
    return DS_OK;
}

HRESULT PrimaryBuffer::SetPan(LONG pan)
{
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
    if (HRESULT hr = Fault(DSoundOp::SetPan); FAILED(hr)) return hr;
    LayerGuard guard(LayerLock());
    // Stored for GetPan alone; the sound does not change.
    m_pan = pan;
    return DS_OK;
}

HRESULT PrimaryBuffer::SetFrequency(DWORD) { return DSERR_CONTROLUNAVAIL; }

HRESULT PrimaryBuffer::Stop()
{
    if (HRESULT hr = Fault(DSoundOp::Stop); FAILED(hr)) return hr;
    LayerGuard guard(LayerLock());
    m_playing = false;
    return DS_OK;
}

// The primary holds no sound data that could be lost, so this succeeds unless Fault says
// otherwise.
HRESULT PrimaryBuffer::Restore() { return Fault(DSoundOp::Restore); }

// The 3D listener.

template <typename Change>
HRESULT PrimaryBuffer::ChangeListener(DWORD apply, Change change)
{
    // Tested before anything is changed, so an unknown apply value leaves the settings as they
    // were.
    if (apply != DS3D_IMMEDIATE && apply != DS3D_DEFERRED) return DSERR_INVALIDPARAM;
    AlDevice::Use use(m_device);
    // The change is made to a copy. If the result is not valid, the pending settings keep their
    // old values and nothing is marked dirty.
    DS3DLISTENER next = m_device->pending;
    change(next);
    if (!ValidListener(next)) return DSERR_INVALIDPARAM;
    m_device->pending = next;
    // Set for both kinds of change: a deferred one stays pending and marked until a later commit.
    m_device->listenerDirty = true;
    if (apply == DS3D_IMMEDIATE) m_device->Commit(false);
    return DS_OK;
}

// Answers from the pending settings, so a deferred change can be read back before it is committed.
// The single-value getters do the same.
HRESULT PrimaryBuffer::GetAllParameters(DS3DLISTENER* params)
{
    if (!params || params->dwSize != DS3DLISTENER_BYTES) return DSERR_INVALIDPARAM;
    LayerGuard guard(LayerLock());
    *params = m_device->pending;
    return DS_OK;
}

// T follows from the member pointer, so the same body serves the float factors and the vectors.
template <typename T>
HRESULT PrimaryBuffer::GetListener(T* out, T DS3DLISTENER::*field)
{
    if (!out) return DSERR_INVALIDPARAM;
    LayerGuard guard(LayerLock());
    *out = m_device->pending.*field;
    return DS_OK;
}

HRESULT PrimaryBuffer::GetDistanceFactor(float* out) { return GetListener(out, &DS3DLISTENER::flDistanceFactor); }
HRESULT PrimaryBuffer::GetDopplerFactor(float* out) { return GetListener(out, &DS3DLISTENER::flDopplerFactor); }
HRESULT PrimaryBuffer::GetRolloffFactor(float* out) { return GetListener(out, &DS3DLISTENER::flRolloffFactor); }
HRESULT PrimaryBuffer::GetPosition(D3DVECTOR* out) { return GetListener(out, &DS3DLISTENER::vPosition); }
HRESULT PrimaryBuffer::GetVelocity(D3DVECTOR* out) { return GetListener(out, &DS3DLISTENER::vVelocity); }

// Reads both vectors under one lock, so the caller never gets the front of one orientation with
// the top of another.
HRESULT PrimaryBuffer::GetOrientation(D3DVECTOR* front, D3DVECTOR* top)
{
    if (!front || !top) return DSERR_INVALIDPARAM;
    LayerGuard guard(LayerLock());
    *front = m_device->pending.vOrientFront;
    *top = m_device->pending.vOrientTop;
    return DS_OK;
}

HRESULT PrimaryBuffer::SetAllParameters(const DS3DLISTENER* params, DWORD apply)
{
    if (!params) return DSERR_INVALIDPARAM;
    // The caller's dwSize is copied with the rest, and ValidListener then checks it, so a wrong
    // size is refused in ChangeListener.
    return ChangeListener(apply, [&](DS3DLISTENER& l) { l = *params; });
}

HRESULT PrimaryBuffer::SetDistanceFactor(float factor, DWORD apply)
{
    return ChangeListener(apply, [&](DS3DLISTENER& l) { l.flDistanceFactor = factor; });
}

HRESULT PrimaryBuffer::SetDopplerFactor(float factor, DWORD apply)
{
    return ChangeListener(apply, [&](DS3DLISTENER& l) { l.flDopplerFactor = factor; });
}

HRESULT PrimaryBuffer::SetRolloffFactor(float factor, DWORD apply)
{
    return ChangeListener(apply, [&](DS3DLISTENER& l) { l.flRolloffFactor = factor; });
}

HRESULT PrimaryBuffer::SetOrientation(float fx, float fy, float fz, float tx, float ty, float tz, DWORD apply)
{
    // Both vectors change in one step, so no commit can fall between them.
    return ChangeListener(apply, [&](DS3DLISTENER& l) {
        l.vOrientFront = {fx, fy, fz};
        l.vOrientTop = {tx, ty, tz};
    });
}

HRESULT PrimaryBuffer::SetPosition(float x, float y, float z, DWORD apply)
{
    return ChangeListener(apply, [&](DS3DLISTENER& l) { l.vPosition = {x, y, z}; });
}

HRESULT PrimaryBuffer::SetVelocity(float x, float y, float z, DWORD apply)
{
    return ChangeListener(apply, [&](DS3DLISTENER& l) { l.vVelocity = {x, y, z}; });
}

// Hands over what the setters stored with DS3D_DEFERRED. It succeeds even if nothing is waiting.
HRESULT PrimaryBuffer::CommitDeferredSettings()
{
    AlDevice::Use use(m_device);
    m_device->Commit(true);
    return DS_OK;
}

}  // namespace dsound
