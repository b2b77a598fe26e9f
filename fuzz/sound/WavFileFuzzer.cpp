// Untrusted bytes as a WAV file, loaded and played as a sample and opened as
// a stream, on the loopback device.
#include "dsound/DSoundLoopback.h"
#include "sound/SoundManager.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// One sound manager serves every input of the process, so each run has to release the sounds and
// streams it opened.
struct Library {
    Library()
    {
        // Set before the device is opened; the final 0 keeps a driver already chosen in the
        // environment.
        setenv("ALSOFT_DRIVERS", "null", 0);
        DSoundLoopbackOptions options;
        DSoundUseLoopback(&options);
        sm.Init(SOUND_VERSION, false);
        sm.Open(reinterpret_cast<HWND>(uintptr_t(1)), sm.GetDeviceInfo(0),
                SOUND_OPEN_3D | SOUND_OPEN_KEEP_INSTANCES | SOUND_OPEN_NO_WORKER | SOUND_OPEN_TIMER);
    }
    SoundManager sm;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The process id keeps fuzzers running in parallel from overwriting each other's input.
    static const std::string path = "/tmp/sound_fuzz_" + std::to_string(getpid()) + ".wav";
    // Registered after `path` is constructed, so at exit it runs before `path` is destroyed.
    static const int cleanup = std::atexit([] { std::remove(path.c_str()); });
    (void)cleanup;
    static Library library;
    SoundManager& sm = library.sm;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    SoundSample sample{};
    if (sm.LoadSoundFile(path.c_str(), &sample, 0)) {
        if (sm.Play2D(&sample, 0)) {
            // Room for 64 frames of two floats each.
            std::vector<float> mix(2 * 64);
            DSoundRenderLoopback(sm.GetDirectSound(), mix.data(), 64);
        }
        // Freed whether or not it played, since `sample` ends with this call while the manager
        // lives on.
        sm.FreeSound(&sample);
    }
    SoundStream* stream = nullptr;
    if (sm.OpenStreamFile(path.c_str(), SOUND_STREAM_LOOP, &stream)) sm.CloseStream(stream);
    return 0;
}
