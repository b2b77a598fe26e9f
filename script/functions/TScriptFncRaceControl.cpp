// Script functions: ending, stopping and tuning the race.
#include "game/calls/NetPlay.h"
#include "game/calls/Presentation.h"
#include "game/calls/Race.h"
#include "script/calls/Pods.h"
#include "script/calls/Presentation.h"
#include "script/calls/Sound.h"
#include "script/functions/TScriptFncSound.h"

namespace ScriptFnc {

namespace {

// WinRace passes 1 and LooseRace 0. The value goes to the network result and to the menu where
// those exist, before RaceEnd runs; the race ends whether or not they do.
void EndRace(int32_t won)
{
    // Without a race there is nothing to end.
    if (!gTrack) return;
    if (NetworkIsInitialized()) NetworkSetLocalResult(won);
    if (gTInterfaceMenu) {
        InterfaceMenuSetRaceResult(gTInterfaceMenu, won);
        InterfaceMenuSaveRaceStats(gTInterfaceMenu);
    }
    RaceEnd();
    if (gTSoundManager) SoundClearAll(gTSoundManager);
}

}  // namespace

void AbordTrack()
{
    // A network game ignores this call; the race is aborted only when the network is not
    // initialized.
    if (!NetworkIsInitialized()) RaceAbortPlayer1();
}

void StopRace()
{
    RaceStopPods();
    if (!NetworkIsInitialized()) return;
    NetworkSendRaceStopped();
    // With four stations, a call that finds three stopped has just sent its message and leaves;
    // one that finds four notifies, then resets the tally for the next stop.
    if (NetworkGetStoppedStations() >= NetworkGetNbStations()) {
        RaceNotifyStopped();
        NetworkResetStoppedStations();
    }
}

void WinRace() { EndRace(1); }
void LooseRace() { EndRace(0); }

void SetNbLap(int laps) { TrackSetLapCount(static_cast<uint16_t>(laps)); }

int SetBPOvertaking(int count, int window)
{
    // A negative count or window gives 0 without reaching the track, because && stops at the first
    // false test.
    return count >= 0 && window >= 0 && TrackSetOvertakingFeat(count, window) ? 1 : 0;
}

int SetBPKill(int count, int window) { return count >= 0 && window >= 0 && TrackSetKillFeat(count, window) ? 1 : 0; }

int SetBPLoopingSpin(float percent)
{
    // The track takes a fraction: 25 percent is passed as 0.25. Both bounds, 0 and 100, are
    // allowed.
    return percent >= 0 && percent <= 100 && TrackSetLoopingSpin(percent * 0.01f) ? 1 : 0;
}

}  // namespace ScriptFnc
