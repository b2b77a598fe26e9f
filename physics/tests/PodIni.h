#pragma once
// The pod the physics suites and benchmarks drive: its box and the keys of its
// parameter file; and the writer of parameter files.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "demodata/PodTuning.h"

namespace phytest {

using IniEntries = demo::IniEntries;

// The pod's box: W 2, L 4, H 1.
constexpr float kPodHalf[3] = {1, 2, 0.5f};

// The pod file: 100 kg bodies of the demo pods' tuning (hovering 1.5 m up
// on stiff rays) that reach 100 km/h at full throttle.
inline IniEntries PodIni()
{
    IniEntries ini = {{"Masse", 100}, {"VitesseMax", 100}, {"coefAccel", 0.5f}, {"CoeffDeGrip", 0.3f}};
    const IniEntries common = demo::CommonPodPhysics();
    ini.insert(ini.end(), common.begin(), common.end());
    return ini;
}

// Writes the entries as a parameter file, one "key value" line each with CR LF
// ends; false when the file cannot be written.
inline bool SaveIni(const std::string& path, const IniEntries& entries)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = true;
    for (const auto& [key, value] : entries) ok &= std::fprintf(f, "%s %.9g\r\n", key.c_str(), double(value)) > 0;
    return std::fclose(f) == 0 && ok;
}

}  // namespace phytest
