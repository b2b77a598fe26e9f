#pragma once
// The sounds, synthesised here and stored APC-encoded: the fixed samples the
// sound manager loads for a race under SONS\ (engine, slide, impacts, module
// changes, cancel, jingles, timer) and VOICES\ (the countdown), two musics
// under MUSIQUES\, and their parameter files. The host's spoken comments are
// left out: the manager skips samples it cannot find.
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
