#pragma once
// The race objects of the game core: the game mode, the track, the entity
// manager, the entities and the pods, as the tick and the frame render reach
// them. The game core defines them; the script side's tests bring doubles of
// their own.
#include <cstdint>

class TGameMode;
class TTrack;
class TEntityManager;
class TEntity;
struct TKeyList;
struct RpClump;

// The race objects, from the race start to the return to the menus; the game
// mode from a StartMode script function to the shutdown.
extern TGameMode* gTGameMode;
extern TTrack* gTrack;
extern TEntityManager* gTEntityManager;

// The game mode (~TGameMode runs the mode script's End).
void GameModeDestroy(TGameMode* mode);
void GameModeUpdate(TGameMode* mode);
int GameModeCreateScript(TGameMode* mode);
// Loads the track, its objects, the pods and their pilots: 0 on failure.
int GameModeStartTrack(TGameMode* mode);
// Non-zero while the start countdown runs.
int GameModeIsCountdownActive(const TGameMode* mode);

void TrackDestroy(TTrack* track);
void TrackUpdateScript(TTrack* track);
// The background entity's clump; null when the track has none.
RpClump* TrackGetBackgroundClump(const TTrack* track);
// Non-zero when the track has computer-pilot path nodes.
int TrackHasPathNodes(const TTrack* track);

// Entity kinds, the entity's type byte.
enum TEntityKind : uint8_t {
    kEntityTrackObject = 0,
    kEntityPod = 1,
    kEntityPlain = 2,
    kEntityInterfaceObject = 3,
    kEntityTrigger = 4,
    kEntityBonus = 5,
    kEntityMissile = 6,
};

// An entity manager's keyed lists, walked from the head in creation order;
// each node's value is the entity.
enum class TEntityList { All, Pods, Objets, Triggers, Bonuses, Missiles };
TKeyList* EntityManagerGetList(TEntityManager* manager, TEntityList list);
TEntity* EntityManagerGetPlayer1(const TEntityManager* manager);
void EntityManagerUpdate(TEntityManager* manager, float frameTime);
// Deletes every entity.
void EntityManagerClear(TEntityManager* manager);
void EntityManagerDestroy(TEntityManager* manager);
// Hides every entity, remembering its visibility, and gives it back.
void EntityManagerHideEntities(TEntityManager* manager);
void EntityManagerRestoreVisibility(TEntityManager* manager);

uint8_t EntityGetType(const TEntity* entity);
// The entity's flags: bit 0 the first local player, 5 the second, 6 a remote player.
uint32_t EntityGetFlags(const TEntity* entity);
int EntityIsDead(const TEntity* entity);

// The pods.
int PodGetRaceStopped(const TEntity* pod);
// 0 while racing.
int PodGetRespawnState(const TEntity* pod);
int PodGetModuleBlocked(const TEntity* pod);
int PodGetModule(const TEntity* pod);
// 6: the module is ready.
int PodGetModuleState(const TEntity* pod);
void PodUseBonus(TEntity* pod);
void PodChangeModule(TEntity* pod, int module);
void PodActivateModule(TEntity* pod);
void PodPauseTimers(TEntity* pod);
void PodResumeTimers(TEntity* pod);
// TEntityPod::ResetStats: the pod's race statistics back to their start.
void PodResetStats(TEntity* pod);

// A pod's race statistics as the result screens read them (times in ms,
// speeds in km/h, shares in percent once the race is over).
constexpr int kPodStatRanks = 8;
struct TPodStatsView {
    int32_t kills;
    uint32_t bestLap, lastLap;
    int32_t bestLapValid, lastLapValid;
    float topSpeed, averageSpeed;
    int32_t moduleShare[3];
    int32_t bonusUses;
    int32_t rankShare[kPodStatRanks];
    int32_t audience;  // 0 to 100
    int32_t bonusNeg[6];
    int32_t bonusPlus[5];
    uint32_t raceTime;
    uint32_t longestLife;
    uint8_t finalRank;
};
// False when the entity is not a pod.
bool PodGetStatsView(const TEntity* pod, TPodStatsView* view);
