// The race interface's 3D indicators: gauges, bonus icons, award and malus
// icons, the progress bar with its markers, the target icon and the flag holder.
#include <cmath>
#include <cstdio>

#include "game/calls/Presentation.h"
#include "game/core/TKeyList.h"
#include "game/core/Trace.h"
#include "presentation/calls/GameCore.h"
#include "presentation/interface/TInterfaceGame.h"

namespace {

// Shows the state of one pod, shownPod, through 3D entities that are hidden, shown, scrolled or
// moved. UpdateIG runs the display steps in turn, and UpdateFlagInfo has to come before
// UpdateProgBar, which marks the flag holder it found. InitProgBar must run earlier still, since
// it finds the markers and records the positions they are measured from. ShowBonusNeg and
// SetBonusDirty only store state; a later update puts it on screen.
constexpr uint8_t kPodDestroyedState = 15;
// A name's place in this list is its marker index. UpdateProgBar gives index 0 to the followed
// pod, so reordering the names would swap the icons on the bar.
constexpr const char* kMarkerNames[kProgressMarkers] = {"pod",  "ia1",  "ia02", "ia03", "ia04",
                                                         "ia05", "ia06", "ia07", "rat"};

// Accepts a null entity, so callers can pass optional pieces without a check of their own.
void ShowObject(TEntity* entity, int32_t flag)
{
    if (entity) EntitySetVisible(entity, flag);
}

}  // namespace

void TInterfaceGame::SlideBar(TEntity* bar, float value, float maximum, float& last)
{
    float fill = maximum != 0 ? 0.5f * value / maximum : 0.0f;
    if (fill < 0) fill = 0;
    if (fill > 0.5f) fill = 0.5f;
    const float offset = fill - 0.5f;
    // The scroll is relative, so only the change since the last call is applied: going from -0.5
    // to -0.25 scrolls by 0.25. For this to hold, last must match what this very bar has already
    // been scrolled by.
    EntityScrollUV(bar, offset - last, 0);
    last = offset;
}

int TInterfaceGame::UpdateIG()
{
    if (gInterfaceGameOff) return 0;
    if (!shownPod) {
        TraceError("ERROR in TInterfaceGame::UpdateIG(): No pod assigned to the game interface !");
        return 0;
    }
    bool ok = DisplayLifeGauge() != 0;
    // The call stands before "&& ok" so that it still runs after an earlier step has failed;
    // swapping the operands would skip it.
    ok = DisplayPowerGauge() != 0 && ok;
    ok = DisplayBonusPlus() != 0 && ok;
    if (bonusDirty) {
        ok = DisplayBonus() != 0 && ok;
        bonusDirty = 0;
    }
    ok = UpdateFlagInfo() != 0 && ok;
    ok = UpdateProgBar() != 0 && ok;
    ok = DisplayTargIcon() != 0 && ok;
    return ok ? 1 : 0;
}

int TInterfaceGame::DisplayLifeGauge()
{
    if (!shownPod) {
        TraceError("ERROR in TInterfaceGame::DisplayLifeGauge(): No pod assigned to the game interface !");
        return 0;
    }
    // Being switched off, or the destroyed state, is a normal case: both pieces are hidden and the
    // call reports success.
    if (!lifeGaugeOn || gGameState == kPodDestroyedState) {
        ShowObject(lifeGauge[0], 0);
        ShowObject(lifeGauge[1], 0);
        return 1;
    }
    ShowObject(lifeGauge[0], 1);
    ShowObject(lifeGauge[1], 1);
    if (!lifeGauge[0]) {
        TraceError("ERROR in TInterfaceGame::DisplayLifeGauge(): No entity to display the life gauge !");
        return 0;
    }
    TPodRaceView pod;
    PodGetRaceView(shownPod, &pod);
    // Only piece 0 scrolls with the life value; piece 1 is merely shown and hidden along with it.
    SlideBar(lifeGauge[0], pod.life, pod.maxLife, lifeOffset);
    return 1;
}

int TInterfaceGame::DisplayPowerGauge()
{
    if (!shownPod) {
        TraceError("ERROR in TInterfaceGame::DisplayPowerGauge(): No pod assigned to the game interface !");
        return 0;
    }
    if (!powerGaugeOn || gGameState == kPodDestroyedState) {
        for (TEntity* part : powerGauge) ShowObject(part, 0);
        return 1;
    }
    ShowObject(powerGauge[1], 1);
    TPodRaceView pod;
    PodGetRaceView(shownPod, &pod);
    TEntity* bar;
    float* offset;
    // When the module needs more energy than the pod has, piece 2 stands in for piece 0. With a
    // need of 40 and energy of 30 piece 2 is shown; at 40 and 40 it is piece 0 again. Without a
    // piece 2, piece 0 serves both cases.
    if (powerGauge[2] && pod.moduleNeed > pod.energy) {
        bar = powerGauge[2];
        // Each bar keeps its own offset because SlideBar scrolls relative to that bar's last
        // position; sharing one would shift the bars when they swap.
        offset = &powerOffsets[1];
        ShowObject(powerGauge[0], 0);
    } else {
        if (!powerGauge[0]) {
            TraceError("ERROR in TInterfaceGame::DisplayPowerGauge(): No entity to display the power gauge !");
            return 0;
        }
        bar = powerGauge[0];
        offset = &powerOffsets[0];
        ShowObject(powerGauge[2], 0);
    }
    ShowObject(bar, 1);
    if (pod.maxEnergy != 0) SlideBar(bar, pod.energy, pod.maxEnergy, *offset);
    if (!powerGauge[3]) {
        TraceError("ERROR in TInterfaceGame::DisplayPowerGauge(): No entity to display the charge gauge !");
        return 0;
    }
    // Piece 3 shows the charge only for charging type 2 with a non-zero charge time, and is hidden
    // otherwise.
    if (pod.chargingType == 2 && pod.chargeTime != 0) {
        ShowObject(powerGauge[3], 1);
        SlideBar(powerGauge[3], pod.charge, pod.chargeTime, powerOffsets[2]);
    } else {
        ShowObject(powerGauge[3], 0);
    }
    return 1;
}

int TInterfaceGame::DisplayBonus()
{
    if (gInterfaceGameOff) return 1;
    if (!shownPod) {
        TraceError("ERROR in TInterfaceGame::DisplayBonus(): No pod assigned to the game interface !");
        return 0;
    }
    if (!bonusIcons[0] || !bonusIcons[1] || !bonusIcons[2]) {
        TraceError("ERROR in TInterfaceGame::DisplayBonus(): One of the 3 bonus entity (or more) is NULL !");
        return 0;
    }
    TPodRaceView pod;
    PodGetRaceView(shownPod, &pod);
    for (int i = 0; i < 3; ++i) {
        // bonusTop is the highest filled index, so a value of 1 shows icons 0 and 1 and hides icon
        // 2. An entry without a texture is hidden too.
        if (pod.bonusTop >= i && pod.bonusIcons[i]) {
            EntitySetTexture(bonusIcons[i], pod.bonusIcons[i]);
            ShowObject(bonusIcons[i], 1);
        } else {
            ShowObject(bonusIcons[i], 0);
        }
    }
    return 1;
}

int TInterfaceGame::SetBonusDirty(int32_t flag)
{
    // The request is dropped while the interface is off, yet the call still reports success.
    if (!gInterfaceGameOff) bonusDirty = flag;
    return 1;
}

// Starts or renews a malus icon, identified by its texture. A texture already held gets a
// restarted clock and the new count; a new one needs both a free slot and a free place in
// shownSlots. Returns 0 for a null texture or when all three are taken.
int TInterfaceGame::ShowBonusNeg(RwTexture* key, uint8_t count)
{
    if (!key) return 0;
    int emptyShown = -1;
    TIconSlot* freeSlot = nullptr;
    TIconSlot* same = nullptr;
    for (int i = 0; i < 3; ++i) {
        if (emptyShown < 0 && !shownSlots[i]) emptyShown = i;
        if (!freeSlot && !slots[i].key) freeSlot = &slots[i];
        if (slots[i].key == key) same = &slots[i];
    }
    if (same) {
        same->clock.Start();
        same->count = count;
    } else if (freeSlot && emptyShown >= 0) {
        freeSlot->key = key;
        freeSlot->count = count;
        freeSlot->clock.Start();
        shownSlots[emptyShown] = freeSlot;
    } else {
        return 0;
    }
    // Restarting the blink in its visible phase makes a new or renewed icon appear at the next
    // update.
    blinkClock.Start();
    blinkPhase = 1;
    return 1;
}

// Drops expired malus icons, closes the gaps among the rest and blinks them together. The icons
// are hidden first and shown again only in the visible phase, so one that has just expired
// disappears without a step of its own.
int TInterfaceGame::DisplayBonusPlus()
{
    if (!shownPod) {
        TraceError("ERROR in TInterfaceGame::DisplayBonusPlus(): No pod assigned to the game interface !");
        return 0;
    }
    if (!malusIcons[0] || !malusIcons[1] || !malusIcons[2]) {
        TraceError("ERROR in TInterfaceGame::DisplayBonusPlus(): One of the 3 bonus plus entity (or more) is NULL !");
        return 0;
    }
    if (!shownSlots[0] && !shownSlots[1] && !shownSlots[2]) return 1;
    TIconSlot* kept[3] = {};
    int n = 0;
    for (TIconSlot* slot : shownSlots) {
        if (!slot) continue;
        // Clearing the key is what frees the slot for ShowBonusNeg; leaving the slot out of kept
        // removes it from the display order.
        if (slot->clock.Elapsed() > slotLifetime)
            slot->key = nullptr;
        else
            kept[n++] = slot;
    }
    for (int i = 0; i < 3; ++i) shownSlots[i] = kept[i];
    for (TEntity* icon : malusIcons) ShowObject(icon, 0);
    shownCount = 0;
    if (blinkClock.Elapsed() > blinkPeriod) {
        blinkPhase = !blinkPhase;
        blinkClock.Start();
    }
    if (blinkPhase && n > 0) {
        // Row n - 1 picks the entities for n icons: one icon uses entity 1, two use 0 and 2, three
        // use 0, 1 and 2.
        static constexpr int kIconOf[3][3] = {{1, -1, -1}, {0, 2, -1}, {0, 1, 2}};
        for (int i = 0; i < n; ++i) {
            TEntity* icon = malusIcons[kIconOf[n - 1][i]];
            EntitySetTexture(icon, shownSlots[i]->key);
            ShowObject(icon, 1);
        }
        shownCount = static_cast<uint8_t>(n);
    }
    return 1;
}

int TInterfaceGame::UpdateFlagInfo()
{
    if (!flagMode) return 1;
    TNetRaceView net;
    NetGetRaceView(&net);
    // The lookup by name is repeated only when the holder's number changes or the last lookup
    // found nothing.
    if (flagHolder && flagHolderNumber == net.flagHolder) return 1;
    flagHolderNumber = net.flagHolder;
    flagHolder = nullptr;
    char name[32];
    if (flagHolderNumber == 0) {
        flagHolder = RaceGetObjet("Rat");
    } else {
        // Number 0 was handled above as the Rat object. Number 3 gives "Player3" if it is the
        // local player and "POD_NET3" if it is not.
        std::snprintf(name, sizeof name, flagHolderNumber == net.localPlayer ? "Player%d" : "POD_NET%d",
                      flagHolderNumber);
        flagHolder = RaceGetPod(name);
    }
    if (!flagHolder) {
        TraceError("ERROR in TInterfaceGame::UpdateFlagInfo(): Pod with flag is unknown !");
        return 0;
    }
    return 1;
}

// Looks up the markers and the bar and hides them. Run it while the markers still stand at their
// starting places, because the positions read here are the zero point for UpdateProgBar. A missing
// object leaves a null pointer that the update skips.
int TInterfaceGame::InitProgBar()
{
    for (int i = 0; i < kProgressMarkers; ++i) {
        markers[i] = InterfaceMenuGetInterfaceObj(gTInterfaceMenu, kMarkerNames[i]);
        if (!markers[i]) continue;
        EntitySetVisible(markers[i], 0);
        EntityGetWorldPosition(markers[i], &markerStarts[i]);
    }
    progressBar = InterfaceMenuGetInterfaceObj(gTInterfaceMenu, "eg05bis");
    if (progressBar) {
        EntitySetVisible(progressBar, 0);
        barLength = EntityGetDepthExtent(progressBar);
    }
    barShown = 0;
    return 1;
}

int TInterfaceGame::UpdateProgBar()
{
    if (!shownPod) {
        TraceError("ERROR in TInterfaceGame::UpdateProgBar(): No pod assigned to the game interface !");
        return 0;
    }
    TTrackRaceView track;
    // A zero length is refused because each pod's distance is divided by it below.
    if (!gTrack || !TrackGetRaceView(gTrack, &track) || track.length == 0) {
        TraceError("ERROR in TInterfaceGame::UpdateProgBar(): The lenght of the track is null or there is no track!");
        return 0;
    }
    if (!progressBarOn) {
        // barShown makes the hiding happen once, on the first update after the bar is switched
        // off.
        if (barShown) {
            for (TEntity* marker : markers) ShowObject(marker, 0);
            ShowObject(progressBar, 0);
            barShown = 0;
        }
        return 1;
    }
    if (!barShown) {
        ShowObject(progressBar, 1);
        barShown = 1;
    }
    const uint16_t laps = track.lapCount ? track.lapCount : 1;
    TPodRaceView own;
    PodGetRaceView(shownPod, &own);
    // A pod that has finished counts as still on the last lap: with 3 laps, lapsDone 3 becomes 2.
    // The other pods get the same limit below, so that laps compare equal.
    const uint16_t ownLap = own.lapsDone > laps - 1 ? laps - 1 : own.lapsDone;
    int next = 1;
    int holderSlot = -1;
    TKeyList* pods = RacePodList();
    for (TKeyListNode* node = pods ? pods->head : nullptr; node; node = node->next) {
        auto* entity = static_cast<TEntity*>(node->value);
        TPodRaceView pod;
        if (!PodGetRaceView(entity, &pod)) continue;
        int marker;
        if (entity == shownPod) {
            marker = 0;
        } else {
            // Pods beyond the nine markers get none.
            marker = flagMode && entity == flagHolder ? kFlagMarker : (next < kFlagMarker ? next : -1);
            // The holder takes the flag marker, but the ordinary marker it would have had is
            // remembered and next still advances. The pods after it therefore keep their markers
            // when the flag changes hands.
            if (marker == kFlagMarker) holderSlot = next < kFlagMarker ? next : -1;
            ++next;
        }
        if (marker < 0 || !markers[marker]) continue;
        const uint16_t lap = entity == shownPod ? ownLap : (pod.lapsDone > laps - 1 ? laps - 1 : pod.lapsDone);
        // Outside flag mode only pods on the followed pod's lap appear. Dead pods are hidden,
        // except the followed one.
        const bool shown = (lap == ownLap || flagMode) && (!pod.dead || entity == shownPod);
        if (shown) {
            EntitySetVisible(markers[marker], 1);
            const double r = pod.distance / track.length;
            double position;
            // Flag mode keeps only the fraction of a lap, so 2.25 gives 0.25 and -0.25 gives 0.75.
            // Otherwise a pod before the start stays at 0 and a finished one at 1; without that
            // case exactly 3 of 3 laps would wrap back to 0.
            if (flagMode)
                position = r - std::floor(r);
            else
                position = r >= laps ? 1.0 : r < 0 ? 0.0 : r - std::floor(r);
            RwVector3 current;
            EntityGetWorldPosition(markers[marker], &current);
            const float target = static_cast<float>(position) * barLength + markerStarts[marker].y;
            // The move is relative, hence the subtraction. With a bar length of 2, a start of 1
            // and position 0.25 the target is 1.5; a marker now at 1.25 moves by 0.25.
            const RwVector3 offset = {0, target - current.y, 0};
            EntityTranslate(markers[marker], &offset);
        } else {
            EntitySetVisible(markers[marker], 0);
            if (flagMode && entity == flagHolder) {
                // A holder that is not shown loses its ordinary marker as well, and resetting
                // holderSlot keeps the flag marker hidden after the loop.
                if (holderSlot > 0) ShowObject(markers[holderSlot], 0);
                holderSlot = -1;
            }
        }
    }
    // Only one of the holder's two markers may show. holderSlot stays -1 when the followed pod
    // holds the flag, since that pod keeps marker 0.
    if (holderSlot > 0) {
        ShowObject(markers[kFlagMarker], 1);
        ShowObject(markers[holderSlot], 0);
    } else {
        ShowObject(markers[kFlagMarker], 0);
    }
    return 1;
}

int TInterfaceGame::DisplayTargIcon()
{
    if (!shownPod) {
        TraceError("ERROR in TInterfaceGame::DisplayTargIcon(): No pod assigned to the game interface !");
        return 0;
    }
    if (!targetIcon) {
        TraceError("ERROR in TInterfaceGame::DisplayTargIcon(): No entity to display the target icon !");
        return 0;
    }
    TPodRaceView own;
    PodGetRaceView(shownPod, &own);
    if (!targetIconOn || own.dead) {
        EntitySetVisible(targetIcon, 0);
        return 1;
    }
    bool targeted = false;
    TKeyList* pods = RacePodList();
    for (TKeyListNode* node = pods ? pods->head : nullptr; node && !targeted; node = node->next) {
        auto* entity = static_cast<TEntity*>(node->value);
        TPodRaceView pod;
        // One living pod aiming at the followed pod is enough, and the loop ends at the first one
        // found.
        if (entity != shownPod && PodGetRaceView(entity, &pod) && !pod.dead && pod.target == shownPod) targeted = true;
    }
    EntitySetVisible(targetIcon, targeted ? 1 : 0);
    return 1;
}
