#pragma once
// The physics manager: the race's physics environment and its time, the part
// registry and the collision listener every body shares.
#include <cstdint>

#include "physkit/Environment.h"

class TPhyObjectListener;
class TPhyCollisionListener;

class TPhyManager {
public:
    // No environment yet; time 0.
    TPhyManager();
    // Destroys the environment, with every body still in it.
    ~TPhyManager();
    TPhyManager(const TPhyManager&) = delete;
    TPhyManager& operator=(const TPhyManager&) = delete;

    // Creates the environment with its collision filter (the game's in a network
    // game, the kit's group filter otherwise) and gravity (m/s²). 0 when one
    // exists already (it is kept) or the kit cannot create one.
    uint32_t CreateEnvironment(float gx, float gy, float gz);
    void SetGravity(float x, float y, float z);
    void GetGravity(float out[3]);

    // Adds dt seconds to the physics time; the new time.
    float AdvanceTime(float dt);
    float GetTime() const { return time; }
    void SetTime(float t) { time = t; }
    // Runs the current track's pre-step, simulates the environment up to the
    // physics time, then runs the track's post-step.
    void Step();

    physkit::Environment* environment = nullptr;
    TPhyObjectListener* registry = nullptr;
    float time = 0;
    TPhyCollisionListener* collisionListener = nullptr;
};

// The one manager, created and freed by the game core; null between races.
extern TPhyManager* gTPhyManager;
