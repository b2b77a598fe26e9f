#pragma once
// The sounds, synthesised here and stored APC-encoded: the fixed samples the
// sound manager loads for a race under SONS\ (engine, slide, impacts, module
// changes, cancel, jingles, timer), the samples the missile, mine and module
// scripts play, VOICES\ (the countdown, the host's comments and the crowd),
// two musics under MUSIQUES\, and their parameter files.
#include <cstdint>
#include <string>
#include <vector>

#include "demodata/DataSet.h"
#include "demodata/TextFiles.h"

namespace demo {

constexpr uint32_t kSoundRate = 22050;

// 16-bit mono samples at kSoundRate.
using Pcm = std::vector<int16_t>;

struct SoundSpec {
    std::string path;     // the .apc file
    Pcm pcm;
    IniEntries settings;  // its own parameter file beside it; empty: the folder's default.ini
};
std::vector<SoundSpec> DemoSounds();

// VOICES\: the host's comments over the effects they speak of (smoke, module
// changes, shots, hits, explosions, missiles, winning and losing) and the
// crowd's cheers and groans; part of DemoSounds.
std::vector<SoundSpec> HostComments();

// The samples the scripts play as a missile is launched, a mine laid and a
// module switched on (MISSILES\Missile.lua, MISSILES\MineMissile.lua,
// PODS\MODULES\Module02.lua and Module03.lua).
constexpr const char* kLaunchSound = "MisLaunch";
constexpr const char* kMineDropSound = "MineDrop";
constexpr const char* kModuleOnSound = "ModuleOn";

// The musics the scripts start by name.
constexpr const char* kMenuMusic = "menu01";
constexpr const char* kRaceMusic = "race01";

// SONS\default.ini (for every sample without its own file, voices included)
// and MUSIQUES\default.ini.
IniEntries SampleDefaults();
IniEntries MusicDefaults();

// The APC file of the samples; empty when the codec refuses them.
std::vector<uint8_t> ApcFile(const Pcm& pcm);

void AddSounds(DataSet& data);

}  // namespace demo
