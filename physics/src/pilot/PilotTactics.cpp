// A computer pod's decision step: what it perceives of the pods, mines,
// bonuses and zones around it, the behaviour's step, and the selection carried
// out (module, seeking, bonuses fired, modules activated).
#include <algorithm>
#include <cmath>

#include "EntityWalk.h"
#include "PilotShared.h"
#include "RpRandom.h"
#include "game/engine/FrameHelpers.h"
#include "game/main/GameTick.h"
#include "physics/behaviour/TComportement.h"
#include "physics/calls/GameCore.h"
#include "physics/calls/Presentation.h"
#include "physics/missile/TPhyMissile.h"
#include "physics/pilot/TIaPilot.h"
#include "physics/pilot/TIaPilotParams.h"
#include "physics/pod/TPhyPod.h"

using namespace iapilot;

namespace {

// The bonus groups, in the order of the pod's wanted-bonus fields.
enum Group { kLife, kEnergy, kBoost, kAttack, kMines, kRepulsion, kSmoke, kCancel, kGroups };

// The group of a bonus kind; -1 for 3 (throwjump), 13 (inversecommand), 15 (blind).
int GroupOf(int kind)
{
    // The same kinds are listed again in the fire calls of Act, so a kind moved to another group
    // here has to move there too.
    switch (kind) {
    case 1: return kLife;
    case 2: return kEnergy;
    case 5: case 6: return kBoost;
    case 4: case 8: case 11: case 14: return kAttack;
    case 7: return kMines;
    case 12: return kRepulsion;
    case 10: return kSmoke;
    case 9: return kCancel;
    default: return -1;
    }
}

// Toward zero, saturated to the 32-bit range; not-a-number gives 0.
int32_t Truncate(double x)
{
    // Comes before the clamp, which would let not-a-number through to a conversion with no defined
    // result.
    if (!(x == x)) return 0;
    return int32_t(std::clamp(x, -2147483648.0, 2147483647.0));
}

// A whole percentage of a maximum; 0 for a maximum of 0.
int32_t Percent(float value, float maximum) { return maximum != 0 ? Truncate(double(value / maximum * 100)) : 0; }

bool InLookahead(const TIaLookahead& ahead, const TIaPathNode* node)
{
    for (const TPtrListNode* l = ahead.head; l; l = l->next)
        if (Node(l) == node) return true;
    return false;
}

bool IsMine(TEntity* entity)
{
    TPhyObject* object = EntityGetPhysics(entity);
    // IsMissile has to be tested first, as the cast to TPhyMissile is only valid for a missile.
    return object && object->IsMissile() && (static_cast<TPhyMissile*>(object)->flags & TPhyMissile::kIsMine);
}

float SpeedOf(TEntity* pod)
{
    TPhyObject* object = EntityGetPhysics(pod);
    return object ? object->GetSpeedKmh() : 0;
}

bool InsideAny(const TPtrList* zones, TEntity* pod)
{
    for (const TPtrListNode* l = zones ? zones->head : nullptr; l; l = l->next)
        if (TriggerIsEntityInside(static_cast<TEntity*>(l->value), pod, 0)) return true;
    return false;
}

void FireStored(TEntity* pod, int16_t slot)
{
    // PodUseBonus takes no slot number, so slot 2 is reached by calling it twice and slot 0 fires
    // nothing. Using a bonus can remove the pod, hence the test before each call.
    for (int16_t k = 0; k < slot && !EntityIsGone(pod); ++k) PodUseBonus(pod);
}

// The smallest nonzero store slot among the kinds; 0 when none is stored.
int16_t FirstStoredOf(TEntity* pod, std::initializer_list<int16_t> kinds)
{
    // Zero means none found yet. With kind 11 in slot 3 and kind 4 in slot 1 the result is 1,
    // whatever the order of the kinds.
    int16_t best = 0;
    for (int16_t kind : kinds)
        if (const int16_t slot = TIaPilot::FindStoredBonus(pod, kind); slot && (!best || slot < best)) best = slot;
    return best;
}

// The pod ahead lies within the firing cone around the pod's nose.
bool InFiringCone(TEntity* pod, TEntity* ahead)
{
    const RwMatrix* m = EntityMatrix(pod);
    const RwMatrix* target = EntityMatrix(ahead);
    if (!m || !target) return false;
    RwMatrix nose, aimed;
    NoseFrame(&nose, m);
    aimed = nose;
    // Both matrices share one position, so the angle between them is how far the nose would have
    // to turn to face the target.
    MatrixAimAt(&aimed, &target->pos);
    return std::fabs(GetMatrixAngleTo(&nose, &aimed)) < gIaPilotParams.ConeVisionTir;
}

}  // namespace

// Runs the three steps in a fixed order: Perceive fills the pod's state and the behaviour's
// inputs, Step works on them, and Act reads the selection. The early returns come before Resume,
// so the stopwatch is always stopped again. Act may leave the pod gone, so nothing touches it
// afterwards.
void IaPilotDecide(TEntity* pod)
{
    if (!(EntityGetFlags(pod) & kEntityFlagComputer) || PodGetRaceStopped(pod) || PodGetRespawnState(pod)) return;
    TComportement* behaviour = PodGetBehaviour(pod);
    if (!behaviour) return;
    GameStopwatch[kSwBehaviour].Resume();
    TIaPilot::Perceive(pod);
    behaviour->Step();
    TIaPilot::Act(pod);
    GameStopwatch[kSwBehaviour].Stop();
}

namespace TIaPilot {

int16_t FindStoredBonus(TEntity* pod, int16_t kind)
{
    // Slots count from 1, which leaves 0 free to mean that no such bonus is stored.
    for (int slot = 1; slot <= 3; ++slot)
        if (const TEntity* bonus = PodGetStoredBonus(pod, slot); bonus && BonusGetKind(bonus) == kind)
            return int16_t(slot);
    return 0;
}

int16_t RateBonus(TEntity* pod, TEntity* bonus)
{
    RwFrame* podFrame = EntityGetFrame(pod);
    RwFrame* bonusFrame = EntityGetFrame(bonus);
    if (!podFrame || !bonusFrame) return 0;
    // The factor maps an angle of 180 to 100. An angle of 45 gives 25; at path distance 10 it is
    // halved to 12.5 and the rating is 87, while at distance 30 it becomes 25 + 37.5 = 62.5 and
    // the rating is 37.
    float a = std::fabs(GetFrameAngleTo(podFrame, bonusFrame)) * 0.5555556f;
    const float l = std::fabs(EntityGetPathDistance(bonus));
    if (l < 15) a *= 0.5f;
    float raw = l <= 20 ? a : (l - 20) * 2.5f + a * 1.5f;
    // Written as a negation so that not-a-number is caught as well. The lowest rating is thus 1,
    // and 0 is left for a missing frame.
    if (!(raw <= 99)) raw = 99;
    return int16_t(100 - raw);
}

void Perceive(TEntity* pod)
{
    TIaPodState* s = PodGetPilotState(pod);
    TComportement* behaviour = PodGetBehaviour(pod);
    if (!s || !behaviour) return;

    int32_t held[kGroups] = {};
    for (int slot = 1; slot <= 3; ++slot)
        if (const TEntity* bonus = PodGetStoredBonus(pod, slot))
            if (const int g = GroupOf(BonusGetKind(bonus)); g >= 0) ++held[g];

    s->podAhead = s->podBehind = nullptr;
    TEntity* player1 = Player1Entity();
    // 1 when the pod leads player 1, which makes WantedSpeed slow it down, else -1, which speeds
    // it up. The walk below sets it back to 0 when player 1 is found close by.
    if (player1) s->catchUpState = PodGetRacePosition(pod) < PodGetRacePosition(player1) ? 1 : -1;

    const TIaLookahead& ahead = s->lookahead;
    int32_t gapAhead = 0, gapBehind = 0;
    if (ahead.head) {
        TEntity* mine = nullptr;
        ForEachShownMissileDo([&](TEntity* m) {
            if (!mine && IsMine(m) && InLookahead(ahead, EntityGetPathNode(m))) mine = m;
        });
        s->mineAhead = mine;

        TIaPathNode* current = EntityGetPathNode(pod);
        ForEachEntity(TEntityList::Pods, [&](TEntity* other) {
            if (other == pod || !EntityIsVisible(other) || EntityIsDead(other)) return;
            const TIaPathNode* node = EntityGetPathNode(other);
            const TIaPodState* o = PodGetPilotState(other);
            const float otherAlong = o ? o->alongDistance : 0;

            int n = 0;
            // On the same node the distance along it decides who is ahead. The second look-ahead
            // entry also counts as 1, because the index starts there.
            if (Node(ahead.head) == node && s->alongDistance <= otherAlong) {
                n = 1;
            } else {
                int index = 1;
                for (const TPtrListNode* l = ahead.head->next; l && !n; l = l->next, ++index)
                    if (Node(l) == node) n = index;
            }
            if (n) {
                if (other == player1) s->catchUpState = 0;
                // Each node counts for about 8.3, truncated and capped: three nodes give 24,
                // thirteen give 100.
                gapAhead = std::min(int32_t(n * 10 * 0.8333333), 100);
                s->podAhead = other;
            }

            // Walks back over at most ten nodes, following the first predecessor at each. A pod on
            // the same node counts as behind only when this one is farther along it.
            const TIaPathNode* reached = current;
            for (int k = 1; k <= 10 && reached; ++k) {
                if (reached == node) {
                    if (other == player1) s->catchUpState = 0;
                    if (k > 1 || s->alongDistance > otherAlong) {
                        gapBehind = k * 10;
                        s->podBehind = other;
                        break;
                    }
                }
                reached = reached->previous.head ? Node(reached->previous.head) : nullptr;
            }
        });
    }

    // Overtake a slower pod close ahead; hinder a faster pod close behind.
    const float speed = SpeedOf(pod);
    // The pointer has to be tested too, since the gap is also 0 when no pod was found.
    if (s->podAhead && gapAhead < 80) {
        // Speeds are compared only when the pod ahead is not yet the target. Once chosen it stays
        // the target while in range, even if it speeds up, so the choice does not flicker.
        if (s->overtakeTarget != s->podAhead)
            s->overtakeTarget = SpeedOf(s->podAhead) < speed ? s->podAhead : nullptr;
    } else {
        s->overtakeTarget = nullptr;
    }
    if (s->podBehind && gapBehind < 80) {
        if (s->hinderTarget != s->podBehind)
            s->hinderTarget = SpeedOf(s->podBehind) > speed ? s->podBehind : nullptr;
    } else {
        s->hinderTarget = nullptr;
    }

    // Each group keeps its best-rated bonus beyond the first three entries.
    int32_t rate[kGroups] = {};
    std::fill(std::begin(s->wantedBonus), std::end(s->wantedBonus), nullptr);
    const TPhyPod* phy = PodPhysics(pod);
    // An airborne pod wants no bonus: the pointers stay null and the rates 0.
    if (!(phy && phy->airborne) && ahead.head)
        ForEachEntity(TEntityList::Bonuses, [&](TEntity* bonus) {
            const int g = GroupOf(BonusGetKind(bonus));
            if (g < 0 || !EntityIsVisible(bonus)) return;
            const TIaPathNode* node = EntityGetPathNode(bonus);
            int count = 1;
            for (const TPtrListNode* l = ahead.head; l; l = l->next, ++count) {
                if (count <= 3 || Node(l) != node) continue;
                const int32_t r = RateBonus(pod, bonus);
                // The null test lets in the first bonus even at rating 0; on a tie the earlier one
                // stays.
                if (!s->wantedBonus[g] || r > rate[g]) {
                    s->wantedBonus[g] = bonus;
                    rate[g] = r;
                }
                break;
            }
        });

    const int32_t inSmoke = InsideAny(TrackGetSmokeZones(), pod);
    const int32_t inMines = InsideAny(TrackGetMineZones(), pod);
    const int module = PodGetModule(pod);
    // These are the codes Act turns back into modules: 26 for 1, 24 for 2 and 25 for 0.
    const int32_t moduleCode = module == 1 ? 26 : module == 2 ? 24 : 25;
    const float length = TrackGetLength();
    const uint16_t laps = TrackGetLapCount();
    // Stays at 50 when the track has no length or laps, which also avoids a division by zero. With
    // length 2000, 3 laps and a score of 1500 it becomes 25.
    float progress = 50;
    if (length != 0 && laps != 0)
        progress = std::clamp(float(100.0 * double(PodGetRankingScore(pod)) / (double(length) * laps)), 0.0f, 100.0f);
    s->turnAhead = GetTurnAhead(pod, 5);

    // The arguments go by position and many are plain integers, so two swapped ones would still
    // compile. Note that the energy rating comes before the life rating.
    behaviour->Perceive(Percent(PodGetLife(pod), PodGetMaxLife(pod)), Percent(PodGetEnergy(pod), PodGetMaxEnergy(pod)),
                        rate[kEnergy], rate[kLife], gapAhead, gapBehind, progress, PodGetRacePosition(pod),
                        TrackGetPodCount(), s->turnAhead, inSmoke, inMines, rate[kBoost], rate[kAttack], 0,
                        held[kBoost], held[kAttack], 0, rate[kMines], rate[kRepulsion], rate[kSmoke], rate[kCancel],
                        held[kMines], held[kRepulsion], held[kSmoke], held[kCancel], moduleCode,
                        PodHasMalus(pod) ? 1 : 0);
}

void Act(TEntity* pod)
{
    TIaPodState* s = PodGetPilotState(pod);
    const TComportement* behaviour = PodGetBehaviour(pod);
    if (!s || !behaviour) return;
    int32_t code = 0, bits = 0;
    behaviour->GetSelection(&code, &bits);
    if (pod == RaceInterfaceFollowedPod()) RaceInterfaceSetBehaviourSelection(code, bits);
    const auto bit = [bits](uint32_t b) { return (uint32_t(bits) & b) != 0; };

    if (!PodGetModuleBlocked(pod)) {
        if (code == 24) PodChangeModule(pod, 2);
        if (code == 25) PodChangeModule(pod, 0);
        if (code == 26) PodChangeModule(pod, 1);
    } else {
        // While the module is blocked the selected code is ignored and one of the three modules is
        // drawn at random.
        PodChangeModule(pod, int(RpRandomNext() % 3));
    }
    if (EntityIsGone(pod)) return;

    static constexpr struct {
        uint32_t bit;
        Group group;
    } kSeek[] = {{0x1, kLife},          {0x2, kEnergy},       {0x4, kBoost},       {0x10, kAttack},
                 {0x200000, kCancel},   {0x8000, kMines},     {0x20000, kRepulsion}, {0x80000, kSmoke}};
    // FindPath refuses a new path while destinationMode is set, so the table order is a priority:
    // once life gets a path, the later groups get none.
    for (const auto& seek : kSeek)
        if (bit(seek.bit) && s->wantedBonus[seek.group]) GoToEntity(pod, s->wantedBonus[seek.group]);

    // A stored bonus's script may delete the pod: none is fired for a pod gone.
    const auto fire = [&](uint32_t b, std::initializer_list<int16_t> kinds) {
        if (bit(b) && !EntityIsGone(pod)) FireStored(pod, FirstStoredOf(pod, kinds));
    };
    // Each call looks its slot up afresh, because the bonuses fired before it may have changed the
    // store.
    fire(0x10000, {7});
    fire(0x40000, {12});
    fire(0x100000, {10});
    fire(0x100, {5, 6});
    fire(0x200, {11, 4, 8, 14});
    fire(0x400000, {9});
    if (EntityIsGone(pod)) return;

    constexpr int kReady = 6;
    // An activation bit counts only when the pod carries the matching module and it is ready.
    if (bit(0x800) && PodGetModuleState(pod) == kReady && PodGetModule(pod) == 1) PodActivateModule(pod);
    if (bit(0x2000) && PodGetModuleState(pod) == kReady && PodGetModule(pod) == 2) PodActivateModule(pod);
    // Module 0 also needs a pod ahead within the firing cone; podAhead comes from the Perceive of
    // this same step.
    if (bit(0x4000) && PodGetModuleState(pod) == kReady && PodGetModule(pod) == 0 && s->podAhead &&
        InFiringCone(pod, s->podAhead))
        PodActivateModule(pod);
}

}  // namespace TIaPilot
