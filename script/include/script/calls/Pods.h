#pragma once
// What the script side calls of the game core's pods, their modules and the
// entities' animations, death and resurrection. The game core defines these
// functions; the script tests give them a double. Entities and pods stay
// pointers; a module's tuning values are fields of TPodModule, which the
// module script functions read and write in place.
#include <cstdint>

#include "RwMatrix.h"
#include "RwTypes.h"

class TEntity;
struct RwFrame;
class TPodModule;
class TScriptObject;
struct TPtrList;

// gCurrentModule: the module the module script functions act on.
TPodModule* PodModuleGetCurrent();
void PodModuleSetCurrent(TPodModule* module);
// The module of slot 0 (attack), 1 (defence) or 2 (speed); null for an entity
// that is not a pod, another slot or an empty one.
TPodModule* PodGetModule(const TEntity* pod, int slot);
// The module's script and its "<name>_sfx" script; either may be none.
TScriptObject* PodModuleGetScript(const TPodModule* module);
TScriptObject* PodModuleGetSfxScript(const TPodModule* module);

// TEntityPod::LoadProperties, SaveProperties, LoadCombo, LoadConfig.
void PodLoadProperties(TEntity* pod, const char* file);
void PodSaveProperties(TEntity* pod);
void PodLoadCombo(TEntity* pod);
void PodLoadConfig(TEntity* pod);

// The race's pod creators (race mode): the pod made, or null.
TEntity* RaceCreatePodPlayer(const char* name, const char* model, const char* script, int32_t start,
                             const char* attack, const char* defence, const char* speed);
TEntity* RaceCreatePodIa(const char* name, const char* model, const char* script, int32_t start, const char* attack,
                         const char* defence, const char* speed, const char* behaviourA, const char* behaviourB,
                         int32_t movement);
TEntity* RaceCreatePodNetwork(int32_t player, const char* name);
// A new module of that name in the slot of the pod the race's plain pod
// lookup finds by that name: 1, 0 without such a pod.
int RaceAttacheModule(const char* name, int32_t slot, const char* module);
// Ranks the pod at the start number and moves it onto that start's matrix
// (its own frame's, with an alert, when the track has none): 1.
int PodPlaceOnGrid(TEntity* pod, int32_t start);
// The computer pilot's movement percentage and catch-up values.
void PodSetMovementPercentage(TEntity* pod, float percentage);
void PodSetCatchUp(TEntity* pod, float first, float second);
// A new behaviour from the property file and the two behaviour networks
// (network 30 and 31) replaces the pod's own: 0 when it cannot be built.
int PodSetBehaviour(TEntity* pod, const char* propertyFile, const char* networkA, const char* networkB);
// TIaPilot::GoToEntity: 1 when the pod's pilot heads for the target.
int PodGoToEntity(TEntity* pod, TEntity* target);

// The pod's clocks and tracking around a death: PauseTimers,
// UpdateLongestLife and ResetTracking; RestartTimers. A pod brought back
// into a network race races on, the time it lay dead counted.
void PodStopForDeath(TEntity* pod);
void PodRestartTimers(TEntity* pod);
void PodRaceOn(TEntity* pod);

// The entity's dead flag, visibility and model file name (with its extension).
void EntitySetDead(TEntity* entity, int32_t dead);
void EntitySetVisible(TEntity* entity, int32_t visible);
const char* EntityGetModelFile(const TEntity* entity);
// TEntity::notify with (event, value, 0).
void EntityNotify(TEntity* entity, int32_t event, int32_t value);
// The entity's physical object: collisions on or off, simulation on or off;
// nothing without one.
void EntitySetPhysicsActive(TEntity* entity, int collisions, int simulation);
// True when the entity is the race's player-1 or local player-2 pod.
bool EntityIsPlayerPod(const TEntity* entity);
// The entity's world position, its bounding sphere (false without one).
RwVector3 EntityGetPosition(const TEntity* entity);
bool EntityGetBoundingSphere(const TEntity* entity, RwSphere* sphere);

// The entity's animation player: loading from the entity type's folder (the
// player takes the clump and the entity becomes animated), playing (re-arms
// the end notification), timed playing, stopping, pausing, resuming, the end
// pose.
void EntityLoadAnim(TEntity* entity, const char* animation);
void EntityPlayAnim(TEntity* entity, const char* animation, int32_t plays, float speed);
void EntityPlayTimedAnim(TEntity* entity, const char* animation, int32_t plays, float duration);
void EntityStopAnim(TEntity* entity);
void EntityPauseAnim(TEntity* entity, int paused);
void EntitySetAnimFinishMode(TEntity* entity, int32_t mode);

// The engine sound of a pod: the race start's ("PodEngine", looped).
void PodStartEngineSound(TEntity* pod);

// Placement and geometry. The frame's world position (false without a
// frame); attaching the child's frame under the parent entity's frame keeping
// its world place (the child then stops being fixed): 1, 0 when it has no
// frame, the link would put a frame under itself or the engine refuses; moving the entity onto a world matrix (through its physical
// object when it is driven by one), then its position, inverse matrices
// included; the world centre and radius of the bounding sphere of the owner's
// atomic of that name (false when absent); the texture "INTERFACES\TEXTURES\"
// <texture> on every material of the atomic (false when the entity, clump,
// atomic or texture is missing).
bool FrameGetWorldPosition(RwFrame* frame, RwVector3* position);
bool FrameGetWorldMatrix(RwFrame* frame, RwMatrix* matrix);
int EntityLinkToFrame(TEntity* child, TEntity* parent, RwFrame* parentFrame);
void EntityMoveTo(TEntity* entity, const RwMatrix* matrix);
bool EntityGetAtomicSphere(TEntity* owner, const char* atomic, RwVector3* centre, float* radius);
bool EntityChangeTexture(TEntity* entity, const char* atomic, const char* texture);

// Race state and damage. A pod's laps completed, rank and race score (the
// ranking's distance covered); any entity's damage value and multiplier;
// its life and maximum life (a pod's own).
int16_t PodGetLap(const TEntity* pod);
uint8_t PodGetRank(const TEntity* pod);
int64_t PodGetRaceScore(const TEntity* pod);
int32_t EntityGetDamage(const TEntity* entity);
void EntitySetDamage(TEntity* entity, int32_t value);
int32_t EntityGetDamageMult(const TEntity* entity);
void EntitySetDamageMult(TEntity* entity, int32_t value);
void EntityGetLife(const TEntity* entity, float* life, float* maxLife);
// The race track's length and lap count; 0 and 0 without a track.
void TrackGetRaceLength(int32_t* length, uint16_t* laps);

// Bonus effects. Every running bonus and the malus end at the pod's next
// update; the modules-blocked flag; the first stored bonus (null when the
// first slot is empty) stored by the thief and dropped by the victim.
void PodCancelBonuses(TEntity* pod);
void PodSetModulesBlocked(TEntity* pod, int32_t flag);
TEntity* PodGetFirstBonus(const TEntity* pod);
void PodStealFirstBonus(TEntity* thief, TEntity* victim);
// Set for the pods of the other stations of a network game.
bool EntityIsNetworkDriven(const TEntity* entity);

// Race control. The player-1 pod's death (event 11) with its audience score
// cleared; every pod stopped (race-stopped mark, clocks paused, end-of-race
// statistics); the race's end: the career's track best values from the
// player-1 pod, then the track's end of race; the track scripts told of the
// stopped race (event 4). Nothing outside a race.
void RaceAbortPlayer1();
void RaceStopPods();
void RaceEnd();
void RaceNotifyStopped();
// The track's lap count and feat thresholds: overtaking (places, seconds),
// kill (entities, seconds, kept in 16 bits) and the looping-spin factor.
// False without a track.
bool TrackSetLapCount(uint16_t laps);
bool TrackSetOvertakingFeat(int32_t count, int32_t window);
bool TrackSetKillFeat(int32_t count, int32_t window);
bool TrackSetLoopingSpin(float ratio);
// The track's respawn delay in seconds, counted down before a network respawn.
bool TrackSetRespawnDelay(int32_t seconds);

// The other entity the physics' contact handlers recorded, or null; the flag
// that makes missiles test their path against the entity's physical object.
TEntity* EntityGetContactPartner(const TEntity* entity);
void EntitySetTestsMissileHits(TEntity* entity, int32_t flag);

// Missiles. The track's pool of a missile type (NameKey of the type name):
// its missile entities in pool order, null when it has none; the launch from
// the shooter's atomic of that name or from the shooter
// (TEntityMissile::Launch); the shooter's track-following fields (path node,
// distance to it, state) taken by the missile; the missile's bonus name.
TPtrList* TrackGetMissilePool(uint64_t key);
void MissileLaunch(TEntity* missile, TEntity* shooter, const char* atomic);
void MissileTakeTrackFollowing(TEntity* missile, const TEntity* shooter);
void MissileSetBonusName(TEntity* missile, const char* name);
const char* MissileGetBonusName(const TEntity* missile);

// The mines of the pod's current bonus-or-malus record; false without one.
struct TPodMines {
    uint8_t count;
    uint8_t laid;
    float lifetime;
    uint16_t interval;  // ms
    uint32_t elapsed;   // ms of the record's clock
    uint32_t duration;  // ms
};
bool PodGetMines(const TEntity* pod, TPodMines* mines);
// Writes count, laid, lifetime, interval and duration; restarts the record's
// clock when `restart` is set.
void PodSetMines(TEntity* pod, const TPodMines& mines, bool restart);
// The pod's invisibility flag.
void PodSetInvisible(TEntity* pod, int32_t flag);
