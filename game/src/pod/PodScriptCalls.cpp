// The pods, their modules and the entities' animations, death and geometry as
// the script functions reach them.
#include <cstdio>
#include <cstring>

#include "game/calls/Physics.h"
#include "game/calls/Pilot.h"
#include "game/calls/Presentation.h"
#include "game/core/Trace.h"
#include "game/engine/FrameHelpers.h"
#include "game/engine/ModelWalks.h"
#include "game/engine/TEngine.h"
#include "game/entity/TEntityBonus.h"
#include "game/entity/TEntityManager.h"
#include "game/entity/TEntityMissile.h"
#include "game/entity/TEntityTrigger.h"
#include "game/pod/PodCreators.h"
#include "game/pod/TEntityPod.h"
#include "game/pod/TPodModule.h"
#include "game/track/TTrack.h"
#include "script/calls/Pods.h"

// One pointer serves all pods. PodCreators::AttacheModule clears it when it deletes the module it
// points to, so ask for it again after attaching modules instead of keeping a copy.
TPodModule* PodModuleGetCurrent() { return gCurrentModule; }
void PodModuleSetCurrent(TPodModule* module) { gCurrentModule = module; }

// Null has three causes: the entity is not a pod, the slot lies outside kModuleAttack to
// kModuleSpeed, or the slot is empty.
TPodModule* PodGetModule(const TEntity* pod, int slot)
{
    const TEntityPod* p = AsPod(pod);
    return p && slot >= kModuleAttack && slot <= kModuleSpeed ? p->modules[slot] : nullptr;
}
// Neither script getter checks its argument, so a null from PodGetModule or PodModuleGetCurrent
// has to be caught before the call.
TScriptObject* PodModuleGetScript(const TPodModule* module) { return module->script; }
TScriptObject* PodModuleGetSfxScript(const TPodModule* module) { return module->sfxScript; }

// A call on an entity that is not a pod is dropped without a trace, here and in the other wrappers
// that test AsPod. A script gets no sign that nothing happened.
void PodLoadProperties(TEntity* pod, const char* file)
{
    if (TEntityPod* p = AsPod(pod)) p->LoadProperties(file);
}
void PodSaveProperties(TEntity* pod)
{
    if (TEntityPod* p = AsPod(pod)) p->SaveProperties();
}
void PodLoadCombo(TEntity* pod)
{
    if (TEntityPod* p = AsPod(pod)) p->LoadCombo();
}
void PodLoadConfig(TEntity* pod)
{
    if (TEntityPod* p = AsPod(pod)) p->LoadConfig();
}

TEntity* RaceCreatePodPlayer(const char* name, const char* model, const char* script, int32_t start,
                             const char* attack, const char* defence, const char* speed)
{
    return PodCreators::CreatePodPlayer(name, model, script, start, attack, defence, speed);
}
TEntity* RaceCreatePodIa(const char* name, const char* model, const char* script, int32_t start, const char* attack,
                         const char* defence, const char* speed, const char* behaviourA, const char* behaviourB,
                         int32_t movement)
{
    return PodCreators::CreatePodIa(name, model, script, start, attack, defence, speed, behaviourA, behaviourB,
                                    movement);
}
TEntity* RaceCreatePodNetwork(int32_t player, const char* name) { return PodCreators::CreatePodNetwork(player, name); }
// The module that was in the slot is deleted, so pointers taken earlier with PodGetModule for that
// slot must not be used again.
int RaceAttacheModule(const char* name, int32_t slot, const char* module)
{
    return PodCreators::AttacheModule(name, slot, module);
}
// Works on the entity in hand, where PodCreators::PlacePodGrille goes by name; both end in
// PlacePod.
int PodPlaceOnGrid(TEntity* pod, int32_t start)
{
    TEntityPod* p = AsPod(pod);
    return p ? PodCreators::PlacePod(p, start) : 0;
}

// Writes the field that PodCreators::SetIaDeplacement sets from a whole number, so the later of
// the two calls counts.
void PodSetMovementPercentage(TEntity* pod, float percentage)
{
    if (TEntityPod* p = AsPod(pod)) p->movementPercentage = percentage;
}
// The pilot's values belong to every entity, so there is no AsPod test here, and the caller must
// not pass null.
void PodSetCatchUp(TEntity* pod, float first, float second)
{
    pod->pilot.catchUpSlowDown = first;
    pod->pilot.catchUpSpeedUp = second;
}
int PodSetBehaviour(TEntity* pod, const char* propertyFile, const char* networkA, const char* networkB)
{
    TEntityPod* p = AsPod(pod);
    if (!p) return 0;
    // The old behaviour goes before the new one is made. If BehaviourCreate gives null, the pod is
    // left with no behaviour and the result is 0, and pointers from PodGetBehaviour are stale
    // either way.
    if (p->behaviour) BehaviourDestroy(p->behaviour);
    p->behaviour = BehaviourCreate(propertyFile, networkA, networkB);
    return p->behaviour != nullptr;
}
int PodGoToEntity(TEntity* pod, TEntity* target) { return IaPilotGoToEntity(pod, target); }

void PodStopForDeath(TEntity* pod)
{
    TEntityPod* p = AsPod(pod);
    if (!p) return;
    p->PauseTimers();
    p->UpdateLongestLife();
    p->ResetTracking();
}
void PodRestartTimers(TEntity* pod)
{
    if (TEntityPod* p = AsPod(pod)) p->RestartTimers();
}
void PodRaceOn(TEntity* pod)
{
    if (TEntityPod* p = AsPod(pod)) p->RaceOn();
}

void EntitySetDead(TEntity* entity, int32_t dead) { entity->dead = dead; }
const char* EntityGetModelFile(const TEntity* entity) { return entity->modelFile; }
void EntityNotify(TEntity* entity, int32_t event, int32_t value) { entity->notify(event, value, 0); }
// The two switches are independent: 0 and 1 turn collisions off and leave the simulation on. An
// entity without a physics object is passed over.
void EntitySetPhysicsActive(TEntity* entity, int collisions, int simulation)
{
    if (!entity->phys) return;
    PhyObjectEnableCollision(entity->phys, collisions);
    PhyObjectSetSimulationActive(entity->phys, simulation);
}
bool EntityIsPlayerPod(const TEntity* entity) { return IsPlayerPod(entity); }
// Hands back a copy, so changing it moves nothing; EntityMoveTo does that.
RwVector3 EntityGetPosition(const TEntity* entity) { return entity->position[0]; }
// On false the caller's sphere is left as it was, so it must not be read without checking the
// result.
bool EntityGetBoundingSphere(const TEntity* entity, RwSphere* sphere)
{
    if (!entity->boundingSphere) return false;
    *sphere = *entity->boundingSphere;
    return true;
}

void EntityLoadAnim(TEntity* entity, const char* animation) { entity->LoadAnim(animation); }
void EntityPlayAnim(TEntity* entity, const char* animation, int32_t plays, float speed)
{
    entity->StartAnim(animation, plays, speed);
}
void EntityPlayTimedAnim(TEntity* entity, const char* animation, int32_t plays, float duration)
{
    // PlayTimed takes the duration before the number of plays, while StartAnim above takes the
    // plays first.
    entity->anim.PlayTimed(animation, duration, plays);
    // Cleared only when an animation is current after the call; otherwise the flag would say "not
    // done" with nothing there to finish.
    if (entity->anim.current) entity->animDone = 0;
}
void EntityStopAnim(TEntity* entity) { entity->anim.Stop(); }
void EntityPauseAnim(TEntity* entity, int paused)
{
    if (paused)
        entity->anim.Pause();
    else
        entity->anim.Resume();
}
void EntitySetAnimFinishMode(TEntity* entity, int32_t mode) { entity->anim.SetFinishMode(mode); }

// The sound is played under the pod's name. CreatePodNetwork starts the same sound for its own
// pods.
void PodStartEngineSound(TEntity* pod)
{
    if (gTSoundManager) SoundManagerPlay3DSound(gTSoundManager, "PodEngine", pod->name, pod, 1);
}

// A null frame gives false, and position is written only on success.
bool FrameGetWorldPosition(RwFrame* frame, RwVector3* position)
{
    RwMatrix* ltm = frame ? GetFrameLTM(frame) : nullptr;
    if (!ltm) return false;
    *position = ltm->pos;
    return true;
}
// The matrix is copied, so it does not follow the frame when that moves later.
bool FrameGetWorldMatrix(RwFrame* frame, RwMatrix* matrix)
{
    RwMatrix* ltm = frame ? GetFrameLTM(frame) : nullptr;
    if (!ltm) return false;
    *matrix = *ltm;
    return true;
}

int EntityLinkToFrame(TEntity* child, TEntity* parent, RwFrame* parentFrame)
{
    return child->LinkTo(parent, parentFrame);
}

// Moves an entity by whichever owns its place: the physics object for a physical entity, else the
// frame. A physical entity that has no physics object yet falls to the frame as well. The
// position, and the inverse matrix of triggers and bonuses, are refreshed last because they depend
// on the new place.
void EntityMoveTo(TEntity* entity, const RwMatrix* matrix)
{
    if ((entity->flags & kEntityPhysical) && entity->phys) {
        PhyObjectSetMatrix(entity->phys, matrix);
    } else if (RwFrame* frame = entity->GetFrame()) {
        // rwCOMBINEREPLACE overwrites the frame's matrix instead of multiplying onto it. That
        // matrix is relative to a parent frame if there is one, so the world matrix is set in a
        // step of its own.
        RwFrameTransform(frame, matrix, rwCOMBINEREPLACE);
        SetFrameWorldMatrix(frame, matrix);
    }
    entity->UpdatePosition();
    if (entity->type == kEntityTrigger)
        static_cast<TEntityTrigger*>(entity)->UpdateInvLtm();
    else if (entity->type == kEntityBonus)
        static_cast<TEntityBonus*>(entity)->UpdateInvLtm();
}

// The centre is the world position of the atomic's frame, not the middle of its bounding sphere,
// and the radius is the sphere's own, without any scale from the frame. Both are written only on
// success.
bool EntityGetAtomicSphere(TEntity* owner, const char* atomic, RwVector3* centre, float* radius)
{
    RpAtomic* found = owner->clump ? GetAtomicByName(owner->clump, atomic) : nullptr;
    RwFrame* frame = found ? RpAtomicGetFrame(found) : nullptr;
    if (!frame) return false;
    // Brings the sphere up to date with the geometry before its radius is read.
    RpAtomicUpdateBoundingSphere(found);
    *centre = GetFrameLTM(frame)->pos;
    *radius = found->boundingSphere.radius;
    return true;
}

namespace {

// Called once for each material of a geometry. Returning the material keeps the walk going; a null
// would end it early.
RpMaterial* GiveTexture(RpMaterial* material, void* texture)
{
    RpMaterialSetTexture(material, static_cast<RwTexture*>(texture));
    return material;
}

}  // namespace

// Gives all materials of one atomic the named texture, taken from the engine's dictionary or else
// read from disk. Materials belong to the geometry, so other atomics that share it change too.
// False means that the atomic or the texture was not found.
bool EntityChangeTexture(TEntity* entity, const char* atomic, const char* texture)
{
    RpAtomic* found = entity->clump ? GetAtomicByName(entity->clump, atomic) : nullptr;
    if (!found) return false;
    // The path is a global RenderWare setting and is not put back, so later image reads look in
    // this folder as well.
    RwImageSetPath("INTERFACES\\TEXTURES\\");
    RwTextureDictionary* dictionary = gTEngine ? gTEngine->textureDictionary : nullptr;
    RwTexture* image = dictionary ? RwTextureDictionaryFindNamedTexture(dictionary, texture) : nullptr;
    if (!image) {
        image = RwTextureRead(texture, nullptr);
        if (!image) {
            TraceError("Texture %s not found.", texture);
            return false;
        }
        // Once in the dictionary, the texture is found there by the next call. Without a
        // dictionary it is read from disk each time.
        if (dictionary) RwTextureDictionaryAddTexture(dictionary, image);
    }
    image->refCount = 2;
    RwTextureSetMaskName(image, "alpha");
    if (found->geometry) RpGeometryForEachMaterial(found->geometry, GiveTexture, image);
    return true;
}

// This getter and the next two use AsPod's result unchecked, so the entity must be a pod;
// PodGetLaps and PodGetRacePosition accept others.
int16_t PodGetLap(const TEntity* pod) { return AsPod(pod)->lap; }
uint8_t PodGetRank(const TEntity* pod) { return AsPod(pod)->rank; }
// Keeps the sign: a score of -5 comes back as -5, where PodGetRankingScore gives 0.
int64_t PodGetRaceScore(const TEntity* pod) { return AsPod(pod)->raceScore; }
void EntitySetDamage(TEntity* entity, int32_t value) { entity->damage = value; }
void EntitySetDamageMult(TEntity* entity, int32_t value) { entity->damageMult = value; }
// A pod's life is kept in podLife and podMaxLife, so the entity's general life fields are read
// only for the rest.
void EntityGetLife(const TEntity* entity, float* life, float* maxLife)
{
    if (const TEntityPod* pod = AsPod(entity)) {
        *life = pod->podLife;
        *maxLife = pod->podMaxLife;
    } else {
        *life = entity->life;
        *maxLife = entity->maxLife;
    }
}
// Without a track both values are 0, so check them before dividing by either.
void TrackGetRaceLength(int32_t* length, uint16_t* laps)
{
    *length = gTrack ? gTrack->trackLength : 0;
    *laps = gTrack ? gTrack->lapCount : 0;
}

void PodCancelBonuses(TEntity* pod)
{
    TEntityPod* p = AsPod(pod);
    if (!p) return;
    // Only the durations go to zero; the records stay, and PodHasMalus still answers 1 straight
    // afterwards. The second bound stops a count larger than the array from reaching past its end.
    for (int32_t i = 0; i < p->historyCount && i < kPodBonusHistory; ++i) p->bonusHistory[i].duration = 0;
    if (p->malus.bonus) p->malus.duration = 0;
}
void PodSetModulesBlocked(TEntity* pod, int32_t flag)
{
    if (TEntityPod* p = AsPod(pod)) p->moduleBlocked = flag;
}
// Index 0 here is what PodGetStoredBonus calls slot 1.
TEntity* PodGetFirstBonus(const TEntity* pod)
{
    const TEntityPod* p = AsPod(pod);
    return p ? p->bonusStore[0] : nullptr;
}
void PodStealFirstBonus(TEntity* thief, TEntity* victim)
{
    TEntityPod* t = AsPod(thief);
    TEntityPod* v = AsPod(victim);
    if (!t || !v || !v->bonusStore[0]) return;
    // The bonus is handed over before the removal, since afterwards the victim's first place no
    // longer holds it.
    t->AddBonus(v->bonusStore[0]);
    v->RemoveFirstBonus();
}
bool EntityIsNetworkDriven(const TEntity* entity) { return entity->remote != 0; }
TEntity* EntityGetContactPartner(const TEntity* entity) { return entity->other; }
void EntitySetTestsMissileHits(TEntity* entity, int32_t flag) { entity->testsMissileHits = flag; }

// The list belongs to the track and is not copied, so changes to it last. Null means no track or
// an unknown key.
TPtrList* TrackGetMissilePool(uint64_t key)
{
    TKeyListNode* node = gTrack ? gTrack->missileTemplates.Find(key) : nullptr;
    return node ? static_cast<TPtrList*>(node->value) : nullptr;
}
void MissileLaunch(TEntity* missile, TEntity* shooter, const char* atomic)
{
    if (missile->type == kEntityMissile) static_cast<TEntityMissile*>(missile)->Launch(shooter, atomic);
}
// The three fields are taken together, since distance and state only make sense with their node.
// The missile then goes on from the shooter's place on the path.
void MissileTakeTrackFollowing(TEntity* missile, const TEntity* shooter)
{
    missile->pathNode = shooter->pathNode;
    missile->pathNodeDistance = shooter->pathNodeDistance;
    missile->pathState = shooter->pathState;
}
void MissileSetBonusName(TEntity* missile, const char* name)
{
    if (missile->type != kEntityMissile) return;
    auto* m = static_cast<TEntityMissile*>(missile);
    // A name too long for the field is cut and still terminated; a null name empties it.
    std::snprintf(m->bonusName, sizeof m->bonusName, "%s", name ? name : "");
}
// Points into the missile itself, so the text changes with MissileSetBonusName and is gone once
// the missile is deleted.
const char* MissileGetBonusName(const TEntity* missile)
{
    return missile->type == kEntityMissile ? static_cast<const TEntityMissile*>(missile)->bonusName : nullptr;
}

// The record's words hold {word; mine count, mines laid; mine lifetime;
// interval}.
bool PodGetMines(const TEntity* pod, TPodMines* mines)
{
    const TEntityPod* p = AsPod(pod);
    const TPodBonusRecord* r = p ? p->currentRecord : nullptr;
    if (!r) return false;
    // Two counts share one word, the count in the low byte and the mines laid in the next: 517, or
    // 0x0205, means 5 mines of which 2 are laid.
    mines->count = static_cast<uint8_t>(r->words[1]);
    mines->laid = static_cast<uint8_t>(r->words[1] >> 8);
    // The word keeps the lifetime's bytes unchanged, so they are copied and not converted;
    // PodSetMines must write them the same way.
    std::memcpy(&mines->lifetime, &r->words[2], sizeof mines->lifetime);
    mines->interval = static_cast<uint16_t>(r->words[3]);
    mines->elapsed = r->clock.Elapsed();
    mines->duration = r->duration;
    return true;
}
// The reverse of PodGetMines, except that mines.elapsed is ignored: the clock either runs on or,
// with restart, begins again. Read the record first and change single fields, because all the
// others are written back too.
void PodSetMines(TEntity* pod, const TPodMines& mines, bool restart)
{
    TEntityPod* p = AsPod(pod);
    TPodBonusRecord* r = p ? p->currentRecord : nullptr;
    if (!r) return;
    if (restart) r->clock.Start();
    // A count of 5 with 2 laid gives 5 | 512 = 517.
    r->words[1] = static_cast<int32_t>(mines.count | (mines.laid << 8));
    std::memcpy(&r->words[2], &mines.lifetime, sizeof mines.lifetime);
    r->words[3] = mines.interval;
    r->duration = mines.duration;
}
void PodSetInvisible(TEntity* pod, int32_t flag)
{
    if (TEntityPod* p = AsPod(pod)) p->invisible = flag;
}
