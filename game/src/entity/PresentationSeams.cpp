// The track and the entities as the sound manager reaches them.
#include "game/entity/TEntity.h"
#include "game/track/TTrack.h"
#include "presentation/calls/GameCore.h"

const char* TrackGetName(const TTrack* track) { return track->name; }
int32_t EntityGetStaticMark(const TEntity* entity) { return entity->isStatic; }
