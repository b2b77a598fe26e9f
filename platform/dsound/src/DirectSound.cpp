/*
 * Creates the DirectSound object on an OpenAL device and hands out its buffers. DirectSoundCreate
 * acquires the device and gives that reference to the object; the caller must then set a
 * cooperative level before CreateSoundBuffer will make anything. Primary requests share one
 * PrimaryBuffer, while the others are checked here and passed on to SecondaryBuffer. Calls check
 * their arguments first, then ask Fault whether to fail, and then do the work.
 */
#include "DirectSound.h"

#include "SecondaryBuffer.h"

namespace dsound {

// Gives up the reference that came from AlDevice::Acquire. No primary buffer can still exist here,
// because a primary holds a reference to this object.
DirectSoundObject::~DirectSoundObject() { m_device->Release(); }

HRESULT DirectSoundObject::QueryInterface(REFIID iid, void** object)
{
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!(iid == IID_IUnknown || iid == IID_IDirectSound)) return E_NOINTERFACE;
    *object = static_cast<IDirectSound*>(this);
    AddRef();
    return S_OK;
}

ULONG DirectSoundObject::AddRef() { return ++m_refs; }

ULONG DirectSoundObject::Release()
{
    // The new count is kept in a local, since the member is gone once the object deletes itself.
    const ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
}

HRESULT DirectSoundObject::CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer, IUnknown* outer)
{
    if (!desc || !buffer) return DSERR_INVALIDPARAM;
    *buffer = nullptr;
    if (outer) return DSERR_NOAGGREGATION;
    if (desc->dwSize != DSBUFFERDESC_BYTES) return DSERR_INVALIDPARAM;
    if ((desc->dwFlags & DSBCAPS_LOCHARDWARE) && (desc->dwFlags & DSBCAPS_LOCSOFTWARE)) return DSERR_INVALIDPARAM;
    if (HRESULT hr = Fault(DSoundOp::CreateSoundBuffer); FAILED(hr)) return hr;
    LayerGuard guard(LayerLock());
    // The level is 0 until SetCooperativeLevel has succeeded once.
    if (m_level == 0) return DSERR_PRIOLEVELNEEDED;
    if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
        if (desc->dwBufferBytes != 0 || desc->lpwfxFormat) return DSERR_INVALIDPARAM;
        if (m_primary) {
            // The flags of all requests add up on the one primary, so a later request with
            // DSBCAPS_CTRL3D opens the listener on a buffer first made without it.
            m_primary->AddFlags(desc->dwFlags);
            m_primary->AddRef();
        } else {
            m_primary = new PrimaryBuffer(this, desc->dwFlags);
        }
        *buffer = m_primary;
        return DS_OK;
    }
    // Must precede the size check, which reads nBlockAlign: this also turns away a null format
    // pointer.
    if (!ValidPcmFormat(desc->lpwfxFormat)) return DSERR_BADFORMAT;
    if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX ||
        desc->dwBufferBytes < desc->lpwfxFormat->nBlockAlign)
        return DSERR_INVALIDPARAM;
    return SecondaryBuffer::Create(m_device, *desc, buffer);
}

HRESULT DirectSoundObject::GetCaps(DSCAPS* caps)
{
    if (!caps || caps->dwSize != DSCAPS_BYTES) return DSERR_INVALIDPARAM;
    if (HRESULT hr = Fault(DSoundOp::GetCaps); FAILED(hr)) return hr;
    LayerGuard guard(LayerLock());
    m_device->FillCaps(caps);
    return DS_OK;
}

HRESULT DirectSoundObject::DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** duplicate)
{
    if (!original || !duplicate) return DSERR_INVALIDPARAM;
    *duplicate = nullptr;
    if (HRESULT hr = Fault(DSoundOp::DuplicateSoundBuffer); FAILED(hr)) return hr;
    // The cast gives null for a primary buffer, which cannot be duplicated. What must match is the
    // device, not the DirectSound object that made the original.
    auto* source = dynamic_cast<SecondaryBuffer*>(original);
    if (!source || source->Device() != m_device) return DSERR_INVALIDCALL;
    return SecondaryBuffer::Duplicate(source, duplicate);
}

// The window is just tested for null and not kept. The level decides what later calls allow:
// CreateSoundBuffer needs any level, while Compact and the primary's SetFormat need at least
// DSSCL_PRIORITY.
HRESULT DirectSoundObject::SetCooperativeLevel(HWND window, DWORD level)
{
    if (!window || level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
    if (HRESULT hr = Fault(DSoundOp::SetCooperativeLevel); FAILED(hr)) return hr;
    LayerGuard guard(LayerLock());
    m_level = level;
    return DS_OK;
}

// There is no sound memory to compact, so the answer depends on the level alone.
HRESULT DirectSoundObject::Compact() { return m_level >= DSSCL_PRIORITY ? DS_OK : DSERR_PRIOLEVELNEEDED; }

HRESULT DirectSoundObject::GetSpeakerConfig(DWORD* config)
{
    if (!config) return DSERR_INVALIDPARAM;
    if (HRESULT hr = Fault(DSoundOp::GetSpeakerConfig); FAILED(hr)) return hr;
    LayerGuard guard(LayerLock());
    *config = m_device->SpeakerConfig();
    return DS_OK;
}

HRESULT DirectSoundObject::SetSpeakerConfig(DWORD config)
{
    // The range is tested on the configuration part alone, but the whole value is stored, so a
    // speaker geometry packed into it comes back from GetSpeakerConfig.
    if (DSSPEAKER_CONFIG(config) < DSSPEAKER_HEADPHONE || DSSPEAKER_CONFIG(config) > DSSPEAKER_7POINT1)
        return DSERR_INVALIDPARAM;
    if (HRESULT hr = Fault(DSoundOp::SetSpeakerConfig); FAILED(hr)) return hr;
    LayerGuard guard(LayerLock());
    m_device->SetSpeakerConfig(config);  // kept for the callers; OpenAL keeps its own layout
    return DS_OK;
}

HRESULT DirectSoundObject::Initialize(const GUID*) { return DSERR_ALREADYINITIALIZED; }

}  // namespace dsound

using dsound::AlDevice;

HRESULT DirectSoundCreate(const GUID* device, IDirectSound** directSound, IUnknown* outer)
{
    if (!directSound) return DSERR_INVALIDPARAM;
    *directSound = nullptr;
    if (outer) return DSERR_NOAGGREGATION;
    if (HRESULT hr = dsound::Fault(DSoundOp::Create); FAILED(hr)) return hr;
    AlDevice* al = nullptr;
    // The acquired reference becomes the new object's own, so it is neither raised nor released
    // here.
    if (HRESULT hr = AlDevice::Acquire(device, &al); FAILED(hr)) return hr;
    *directSound = new dsound::DirectSoundObject(al);
    return DS_OK;
}

// An entry without a GUID is passed with a null one. The pointers lead into the list entry, so a
// callback must copy what it wants to keep. Returning FALSE ends the listing early, and the result
// is still DS_OK.
HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, void* context)
{
    if (!callback) return DSERR_INVALIDPARAM;
    if (HRESULT hr = dsound::Fault(DSoundOp::Enumerate); FAILED(hr)) return hr;
    // The list is taken first: the call-back may create devices.
    for (dsound::DeviceEntry& e : dsound::ListDevices())
        if (!callback(e.hasGuid ? &e.guid : nullptr, e.description.c_str(), "openal", context)) break;
    return DS_OK;
}
