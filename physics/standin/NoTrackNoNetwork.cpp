// Until the track and network play exist: no track is loaded, no network game
// runs, and a track object's hooks have nothing to do.
#include "physics/calls/GameCore.h"
#include "physics/calls/NetPlay.h"
#include "physics/track/TPhyTrack.h"

TPhyTrack* CurrentTrackPhysics() { return nullptr; }
uint32_t NetworkIsInitialized() { return 0; }
void TPhyTrack::PreStep() {}
void TPhyTrack::PostStep() {}
