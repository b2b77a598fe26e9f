#pragma once
// A loaded sample with its parameters, and the named instances of it that play.
#include <cstdint>

#include "game/core/TListBase.h"
#include "sound/SoundTypes.h"

class TEntity;

// One named instance: a 2D sound, or a 3D sound carried by an entity (by the
// frame of one part of its model when an atomic name is given).
struct TSoundInstance {
    char* name = nullptr;  // owned; the caller's name, or the entity's
    int32_t index = -1;    // library instance; -1 while none was created
    TEntity* entity = nullptr;
    char* atomicName = nullptr;  // owned, or null
    Sound3DParams params3D{};
    int32_t paused = 0;
    TSoundInstance* next = nullptr;
    TSoundInstance* previous = nullptr;

    TSoundInstance() = default;
    TSoundInstance(const TSoundInstance&) = delete;
    TSoundInstance& operator=(const TSoundInstance&) = delete;
    ~TSoundInstance();
};

struct TSoundInstanceList : TListBase<TSoundInstance> {
    using TListBase<TSoundInstance>::LinkNew;
    using TListBase<TSoundInstance>::Unlink;
};

struct TSound {
    char* name = nullptr;  // owned
    SoundSample sample{};  // filled by the library's loaders
    TSoundInstanceList instances;
    // Parameters from the sample's parameter file.
    float Volume = 100.0f;
    float Min_distance = 1.0f;
    float Max_distance = 100.0f;
    float In_cone = 360.0f;
    float Out_cone = 360.0f;
    float Outside_volume = 0.0f;
    float Min_freq = -1.0f;  // with Max_freq, both above 0: pitch follows a pod's speed
    float Max_freq = -1.0f;

    explicit TSound(const char* sampleName);
    TSound(const TSound&) = delete;
    TSound& operator=(const TSound&) = delete;
    // Frees the name and the instance records; the library's data is freed by
    // the manager first.
    ~TSound();

    // The first instance of that exact name, or null.
    TSoundInstance* FindInstance(const char* instanceName) const;
    // Both frequencies above 0.
    bool HasFrequencyRange() const { return Min_freq > 0.0f && Max_freq > 0.0f; }
};
