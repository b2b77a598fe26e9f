// The track and the entities as the sound manager reaches them.
#include "game/entity/TEntity.h"
#include "game/track/TTrack.h"
#include "presentation/calls/GameCore.h"
#include "presentation/calls/Race.h"

// The track must not be null; unlike TrackGetRaceView, nothing is checked here.
const char* TrackGetName(const TTrack* track) { return track->name; }
int32_t EntityGetStaticMark(const TEntity* entity) { return entity->isStatic; }
float* EntityComputeScreenBox(TEntity* entity, RwCamera* camera, float* rectangle)
{
    // A null entity gives null, so callers must test the result before reading the box.
    return entity ? entity->ComputeScreenBox(camera, rectangle) : nullptr;
}

// Fills the view with a snapshot of the track's values; on false the view is left untouched.
bool TrackGetRaceView(const TTrack* track, TTrackRaceView* view)
{
    if (!track || !view) return false;
    view->podCount = track->podCount;
    view->lapCount = track->lapCount;
    view->length = static_cast<float>(track->trackLength);
    // Negative delays become 0: -5 gives 0.0.
    view->respawnDelay = track->respawnDelay > 0 ? static_cast<float>(track->respawnDelay) : 0.0f;
    return true;
}
