/*
 * Measures what the sound manager costs per call and per mixed block, on a loopback device that
 * hands the mix to the caller. A one-second tone is generated in memory and handed to the manager
 * through load callbacks, then either started and released once per pass, or looped on 32 voices
 * while blocks are rendered. The last benchmark builds the same 32 voices directly on OpenAL, so
 * the difference between the two mixes is the manager's share. Each benchmark of the manager
 * builds its own fixture, which selects the loopback device before opening and deselects it after
 * closing.
 */
#include "dsound/DSoundLoopback.h"
#include "sound/SoundManager.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kRate = 22050;
constexpr uint32_t kFrames = 22050;   // one second of tone
// At 22050 Hz a block of 1024 frames lasts about 46 ms.
constexpr uint32_t kMixFrames = 1024; // one render of the mix
constexpr int kVoices = 32;

std::vector<int16_t> Tone(double hz)
{
    std::vector<int16_t> t(kFrames);
    // At 441 Hz a period is exactly 50 samples, so the buffer holds 441 whole periods and loops
    // without a jump.
    for (uint32_t i = 0; i < kFrames; ++i) t[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * hz * i / kRate));
    return t;
}

// The callbacks' user data; it has to stay alive for as long as the manager may call them.
struct Memory {
    std::vector<int16_t> pcm;
    size_t at = 0;
};

// Describes the tone as mono 16-bit PCM: 22050 samples make 44100 bytes.
int Info(const char*, uint32_t* bytes, uint32_t* frequency, uint32_t* bits, uint32_t* channels, void* user)
{
    auto* m = static_cast<Memory*>(user);
    m->at = 0;
    *bytes = static_cast<uint32_t>(m->pcm.size() * 2);
    *frequency = kRate;
    *bits = 16;
    *channels = 1;
    return 1;
}
int Read(void* destination, uint32_t bytes, void* user)
{
    // Copies from the first byte on each call, so it relies on the whole sound being asked for in
    // one request of at most 44100 bytes.
    std::memcpy(destination, static_cast<Memory*>(user)->pcm.data(), bytes);
    return 1;
}
int Close(void*) { return 1; }

// A manager opened as the game opens it, on the loopback device.
struct Library {
    Library()
    {
        // The final 0 keeps a driver already chosen in the environment. It must be set before
        // OpenAL starts, which is when the variable is read.
        setenv("ALSOFT_DRIVERS", "null", 0);
        DSoundLoopbackOptions options;
        DSoundUseLoopback(&options);
        sm.Init(SOUND_VERSION, false);
        // The window handle is a non-null placeholder; no window exists behind it.
        sm.Open(reinterpret_cast<HWND>(uintptr_t(1)), sm.GetDeviceInfo(0),
                SOUND_OPEN_3D | SOUND_OPEN_KEEP_INSTANCES | SOUND_OPEN_NO_WORKER | SOUND_OPEN_TIMER);
        // Filled before the load, because Info and Read take their size and data from it.
        memory.pcm = Tone(441.0);
        sm.LoadSoundUser("tone", &sample, Info, Read, Close, &memory, 0);
    }
    ~Library()
    {
        // The sample goes while the manager is still open, and the loopback is dropped only once
        // the manager has closed. The members outlive this body, so the callbacks' data is still
        // there.
        sm.FreeSound(&sample);
        sm.Close();
        DSoundUseLoopback(nullptr);
    }
    SoundManager sm;
    Memory memory;
    SoundSample sample{};
};

void BM_Create2DInstanceAndRelease(benchmark::State& state)
{
    Library lib;
    for (auto _ : state) {
        int32_t instance = 0;
        lib.sm.Create2DInstance(&lib.sample, 0, &instance);
        lib.sm.StopInstance(instance);
        lib.sm.ReleaseInstance(instance);
    }
    // One instance exists at a time, so a pool of one buffer shows that each pass reused it. A
    // larger pool would mean the timing included creating buffers.
    if (lib.sm.GetPoolSize() != 1) state.SkipWithError("the idle buffer was not reused");
}
BENCHMARK(BM_Create2DInstanceAndRelease);

void BM_Play2DAndRelease(benchmark::State& state)
{
    Library lib;
    std::vector<int32_t> freed(64);
    int32_t count = 0;
    for (auto _ : state) {
        lib.sm.Play2D(&lib.sample, 0);
        // No instance handle is kept here, so the stop goes by sample.
        lib.sm.StopSound(&lib.sample);
        lib.sm.FreeAllInstaces(freed.data(), &count, 64);
    }
}
BENCHMARK(BM_Play2DAndRelease);

// Arguments: 0 2D voices, 1 3D voices, 2 3D voices in an EAX environment.
void BM_MixLibraryVoices(benchmark::State& state)
{
    Library lib;
    const bool spatial = state.range(0) != 0;
    if (state.range(0) == 2) lib.sm.ResetListener();  // the game's listener: EAX room
    Sound3DParams p;
    lib.sm.Init3DParams(&p);
    for (int v = 0; v < kVoices; ++v) {
        int32_t instance;
        // A grid eight wide and four deep: voice 13 lands at x = 1, z = 2.
        lib.sm.Set3DPosition(&p, float(v % 8) - 4.0f, 0.0f, float(v / 8) + 1.0f);
        if (spatial)
            lib.sm.Create3DInstance(&lib.sample, &p, SOUND_PLAY_LOOP, &instance);
        else
            lib.sm.Create2DInstance(&lib.sample, SOUND_PLAY_LOOP, &instance);
    }
    // Two floats per frame, for interleaved stereo.
    std::vector<float> out(kMixFrames * 2);
    for (auto _ : state) DSoundRenderLoopback(lib.sm.GetDirectSound(), out.data(), kMixFrames);
    state.SetItemsProcessed(int64_t(state.iterations()) * kMixFrames);
}
BENCHMARK(BM_MixLibraryVoices)->Arg(0)->Arg(1)->Arg(2)->ArgName("kind");

// The same voices as plain OpenAL sources: mono tone, looping, spread around.
void BM_MixOpenALVoices(benchmark::State& state)
{
    const bool spatial = state.range(0) != 0;
    // Loopback calls are an extension and are looked up by name, with a null device because none
    // is open yet.
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    ALCdevice* device = open(nullptr);
    // A loopback device has no hardware format to follow, so channels, sample type and rate are
    // spelled out. One auxiliary send is enough for the reverb, and the 0 ends the list.
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                 ALC_FREQUENCY,     ALCint(kRate),   ALC_HRTF_SOFT,       ALC_FALSE,
                                 ALC_MAX_AUXILIARY_SENDS, 1,       0};
    ALCcontext* context = alcCreateContext(device, attributes);
    alcMakeContextCurrent(context);
    const std::vector<int16_t> tone = Tone(441.0);
    ALuint buffer;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, tone.data(), ALsizei(tone.size() * 2), kRate);
    ALuint sources[kVoices];
    alGenSources(kVoices, sources);
    for (int v = 0; v < kVoices; ++v) {
        alSourcei(sources[v], AL_BUFFER, ALint(buffer));
        alSourcei(sources[v], AL_LOOPING, AL_TRUE);
        if (spatial) {
            // OpenAL looks down negative z where DirectSound looks down positive z, so z is
            // negated: voice 13 sits at (1, 0, -2).
            alSource3f(sources[v], AL_POSITION, float(v % 8) - 4.0f, 0.0f, -(float(v / 8) + 1.0f));
        } else {
            // Relative to the listener at the default position of zero, the source has no distance
            // or direction.
            alSourcei(sources[v], AL_SOURCE_RELATIVE, AL_TRUE);
            alSourcei(sources[v], AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
        }
    }
    ALuint effect = 0, slot = 0;
    // Effect functions are extension entries too, fetched once a context is current.
    auto genEffects = reinterpret_cast<LPALGENEFFECTS>(alGetProcAddress("alGenEffects"));
    auto effecti = reinterpret_cast<LPALEFFECTI>(alGetProcAddress("alEffecti"));
    auto genSlots = reinterpret_cast<LPALGENAUXILIARYEFFECTSLOTS>(alGetProcAddress("alGenAuxiliaryEffectSlots"));
    auto sloti = reinterpret_cast<LPALAUXILIARYEFFECTSLOTI>(alGetProcAddress("alAuxiliaryEffectSloti"));
    if (state.range(0) == 2) {
        genEffects(1, &effect);
        effecti(effect, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
        genSlots(1, &slot);
        // Attaching copies the effect's settings into the slot, so the type has to be set first.
        sloti(slot, AL_EFFECTSLOT_EFFECT, ALint(effect));
        for (ALuint s : sources) alSource3i(s, AL_AUXILIARY_SEND_FILTER, ALint(slot), 0, AL_FILTER_NULL);
    }
    alSourcePlayv(kVoices, sources);
    std::vector<float> out(kMixFrames * 2);
    for (auto _ : state) render(device, out.data(), kMixFrames);
    state.SetItemsProcessed(int64_t(state.iterations()) * kMixFrames);
    // Sources go first: a buffer or slot still used by a source cannot be deleted.
    alDeleteSources(kVoices, sources);
    if (slot) {
        reinterpret_cast<LPALDELETEAUXILIARYEFFECTSLOTS>(alGetProcAddress("alDeleteAuxiliaryEffectSlots"))(1, &slot);
        reinterpret_cast<LPALDELETEEFFECTS>(alGetProcAddress("alDeleteEffects"))(1, &effect);
    }
    alDeleteBuffers(1, &buffer);
    // The context is released from the thread before it is destroyed, and the device closes last.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
}
BENCHMARK(BM_MixOpenALVoices)->Arg(0)->Arg(1)->Arg(2)->ArgName("kind");

}  // namespace
