#pragma once
// The computer pilot's records that the game core keeps: the track's path graph
// with its two debug line tables, and the pilot's fields of a pod entity. The
// track labels the nodes and frees the graph, the race start, the respawn and
// the ranking read the pod fields; the pilot (physics) defines the operations.
#include <cstdint>

#include "game/core/TInlinePtrList.h"
#include "game/core/TListBase.h"
#include "game/core/TPtrList.h"
#include "rwcore.h"

class TEntity;
class TSegmentNode;

// A point of the path graph, of a destination path or of the path recorder.
struct TIaPathPoint {
    float position[3];
    float up[3];            // the track's up direction there
    uint16_t speed;         // reference speed in km/h: how fast it was driven there
    TSegmentNode* segment;  // the track segment holding the point, or null
    int32_t label;          // progress from the track's start node; -1 until labelled
};

struct TIaPathNode {
    uint32_t id;
    TIaPathPoint point;
    TPtrList next;      // TIaPathNode*: the successors
    TPtrList previous;  // TIaPathNode*: the predecessors

    // Frees the previous list's nodes, then the next list's.
    void ClearLinks();
};

struct TIaPathIndexEntry {
    uint32_t id;
    TIaPathNode* node;
    TIaPathIndexEntry* next;
    TIaPathIndexEntry* previous;
};

// One entry per node, in creation order; the count is the graph's node count.
struct TIaPathIndex : TListBase<TIaPathIndexEntry> {
    TIaPathIndexEntry* Append(uint32_t id, TIaPathNode* node);
    // The first entry with the id, searched from the head; null when none.
    TIaPathIndexEntry* Find(uint32_t id) const;
    // Unlinks and frees the first entry with the id; the entry after it, or null.
    TIaPathIndexEntry* Remove(uint32_t id);
};

struct TIaPathGraph {
    TIaPathNode* first = nullptr;      // the node created first
    TIaPathNode* lastAdded = nullptr;  // the node added last
    TIaPathIndex index;

    TIaPathGraph() = default;
    TIaPathGraph(const TIaPathGraph&) = delete;
    TIaPathGraph& operator=(const TIaPathGraph&) = delete;
    ~TIaPathGraph() { Empty(); }

    // Only on a graph without a first node (else null): the new node, first and last added.
    TIaPathNode* AddFirstNode(uint32_t id, const TIaPathPoint& point);
    // The new node linked after the node of `previousId`; null when the id is
    // taken or the previous id is unknown.
    TIaPathNode* AddNodeAfter(uint32_t id, const TIaPathPoint& point, uint32_t previousId);
    TIaPathNode* FindNode(uint32_t id) const;
    // Takes the node out of the graph: each predecessor links to each successor
    // in its place (duplicates allowed), then its index entry and the node are
    // freed. The first and last added nodes move to the oldest and newest left.
    void RemoveNode(TIaPathNode* node);
    // Frees every node with its links and the index.
    void Empty();
};

struct TIaPathPointEntry {
    TIaPathPoint point;
    TIaPathPointEntry* next;
    TIaPathPointEntry* previous;
};

struct TIaPathPointList : TListBase<TIaPathPointEntry> {
    // A copy of the point at the tail; null when no entry can be allocated.
    TIaPathPointEntry* Append(const TIaPathPoint& point);
    TIaPathPointEntry* Remove(TIaPathPointEntry* entry) { return Unlink(entry); }
};

// The debug display of the graph: a tick line per node along its up vector and
// a line per link, as immediate-mode line lists (blocks from MemAlloc).
struct TIaPathTables {
    RwImm3DVertex* ticks = nullptr;  // 2 x node count
    RwImm3DVertex* links = nullptr;  // 2 x linkCount
    uint32_t linkCount = 0;

    TIaPathTables() = default;
    TIaPathTables(const TIaPathTables&) = delete;
    TIaPathTables& operator=(const TIaPathTables&) = delete;
    ~TIaPathTables() { Free(); }
    void Free();
};

// The path frames a pod's pilot built last, by the points they were built
// from: until the pod passes a node it asks for the same few every frame.
struct TIaPathFrames {
    struct Entry {
        float points[9];  // the frame's origin, up and aim points as asked
        RwMatrix frame;
    };
    Entry entries[4];
    uint8_t used = 0;  // the entries filled
    uint8_t next = 0;  // the entry the next new frame takes
};

// What the computer pilot keeps in a pod entity besides the entity's own path
// node, distance from the path, heading angle and side.
// TIaPathNode*: the current node and up to 11 nodes ahead, walked several
// times a frame: its nodes are kept in place.
using TIaLookahead = TInlinePtrList<12>;

struct TIaPodState {
    TIaLookahead lookahead;
    uint8_t savedSide = 0;
    float alongDistance = 0;
    float turnAhead = 0;
    int32_t checkpointCounter = 1;  // the number of the next checkpoint to pass

    // A path off the graph towards an entity.
    TIaPathPointList destinationPath;
    TIaPathPointEntry* destinationEntry = nullptr;  // the entry last passed
    RwFrame* destinationMode = nullptr;             // the target's frame while the path is followed
    TEntity* targetEntity = nullptr;

    // Driving.
    float lateralTargetOffset = 0;  // lateral coordinate of the aim point in the path frame
    float wanderOffset = 0;
    float timeSinceEvent = 0;  // seconds since the lateral plan last changed
    float wanderHoldTime = 0;
    uint32_t wanderRepickArmed = 1;
    TEntity* overtakeTarget = nullptr;
    TEntity* hinderTarget = nullptr;
    TEntity* mineAhead = nullptr;
    TIaPathNode* respawnNode = nullptr;  // the current node when the pod last touched ground
    float speedPercentage = 0;
    int8_t catchUpState = 0;  // 1 ahead of player 1, -1 behind, 0 close
    float catchUpSlowDown = 0;
    float catchUpSpeedUp = 0;

    // Perception: the bonus each group would fetch (TIaBonusGroup order) and
    // the pods just ahead and behind on the path.
    TEntity* wantedBonus[8] = {};
    TEntity* podAhead = nullptr;
    TEntity* podBehind = nullptr;

    TIaPathFrames pathFrames;
};

// ---- what the pod script functions ask of the computer pilot.
class TComportement;
// A behaviour with no owner from the property file and the networks of
// behaviours 30 and 31; null when it cannot be built. Its destruction.
TComportement* BehaviourCreate(const char* propertyFile, const char* networkA, const char* networkB);
void BehaviourDestroy(TComportement* behaviour);
// TIaPilot::GoToEntity: 1 when the pod's pilot heads for the target along the
// track's paths.
int IaPilotGoToEntity(TEntity* pod, TEntity* target);
