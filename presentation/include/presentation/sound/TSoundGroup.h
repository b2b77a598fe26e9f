#pragma once
// A named sequence of samples and silences that the sound manager plays entry
// after entry, or one random entry per cycle, for a number of cycles.
#include <cstdint>

#include "game/core/TClock.h"
#include "game/core/TListBase.h"

class TEntity;

struct TSoundGroupEntry {
    char* sampleName = nullptr;    // owned; null for a silence
    char* instanceName = nullptr;  // owned; null for a silence
    TEntity* entity = nullptr;     // with one the entry plays in 3D on it
    int32_t playCount = 1;         // below 1: the sample loops
    int32_t timesPlayed = 0;
    int32_t silence = 0;  // milliseconds, silences only
    TSoundGroupEntry* next = nullptr;
    TSoundGroupEntry* previous = nullptr;

    TSoundGroupEntry() = default;
    TSoundGroupEntry(const TSoundGroupEntry&) = delete;
    TSoundGroupEntry& operator=(const TSoundGroupEntry&) = delete;
    ~TSoundGroupEntry();

    bool IsSilence() const { return sampleName == nullptr; }
};

struct TSoundGroupEntryList : TListBase<TSoundGroupEntry> {
    using TListBase<TSoundGroupEntry>::LinkNew;
    using TListBase<TSoundGroupEntry>::Unlink;
};

struct TSoundGroup {
    char* name = nullptr;  // owned
    TSoundGroupEntryList entries;
    TSoundGroupEntry* current = nullptr;
    int32_t cycles = 1;  // 0: endless
    int32_t cyclesPlayed = 0;
    int32_t playing = 0;
    int32_t paused = 0;
    int32_t random = 0;
    int32_t waiting = 0;  // the pause between two cycles runs
    int32_t pause = 0;    // milliseconds between cycles
    TClock cycleClock;
    TClock silenceClock;
    int32_t lastRandom = 0;

    explicit TSoundGroup(const char* groupName);
    TSoundGroup(const TSoundGroup&) = delete;
    TSoundGroup& operator=(const TSoundGroup&) = delete;
    ~TSoundGroup();
};
