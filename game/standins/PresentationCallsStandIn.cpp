// What the sound manager asks of the track and the entities until they land:
// no track name, and entities that all move. The entities' names, types,
// clumps and physical objects and the game camera come from the other
// stand-ins.
#include "presentation/calls/GameCore.h"

const char* TrackGetName(const TTrack*) { return nullptr; }
int32_t EntityGetStaticMark(const TEntity*) { return 0; }
