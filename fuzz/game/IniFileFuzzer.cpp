// Feeds arbitrary bytes to the parameter-file reader TIniFile, which reads
// every .ini of the game (Game.ini, Setup.ini, track, pod, physics, pilot,
// sound, music and effect parameters), then looks up the keys those files
// use: every number must be finite and every text within its 255 characters.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "ScratchFile.h"
#include "game/core/TIniFile.h"
#include "game/pack/PackFileFunctions.h"
#include "game/pack/TPackFileSystem.h"

namespace {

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
    // The reader opens files by name, through the pack file system (no archives).
    static const fuzzfile::ScratchFile file("ini_fuzz.ini");
    const std::string path = file.Hold(data, size);
    if (path.empty()) return 0;
    TIniFile ini;
    if (ini.Load(path.c_str()) != 1) __builtin_trap();
    for (const char* key : kKeys) {
        float number = 0;
        const char* text = nullptr;
        if (!ini.GetValue(key, &number, &text)) continue;
        if (!std::isfinite(number) || !text || std::strlen(text) >= kIniTextBytes) __builtin_trap();
    }
    return 0;
}
