// The track's physical object, before the track exists: none.
#include "physics/calls/GameCore.h"

TPhyTrack* CurrentTrackPhysics() { return nullptr; }
