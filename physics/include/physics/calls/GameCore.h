#pragma once
// What the physics ask of the game core. The game core defines these.

class TPhyTrack;

// The physical object of the current track, or null when no track is loaded or
// it has none.
TPhyTrack* CurrentTrackPhysics();
