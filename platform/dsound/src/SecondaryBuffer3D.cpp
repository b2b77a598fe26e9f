// The 3D-buffer interface and the EAX buffer property set of a secondary buffer.
#include "SecondaryBuffer.h"

#include <cmath>
#include <cstring>

namespace dsound {

namespace {

// Change3D turns away a call whose apply is neither DS3D_IMMEDIATE nor DS3D_DEFERRED before it
// touches the pending values.
bool ValidApply(DWORD apply) { return apply == DS3D_IMMEDIATE || apply == DS3D_DEFERRED; }

// Checks a whole parameter block, not just the field that changed, so the cone angles are tested
// against each other whichever setter ran. The distance tests are written as "greater than zero",
// which a NaN fails as well. Position, velocity and cone orientation are not tested here.
bool Valid3D(const DS3DBUFFER& p)
{
    // The size matters because SetAllParameters copies the caller's block over the pending one,
    // dwSize included.
    return p.dwSize == DS3DBUFFER_BYTES && p.dwInsideConeAngle <= p.dwOutsideConeAngle &&
           p.dwOutsideConeAngle <= DS3D_MAXCONEANGLE && p.lConeOutsideVolume >= DSBVOLUME_MIN &&
           p.lConeOutsideVolume <= DSBVOLUME_MAX && p.flMinDistance > 0.0f && p.flMaxDistance > 0.0f &&
           p.dwMode <= DS3DMODE_DISABLE;
}

float Length(float x, float y, float z) { return std::sqrt(x * x + y * y + z * z); }

}  // namespace

// The single path for all the 3D setters. The change is made on a copy and checked there, so a
// refused value leaves both the pending and the current set as they were. After SetConeAngles(90,
// 45), for example, the getters still return the old angles.
template <typename Change>
HRESULT SecondaryBuffer::Change3D(DWORD apply, Change change)
{
    if (!ValidApply(apply)) return DSERR_INVALIDPARAM;
    AlDevice::Use use(m_device);
    DS3DBUFFER next = m_pending3D;
    change(next);
    if (!Valid3D(next)) return DSERR_INVALIDPARAM;
    m_pending3D = next;
    m_dirty3D = true;
    // An immediate change commits the whole pending block, so values deferred earlier go out with
    // it: a deferred SetPosition followed by an immediate SetMode applies both.
    if (apply == DS3D_IMMEDIATE) Commit3D();
    return DS_OK;
}

// Makes the pending values the ones in force and sends them to the source. The copy must come
// before Apply3D, which reads only m_current3D.
void SecondaryBuffer::Commit3D()
{
    m_current3D = m_pending3D;
    m_dirty3D = false;
    Apply3D();
}

// Reapplies the values in force after a listener change, since the rolloff and the mute test
// depend on the listener. Deferred values of this buffer stay pending.
void SecondaryBuffer::Refresh3D() { Apply3D(); }

// Writes the current values to source 0, the only source of a 3D buffer, and takes the listener's
// part from the device's current settings, not from deferred ones.
void SecondaryBuffer::Apply3D()
{
    const DS3DBUFFER& p = m_current3D;
    const DS3DLISTENER& listener = m_device->current;
    const ALuint s = m_sources[0];
    const bool disabled = p.dwMode == DS3DMODE_DISABLE;
    const D3DVECTOR zero{0.0f, 0.0f, 0.0f};
    ALfloat v[3];
    // Head-relative and disabled modes both make the source relative to the listener. A disabled
    // buffer also gets a zero position, which puts it exactly at the listener.
    alSourcei(s, AL_SOURCE_RELATIVE, p.dwMode == DS3DMODE_NORMAL ? AL_FALSE : AL_TRUE);
    ToAl(disabled ? zero : p.vPosition, v);
    alSourcefv(s, AL_POSITION, v);
    ToAl(disabled ? zero : p.vVelocity, v);
    alSourcefv(s, AL_VELOCITY, v);
    // A zero direction makes an OpenAL source radiate equally all round, so the cone set below has
    // no effect on a disabled buffer.
    ToAl(disabled ? zero : p.vConeOrientation, v);
    alSourcefv(s, AL_DIRECTION, v);
    alSourcef(s, AL_CONE_INNER_ANGLE, static_cast<float>(p.dwInsideConeAngle));
    alSourcef(s, AL_CONE_OUTER_ANGLE, static_cast<float>(p.dwOutsideConeAngle));
    alSourcef(s, AL_CONE_OUTER_GAIN, GainOfHundredthsDb(p.lConeOutsideVolume));
    alSourcef(s, AL_REFERENCE_DISTANCE, p.flMinDistance);
    alSourcef(s, AL_MAX_DISTANCE, p.flMaxDistance);
    // With a rolloff of zero, distance does not lower the gain.
    alSourcef(s, AL_ROLLOFF_FACTOR, disabled ? 0.0f : listener.flRolloffFactor);
    // Cleared on each pass, so that a buffer that came back into range, or whose mode was
    // disabled, is heard again.
    m_muted = false;
    // Muting at the maximum distance is a saving of the software mixer: a
    // buffer this layer reports as hardware stays at its level there.
    if ((m_flags & DSBCAPS_MUTE3DATMAXDISTANCE) && (m_flags & DSBCAPS_LOCSOFTWARE) && !disabled) {
        // In normal mode the position is in world coordinates and the listener's must be
        // subtracted; in head-relative mode it is already the offset. A buffer at z 50 with the
        // listener at z 5 is 45 away, so a maximum distance of 40 mutes it.
        D3DVECTOR d = p.vPosition;
        if (p.dwMode == DS3DMODE_NORMAL) {
            d.x -= listener.vPosition.x;
            d.y -= listener.vPosition.y;
            d.z -= listener.vPosition.z;
        }
        // Exactly at the maximum distance the buffer is not yet muted.
        m_muted = Length(d.x, d.y, d.z) > p.flMaxDistance;
    }
    // Must come last, once m_muted has its new value.
    ApplyGains();
}

// Sends the reverb mix to the source through the gain of a low-pass filter on its auxiliary send.
void SecondaryBuffer::ApplySend()
{
    // Without a send filter there is nothing to set; the mix stays stored in m_reverbMix.
    if (!m_sendFilter) return;
    const AlApi& api = m_device->Api();
    // A negative mix is the "use distance" marker, not a level, and gives full gain; a mix of 0.25
    // gives a gain of 0.25.
    api.filterf(m_sendFilter, AL_LOWPASS_GAIN, m_reverbMix < 0.0f ? 1.0f : m_reverbMix);
    api.filterf(m_sendFilter, AL_LOWPASS_GAINHF, 1.0f);
    // A send takes the filter's values when the filter is attached.
    alSource3i(m_sources[0], AL_AUXILIARY_SEND_FILTER, static_cast<ALint>(m_device->ReverbSlot()), 0,
               static_cast<ALint>(m_sendFilter));
}

HRESULT SecondaryBuffer::GetAllParameters(DS3DBUFFER* params)
{
    // The caller must fill in dwSize before the call.
    if (!params || params->dwSize != DS3DBUFFER_BYTES) return DSERR_INVALIDPARAM;
    AlDevice::Use use(m_device);
    *params = m_pending3D;
    return DS_OK;
}

HRESULT SecondaryBuffer::GetConeAngles(DWORD* inside, DWORD* outside)
{
    // Either pointer may be null, but not both.
    if (!inside && !outside) return DSERR_INVALIDPARAM;
    AlDevice::Use use(m_device);
    if (inside) *inside = m_pending3D.dwInsideConeAngle;
    if (outside) *outside = m_pending3D.dwOutsideConeAngle;
    return DS_OK;
}

// Getters read the pending values, so a deferred setting can be read back before it is committed.
template <typename T>
HRESULT SecondaryBuffer::Get3D(T* out, T DS3DBUFFER::*field)
{
    if (!out) return DSERR_INVALIDPARAM;
    AlDevice::Use use(m_device);
    *out = m_pending3D.*field;
    return DS_OK;
}

HRESULT SecondaryBuffer::GetConeOrientation(D3DVECTOR* out) { return Get3D(out, &DS3DBUFFER::vConeOrientation); }
HRESULT SecondaryBuffer::GetConeOutsideVolume(LONG* out) { return Get3D(out, &DS3DBUFFER::lConeOutsideVolume); }
HRESULT SecondaryBuffer::GetMaxDistance(float* out) { return Get3D(out, &DS3DBUFFER::flMaxDistance); }
HRESULT SecondaryBuffer::GetMinDistance(float* out) { return Get3D(out, &DS3DBUFFER::flMinDistance); }
HRESULT SecondaryBuffer::GetMode(DWORD* out) { return Get3D(out, &DS3DBUFFER::dwMode); }
HRESULT SecondaryBuffer::GetPosition(D3DVECTOR* out) { return Get3D(out, &DS3DBUFFER::vPosition); }
HRESULT SecondaryBuffer::GetVelocity(D3DVECTOR* out) { return Get3D(out, &DS3DBUFFER::vVelocity); }

HRESULT SecondaryBuffer::SetAllParameters(const DS3DBUFFER* params, DWORD apply)
{
    // Tested before Change3D, because the lambda dereferences the pointer.
    if (!params) return DSERR_INVALIDPARAM;
    return Change3D(apply, [&](DS3DBUFFER& p) { p = *params; });
}

HRESULT SecondaryBuffer::SetConeAngles(DWORD inside, DWORD outside, DWORD apply)
{
    return Change3D(apply, [&](DS3DBUFFER& p) {
        p.dwInsideConeAngle = inside;
        p.dwOutsideConeAngle = outside;
    });
}

HRESULT SecondaryBuffer::SetConeOrientation(float x, float y, float z, DWORD apply)
{
    return Change3D(apply, [&](DS3DBUFFER& p) { p.vConeOrientation = {x, y, z}; });
}

HRESULT SecondaryBuffer::SetConeOutsideVolume(LONG volume, DWORD apply)
{
    return Change3D(apply, [&](DS3DBUFFER& p) { p.lConeOutsideVolume = volume; });
}

HRESULT SecondaryBuffer::SetMaxDistance(float distance, DWORD apply)
{
    return Change3D(apply, [&](DS3DBUFFER& p) { p.flMaxDistance = distance; });
}

HRESULT SecondaryBuffer::SetMinDistance(float distance, DWORD apply)
{
    return Change3D(apply, [&](DS3DBUFFER& p) { p.flMinDistance = distance; });
}

HRESULT SecondaryBuffer::SetMode(DWORD mode, DWORD apply)
{
    return Change3D(apply, [&](DS3DBUFFER& p) { p.dwMode = mode; });
}

HRESULT SecondaryBuffer::SetPosition(float x, float y, float z, DWORD apply)
{
    return Change3D(apply, [&](DS3DBUFFER& p) { p.vPosition = {x, y, z}; });
}

HRESULT SecondaryBuffer::SetVelocity(float x, float y, float z, DWORD apply)
{
    return Change3D(apply, [&](DS3DBUFFER& p) { p.vVelocity = {x, y, z}; });
}

// EAX property sets. The listener set reaches the device's reverb through any
// 3D buffer, as EAX 1.0 cards did; the buffer set holds this buffer's mix.

HRESULT SecondaryBuffer::QuerySupport(REFGUID set, ULONG id, ULONG* support)
{
    // The answer starts at zero, so a set or id that is not supported leaves no flags behind.
    if (!support) return DSERR_INVALIDPARAM;
    if (HRESULT hr = Fault(DSoundOp::PropertyQuerySupport); FAILED(hr)) return hr;
    *support = 0;
    AlDevice::Use use(m_device);
    if (!m_device->HasReverb()) return E_NOTIMPL;
    if ((set == DSPROPSETID_EAX_ReverbProperties && id <= DSPROPERTY_EAX_DAMPING) ||
        (set == DSPROPSETID_EAXBUFFER_ReverbProperties && id <= DSPROPERTY_EAXBUFFER_REVERBMIX)) {
        *support = KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET;
        return DS_OK;
    }
    return E_NOTIMPL;
}

HRESULT SecondaryBuffer::Set(REFGUID set, ULONG id, void*, ULONG, void* data, ULONG length)
{
    if (!data) return DSERR_INVALIDPARAM;
    if (HRESULT hr = Fault(DSoundOp::PropertySet); FAILED(hr)) return hr;
    AlDevice::Use use(m_device);
    if (!m_device->HasReverb()) return E_NOTIMPL;
    if (set == DSPROPSETID_EAX_ReverbProperties) {
        // Works on a copy of the device's reverb, so setting one property keeps the others and a
        // refused value changes nothing.
        EAX_REVERBPROPERTIES eax = m_device->Reverb();
        const ULONG need = id == DSPROPERTY_EAX_ALL ? sizeof eax : 4;
        // Once larger ids are turned away here, the switch's default can only be the damping.
        if (id > DSPROPERTY_EAX_DAMPING) return E_NOTIMPL;
        if (length < need) return DSERR_INVALIDPARAM;
        switch (id) {
        case DSPROPERTY_EAX_ALL: std::memcpy(&eax, data, sizeof eax); break;
        case DSPROPERTY_EAX_ENVIRONMENT: std::memcpy(&eax.environment, data, 4); break;
        case DSPROPERTY_EAX_VOLUME: std::memcpy(&eax.fVolume, data, 4); break;
        case DSPROPERTY_EAX_DECAYTIME: std::memcpy(&eax.fDecayTime_sec, data, 4); break;
        default: std::memcpy(&eax.fDamping, data, 4); break;
        }
        // The merged block is checked as a whole. NaN and infinity are refused for the three float
        // values.
        if (eax.environment >= EAX_ENVIRONMENT_COUNT || !std::isfinite(eax.fVolume) ||
            !std::isfinite(eax.fDecayTime_sec) || !std::isfinite(eax.fDamping))
            return DSERR_INVALIDPARAM;
        m_device->SetReverb(eax);
        return DS_OK;
    }
    if (set == DSPROPSETID_EAXBUFFER_ReverbProperties) {
        if (id > DSPROPERTY_EAXBUFFER_REVERBMIX) return E_NOTIMPL;
        if (length < 4) return DSERR_INVALIDPARAM;
        float mix;
        std::memcpy(&mix, data, 4);
        // The range test is negated so that a NaN, for which each comparison is false, is refused
        // too.
        if (mix != EAX_REVERBMIX_USEDISTANCE && !(mix >= 0.0f && mix <= 1.0f)) return DSERR_INVALIDPARAM;
        m_reverbMix = mix;
        ApplySend();
        return DS_OK;
    }
    return E_NOTIMPL;
}

// Finds the address and size of the value first and copies at the end, so an unknown id answers
// E_NOTIMPL even when the caller's buffer is too short.
HRESULT SecondaryBuffer::Get(REFGUID set, ULONG id, void*, ULONG, void* data, ULONG length, ULONG* returned)
{
    if (!data) return DSERR_INVALIDPARAM;
    AlDevice::Use use(m_device);
    if (!m_device->HasReverb()) return E_NOTIMPL;
    const void* value = nullptr;
    ULONG size = 4;
    const EAX_REVERBPROPERTIES& eax = m_device->Reverb();
    if (set == DSPROPSETID_EAX_ReverbProperties) {
        switch (id) {
        case DSPROPERTY_EAX_ALL: value = &eax; size = sizeof eax; break;
        case DSPROPERTY_EAX_ENVIRONMENT: value = &eax.environment; break;
        case DSPROPERTY_EAX_VOLUME: value = &eax.fVolume; break;
        case DSPROPERTY_EAX_DECAYTIME: value = &eax.fDecayTime_sec; break;
        case DSPROPERTY_EAX_DAMPING: value = &eax.fDamping; break;
        default: return E_NOTIMPL;
        }
    } else if (set == DSPROPSETID_EAXBUFFER_ReverbProperties && id <= DSPROPERTY_EAXBUFFER_REVERBMIX) {
        value = &m_reverbMix;
    } else {
        return E_NOTIMPL;
    }
    // A longer buffer is accepted; only size bytes of it are written.
    if (length < size) return DSERR_INVALIDPARAM;
    std::memcpy(data, value, size);
    if (returned) *returned = size;
    return DS_OK;
}

}  // namespace dsound
