/*
 * Measures one sound update for 32 looping 3D sounds whose pods circle the camera, and beside it
 * the sound library's calls made by hand. Both benchmarks share one Race, which writes its own
 * sample, starts the sound world over a loopback device and attaches a sound to each pod. Each
 * iteration moves the pods first, so that positions really change, and the move costs both
 * benchmarks the same. The gap between the two figures is thus the manager's own share.
 */
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "SoundWorld.h"
#include "adpcm/ApcCodec.h"
#include "dsound/DSoundLoopback.h"
#include "game/engine/FrameHelpers.h"
#include "presentation/sound/TSoundManager.h"

namespace {

constexpr int kInstances = 32;
constexpr uint32_t kRate = 22050;

// A race's worth of sound: a looping hum on each of 32 pods around the camera.
struct Race {
    Race()
    {
        // The final 0 leaves a value already in the environment alone, so a caller can still
        // choose another driver.
        setenv("ALSOFT_DRIVERS", "null", 0);
        char dir[] = "/tmp/kv_sound_bench_XXXXXX";
        folder = ::mkdtemp(dir);
        std::filesystem::create_directories(folder + "/SONS");
        std::filesystem::current_path(folder);
        WriteSample();
        DSoundLoopbackOptions options;
        // The loopback is chosen before InitSoundManager, which is where the manager starts up.
        DSoundUseLoopback(&options);
        soundworld::Start();
        soundworld::gRaceCamera = soundworld::AddCamera(soundworld::Pose({0, 0, 0}));
        sm = new TSoundManager;
        sm->InitSoundManager();
        sm->SetCameraAsListener();
        for (int i = 0; i < kInstances; ++i) {
            pods.push_back(soundworld::AddEntity("pod" + std::to_string(i), kSoundEntityPod, Where(i, 0)));
            sm->Play3DSound("hum", nullptr, pods.back(), nullptr, 1, -1);
        }
    }
    ~Race()
    {
        // The manager goes before the sound world, whose camera and entities its sounds refer to.
        delete sm;
        soundworld::Stop();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    static void WriteSample()
    {
        Adpcm_Init(ADPCM_VERSION);
        std::vector<int16_t> pcm(kRate);
        // At 22050 samples a second a 441 Hz tone has a period of exactly 50 samples, so the
        // one-second sample holds 441 whole cycles and its end joins its start smoothly when
        // looped.
        for (uint32_t i = 0; i < kRate; ++i) pcm[i] = int16_t(8000 * std::sin(2 * M_PI * 441 * i / kRate));
        uint32_t size = 0;
        // The encoded size is asked for first so that the buffer can be allocated to fit. The
        // input length is in bytes, hence 22050 * 2 for 16-bit samples.
        Adpcm_GetAdpcmSize(kRate * 2, &size, 0);
        std::vector<char> apc(size);
        Adpcm_Encode(pcm.data(), kRate * 2, apc.data(), size, kRate, 0);
        std::ofstream("SONS/hum.apc", std::ios::binary).write(apc.data(), std::streamsize(apc.size()));
    }

    // Pod i's place at frame `step`: on a circle round the camera.
    static RwMatrix Where(int i, int64_t step)
    {
        // Pods sit 0.2 radians apart, so the last one is at 6.2, just short of a full turn of
        // about 6.28. Each step turns the whole ring by 0.01 radians at radius 10.
        const float a = float(i) * 0.2f + float(step) * 0.01f;
        return soundworld::Pose({10 * std::cos(a), 0, 10 * std::sin(a)});
    }
    void MovePods(int64_t step)
    {
        for (int i = 0; i < kInstances; ++i) soundworld::Place(soundworld::FrameOf(pods[size_t(i)]), Where(i, step));
    }

    std::string folder;
    TSoundManager* sm = nullptr;
    std::vector<TEntity*> pods;
};

Race& TheRace()
{
    static Race race;
    return race;
}

void BM_TSoundManagerUpdate(benchmark::State& state)
{
    Race& race = TheRace();
    // The step is raised before its first use, since the pods were created at the places for step
    // 0.
    int64_t step = 0;
    for (auto _ : state) {
        race.MovePods(++step);
        benchmark::DoNotOptimize(race.sm->Update());
    }
    state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_TSoundManagerUpdate);

// What the update asks of the library, asked directly: the listener from the
// camera, and for each instance its state and its new position and cone.
void BM_LibraryCallsDirect(benchmark::State& state)
{
    Race& race = TheRace();
    SoundManager& lib = *race.sm->soundManager;
    std::vector<TSoundInstance*> instances;
    // The instances are gathered from the manager's nested lists before timing starts, so walking
    // those lists is not part of this figure.
    for (TKeyListNode* n = race.sm->sounds.head; n; n = n->next)
        for (TSoundInstance* i = static_cast<TSound*>(n->value)->instances.head; i; i = i->next) instances.push_back(i);
    RwFrame* camera = soundworld::FrameOf(soundworld::gRaceCamera);
    int64_t step = 0;
    for (auto _ : state) {
        race.MovePods(++step);
        const RwMatrix* c = GetFrameLTM(camera);
        lib.ResetListener();
        lib.SetListenerDistanceFactor(1.0f);
        lib.SetListenerDopplerFactor(1.0f);
        lib.SetListenerRolloffFactor(1.0f);
        lib.SetListenerOrientationXYZ(c->at.x, -c->at.y, c->at.z, c->up.x, -c->up.y, c->up.z);
        lib.SetListenerPositionXYZ(c->pos.x, c->pos.y, c->pos.z);
        lib.SetListenerVelocityXYZ(0, 0, 0);
        lib.CommitListener();
        for (size_t i = 0; i < instances.size(); ++i) {
            // Instance and pod are paired by position in their two lists. The number and kind of
            // library calls are the same whichever sound meets which pod.
            TSoundInstance* inst = instances[i];
            benchmark::DoNotOptimize(lib.IsInstancePlaying(inst->index));
            const RwMatrix* m = GetFrameLTM(soundworld::FrameOf(race.pods[i]));
            lib.Set3DPosition(&inst->params3D, m->pos.x, m->pos.y, m->pos.z);
            lib.Set3DConeOrientationXYZ(&inst->params3D, -m->up.x, -m->up.y, -m->up.z);
            benchmark::DoNotOptimize(lib.Apply3DParams(inst->index, &inst->params3D));
        }
    }
    state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_LibraryCallsDirect);

}  // namespace
