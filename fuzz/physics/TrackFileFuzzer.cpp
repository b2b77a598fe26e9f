// Builds the track object from every collision file the reader accepts: its
// bodies, names, groups, lap parts and debug triangles, then a few frames of
// its step hooks and the simulation.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "RpCollision.h"
#include "game/pack/PackFileFunctions.h"
#include "physics/objects/CollisionFile.h"
#include "physics/objects/TPhyManager.h"
#include "physics/track/TPhyTrack.h"
#include "rpworld.h"

namespace {

RwFileFunctions gFiles;

// The engine (for the objects' matrices) and the game's file functions, once.
const std::string& Setup()
{
    static const std::string path = [] {
        static int window = 0;
        RwEngineOpenParams open{&window};
        RwEngineSetDeviceGetFunction(RwNullGetDevice);
        RwEngineInit(nullptr, 0);
        RpWorldPluginAttach();
        RpCollisionPluginAttach();
        RwEngineOpen(&open);
        RwEngineStart();
        PackInstallFileFunctions(&gFiles);
        gFileInterface = &gFiles;
        return "/tmp/kv_track_fuzz_" + std::to_string(::getpid()) + ".col";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = Setup();
    {
        // A file the reader refuses ends the program when an object is built from it.
        TPhyColFile file;
        std::string error;
        if (ParseCollisionFile(data, size, path.c_str(), &file, &error) != kColRead) return 0;
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    const bool written = std::fwrite(data, 1, size, f) == size;
    std::fclose(f);
    if (!written) return 0;

    gTPhyManager = new TPhyManager;
    gTPhyManager->CreateEnvironment(0, -9.81f, 0);
    TPhyObjectParams params{};
    params.FlagDImmobilite = 1;
    std::snprintf(params.name, sizeof params.name, "track");
    {
        TPhyTrack track(params, path.c_str(), gTPhyManager, nullptr);
        track.EnableCollision(1);
        for (uint32_t lap = 0; lap < 5; ++lap) track.ActivateLapParts(lap);
        ForEachValue<void>(track.surfaces, [&track](void* s) { track.BuildPartTriangles(s); });
        track.markAllTouched = 1;
        for (int frame = 0; frame < 3; ++frame) {
            track.PreStep();
            gTPhyManager->AdvanceTime(1.0f / 60);
            gTPhyManager->Step();
            track.PostStep();
        }
    }
    delete gTPhyManager;
    gTPhyManager = nullptr;
    std::remove(path.c_str());
    return 0;
}
