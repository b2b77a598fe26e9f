#pragma once
// One music: an APC file of MUSIQUES\ streamed by the sound library, with its
// own level, fades and reading state. It stays in the manager's list after it
// ends and is started again from the same record.
#include <cstdint>

#include "game/core/TClock.h"
#include "presentation/sound/ApcReader.h"
#include "sound/SoundTypes.h"

struct TMusique {
    char* name = nullptr;            // owned
    SoundStream* stream = nullptr;   // null until started
    float volume = 100.0f;           // from its parameter file, 0-100
    uint32_t fadeInLength = 0;       // milliseconds; 0 = no fade
    TClock fadeInClock;
    uint32_t fadeOutLength = 0;
    TClock fadeOutClock;
    int32_t paused = 0;
    int32_t loop = 0;
    // The user data of the stream's call-backs: once the stream is open only
    // the library's feeder touches it.
    TApcReader reader;

    explicit TMusique(const char* musicName);
    TMusique(const TMusique&) = delete;
    TMusique& operator=(const TMusique&) = delete;
    // Frees the name; the manager closes the stream first.
    ~TMusique();
};
