// 3D sound: the listener, 3D parameter records, 3D instances, 3D emulated on
// 2D buffers, and EAX reverb.
#include "InstanceWalk.h"

#include <cmath>

namespace {

// Keeps the listener and each sound's 3D settings as plain records and passes them on to
// DirectSound. The listener setters change only the stored copy and mark it changed;
// CommitListener sends it, so several changes can go out together. Parameter records belong to the
// caller and reach a buffer through Play3D, Apply3DParams or ApplySound3DParams. When the manager
// is opened with emulation, Emulate3D turns positions into pan and volume on 2D buffers instead.
// The EAX values follow the same store, mark and commit path, and are sent only after ProbeEAX has
// found support.
constexpr EAX_REVERBPROPERTIES kDefaultEax{2, 0.417f, 0.4f, 0.666f};

}  // namespace

// Checks the open state first, so that a closed manager reports SOUND_ERR_NOT_OPENED and not
// SOUND_ERR_NOT_3D, whatever its flags hold.
bool SoundManager::Opened3D()
{
    if (!m_opened) return Fail(SOUND_ERR_NOT_OPENED);
    if (!(m_openFlags & SOUND_OPEN_3D)) return Fail(SOUND_ERR_NOT_3D);
    return true;
}

// Needs both the size that ResetListener writes and a listener interface. The emulated mode passes
// through this check as well, although it reads only the stored position and orientation.
bool SoundManager::ListenerReady()
{
    if (m_listener.size != SOUND_LISTENER_SIZE || !m_listener.listener) return Fail(SOUND_ERR_NO_LISTENER);
    return true;
}

// Changes the vector in place, so callers pass their stored copy and never the caller's own
// vector. Mode 2 flips y: (1, 2, 3) becomes (1, -2, 3). Mode 4 calls the converter, and with none
// set leaves the vector alone, as the other modes do.
void SoundManager::Convert(D3DVECTOR* v) const
{
    if (m_coordinateMode == 2)
        v->y = -v->y;
    else if (m_coordinateMode == 4 && m_converter)
        m_converter(v);
}

// --- Listener -----------------------------------------------------------------

void SoundManager::ResetListener()
{
    // The interface pointer in m_listener is left as it is; only the values start afresh.
    m_listener.size = SOUND_LISTENER_SIZE;
    DS3DLISTENER& p = m_listener.params;
    p = DS3DLISTENER{};
    p.dwSize = DS3DLISTENER_BYTES;
    // Looking along +z with +y up. These go in without Convert, so they are already in the axes
    // that DirectSound uses.
    p.vOrientFront = {0.0f, 0.0f, 1.0f};
    p.vOrientTop = {0.0f, 1.0f, 0.0f};
    p.flDistanceFactor = p.flRolloffFactor = p.flDopplerFactor = 1.0f;
    m_listener.eax = kDefaultEax;
    // Both marks are set so that the next CommitListener sends the fresh values even when no
    // setter has been called.
    m_listenerChanged = 1;
    m_eaxChanged = 1;
}

// Shared frame of the listener setters: check the state, edit the stored parameters, mark them
// changed. A change that returns 0 leaves the mark alone, so it has to check its arguments before
// it writes.
template <typename Change>
int SoundManager::ChangeListener(Change change)
{
    ClearError();
    if (!Opened3D() || !ListenerReady()) return 0;
    if (!change(m_listener.params)) return 0;
    m_listenerChanged = 1;
    return 1;
}

int SoundManager::SetListenerDistanceFactor(float factor)
{
    // The factor is stored as given, with no range check here.
    return ChangeListener([&](DS3DLISTENER& l) {
        l.flDistanceFactor = factor;
        return 1;
    });
}

int SoundManager::SetListenerRolloffFactor(float factor)
{
    return ChangeListener([&](DS3DLISTENER& l) {
        l.flRolloffFactor = factor;
        return 1;
    });
}

int SoundManager::SetListenerDopplerFactor(float factor)
{
    return ChangeListener([&](DS3DLISTENER& l) {
        l.flDopplerFactor = factor;
        return 1;
    });
}

int SoundManager::SetListenerPositionXYZ(float x, float y, float z)
{
    const D3DVECTOR v{x, y, z};
    return SetListenerPosition(&v);
}

int SoundManager::SetListenerVelocityXYZ(float x, float y, float z)
{
    const D3DVECTOR v{x, y, z};
    return SetListenerVelocity(&v);
}

int SoundManager::SetListenerOrientationXYZ(float fx, float fy, float fz, float tx, float ty, float tz)
{
    const D3DVECTOR front{fx, fy, fz}, top{tx, ty, tz};
    return SetListenerOrientation(&front, &top);
}

int SoundManager::SetListenerPosition(const D3DVECTOR* position)
{
    return ChangeListener([&](DS3DLISTENER& l) {
        if (!position) return Fail(SOUND_ERR_PARAM, 1);
        l.vPosition = *position;
        // Conversion happens when a vector is stored. A later SetCoordinateSystem does not touch
        // vectors already held; they have to be set again.
        Convert(&l.vPosition);
        return 1;
    });
}

int SoundManager::SetListenerVelocity(const D3DVECTOR* velocity)
{
    return ChangeListener([&](DS3DLISTENER& l) {
        if (!velocity) return Fail(SOUND_ERR_PARAM, 1);
        l.vVelocity = *velocity;
        Convert(&l.vVelocity);
        return 1;
    });
}

int SoundManager::SetListenerOrientation(const D3DVECTOR* front, const D3DVECTOR* top)
{
    return ChangeListener([&](DS3DLISTENER& l) {
        // Both pointers are checked before either vector is written, so a null one cannot leave a
        // new front beside an old top.
        if (!front) return Fail(SOUND_ERR_PARAM, 1);
        if (!top) return Fail(SOUND_ERR_PARAM, 2);
        l.vOrientFront = *front;
        l.vOrientTop = *top;
        Convert(&l.vOrientFront);
        Convert(&l.vOrientTop);
        return 1;
    });
}

// Sends what has changed since the last commit. In emulation there is nothing to send, and the
// buffers are worked out anew instead.
int SoundManager::CommitListener()
{
    ClearError();
    if (!Opened3D() || !ListenerReady()) return 0;
    if (m_openFlags & SOUND_OPEN_EMULATE_3D) {
        // Pan and volume are relative to the listener, so each emulated buffer is recomputed from
        // the record kept in its params3D, without looking at the changed mark.
        for (SoundBuffer* b : m_pool)
            if (b && b->buffer && (b->flags & SOUND_BUFFER_EMULATED_3D)) Emulate3D(b);
        // A buffer that refused its volume or pan does not make the commit fail.
        ClearError();
        return 1;
    }
    if (m_listenerChanged) {
        m_listener.listener->SetAllParameters(&m_listener.params, DS3D_IMMEDIATE);
        m_listenerChanged = 0;
    }
    // Bit 1 of m_eaxState means not probed yet, and bit 2 means that the listener's reverb can be
    // set.
    if (!(m_eaxState & 1) && (m_eaxState & 2) && m_eaxChanged) {
        // The reverb of the listener is reached through the property set of a 3D buffer. While
        // there is no such buffer the mark stays set, and a later commit tries again.
        SoundBuffer* b = FindBufferOfKind(SOUND_KIND_3D);
        if (b && b->propertySet) {
            const HRESULT hr = b->propertySet->Set(DSPROPSETID_EAX_ReverbProperties, DSPROPERTY_EAX_ALL, nullptr, 0,
                                                   &m_listener.eax, sizeof m_listener.eax);
            if (FAILED(hr)) return Fail(SOUND_ERR_PROPERTY_SET, static_cast<uint32_t>(hr));
            m_eaxChanged = 0;
        }
    }
    ClearError();
    return 1;
}

int SoundManager::SetCoordinateSystem(uint32_t mode, SoundVectorConverter converter)
{
    ClearError();
    // The mode is stored unchecked and needs no opened manager. A converter is kept only for mode
    // 4, so switching to another mode forgets it.
    m_coordinateMode = mode;
    m_converter = mode == 4 ? converter : nullptr;
    return 1;
}

// --- 3D parameter records ------------------------------------------------------

int SoundManager::Init3DParams(Sound3DParams* params)
{
    ClearError();
    if (!Opened3D()) return 0;
    if (!params) return Fail(SOUND_ERR_PARAM, 1);
    params->size = SOUND_3DPARAMS_SIZE;
    DS3DBUFFER& d = params->ds3d;
    d = DS3DBUFFER{};
    d.dwSize = DS3DBUFFER_BYTES;
    // Two full-circle cones make the source sound the same in every direction, so the cone
    // orientation has no effect until the angles are narrowed.
    d.dwInsideConeAngle = d.dwOutsideConeAngle = 360;
    d.lConeOutsideVolume = 0;
    d.flMinDistance = 1.0f;
    d.flMaxDistance = 1.0e9f;
    d.dwMode = DS3DMODE_NORMAL;
    return 1;
}

int SoundManager::Init3DParamsDirected(Sound3DParams* params)
{
    if (!Init3DParams(params)) return 0;
    // Starts from the plain defaults, then closes both cones and points them along +x. The caller
    // is left to open them with Set3DConeAngles. The orientation is written without Convert.
    params->ds3d.dwInsideConeAngle = params->ds3d.dwOutsideConeAngle = 0;
    params->ds3d.vConeOrientation = {1.0f, 0.0f, 0.0f};
    return 1;
}

// Runs a change on a valid record of an opened 3D manager.
template <typename Change>
int SoundManager::ChangeRecord(Sound3DParams* params, Change change)
{
    // Shared frame of the record setters. It edits the caller's record only; a sound already
    // playing keeps its settings until the record is applied to it again.
    ClearError();
    if (!Opened3D()) return 0;
    if (!Valid3D(params)) return Fail(SOUND_ERR_PARAM, 1);
    return change(params->ds3d);
}

// A caller's vector, converted, into a field of a record.
int SoundManager::SetRecordVector(Sound3DParams* params, D3DVECTOR DS3DBUFFER::*field, const D3DVECTOR* vector)
{
    // The field is chosen by member pointer, so position, velocity and cone orientation share one
    // path. Parameter number 2 is the vector's place in the public setters.
    return ChangeRecord(params, [&](DS3DBUFFER& d) {
        if (!vector) return Fail(SOUND_ERR_PARAM, 2);
        d.*field = *vector;
        Convert(&(d.*field));
        return 1;
    });
}

int SoundManager::Set3DPositionV(Sound3DParams* params, const D3DVECTOR* position)
{
    return SetRecordVector(params, &DS3DBUFFER::vPosition, position);
}

int SoundManager::Set3DVelocityV(Sound3DParams* params, const D3DVECTOR* velocity)
{
    return SetRecordVector(params, &DS3DBUFFER::vVelocity, velocity);
}

int SoundManager::Set3DConeOrientation(Sound3DParams* params, const D3DVECTOR* orientation)
{
    return SetRecordVector(params, &DS3DBUFFER::vConeOrientation, orientation);
}

int SoundManager::Set3DConeAngles(Sound3DParams* params, uint32_t inside, uint32_t outside)
{
    return ChangeRecord(params, [&](DS3DBUFFER& d) {
        d.dwInsideConeAngle = inside;
        d.dwOutsideConeAngle = outside;
        return 1;
    });
}

int SoundManager::Set3DConeOutsideVolume(Sound3DParams* params, int32_t volume)
{
    return ChangeRecord(params, [&](DS3DBUFFER& d) {
        d.lConeOutsideVolume = volume;
        return 1;
    });
}

int SoundManager::Set3DConeOutsideVolumePercent(Sound3DParams* params, int32_t volume)
{
    return ChangeRecord(params, [&](DS3DBUFFER& d) {
        // Turns a percentage into hundredths of a decibel: 100 gives 0, 50 gives -602 and 0 gives
        // DSBVOLUME_MIN. Values outside 0 to 100 are clamped by VolumeToDb, not refused.
        d.lConeOutsideVolume = VolumeToDb(0, 100, volume);
        return 1;
    });
}

int SoundManager::Set3DMinDistance(Sound3DParams* params, float distance)
{
    return ChangeRecord(params, [&](DS3DBUFFER& d) {
        d.flMinDistance = distance;
        return 1;
    });
}

int SoundManager::Set3DMaxDistance(Sound3DParams* params, float distance)
{
    return ChangeRecord(params, [&](DS3DBUFFER& d) {
        d.flMaxDistance = distance;
        return 1;
    });
}

// Emulate3D reads only the position and the two distances of a record, so mode, velocity and cones
// make no difference in emulation.
int SoundManager::Set3DMode(Sound3DParams* params, uint32_t mode)
{
    return ChangeRecord(params, [&](DS3DBUFFER& d) {
        d.dwMode = mode;
        return 1;
    });
}

int SoundManager::Set3DPosition(Sound3DParams* params, float x, float y, float z)
{
    const D3DVECTOR v{x, y, z};
    return Set3DPositionV(params, &v);
}

int SoundManager::Set3DVelocity(Sound3DParams* params, float x, float y, float z)
{
    const D3DVECTOR v{x, y, z};
    return Set3DVelocityV(params, &v);
}

int SoundManager::Set3DConeOrientationXYZ(Sound3DParams* params, float x, float y, float z)
{
    const D3DVECTOR v{x, y, z};
    return Set3DConeOrientation(params, &v);
}

// --- 3D instances ----------------------------------------------------------------

int SoundManager::Play3D(SoundSample* sample, Sound3DParams* params, uint32_t playFlags)
{
    ClearError();
    if (!Opened3D()) return 0;
    if (!ValidSample(sample)) return Fail(SOUND_ERR_PARAM, 1);
    if (!Valid3D(params)) return Fail(SOUND_ERR_PARAM, 2);
    Log("Playing 3D sound %s", sample->name);
    const bool emulated = (m_openFlags & SOUND_OPEN_EMULATE_3D) != 0;
    // Emulation plays on a 2D buffer that is also marked as emulated, the mark by which
    // CommitListener finds it again.
    SoundBuffer* b = AcquireBuffer(sample, emulated ? SOUND_KIND_2D | SOUND_KIND_EMULATED_3D : SOUND_KIND_3D);
    if (!b) return 0;
    // The record and the listener are applied before the start, so that the sound is in its place
    // from its first sample.
    ApplyBuffer3DParams(b, params);
    CommitListener();
    // Emulation keeps the pan and volume it has just computed.
    return StartInstance(b, playFlags, emulated ? 3 : 0, "3D");
}

// Plays with the held flag added and hands back the number that StartInstance leaves in
// m_lastInstance. Once the arguments have passed, the caller's number is 0 until the start
// succeeds.
int SoundManager::Create3DInstance(SoundSample* sample, Sound3DParams* params, uint32_t playFlags,
                                   int32_t* instance)
{
    ClearError();
    if (!ValidSample(sample)) return Fail(SOUND_ERR_PARAM, 1);
    if (!Valid3D(params)) return Fail(SOUND_ERR_PARAM, 2);
    if (!instance) return Fail(SOUND_ERR_PARAM, 4);
    *instance = 0;
    if (!Opened3D()) return 0;
    if (!Play3D(sample, params, playFlags | SOUND_BUFFER_HELD)) return 0;
    *instance = m_lastInstance;
    return 1;
}

int SoundManager::Apply3DParams(int32_t instance, Sound3DParams* params)
{
    ClearError();
    if (!Opened3D()) return 0;
    // The instance is checked before the record, so with both wrong the error is about the
    // instance.
    return OnInstance(instance, [&](SoundBuffer* b) {
        if (!Valid3D(params)) return Fail(SOUND_ERR_PARAM, 2);
        if (!Is3DCapable(b)) return 0;
        return ApplyBuffer3DParams(b, params);
    });
}

int SoundManager::ApplySound3DParams(SoundSample* sample, Sound3DParams* params)
{
    ClearError();
    if (!ValidSample(sample)) return Fail(SOUND_ERR_PARAM, 1);
    if (!Valid3D(params)) return Fail(SOUND_ERR_PARAM, 2);
    // The first buffer that is not 3D capable, or refuses the record, ends the walk with 0;
    // buffers before it keep the new settings.
    return ForEachInstance(sample, [&](SoundBuffer* b) { return Is3DCapable(b) && ApplyBuffer3DParams(b, params); });
}

int SoundManager::ApplyBuffer3DParams(SoundBuffer* buffer, Sound3DParams* params)
{
    ClearError();
    if (!Opened3D()) return 0;
    if (!ValidBuffer(buffer) || !buffer->buffer) return Fail(SOUND_ERR_PARAM, 1);
    if (!Valid3D(params)) return Fail(SOUND_ERR_PARAM, 2);
    if (m_openFlags & SOUND_OPEN_EMULATE_3D) {
        // The record is copied into the buffer because CommitListener needs it again whenever the
        // listener moves, when the caller's record may be gone.
        buffer->params3D = *params;
        Emulate3D(buffer);
        ClearError();
    } else if (buffer->buffer3D) {
        buffer->buffer3D->SetAllParameters(&params->ds3d, DS3D_IMMEDIATE);
    }
    return 1;
}

// Works out pan and volume from the source's offset. With the listener at the origin facing +z, a
// source at (3, 0, 4) and a minimum distance of 1: the distance is 5, the volume 100 * 1 / 5 = 20,
// side is -3 and the pan -100 * -3 / 5 = 60, to the right.
void SoundManager::Emulate3D(SoundBuffer* buffer)
{
    const D3DVECTOR& listener = m_listener.params.vPosition;
    const D3DVECTOR& front = m_listener.params.vOrientFront;
    const DS3DBUFFER& s = buffer->params3D.ds3d;
    const float dx = s.vPosition.x - listener.x, dy = s.vPosition.y - listener.y, dz = s.vPosition.z - listener.z;
    float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
    float a = front.x, b = -front.z;
    if (a == 0.0f && b == 0.0f) a = 1.0f;
    // Dividing by this length means that the front vector need not be of unit length.
    const float n = std::sqrt(a * a + b * b);
    const float side = (b * dx + a * dz) / n;
    // A source exactly at the listener would divide by 0 below. Its side is 0, so the pan stays in
    // the middle.
    if (dist == 0.0f) dist = 0.00005f;
    const float ux = -dx / dist, uz = -dz / dist;
    // Above 0 when the vector from source to listener runs with the listener's view, which means
    // that the source is behind.
    const float behind = (front.x * ux + front.z * uz) / n;
    const float rmin = s.flMinDistance, rmax = s.flMaxDistance;
    float volume;
    // Full volume inside the minimum distance, then falling with the distance, then held at the
    // level reached at the maximum. With distances 1 and 50, everything beyond 50 stays at 2. The
    // test for 0 avoids a division by it.
    if (dist < rmin)
        volume = 100.0f;
    else if (dist < rmax)
        volume = 100.0f * rmin / dist;
    else
        volume = rmax == 0.0f ? 0.0f : 100.0f * rmin / rmax;
    const float pan = -100.0f * side / dist;
    if (behind > 0.0f) volume *= 0.95f;
    // The casts drop the fraction, which also keeps a pan that rounding pushed just past 100
    // within the range that SetBufferPan accepts.
    SetBufferVolume(buffer, static_cast<int32_t>(volume));
    SetBufferPan(buffer, static_cast<int32_t>(pan));
}

// --- EAX ---------------------------------------------------------------------------

int SoundManager::ProbeEAX(SoundBuffer* buffer)
{
    ClearError();
    if (!m_opened) return Fail(SOUND_ERR_NOT_OPENED);
    if (!ValidBuffer(buffer)) return Fail(SOUND_ERR_PARAM, 1);
    // Clearing bit 1 records that the probe took place. The support bits 2 and 4 are only ever
    // cleared here, never set, so they have to be set before the probe. The answer is 1 even when
    // no support is found.
    m_eaxState &= ~1u;
    auto supported = [&](REFGUID set) {
        ULONG support = 0;
        const HRESULT hr = buffer->propertySet->QuerySupport(set, 0, &support);
        // Being able to read or write alone is not enough; both are required.
        return SUCCEEDED(hr) && (support & (KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET)) ==
                                    (KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET);
    };
    if (!buffer->propertySet) {
        m_eaxState &= ~6u;
        return 1;
    }
    if (!supported(DSPROPSETID_EAX_ReverbProperties)) m_eaxState &= ~2u;
    if (!supported(DSPROPSETID_EAXBUFFER_ReverbProperties)) m_eaxState &= ~4u;
    return 1;
}

// Gives -1 before a probe, then the number of supported sets: 0, 1 or 2. A state of 6 gives 2, a
// state of 2 gives 1.
int32_t SoundManager::GetEAXLevel() const
{
    if (m_eaxState & 1) return -1;
    return ((m_eaxState & 2) ? 1 : 0) + ((m_eaxState & 4) ? 1 : 0);
}

int SoundManager::SetEAXListener(const EAX_REVERBPROPERTIES* values)
{
    ClearError();
    if (!m_opened) return Fail(SOUND_ERR_NOT_OPENED);
    if (!values) return Fail(SOUND_ERR_PARAM, 1);
    // Only stored here. An opened manager is enough, without 3D, but CommitListener, which sends
    // the values, does need 3D.
    m_listener.eax = *values;
    m_eaxChanged = 1;
    return 1;
}

int SoundManager::SetEAXEnvironment(uint32_t environment)
{
    ClearError();
    if (!m_opened) return Fail(SOUND_ERR_NOT_OPENED);
    m_listener.eax.environment = environment;
    m_eaxChanged = 1;
    return 1;
}

// Takes a plain function pointer, so the lambdas passed in cannot capture; that is why the value
// travels as a separate argument.
int SoundManager::SetEAXValue(void (*change)(EAX_REVERBPROPERTIES&, float), float value)
{
    ClearError();
    if (!m_opened) return Fail(SOUND_ERR_NOT_OPENED);
    change(m_listener.eax, value);
    m_eaxChanged = 1;
    return 1;
}

int SoundManager::SetEAXVolume(float volume)
{
    return SetEAXValue([](EAX_REVERBPROPERTIES& e, float v) { e.fVolume = v; }, volume);
}

int SoundManager::SetEAXDecayTime(float seconds)
{
    return SetEAXValue([](EAX_REVERBPROPERTIES& e, float v) { e.fDecayTime_sec = v; }, seconds);
}

int SoundManager::SetEAXDamping(float damping)
{
    return SetEAXValue([](EAX_REVERBPROPERTIES& e, float v) { e.fDamping = v; }, damping);
}

int SoundManager::SetBufferReverbMix(SoundBuffer* buffer, float mix)
{
    ClearError();
    if (!m_opened) return Fail(SOUND_ERR_NOT_OPENED);
    if (!ValidBuffer(buffer)) return Fail(SOUND_ERR_PARAM, 1);
    // Without support this answers 0 and sets no error, so a caller can tell it from a failed call
    // by the last error. The mix goes to the buffer at once and waits for no commit.
    if (!(m_eaxState & 4) || !buffer->propertySet) return 0;
    const HRESULT hr = buffer->propertySet->Set(DSPROPSETID_EAXBUFFER_ReverbProperties, DSPROPERTY_EAXBUFFER_REVERBMIX,
                                                nullptr, 0, &mix, sizeof mix);
    if (FAILED(hr)) return Fail(SOUND_ERR_PROPERTY_SET, static_cast<uint32_t>(hr));
    return 1;
}
