// The bonus functions and the camera functions.
#include "script/functions/TScriptFncCamera.h"

#include <cmath>

#include "game/calls/Scripting.h"
#include "game/core/Trace.h"
#include "script/calls/GameCore.h"
#include "script/calls/Presentation.h"
#include "script/functions/EntityLookup.h"

namespace ScriptFnc {

namespace {

// Exclusive upper bound for the kind given to AddBonusNeg: 0 to 5 are accepted, 6 is refused.
constexpr int kNegativeBonusKinds = 6;

float Distance(const RwVector3& a, const RwVector3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The segment from p to q passes within r of b: the nearest point of the
// segment to b lies in the sphere.
bool SegmentMeetsSphere(const RwVector3& p, const RwVector3& q, const RwVector3& b, float r)
{
    const RwVector3 d = {q.x - p.x, q.y - p.y, q.z - p.z};
    // The squared length of the move is zero when p and q coincide; t then stays 0 and the test
    // falls back to the distance from p, with no division by zero.
    const float dd = d.x * d.x + d.y * d.y + d.z * d.z;
    // Projects b onto the line through p and q, as a fraction of the segment. With p (0,0,0), q
    // (10,0,0) and b (4,3,0), t is 40/100 = 0.4, the nearest point is (4,0,0) and the distance 3,
    // so a radius of 3 still counts.
    float t = dd > 0 ? ((b.x - p.x) * d.x + (b.y - p.y) * d.y + (b.z - p.z) * d.z) / dd : 0;
    // Clamping keeps the nearest point on the segment. For b (14,3,0) in the same example t would
    // be 1.4; it becomes 1, and the distance is measured from q, giving 5.
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return Distance({p.x + t * d.x, p.y + t * d.y, p.z + t * d.z}, b) <= r;
}

// The pod touched the sphere of centre b and radius r during its last move.
bool TouchedDuringMove(const TEntity* pod, const RwVector3& b, float r)
{
    const RwVector3 previous = EntityGetPositionAt(pod, 1), current = EntityGetPositionAt(pod, 0);
    // Both end points are tried first, which spares the projection; the segment test then catches
    // a pod that crossed the whole sphere between two positions.
    if (Distance(previous, b) <= r || Distance(current, b) <= r) return true;
    return SegmentMeetsSphere(previous, current, b, r);
}

}  // namespace

void OffTheBonus(const char* bonusName)
{
    TEntity* bonus = GetBonusByName(bonusName);
    if (!bonus) {
        TraceError("Error in OffTheBonus: can't find the bonus %s!\n", bonusName ? bonusName : "(null)");
        return;
    }
    BonusTakeOff(bonus);
}

// Selects at most one pod: the first in list order that touched the bonus, not the nearest.
// Returns 1 with that pod selected, 0 otherwise. The second argument is ignored.
int SelectPodInBonus(const char* bonusName, const char*)
{
    TEntity* bonus = GetBonusByName(bonusName);
    if (!bonus) {
        TraceError("Error in SelectPodInBonus: can't find the_bonus %s!\n", bonusName ? bonusName : "(null)");
        return 0;
    }
    float radius = 0;
    if (!EntityGetSphereRadius(bonus, &radius)) {
        TraceError("Error in SelectPodInBonus boundingSphere is NULL for %s !\n", bonusName);
        return 0;
    }
    // Cleared only once the bonus and its radius are known: a failed lookup leaves the earlier
    // selection alone, while a search without a hit leaves it empty.
    ClearSelection();
    const RwVector3 b = EntityGetPositionAt(bonus, 0);
    const uint64_t bonusSegment = EntityGetSegmentKey(bonus);
    TKeyList* pods = gTEntityManager ? EntityManagerGetList(gTEntityManager, TEntityList::Pods) : nullptr;
    for (TKeyListNode* node = pods ? pods->head : nullptr; node; node = node->next) {
        auto* pod = static_cast<TEntity*>(node->value);
        const uint64_t podSegment = EntityGetSegmentKey(pod);
        // A key of zero on either side switches this filter off. Keys 7 and 8 skip the pod, but 7
        // and 0 still go on to the distance test.
        if (bonusSegment && podSegment && bonusSegment != podSegment) continue;
        // Adding the pod's half size to the bonus radius lets the pod be treated as a point: half
        // size 2 and radius 3 give a reach of 5.
        if (TouchedDuringMove(pod, b, EntityGetHalfSize(pod) + radius)) {
            SelectEntity(pod);
            return 1;
        }
    }
    return 0;
}

// A missing manager, user or name yields an empty string, so the caller never gets null, unlike
// with GetNamePlayer1.
const char* GetPodUserName()
{
    TEntity* user = gTEntityManager ? EntityManagerGetPodUser(gTEntityManager) : nullptr;
    const char* name = user ? EntityGetName(user) : nullptr;
    return name ? name : "";
}

void SetBonusDuration(const char* podName, int duration)
{
    TEntity* pod = GetPodByName(podName);
    if (!pod) {
        TraceError("Error in setBonusDuration: the pod user is NULL !\n");
        return;
    }
    PodSetBonusDuration(pod, static_cast<uint32_t>(duration));
}

void AddBonus(const char* bonusName, const char* podName)
{
    TEntity* bonus = GetBonusByName(bonusName);
    if (!bonus) {
        TraceError("Error in addBonus: the bonus is NULL !\n");
        return;
    }
    TEntity* pod = GetPodByName(podName);
    if (!pod) {
        TraceError("Error in addBonus: the entity is NULL !\n");
        return;
    }
    PodAddBonus(pod, bonus);
}

void AddMalus(const char* malusName, const char* podName)
{
    // A malus is found through the same lookup as a bonus; only the pod call at the end differs.
    TEntity* malus = GetBonusByName(malusName);
    if (!malus) {
        TraceError("Error in addMalus: the malus (%s) is NULL !\n", malusName ? malusName : "(null)");
        return;
    }
    TEntity* pod = GetPodByName(podName);
    if (!pod) {
        TraceError("Error in addMalus: the entity (%s) is NULL !\n", podName ? podName : "(null)");
        return;
    }
    PodSetMalus(pod, malus);
}

// Returns 1 once the bonus has been passed to the pod, 0 when it is refused. A null pod name is
// refused without a trace, the other two refusals are traced.
int AddBonusNeg(int kind, const char* podName)
{
    if (!podName) return 0;
    TEntity* pod = GetPodByName(podName);
    if (!pod) {
        TraceError("Error in AddBonusNeg(): Cannot get the pod '%s' !\n", podName);
        return 0;
    }
    if (kind < 0 || kind >= kNegativeBonusKinds) {
        TraceError("Error in AddBonusNeg(): Unknown negative bonus type (%d) !\n", kind);
        return 0;
    }
    const int32_t count = PodAddBonusNeg(pod, kind);
    // The display is refreshed only when the interface is showing this pod; for another pod the
    // count changes without touching the screen.
    if (gTInterfaceGame && InterfaceGameGetShownPod(gTInterfaceGame) == pod) {
        TraceInfo("----------------------------------------------------> BN[%d] (%d) !", kind, count);
        InterfaceGameShowBonusNeg(gTInterfaceGame, kind, static_cast<uint8_t>(count));
    }
    return 1;
}

void setCamera(const char* firstEntityName, const char* secondEntityName)
{
    TEntity* first = GetEntityByName(firstEntityName);
    TEntity* second = GetEntityByName(secondEntityName);
    if (!first || !second) {
        TraceError("TScriptFncCamera: setCamera() error, entity is NULL");
        return;
    }
    // Without a race camera the call has no effect, which holds for the camera setters below as
    // well.
    if (TCamera* camera = RaceCamera()) CameraAimAtPair(camera, first, second);
}

void setCameraOffset(float, float, float) {}

// The second argument of CameraSetViewField picks the field: 0 position, 1 target, 2 damping, 3
// roll. The variants without an event pass event 0, so this equals setCameraTargetOnEventInMode
// with event 0.
void setCameraTargetInMode(float x, float y, float z, int type)
{
    if (TCamera* camera = RaceCamera()) CameraSetViewField(camera, 1, x, y, z, 0, 0, type);
}

void setCameraPositionInMode(float x, float y, float z, int type)
{
    if (TCamera* camera = RaceCamera()) CameraSetViewField(camera, 0, x, y, z, 0, 0, type);
}

// The damping travels in the slot that carries x for a position or target; the other coordinates
// are zero.
void setCameraAmortiInMode(float damping, int type)
{
    if (TCamera* camera = RaceCamera()) CameraSetViewField(camera, 2, damping, 0, 0, 0, 0, type);
}

void setCameraTargetOnEventInMode(float x, float y, float z, int event, int type)
{
    if (TCamera* camera = RaceCamera()) CameraSetViewField(camera, 1, x, y, z, 0, event, type);
}

void setCameraPositionOnEventInMode(float x, float y, float z, int event, int type)
{
    if (TCamera* camera = RaceCamera()) CameraSetViewField(camera, 0, x, y, z, 0, event, type);
}

void setCameraAmortiOnEventInMode(float damping, int event, int type)
{
    if (TCamera* camera = RaceCamera()) CameraSetViewField(camera, 2, damping, 0, 0, 0, event, type);
}

// The roll flag has an integer slot of its own, which the other setters fill with 0.
void setCameraRollOnEventInMode(int rollFlag, int event, int type)
{
    if (TCamera* camera = RaceCamera()) CameraSetViewField(camera, 3, 0, 0, 0, rollFlag, event, type);
}

void cloneCameraConfig(int sourceEvent, int destinationEvent)
{
    if (TCamera* camera = RaceCamera()) CameraCloneConfig(camera, sourceEvent, destinationEvent);
}

void setShake(int request, float amplitude)
{
    if (TCamera* camera = RaceCamera()) CameraSetShake(camera, request, amplitude);
}

void setCameraTurboMode(float riseTime, float fallTime, float stretch)
{
    if (TCamera* camera = RaceCamera()) CameraSetTurbo(camera, riseTime, fallTime, stretch);
}

void setCamEffectOnTurbo(int switchValue)
{
    if (TCamera* camera = RaceCamera()) CameraAddTurboEffect(camera, switchValue);
}

}  // namespace ScriptFnc
