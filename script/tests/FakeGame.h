#pragma once
// A small game for the script tests: entities, entity managers, a track, the
// menu and race interfaces and the camera, behind the calls the script side
// makes of them; plus captured traces and a scripted random generator.
#include <memory>
#include <string>
#include <vector>

#include "RwFrame.h"
#include "game/core/NameKey.h"
#include "game/core/TKeyList.h"
#include "script/calls/EngineWorld.h"
#include "script/calls/GameCore.h"
#include "script/calls/Presentation.h"

struct RpClump {
    RwFrame frame{};
    std::vector<std::pair<std::string, RwFrame*>> atomics;
};

class TEntity {
public:
    TEntity(std::string entityName, uint8_t entityType) : name(std::move(entityName)), type(entityType) {}
    // As the real entity's destructor: no clock of a deleted entity fires, and
    // it leaves the selection.
    ~TEntity();

    std::string name;
    uint8_t type;
    TScriptObject* script = nullptr;
    TEntityManager* manager = nullptr;
    int32_t optimisedTest = 0;
    int32_t wrongWay = 0;
    int32_t dead = 0;
    RpClump* clump = nullptr;
    RwFrame triggerFrame{};
    // For triggers: the entities inside now and at the previous position.
    std::vector<TEntity*> insideNow;
    std::vector<TEntity*> insideBefore;
    RwVector3 boxMin{}, boxMax{};
    // Bonuses and pods: positions now and before, the bonus sphere (none
    // below 0), the path segment, half the pod's size, and what pods keep.
    RwVector3 now{}, before{};
    float sphereRadius = -1;
    uint64_t segment = 0;
    float halfSize = 0;
    int takenOff = 0;
    std::vector<TEntity*> bonuses;
    TEntity* malus = nullptr;
    int32_t bonusDuration = -1;
    int32_t negatives[6] = {};
};

class TEntityManager {
public:
    ~TEntityManager();
    // Creates an entity held by this manager, listed by its kind.
    TEntity* Add(const std::string& name, uint8_t type);
    // Deletes the entity and takes it out of every list.
    void Delete(TEntity* entity);
    TKeyList* List(TEntityList list);

    TKeyList all, pods, objets, triggers, bonuses, missiles;
    TEntity* current = nullptr;
    TEntity* player1 = nullptr;
    TEntity* playerLocal2 = nullptr;
};

class TTrack {
public:
    TScriptObject* script = nullptr;
    TScriptObject* global = nullptr;
};

class TInterfaceMenu {
public:
    TEntityManager* page = nullptr;
    TEntityManager* popup = nullptr;
    int popupUpdate = 1;
};

class TInterfaceGame {
public:
    int32_t wrongWayAllowed = -1;
    int32_t wrongWayDisplay = -1;
    TEntity* shownPod = nullptr;
    // Negative-bonus displays asked for: kind and count.
    std::vector<std::pair<int, int>> shownNegatives;
};

// The race camera as the script functions edit it: the last call of each kind.
class TCamera {
public:
    TEntity* aim = nullptr;
    int type = 1;
    std::vector<std::string> calls;
    int shakeRequest = 0;
    float shakeAmplitude = 0.1f;
    float rise = 1, fall = 2, stretch = 0.8f;
    int turboEffect = 0;
};

namespace fake {

// The race camera the camera functions find; none when null.
extern TCamera* raceCamera;
// The pod user of the race.
extern TEntity* podUser;

// The race camera's position; absent when unset.
extern bool cameraPresent;
extern RwVector3 cameraPosition;

// Values RpRandomNext hands out in order (then 0).
extern std::vector<RwUInt32> randomValues;

// Every trace line: "error: ...", "info: ...", and the debugger output as "debug: ...".
extern std::vector<std::string> traces;
bool Traced(const std::string& line);

}  // namespace fake
