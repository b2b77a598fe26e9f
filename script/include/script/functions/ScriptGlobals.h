#pragma once
// What the script functions keep for the whole process: it outlives every Lua
// state, race and menu page (the script host's reset leaves it alone).
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "game/core/TClock.h"

// The text that script functions return when they make one for the occasion;
// valid until the next function writes it.
constexpr int kScriptTextResultBytes = 1024;
extern char gScriptTextResult[kScriptTextResultBytes];

// Script global variables: NameKey of the name to its value.
extern std::unordered_map<uint64_t, int32_t> gScriptGlobals;

// Missile types the next track prepares pools for (gUsedMissileTypes) are the
// game core's.
#include "game/track/TrackLists.h"

// Started at program start and never paused.
extern TClock gSystemClock;
