/*
 * Gives pods special gravity while they are inside a jump trigger and crashes those that leave it
 * still airborne. InsertEntity sets the scripted jump state, the gravity and, for player 1, the
 * camera flag; RemoveEntity undoes them and works out where a crashed pod restarts. The entities
 * list records who is inside, and only its members are handled on leaving.
 */
#include "game/core/Trace.h"
#include "physics/calls/GameCore.h"
#include "physics/calls/Presentation.h"
#include "physics/events/TEventForceField.h"
#include "physics/pod/TPhyPod.h"

namespace {

// The IsPod test makes the downcast valid; null stands for no entity, no physical object or
// another kind of object.
TPhyPod* PodOf(const TEntity* e)
{
    TPhyObject* o = e ? EntityGetPhysics(e) : nullptr;
    return o && o->IsPod() ? static_cast<TPhyPod*>(o) : nullptr;
}

// The world pose of the trigger's frame raised along its at axis by the
// track's restart height.
bool RestartPose(TEntity* trigger, RwMatrix* pose)
{
    RwFrame* frame = trigger ? TriggerGetFrame(trigger) : nullptr;
    // The pose is left untouched on failure, and RemoveEntity depends on that to keep its earlier
    // choice.
    if (!frame) return false;
    *pose = *RwFrameGetWorldMatrix(frame);
    const float h = TrackRestartHeight();
    pose->pos.x += pose->at.x * h;
    pose->pos.y += pose->at.y * h;
    pose->pos.z += pose->at.z * h;
    return true;
}

}  // namespace

TEventJump::TEventJump(const char* n, TEntity* o, uint32_t noChange, uint32_t on, float value, float x, float y,
                       float z, uint8_t camera)
    : TEventObject(n, kEventJump),
      owner(o),
      noGravityChange(noChange),
      jumpGravityOn(on),
      gravityValue(value),
      gravityDirection{x, y, z},
      cameraFlag(camera)
{
}

TEventJump::~TEventJump() { Release(); }

void TEventJump::Release()
{
    ForEachValue<TEntity>(entities, [](TEntity* e) { EntitySetEvent(e, nullptr); });
    entities.Clear();
}

void TEventJump::ForgetEntity(TEntity* e)
{
    // Either restart trigger may become null here; RestartPose then reports failure and the next
    // choice is used.
    for (TEntity** held : {&owner, &restartTrigger, &restartTriggerIA})
        if (*held == e) *held = nullptr;
    TPtrListNode* n = entities.head;
    while (n && n->value != e) n = n->next;
    if (!n) return;
    // The camera would otherwise stay in its jump setting, as RemoveEntity can no longer find this
    // entity.
    if (EntityGetFlags(e) & kEntityFlagPlayer1) CameraSetJumpFlag(0);
    entities.RemoveValue(e);
}

void TEventJump::ReInit()
{
    if (started) Stop();
}

uint32_t TEventJump::InsertEntity(TEntity* e)
{
    TPhyPod* pod = PodOf(e);
    if (!pod) return 0;
    TraceInfo("%s enter in trigger jump ", EntityGetName(e));
    EntitySetScriptedJump(e, 1);
    if (!noGravityChange)
        pod->SetJumpGravity(jumpGravityOn, gravityValue, gravityDirection[0], gravityDirection[1],
                            gravityDirection[2]);
    if (EntityGetFlags(e) & kEntityFlagPlayer1) CameraSetJumpFlag(uint8_t(cameraFlag));
    EntitySetEvent(e, this);
    entities.Append(e);
    return 1;
}

uint32_t TEventJump::RemoveEntity(TEntity* e)
{
    TPtrListNode* n = entities.head;
    while (n && n->value != e) n = n->next;
    if (!n) return 0;
    TraceInfo("%s quit trigger jump ", EntityGetName(e));
    // Out of the list before the crash is signalled: the pod's script may
    // delete the pod or this event, or take the pod out again.
    EntitySetEvent(e, nullptr);
    entities.Remove(n);
    EntitySetScriptedJump(e, 0);
    // Read now, because the entity may be gone after SignalCrash and the camera test at the end
    // still needs the flags.
    const uint32_t flags = EntityGetFlags(e);
    if (TPhyPod* pod = PodOf(e)) {
        // The airborne start is moved to the moment of leaving, so time spent inside the trigger
        // is not counted from it.
        pod->airborneStart = pod->clock;
        pod->ResetJumpGravity();
        if (pod->airborne) {
            RwMatrix pose;
            RwMatrixSetIdentity(&pose);
            pod->GetRespawnMatrix(&pose);
            // A computer pod tries its own trigger first. If that has no frame, or the pod is not
            // a computer's, the common trigger is tried, and failing that the pod's respawn matrix
            // stands.
            if (!((flags & kEntityFlagComputer) && RestartPose(restartTriggerIA, &pose))) RestartPose(restartTrigger, &pose);
            pod->SignalCrash(&pose);
        }
    }
    // Uses only the saved flags, not the entity or this event, either of which the crash may have
    // deleted.
    if (flags & kEntityFlagPlayer1) CameraSetJumpFlag(0);
    return 1;
}
