// The entity managers and the track as the tick, the frame render and the
// shutdown reach them.
#include "game/calls/Physics.h"
#include "game/calls/Race.h"
#include "game/entity/TEntity.h"
#include "game/entity/TEntityManager.h"
#include "game/track/TTrack.h"

void EntityManagerUpdate(TEntityManager* manager, float frameTime) { manager->Update(frameTime); }
void EntityManagerClear(TEntityManager* manager) { manager->Clear(); }
// A null manager is harmless here, since delete ignores it; the other manager calls need a live
// one.
void EntityManagerDestroy(TEntityManager* manager) { delete manager; }
void EntityManagerHideEntities(TEntityManager* manager) { manager->SetListVisible(&manager->all, 0); }
void EntityManagerRestoreVisibility(TEntityManager* manager) { manager->RestoreListVisible(&manager->all); }

uint32_t EntityGetFlags(const TEntity* entity) { return entity->flags; }
int EntityIsDead(const TEntity* entity) { return entity->dead; }

void TrackDestroy(TTrack* track) { delete track; }
void TrackUpdateScript(TTrack* track)
{
    // A null track is skipped, so the caller may run this with no track loaded. The two track
    // queries below have no such test and need a track.
    if (track) track->UpdateScript();
}
// Null both without a background and with a background that has no clump.
RpClump* TrackGetBackgroundClump(const TTrack* track) { return track->background ? track->background->clump : nullptr; }
int TrackHasPathNodes(const TTrack* track) { return PathGraphNodeCount(&track->pathGraph) > 0; }
