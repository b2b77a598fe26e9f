// The race as the race-control script functions end, stop and tune it.
#include "game/backup/TBackup.h"
#include "game/calls/NetPlay.h"
#include "game/entity/TEntityManager.h"
#include "game/mode/TGameMode.h"
#include "game/pod/TEntityPod.h"
#include "game/track/TTrack.h"
#include "script/calls/Pods.h"

// Acts on the race through the global managers, testing each for null so that a missing one skips
// the step that needs it. Aborting sends the player's death and clears the score afterwards, so
// points the death's scripts add are lost too. Outside network play, ending hands the results to
// the saves before the track ends the race. The setters write straight to the current track and
// return false when there is none.
void RaceAbortPlayer1()
{
    TEntity* player = gTEntityManager ? gTEntityManager->player1 : nullptr;
    if (!player) return;
    // Its death's scripts may delete it.
    const TEntityManager::Held held(player);
    player->notify(kEventDeath, 0, 0);
    if (held.Gone()) return;
    if (TEntityPod* pod = AsPod(player)) pod->stat.score = 0;
}

void RaceStopPods()
{
    if (!gTEntityManager) return;
    // The next node is read after the body, so nothing called here may remove this pod from the
    // list.
    for (TKeyListNode* node = gTEntityManager->pods.head; node; node = node->next) {
        TEntityPod* pod = AsPod(static_cast<TEntity*>(node->value));
        if (!pod) continue;
        pod->raceStopped = 1;
        pod->PauseTimers();
        pod->UpdateStatAtEnd();
    }
}

void RaceEnd()
{
    // A network race keeps no best: the saves keep those of the races on one
    // station.
    if (gTBackup && !NetworkIsInitialized()) {
        const TEntityPod* player = gTEntityManager ? AsPod(gTEntityManager->player1) : nullptr;
        const int mode = gTGameMode ? gTGameMode->mode : 0;
        // Stays zeroed without a player pod. The last field tells whether the laps were completed:
        // with lapCount 3, lap 3 gives true and lap 2 false.
        TPodRaceValues values{};
        if (player)
            values = {player->stat.bestLap, player->stat.raceTime, player->stat.kills, player->stat.score,
                      player->rank, player->stat.bestLap != kNoLapTime,
                      gTrack && player->lap >= int32_t(gTrack->lapCount)};
        // Null marks what is missing. The mode and values pointers lead to locals of this block,
        // so they hold only during the call below.
        const TRaceResult result = {gTGameMode ? &mode : nullptr, gTrack ? gTrack->name : nullptr,
                                    player ? &values : nullptr};
        gTBackup->UpdateTrackBest(result);
    }
    if (gTrack) gTrack->EndRace();
}

void RaceNotifyStopped()
{
    if (gTrack) gTrack->NotifyScript(kTrackRaceStopped, nullptr);
}

bool TrackSetLapCount(uint16_t laps)
{
    if (!gTrack) return false;
    gTrack->lapCount = laps;
    return true;
}
bool TrackSetRespawnDelay(int32_t seconds)
{
    if (!gTrack) return false;
    gTrack->respawnDelay = seconds;
    return true;
}
bool TrackSetOvertakingFeat(int32_t count, int32_t window)
{
    if (!gTrack) return false;
    gTrack->overtakingBonusCount = count;
    gTrack->overtakingBonusWindow = window;
    return true;
}
bool TrackSetKillFeat(int32_t count, int32_t window)
{
    if (!gTrack) return false;
    gTrack->killBonusCount = count;
    // The cast keeps the low 16 bits, so the window must lie in 0 to 65535: 70000 would be stored
    // as 4464.
    gTrack->killBonusWindow = static_cast<uint16_t>(window);
    return true;
}
bool TrackSetLoopingSpin(float ratio)
{
    if (!gTrack) return false;
    gTrack->loopingSpinRatio = ratio;
    return true;
}
