/*
 * Owns the physics environment, the part registry and the collision listener, and drives the
 * simulation clock. AdvanceTime only adds to the time; Step then simulates up to it, between the
 * current track's PreStep and PostStep.
 */
#include "physics/objects/TPhyManager.h"

#include <cmath>
#include <new>

#include "physics/calls/GameCore.h"
#include "physics/calls/NetPlay.h"
#include "physics/objects/TPhyCollisionFilter.h"
#include "physics/objects/TPhyCollisionListener.h"
#include "physics/objects/TPhyObjectListener.h"
#include "physics/track/TPhyTrack.h"

TPhyManager* gTPhyManager = nullptr;

TPhyManager::TPhyManager() : registry(new TPhyObjectListener), collisionListener(new TPhyCollisionListener) {}

// The environment goes first, while the listener that the bodies were given still exists.
TPhyManager::~TPhyManager()
{
    delete environment;
    delete registry;
    delete collisionListener;
}

uint32_t TPhyManager::CreateEnvironment(float gx, float gy, float gz)
{
    // A second call returns 0 and leaves the first environment as it is.
    if (environment) return 0;
    physkit::EnvironmentTemplate t;
    if (NetworkIsInitialized())
        t.filter = new (std::nothrow) TPhyCollisionFilter;
    else
        t.filter = new (std::nothrow) physkit::GroupFilter;
    environment = physkit::CreateEnvironment(t);
    if (!environment) return 0;
    environment->SetGravity({gx, gy, gz});
    return 1;
}

void TPhyManager::SetGravity(float x, float y, float z)
{
    if (environment) environment->SetGravity({x, y, z});
}

void TPhyManager::GetGravity(float out[3])
{
    physkit::Vec3 g = environment ? environment->GetGravity() : physkit::Vec3{};
    out[0] = g.x, out[1] = g.y, out[2] = g.z;
}

float TPhyManager::AdvanceTime(float dt)
{
    time += dt;
    return time;
}

void TPhyManager::Step()
{
    TPhyTrack* track = CurrentTrackPhysics();
    if (track) track->PreStep();
    if (environment) {
        // The target time goes in as a whole part and a fraction: 12.75 becomes {12, 0.75}.
        float whole = std::trunc(time);
        environment->SimulateUntil({whole, time - whole});
    }
    if (track) track->PostStep();
}
