// The track's physical object as the physics step reaches it.
#include "game/track/TTrack.h"
#include "physics/calls/GameCore.h"

TPhyTrack* CurrentTrackPhysics() { return gTrack ? gTrack->phys : nullptr; }
