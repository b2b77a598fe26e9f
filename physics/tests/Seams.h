#pragma once
// Test doubles of the calls the physics make into the game core, the
// presentation, the scripting and network play: a small entity with the fields
// the physics read, and switches and records the tests set and read.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/calls/Pilot.h"
#include "game/core/TKeyList.h"
#include "physics/calls/GameCore.h"

struct RpWorld;
struct RwFrame;
class TEventObject;

class TEntity {
public:
    struct Note {
        uint32_t code;
        const void* value;
        uint32_t extra;
        TEntity* other;  // the other-entity field during the call
        int32_t number = 0;  // a whole-number value
    };

    TEntity() = default;
    TEntity(const TEntity&) = delete;
    TEntity& operator=(const TEntity&) = delete;
    ~TEntity();

    std::string name;
    uint16_t flags = 0;
    TPhyObject* physics = nullptr;
    TEntity* other = nullptr;
    uint8_t touching = 1;
    uint32_t scriptedJump = 0;
    bool onSegment = false;
    float trackAngle = 0;
    uint32_t wrongWay = 0;
    std::vector<Note> notes;

    // ---- missiles, collision reactions and track events
    uint8_t type = kEntityPlain;
    std::string model, second;
    bool visible = true;
    bool dead = false;
    // The current world position: its physical object's, or `position` without
    // one or when the owner refreshes it itself as the entity manager does.
    float position[3] = {};
    bool livePosition = true;
    int32_t impactFactor = 0, impactConstant = 0;
    int32_t damage = 0, damageMult = 1;
    TEventObject* event = nullptr;
    uint32_t inEvent = 0;
    uint32_t testsMissiles = 0;
    uint32_t moduleActive = 0;
    int moduleCancels = 0;
    uint8_t hitSide = 0;
    TEntity* hitEntity = nullptr;
    int fnc1Runs = 0;
    uint8_t triggerKind = 0;
    // A trigger's box; the pilot's triggers hold what lies in this world box.
    float boxMin[3] = {}, boxMax[3] = {};
    // Where the entity stood before its last move, for the swept trigger test.
    float previous[3] = {};
    bool hasPrevious = false;
    float radius = 0;
    // A trigger's frame, or the one the pilot's tests place a pod by; owned.
    // Without one the pilot reads the entity's position from `position`.
    RwFrame* frame = nullptr;
    uint32_t isStatic = 1;
    RpClump* clump = nullptr;
    std::unique_ptr<TPhyObject> ownPhysics;  // of entities the manager double creates
    // The pose of the last crash notification (its value lives only during the call).
    bool crashed = false;
    float crashPosition[3] = {};

    // ---- what the computer pilot reads and keeps
    TIaPathNode* pathNode = nullptr;
    float pathDistance = 0;
    float pathAngle = 0;
    uint8_t pathSide = 0;
    TIaPodState pilot;
    int16_t laps = 0;  // a lap notification (2) adds one
    int raceStopped = 0;
    int respawnState = 0;
    uint32_t raceClockMs = 60000;
    uint32_t lastLapMs = 0;
    TComportement* behaviour = nullptr;
    // ---- what the pilot's tactics read and do
    uint8_t bonusKind = 0;    // of a bonus entity
    TEntity* stored[3] = {};  // a pod's bonus store
    uint8_t racePosition = 1;
    uint64_t rankingScore = 0;
    float life = 100, maxLife = 100, energy = 100, maxEnergy = 100;
    int malus = 0;
    int module = 0;
    int moduleState = 6;
    int moduleBlocked = 0;
    std::vector<int> moduleRequests;    // every PodChangeModule
    std::vector<uint8_t> firedBonuses;  // the kinds PodUseBonus fired
    int activations = 0;                // PodActivateModule calls

    // Notes of one code, in order.
    std::vector<Note> NotesOf(uint32_t code) const;
};

// The double's node of the track's segment graph, handed out as the game
// core's TSegmentNode.
struct SegmentDouble {
    uint64_t key = 0;
    uint8_t tolerance = 10;
    std::string name;
    RpAtomic* atomic = nullptr;

    TSegmentNode* AsNode() { return reinterpret_cast<TSegmentNode*>(this); }
};
inline SegmentDouble* Segment(TSegmentNode* node) { return reinterpret_cast<SegmentDouble*>(node); }

namespace seams {

extern TPhyTrack* track;
extern RpWorld* trackWorld;
extern RpWorld* engineWorld;
extern uint32_t network;
extern float frameTime;
// The race's entities; the pods are those with the pod flag.
extern std::vector<TEntity*> entities;

struct CameraEvent {
    int32_t event;
    float value;
};
extern std::vector<CameraEvent> cameraEvents;
extern bool controlsExist;
extern int16_t controls[54];
extern bool raceInterface;
extern uint32_t wrongWayAllowed;
extern std::vector<std::string> debugTexts;
extern std::vector<uint32_t> trackScriptEvents;
extern std::string phantomEntered;
extern std::string lastTrigger;

// ---- missiles, collision reactions and track events
extern TEntity* player1;
// Gives an entity the manager double creates what it needs (a physical object).
extern std::function<void(TEntity&)> onCreate;
// The entity's script answering a notification, after it is recorded.
extern std::function<void(TEntity&, uint32_t code)> onNotify;
extern std::vector<std::unique_ptr<TEntity>> created;
extern std::vector<std::string> deleted;
extern std::vector<uint64_t> launchedRemoved;
extern std::vector<std::array<uint8_t, 24>> netEvents;
struct FlagGame {
    int32_t variant = 0;
    float protectionTime = 0;
    uint32_t holdsFlag = 0;
    int32_t holder = -1;
    int clockPauses = 0;
};
extern FlagGame flagGame;
extern std::string trackName;  // empty: no track loaded
extern float restartHeight;
extern std::vector<uint8_t> cameraJumpFlags;

// ---- the track as the computer pilot sees it
extern TIaPathGraph pathGraph;
extern TIaPathTables pathTables;
extern TIaPathNode* startNode;
extern TKeyList segments;  // SegmentDouble*, as TSegmentNode*
extern std::vector<std::pair<int32_t, TEntity*>> checkpoints;
extern TPtrList endTriggers;  // TEntity*
extern uint16_t podCount;
extern uint16_t lapCount;
extern TEntity* followedPod;
extern float trackLength;
extern TPtrList smokeZones;  // TEntity*
extern TPtrList mineZones;
struct Selection {
    int32_t code, bits;
};
extern std::vector<Selection> shownSelections;
struct EndRecord {
    std::string pod;
    uint32_t seconds;
};
extern std::vector<EndRecord> endRecords;
// The entity's world position: its frame's, else its own.
void EntityPosition(const TEntity* entity, float out[3]);

void Reset();

}  // namespace seams
