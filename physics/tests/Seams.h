#pragma once
// Test doubles of the calls the physics make into the game core, the
// presentation, the scripting and network play: a small entity with the fields
// the physics read, and switches and records the tests set and read.
#include <cstdint>
#include <string>
#include <vector>

#include "game/calls/Pilot.h"
#include "game/core/TKeyList.h"
#include "physics/calls/GameCore.h"

struct RpWorld;

class TEntity {
public:
    struct Note {
        uint32_t code;
        const void* value;
        uint32_t extra;
        TEntity* other;  // the other-entity field during the call
    };

    std::string name;
    uint16_t flags = 0;
    TPhyObject* physics = nullptr;
    TEntity* other = nullptr;
    uint8_t touching = 1;
    uint32_t scriptedJump = 0;
    bool onSegment = false;
    float trackAngle = 0;
    uint32_t wrongWay = 0;
    std::string eventName;
    std::vector<Note> notes;

    // ---- what the computer pilot reads and keeps
    struct NumberNote {
        uint32_t code;
        int32_t value;
    };
    RwFrame* frame = nullptr;  // null: the entity's position is `position`
    float position[3] = {};
    int visible = 1;
    TIaPathNode* pathNode = nullptr;
    float pathDistance = 0;
    float pathAngle = 0;
    uint8_t pathSide = 0;
    TIaPodState pilot;
    int16_t laps = 0;  // a lap event adds one
    int raceStopped = 0;
    int respawnState = 0;
    uint32_t raceClockMs = 60000;
    uint32_t lastLapMs = 0;
    TComportement* behaviour = nullptr;
    std::vector<NumberNote> numberNotes;
    // ---- what the pilot's tactics read and do
    uint8_t bonusKind = 0;  // nonzero: a bonus entity of that kind
    bool missile = false;   // in the missile list
    int dead = 0;
    TEntity* stored[3] = {};  // the bonus store
    uint8_t racePosition = 1;
    uint64_t rankingScore = 0;
    float life = 100, maxLife = 100, energy = 100, maxEnergy = 100;
    int malus = 0;
    int module = 0;
    int moduleState = 6;
    int moduleBlocked = 0;
    std::vector<int> moduleRequests;       // every PodChangeModule
    std::vector<uint8_t> firedBonuses;     // the kinds PodUseBonus fired
    int activations = 0;                   // PodActivateModule calls
    // A trigger holds what lies in its world box.
    float boxMin[3] = {};
    float boxMax[3] = {};
};

// A node of the track's segment graph.
struct TSegmentNode {
    uint64_t key = 0;
    uint8_t tolerance = 10;
    std::string name;
    RpAtomic* atomic = nullptr;
};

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

// ---- the track as the computer pilot sees it
extern TIaPathGraph pathGraph;
extern TIaPathTables pathTables;
extern TIaPathNode* startNode;
extern TKeyList segments;  // TSegmentNode*
extern std::vector<std::pair<int32_t, TEntity*>> checkpoints;
extern TPtrList endTriggers;  // TEntity*
extern uint16_t podCount;
extern uint16_t lapCount;
extern TEntity* followedPod;
extern TEntity* player1;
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
