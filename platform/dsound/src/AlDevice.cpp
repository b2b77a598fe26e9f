/*
 * Opens OpenAL devices and shares them by reference count, and maps DirectSound's listener,
 * capability and EAX reverb settings onto them. Acquire looks up a GUID among the listed names,
 * then reuses a matching entry of gOpen or builds a new device through Open, which creates the
 * context, loads the extensions, sets the listener and prepares the reverb. AL calls need the
 * context current, which Enter and Leave arrange around a Use scope. Listener changes wait in
 * `pending` until Commit copies them to `current` and passes them on to the registered 3D buffers.
 * The last Release takes the device off the list and destroys it.
 */
#include "AlDevice.h"

#include "SecondaryBuffer.h"

#include <AL/efx-presets.h>

#include <algorithm>
#include <cstring>

namespace dsound {

namespace {

// Voices the layer asks of OpenAL; a 2D buffer plays on two sources.
constexpr ALCint kSources = 2048;
// Half of kSources, as a 2D buffer takes two: 2048 / 2 = 1024. FillCaps reports this figure.
constexpr DWORD kVoices = 1024;
// In metres per second; ApplyListener converts it to the listener's units.
constexpr float kSpeedOfSound = 343.3f;

// Devices that Acquire can share, read and changed under LayerLock. The list holds no reference of
// its own: a device enters once Open has succeeded and leaves in its last Release.
std::vector<AlDevice*> gOpen;

// The EAX 1.0 environments, in their numbering.
const EFXEAXREVERBPROPERTIES kEnvironments[EAX_ENVIRONMENT_COUNT] = {
    EFX_REVERB_PRESET_GENERIC,       EFX_REVERB_PRESET_PADDEDCELL,   EFX_REVERB_PRESET_ROOM,
    EFX_REVERB_PRESET_BATHROOM,      EFX_REVERB_PRESET_LIVINGROOM,   EFX_REVERB_PRESET_STONEROOM,
    EFX_REVERB_PRESET_AUDITORIUM,    EFX_REVERB_PRESET_CONCERTHALL,  EFX_REVERB_PRESET_CAVE,
    EFX_REVERB_PRESET_ARENA,         EFX_REVERB_PRESET_HANGAR,       EFX_REVERB_PRESET_CARPETEDHALLWAY,
    EFX_REVERB_PRESET_HALLWAY,       EFX_REVERB_PRESET_STONECORRIDOR, EFX_REVERB_PRESET_ALLEY,
    EFX_REVERB_PRESET_FOREST,        EFX_REVERB_PRESET_CITY,         EFX_REVERB_PRESET_MOUNTAINS,
    EFX_REVERB_PRESET_QUARRY,        EFX_REVERB_PRESET_PLAIN,        EFX_REVERB_PRESET_PARKINGLOT,
    EFX_REVERB_PRESET_SEWERPIPE,     EFX_REVERB_PRESET_UNDERWATER,   EFX_REVERB_PRESET_DRUGGED,
    EFX_REVERB_PRESET_DIZZY,         EFX_REVERB_PRESET_PSYCHOTIC,
};

// A stable GUID for a device name, so that enumeration and creation agree.
GUID GuidOfName(const std::string& name)
{
    // Two running hashes supply the 128 bits. Changing a constant or the order of steps changes
    // the GUIDs, so one saved earlier would no longer be found by Acquire.
    uint64_t h1 = 1469598103934665603ull, h2 = 0x9E3779B97F4A7C15ull;
    for (unsigned char c : name) {
        h1 = (h1 ^ c) * 1099511628211ull;
        h2 = (h2 ^ c) * 0x100000001B3ull + 0x632BE59BD9B4E019ull;
    }
    GUID g;
    g.Data1 = static_cast<DWORD>(h1);
    g.Data2 = static_cast<WORD>(h1 >> 32);
    // The top four bits are forced to 4, the version mark of a random GUID: 0xABCD becomes 0x4BCD.
    g.Data3 = static_cast<WORD>((h1 >> 48 & 0x0FFF) | 0x4000);
    for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<BYTE>(h2 >> (8 * i));
    return g;
}

std::vector<std::string> AlDeviceNames()
{
    std::vector<std::string> names;
    const bool all = alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT");
    const ALCchar* list = alcGetString(nullptr, all ? ALC_ALL_DEVICES_SPECIFIER : ALC_DEVICE_SPECIFIER);
    // The list is a run of null-terminated names closed by an empty one, so "A\0B\0\0" yields A
    // and B. A null or empty list yields no names.
    for (const ALCchar* p = list; p && *p; p += std::strlen(p) + 1) names.emplace_back(p);
    return names;
}

void DefaultListener(DS3DLISTENER& l)
{
    l = DS3DLISTENER{};
    l.dwSize = DS3DLISTENER_BYTES;
    // Facing +z with +y up is DirectSound's default; ToAl turns the front into OpenAL's own
    // default, -z.
    l.vOrientFront = {0.0f, 0.0f, 1.0f};
    l.vOrientTop = {0.0f, 1.0f, 0.0f};
    l.flDistanceFactor = DS3D_DEFAULTDISTANCEFACTOR;
    l.flRolloffFactor = DS3D_DEFAULTROLLOFFFACTOR;
    l.flDopplerFactor = DS3D_DEFAULTDOPPLERFACTOR;
}

// Thread-local contexts, so that the layer's context is current only inside it.
struct ThreadContext {
    PFNALCSETTHREADCONTEXTPROC set = reinterpret_cast<PFNALCSETTHREADCONTEXTPROC>(
        alcGetProcAddress(nullptr, "alcSetThreadContext"));
    PFNALCGETTHREADCONTEXTPROC get = reinterpret_cast<PFNALCGETTHREADCONTEXTPROC>(
        alcGetProcAddress(nullptr, "alcGetThreadContext"));
};

const ThreadContext& Threads()
{
    // Looked up once, on first use. Either pointer may be null, so Enter and Leave test both.
    static const ThreadContext t;
    return t;
}

template <typename F>
bool Load(F& slot, const char* name)
{
    // The slot is overwritten even on failure, so a missing function leaves it null.
    slot = reinterpret_cast<F>(alGetProcAddress(name));
    return slot != nullptr;
}

}  // namespace

std::vector<DeviceEntry> ListDevices()
{
    // Acquire calls this with the lock already held, so LayerLock has to allow the same thread in
    // twice.
    LayerGuard guard(LayerLock());
    if (StandInDevice standIn; gTestHooks && gTestHooks->StandIn(&standIn))
        return {DeviceEntry{false, GUID{}, standIn.name, ""}};
    const std::vector<std::string> names = AlDeviceNames();
    // The specifier must be of the same kind as in AlDeviceNames, or the default's name would not
    // match its entry in the list.
    const ALCchar* def = alcGetString(nullptr, alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT")
                                                   ? ALC_DEFAULT_ALL_DEVICES_SPECIFIER
                                                   : ALC_DEFAULT_DEVICE_SPECIFIER);
    std::vector<DeviceEntry> entries;
    if (names.empty()) return entries;
    const std::string defaultName = def && *def ? def : names.front();
    // The default comes first, without a GUID and with an empty alName, so that it opens as
    // whatever OpenAL's default is. With names A, B, C and default B the result is B, A, C.
    entries.push_back(DeviceEntry{false, GUID{}, defaultName, ""});
    for (const std::string& name : names)
        if (name != defaultName) entries.push_back(DeviceEntry{true, GuidOfName(name), name, name});
    return entries;
}

HRESULT AlDevice::Acquire(const GUID* guid, AlDevice** out)
{
    LayerGuard guard(LayerLock());
    *out = nullptr;
    StandInDevice standIn;
    const bool replaced = gTestHooks && gTestHooks->StandIn(&standIn);
    std::string key = standIn.key;
    if (guid && !replaced) {
        bool found = false;
        for (const DeviceEntry& e : ListDevices())
            if (e.hasGuid && e.guid == *guid) {
                key = e.alName;
                found = true;
            }
        if (!found) return DSERR_NODRIVER;
    }
    for (AlDevice* d : gOpen)
        if (d->m_standIn == replaced && d->m_key == key) {
            d->AddRef();
            *out = d;
            return DS_OK;
        }
    // Starts with m_refs at 1, which is the caller's reference, so no AddRef follows.
    AlDevice* d = new AlDevice();
    const HRESULT hr = d->Open(key, replaced ? &standIn : nullptr);
    if (FAILED(hr)) {
        // Deleted directly, not by Release, as it never entered gOpen. The destructor copes with a
        // device that is only partly opened.
        delete d;
        return hr;
    }
    gOpen.push_back(d);
    *out = d;
    return DS_OK;
}

HRESULT AlDevice::Open(const std::string& key, const StandInDevice* standIn)
{
    m_key = key;
    m_standIn = standIn != nullptr;
    std::vector<ALCint> attributes;
    if (standIn) {
        if (HRESULT hr = gTestHooks->OpenStandIn(&m_device, &attributes); FAILED(hr)) return hr;
        m_staticHardwareOnly = standIn->staticHardwareOnly;
        if (standIn->mono) m_speakerConfig = DSSPEAKER_MONO;
    } else {
        m_device = alcOpenDevice(key.empty() ? nullptr : key.c_str());
        if (!m_device) return DSERR_NODRIVER;
    }
    attributes.insert(attributes.end(), {ALC_MONO_SOURCES, kSources, ALC_STEREO_SOURCES, kSources,
                                         ALC_MAX_AUXILIARY_SENDS, 1, 0});
    m_context = alcCreateContext(m_device, attributes.data());
    if (!m_context) return DSERR_NODRIVER;
    // From here on the context is current, which extension queries and the AL calls below depend
    // on. The scope ends before Acquire deletes a device that failed.
    Use use(this);
    if (!LoadApi()) return DSERR_NODRIVER;
    // Gain falls as reference / (reference + rolloff * (distance - reference)). With reference and
    // rolloff 1, distance 4 gives 1/4; nearer than the reference it stays at 1.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    DefaultListener(pending);
    DefaultListener(current);
    ApplyListener();
    CreateReverb();
    return DS_OK;
}

bool AlDevice::LoadApi()
{
    // Either spelling of the extension will do, as the functions are loaded under the same names.
    // Without mapped storage, direct channels or deferred updates, Open fails.
    const bool mapped = alIsExtensionPresent("AL_SOFT_map_buffer") || alIsExtensionPresent("AL_SOFTX_map_buffer");
    if (!mapped || !alIsExtensionPresent("AL_SOFT_direct_channels") ||
        !alIsExtensionPresent("AL_SOFT_deferred_updates"))
        return false;
    if (!Load(m_api.bufferStorage, "alBufferStorageSOFT") || !Load(m_api.mapBuffer, "alMapBufferSOFT") ||
        !Load(m_api.unmapBuffer, "alUnmapBufferSOFT") || !Load(m_api.deferUpdates, "alDeferUpdatesSOFT") ||
        !Load(m_api.processUpdates, "alProcessUpdatesSOFT"))
        return false;
    if (alcIsExtensionPresent(m_device, "ALC_EXT_EFX")) {
        const bool efx = Load(m_api.genEffects, "alGenEffects") && Load(m_api.deleteEffects, "alDeleteEffects") &&
                         Load(m_api.effecti, "alEffecti") && Load(m_api.effectf, "alEffectf") &&
                         Load(m_api.effectfv, "alEffectfv") && Load(m_api.genFilters, "alGenFilters") &&
                         Load(m_api.deleteFilters, "alDeleteFilters") && Load(m_api.filteri, "alFilteri") &&
                         Load(m_api.filterf, "alFilterf") && Load(m_api.genSlots, "alGenAuxiliaryEffectSlots") &&
                         Load(m_api.deleteSlots, "alDeleteAuxiliaryEffectSlots") &&
                         Load(m_api.sloti, "alAuxiliaryEffectSloti") && Load(m_api.slotf, "alAuxiliaryEffectSlotf");
        // EFX is optional, but taken whole or not at all. A null genEffects is the sign
        // CreateReverb checks to go without reverb.
        if (!efx) m_api.genEffects = nullptr;
    }
    return true;
}

void AlDevice::CreateReverb()
{
    if (!m_api.genEffects) return;
    // Drops any earlier error, so that the next check speaks for genEffects alone.
    alGetError();
    m_api.genEffects(1, &m_effect);
    if (alGetError() != AL_NO_ERROR) {
        m_effect = 0;
        return;
    }
    // Tries the fuller EAX reverb first, then the standard one. Reading the error also clears it,
    // so a refused first type does not count against the second.
    for (ALenum type : {AL_EFFECT_EAXREVERB, AL_EFFECT_REVERB}) {
        m_api.effecti(m_effect, AL_EFFECT_TYPE, type);
        if (alGetError() == AL_NO_ERROR) {
            m_effectType = type;
            break;
        }
    }
    m_api.genSlots(1, &m_slot);
    if (!m_effectType || alGetError() != AL_NO_ERROR) {
        m_api.deleteEffects(1, &m_effect);
        // A zero slot makes HasReverb false and turns SetReverb into mere storage of the values.
        m_effect = m_slot = 0;
        return;
    }
    // Silent until the EAX listener values are set.
    SetReverb(EAX_REVERBPROPERTIES{0, 0.0f, kEnvironments[0].flDecayTime, kEnvironments[0].flDecayHFRatio});
}

void AlDevice::SetReverb(const EAX_REVERBPROPERTIES& eax)
{
    // Stored before the slot check and before clamping, so Reverb() returns exactly what was set,
    // even on a device without reverb.
    m_eax = eax;
    if (!m_slot) return;
    // The environment picks the preset; a number past the end takes the last one. Decay time and
    // damping come from the caller instead.
    const EFXEAXREVERBPROPERTIES& p = kEnvironments[std::min<DWORD>(eax.environment, EAX_ENVIRONMENT_COUNT - 1)];
    // Held to the range EFX accepts, since an out-of-range value is refused with an error: 30
    // seconds becomes 20, and 0 becomes 0.1.
    const float decay = std::clamp(eax.fDecayTime_sec, 0.1f, 20.0f);
    const float hfRatio = std::clamp(eax.fDamping, 0.1f, 2.0f);
    auto f = [&](ALenum param, float value) { m_api.effectf(m_effect, param, value); };
    if (m_effectType == AL_EFFECT_EAXREVERB) {
        f(AL_EAXREVERB_DENSITY, p.flDensity);
        f(AL_EAXREVERB_DIFFUSION, p.flDiffusion);
        f(AL_EAXREVERB_GAIN, p.flGain);
        f(AL_EAXREVERB_GAINHF, p.flGainHF);
        f(AL_EAXREVERB_GAINLF, p.flGainLF);
        f(AL_EAXREVERB_DECAY_TIME, decay);
        f(AL_EAXREVERB_DECAY_HFRATIO, hfRatio);
        f(AL_EAXREVERB_DECAY_LFRATIO, p.flDecayLFRatio);
        f(AL_EAXREVERB_REFLECTIONS_GAIN, p.flReflectionsGain);
        f(AL_EAXREVERB_REFLECTIONS_DELAY, p.flReflectionsDelay);
        m_api.effectfv(m_effect, AL_EAXREVERB_REFLECTIONS_PAN, p.flReflectionsPan);
        f(AL_EAXREVERB_LATE_REVERB_GAIN, p.flLateReverbGain);
        f(AL_EAXREVERB_LATE_REVERB_DELAY, p.flLateReverbDelay);
        m_api.effectfv(m_effect, AL_EAXREVERB_LATE_REVERB_PAN, p.flLateReverbPan);
        f(AL_EAXREVERB_ECHO_TIME, p.flEchoTime);
        f(AL_EAXREVERB_ECHO_DEPTH, p.flEchoDepth);
        f(AL_EAXREVERB_MODULATION_TIME, p.flModulationTime);
        f(AL_EAXREVERB_MODULATION_DEPTH, p.flModulationDepth);
        f(AL_EAXREVERB_AIR_ABSORPTION_GAINHF, p.flAirAbsorptionGainHF);
        f(AL_EAXREVERB_HFREFERENCE, p.flHFReference);
        f(AL_EAXREVERB_LFREFERENCE, p.flLFReference);
        f(AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, p.flRoomRolloffFactor);
        m_api.effecti(m_effect, AL_EAXREVERB_DECAY_HFLIMIT, p.iDecayHFLimit);
    } else {
        // The standard reverb lacks the low-frequency, panning, echo and modulation settings, so
        // those parts of the preset are dropped.
        f(AL_REVERB_DENSITY, p.flDensity);
        f(AL_REVERB_DIFFUSION, p.flDiffusion);
        f(AL_REVERB_GAIN, p.flGain);
        f(AL_REVERB_GAINHF, p.flGainHF);
        f(AL_REVERB_DECAY_TIME, decay);
        f(AL_REVERB_DECAY_HFRATIO, hfRatio);
        f(AL_REVERB_REFLECTIONS_GAIN, p.flReflectionsGain);
        f(AL_REVERB_REFLECTIONS_DELAY, p.flReflectionsDelay);
        f(AL_REVERB_LATE_REVERB_GAIN, p.flLateReverbGain);
        f(AL_REVERB_LATE_REVERB_DELAY, p.flLateReverbDelay);
        f(AL_REVERB_AIR_ABSORPTION_GAINHF, p.flAirAbsorptionGainHF);
        f(AL_REVERB_ROOM_ROLLOFF_FACTOR, p.flRoomRolloffFactor);
        m_api.effecti(m_effect, AL_REVERB_DECAY_HFLIMIT, p.iDecayHFLimit);
    }
    // A slot takes an effect's values when the effect is loaded into it. A
    // silent reverb is left out of the mix: it costs as much as a heard one.
    const float volume = std::clamp(eax.fVolume, 0.0f, 1.0f);
    m_api.sloti(m_slot, AL_EFFECTSLOT_EFFECT, volume > 0.0f ? static_cast<ALint>(m_effect) : AL_EFFECT_NULL);
    // The caller's volume scales the slot's output, leaving the preset's own gain in the effect
    // untouched.
    m_api.slotf(m_slot, AL_EFFECTSLOT_GAIN, volume);
}

AlDevice::~AlDevice()
{
    if (m_context) {
        {
            // The inner scope matters: Leave must give the thread its previous context back before
            // this one is destroyed.
            Use use(this);
            if (m_slot) m_api.deleteSlots(1, &m_slot);
            if (m_effect) m_api.deleteEffects(1, &m_effect);
        }
        // Without thread-local contexts, Enter leaves this context current, and a current context
        // must not be destroyed.
        if (alcGetCurrentContext() == m_context) alcMakeContextCurrent(nullptr);
        alcDestroyContext(m_context);
    }
    // Comes last, as OpenAL refuses to close a device that still has contexts.
    if (m_device) alcCloseDevice(m_device);
}

void AlDevice::Release()
{
    // Held across the count, the removal and the delete, so that Acquire cannot hand out a device
    // on its way out.
    LayerGuard guard(LayerLock());
    if (--m_refs > 0) return;
    gOpen.erase(std::remove(gOpen.begin(), gOpen.end(), this), gOpen.end());
    delete this;
}

ALCcontext* AlDevice::Enter()
{
    const ThreadContext& t = Threads();
    if (!t.set || !t.get) {
        // Without the thread functions the context becomes current for the whole process and stays
        // so, as Leave then does nothing.
        if (alcGetCurrentContext() != m_context) alcMakeContextCurrent(m_context);
        return m_context;
    }
    ALCcontext* previous = t.get();
    // In a nested Use the context is already current; the inner Leave sees no difference and keeps
    // it for the outer scope.
    if (previous != m_context) t.set(m_context);
    return previous;
}

void AlDevice::Leave(ALCcontext* previous)
{
    const ThreadContext& t = Threads();
    if (t.set && t.get && t.get() != previous) t.set(previous);
}

void AlDevice::FillCaps(DSCAPS* caps) const
{
    *caps = DSCAPS{};
    caps->dwSize = DSCAPS_BYTES;
    caps->dwFlags = DSCAPS_PRIMARYMONO | DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY8BIT | DSCAPS_PRIMARY16BIT |
                    DSCAPS_CONTINUOUSRATE | DSCAPS_SECONDARYMONO | DSCAPS_SECONDARYSTEREO |
                    DSCAPS_SECONDARY8BIT | DSCAPS_SECONDARY16BIT;
    caps->dwMinSecondarySampleRate = DSBFREQUENCY_MIN;
    caps->dwMaxSecondarySampleRate = DSBFREQUENCY_MAX;
    caps->dwPrimaryBuffers = 1;
    // Capped so that the unsigned subtractions below cannot wrap: 300 live buffers leave 724 free,
    // and 1100 leave 0.
    const DWORD used = std::min<DWORD>(static_cast<DWORD>(m_liveBuffers), kVoices);
    // A device with hardware for static buffers only reports no streaming voices, neither in total
    // nor free.
    const DWORD streaming = m_staticHardwareOnly ? 0 : kVoices;
    caps->dwMaxHwMixingAllBuffers = caps->dwMaxHwMixingStaticBuffers = kVoices;
    caps->dwMaxHwMixingStreamingBuffers = streaming;
    caps->dwFreeHwMixingAllBuffers = caps->dwFreeHwMixingStaticBuffers = kVoices - used;
    caps->dwFreeHwMixingStreamingBuffers = streaming ? kVoices - used : 0;
    caps->dwMaxHw3DAllBuffers = caps->dwMaxHw3DStaticBuffers = kVoices;
    caps->dwMaxHw3DStreamingBuffers = streaming;
    caps->dwFreeHw3DAllBuffers = caps->dwFreeHw3DStaticBuffers = kVoices - used;
    caps->dwFreeHw3DStreamingBuffers = streaming ? kVoices - used : 0;
}

void AlDevice::ApplyListener()
{
    ALfloat v[6];
    ToAl(current.vPosition, v);
    alListenerfv(AL_POSITION, v);
    ToAl(current.vVelocity, v);
    alListenerfv(AL_VELOCITY, v);
    ToAl(current.vOrientFront, v);
    // OpenAL takes the orientation as six floats, front first and then top.
    ToAl(current.vOrientTop, v + 3);
    alListenerfv(AL_ORIENTATION, v);
    // Positions and velocities are passed on unscaled, so the speed of sound goes into the
    // listener's units. At 0.3048 metres per unit it is 343.3 / 0.3048, about 1126 units per
    // second.
    alSpeedOfSound(kSpeedOfSound / current.flDistanceFactor);
    alDopplerFactor(current.flDopplerFactor);
}

void AlDevice::Commit(bool all)
{
    // Changes from here to processUpdates reach the mixer together, so no sound is heard with a
    // new listener and old buffer positions.
    m_api.deferUpdates();
    // Kept in a local because the flag is cleared before the loop needs it.
    const bool listenerChanged = listenerDirty;
    if (listenerDirty) {
        current = pending;
        listenerDirty = false;
        ApplyListener();
    }
    // Runs after `current` is updated. A buffer with deferred settings commits them only when
    // `all` is set; otherwise it is refreshed if the listener changed, and its deferred settings
    // keep waiting.
    for (SecondaryBuffer* b : m_3dBuffers) {
        if (all && b->Dirty3D())
            b->Commit3D();
        else if (listenerChanged)
            b->Refresh3D();
    }
    m_api.processUpdates();
}

// The pointer is not owned: a buffer must unregister before it is destroyed, or Commit would call
// into freed memory.
void AlDevice::Register3D(SecondaryBuffer* buffer) { m_3dBuffers.push_back(buffer); }

void AlDevice::Unregister3D(SecondaryBuffer* buffer)
{
    // Removes each occurrence, and does nothing for a buffer that is not registered.
    m_3dBuffers.erase(std::remove(m_3dBuffers.begin(), m_3dBuffers.end(), buffer), m_3dBuffers.end());
}

}  // namespace dsound
