#pragma once
// What the race interface reads of the race: the shown pod's values, the
// track's counts, the other pods, the interface objects it moves, and the
// network game. The game core and the network play define these (the pods'
// values where the pods are built); the tests bring a race of their own.
#include <cstdint>

#include "rwcore.h"

struct RpClump;

class TEntity;
class TEntityManager;
class TInterfaceMenu;
class TTrack;
struct TClock;
struct TKeyList;

// One pod's values as the race interface shows them.
struct TPodRaceView {
    uint8_t rank = 0;
    uint16_t lapsDone = 0;
    TClock* lapClock = nullptr;   // restarted at every new lap
    TClock* lifeClock = nullptr;  // the pod's second stopwatch
    uint32_t bestLap = 0;         // ms
    int32_t hasLapTime = 0;       // a lap was completed
    int32_t raceOver = 0;
    int32_t module = 0;  // 0 to 2
    uint32_t wrongWay = 0;
    int32_t dead = 0;
    float life = 0, maxLife = 0;
    float energy = 0, maxEnergy = 0;
    float moduleNeed = 0;  // the least energy the current module needs
    int32_t chargingType = 0;
    float charge = 0, chargeTime = 0;
    int32_t bonusTop = -1;             // the bonus store's top index, -1 when empty
    RwTexture* bonusIcons[3] = {};     // the stored bonuses' icons, null for an empty entry
    TEntity* target = nullptr;         // the pod its pilot aims at
    double distance = 0;               // from the start, in track lengths times the track length
    float speedKmh = 0;
};
// False when the entity is not a pod.
bool PodGetRaceView(const TEntity* pod, TPodRaceView* view);

struct TTrackRaceView {
    uint16_t podCount = 0;
    uint16_t lapCount = 0;
    float length = 0;
    float respawnDelay = 0;  // seconds
};
bool TrackGetRaceView(const TTrack* track, TTrackRaceView* view);

// The pods of the race in the entity manager's order; null outside races.
TKeyList* RacePodList();
// Player 1's pod, or null.
TEntity* RacePlayer1();
// The race's object of that name (the flag "Rat") and its pod of that name.
TEntity* RaceGetObjet(const char* name);
TEntity* RaceGetPod(const char* name);

// The interface objects of the race interface ("interface_game"), loaded into
// the menu interface's object manager; TInterfaceMenu::LoadInterfaceObj and
// UnloadInterfaceObj.
void InterfaceMenuLoadInterfaceObj(TInterfaceMenu* menu, const char* name);
void InterfaceMenuUnloadInterfaceObj(TInterfaceMenu* menu);
TEntity* InterfaceMenuGetInterfaceObj(const TInterfaceMenu* menu, const char* name);

// Interface objects as the indicators move them.
void EntitySetVisible(TEntity* entity, int32_t flag);
// Every material of the entity's clump takes the texture.
void EntitySetTexture(TEntity* entity, RwTexture* texture);
// Slides the texture coordinates of the entity's clump.
void EntityScrollUV(TEntity* entity, float du, float dv);
// The entity frame's world position; false without one.
bool EntityGetWorldPosition(TEntity* entity, RwVector3* position);
// Moves the entity's frame along the world axes (combine mode 1).
void EntityTranslate(TEntity* entity, const RwVector3* offset);
// The z extent of the entity's clump bounding box.
float EntityGetDepthExtent(TEntity* entity);
// The texture of that name from the interface folder, or null.
RwTexture* InterfaceLoadTexture(const char* folder, const char* name);
// The world position of an entity's frame (0.5 along its at axis ahead): for
// pod names; false without a frame.
bool EntityGetNamePoint(TEntity* entity, RwVector3* point);

// The network game.
struct TNetRaceView {
    int32_t initialized = 0;
    int32_t gameType = 0;  // 2 team, 3 flag, 4 fox
    int32_t flagHolder = 0;
    int32_t localPlayer = 0;
    uint8_t raceGameState = 0;
};
void NetGetRaceView(TNetRaceView* view);
// The player's name and team; null and 0 for unknown players.
const char* NetGetPlayerName(int32_t number);
int32_t NetGetPlayerTeam(int32_t number);

// What the pod effects read of a pod: the side a collision touches (0 none,
// 1 or 2), the damage taken on each side, the damage word a remote pod's
// station sent, whether another station drives it, its shadow model and, when
// asked for (it is worked out from the pod's physical pose), its hull's z
// axis. False when the entity is not a pod.
struct TPodEffectView {
    int32_t dead = 0;
    uint8_t contactSide = 0;
    float leftDamage = 0, rightDamage = 0;
    float maxLife = 0;
    uint32_t damageWord = 0;
    int32_t remote = 0;
    RpClump* shadowModel = nullptr;
    int32_t hasHull = 0;
    RwVector3 hullZ = {0, 0, 1};
};
bool PodGetEffectView(const TEntity* pod, TPodEffectView* view, bool withHull = false);

// The flag marker effect of flag and fox games; null when it cannot be made.
class TSFX;
TSFX* CreateRatEffect();
