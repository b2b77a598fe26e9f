#include "Seams.h"

#include "physics/calls/GameCore.h"
#include "physics/calls/NetPlay.h"
#include "physics/objects/TPhyManager.h"

namespace seams {

TPhyTrack* track = nullptr;
uint32_t network = 0;
std::vector<Hook> hooks;

void Reset()
{
    track = nullptr;
    network = 0;
    hooks.clear();
}

}  // namespace seams

namespace {

uint64_t Steps() { return gTPhyManager && gTPhyManager->environment ? gTPhyManager->environment->GetStepCount() : 0; }

}  // namespace

TPhyTrack* CurrentTrackPhysics() { return seams::track; }
uint32_t NetworkIsInitialized() { return seams::network; }
void TPhyTrack::PreStep() { seams::hooks.push_back({'B', Steps()}); }
void TPhyTrack::PostStep() { seams::hooks.push_back({'A', Steps()}); }
