#pragma once
// The Lua scripts of the data set, committed as text under tools/demodata/
// scripts/ at their game paths and compiled into the builders: the track
// scripts (CIRCUITS\GlobalTracks.lua, CIRCUITS\DEMO1\DEMO1lua.lua), the module
// scripts (PODS\MODULES\Module01.lua ... Module03.lua), and whatever else the
// folder holds. The pods' scripts share one body and are made from it
// (PodScripts.h).
#include <string>
#include <vector>

#include "demodata/DataSet.h"

namespace demo {

struct CommittedScript {
    const char* path;  // the game's path, e.g. "PODS\\MODULES\\Module01.lua"
    const char* text;
};
// In path order.
const std::vector<CommittedScript>& CommittedScripts();

// The race scripts reach the pods through this trigger of the track's object
// list, which holds the whole track.
constexpr const char* kWholeTrackTrigger = "circuit_entier";

// Every committed script into the main archive.
void AddScripts(DataSet& data);

}  // namespace demo
