// Feeds arbitrary bytes to the parameter-file reader TIniFile, which reads
// every .ini of the game (Game.ini, Setup.ini, track, pod, physics, pilot,
// sound, music and effect parameters), then looks up the keys those files
// use: every number must be finite and every text within its 255 characters.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "game/core/TIniFile.h"
#include "game/pack/PackFileFunctions.h"
#include "game/pack/TPackFileSystem.h"

namespace {

// The reader opens files by name through the pack file system (no archives):
// each input goes through one scratch file, removed when the fuzzer exits.
struct ScratchFile {
    std::string path = std::string("/tmp/kv_ini_fuzz_") + std::to_string(::getpid()) + ".ini";
    ~ScratchFile() { std::remove(path.c_str()); }
};

RwFileFunctions gPackFunctions;

constexpr const char* kKeys[] = {
    "StartInterface", "NoVideo", "CompteARebourd", "Clipping", "Fog", "VitesseMax", "Masse", "LifeDamageTurn",
    "JumpTimeMax", "GraviteY", "Volume", "Camera_Interface_Focal", "PlayerIA", "Check_PP_In_Segments", "a", "",
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gTPackFileSystem = new TPackFileSystem;
    PackInstallFileFunctions(&gPackFunctions);
    gFileInterface = &gPackFunctions;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const ScratchFile file;
    FILE* f = std::fopen(file.path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    TIniFile ini;
    if (ini.Load(file.path.c_str()) != 1) __builtin_trap();
    for (const char* key : kKeys) {
        float number = 0;
        const char* text = nullptr;
        if (!ini.GetValue(key, &number, &text)) continue;
        if (!std::isfinite(number) || !text || std::strlen(text) >= kIniTextBytes) __builtin_trap();
    }
    return 0;
}
