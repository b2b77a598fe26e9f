#pragma once
// The computer pilot: free functions that, once per frame, place a pod on the
// current track's path graph, keep its look-ahead, count its laps and
// checkpoints and, for a computer-driven pod, drive it; the path file, the
// lookups on the graph and the path recorder that makes new graphs by driving.
// Its per-pod state lives in the pod entity (TIaPodState and the entity's path
// fields); its own state is the parameter block, two round-robin counters and
// the recorder.
#include <cstdint>

#include "game/calls/Pilot.h"

class TEntity;
struct RwFrame;

namespace TIaPilot {

// ---- the path file: CIRCUITS\<stem>.che
// 0 when the file cannot be opened (the graph stays as it was); 1 when it was
// read; kPathsDamaged when a bad trailer, a short file or counts the file
// cannot hold left the graph empty.
constexpr uint32_t kPathsDamaged = 2;
uint32_t LoadPaths(const char* stem);
// Prunes the graph and writes CIRCUITS\<track>\<track>che.che in place of the
// old file; 0 when it cannot be written.
uint32_t SavePaths(const char* track);
// On a track without end-of-track triggers: removes every node without a
// successor or without a predecessor until none is left.
void PrunePathGraph();
// Rebuilds the track's two debug line tables from the graph.
void BuildPathTable();

// ---- parameters
// 1 when IA\Deplacement.ini was read into gIaPilotParams, else 0.
uint32_t LoadParameters();
// 1.
uint32_t Release();

// ---- the per-frame update
void Update(TEntity* pod);
void RefillLookahead(TEntity* pod);
// `passedLine`: the pod went past one of the start line's nodes this frame
// without stopping on it (a long step). `via`: the positions of the path
// nodes it went past this frame, in order; its step is tested against the
// checkpoints along them.
void UpdateLaps(TEntity* pod, bool passedLine = false, const float (*via)[3] = nullptr, uint32_t viaCount = 0);
void UpdatePathFrame(TEntity* pod);
// The lateral coordinate of look-ahead entry n + 1 in the frame of the first
// two; 0 when the look-ahead holds fewer than n + 2 entries.
float GetTurnAhead(TEntity* pod, uint16_t n);
// The progress step of a destination path: drops back to the graph once its
// end is passed or its target is no longer visible.
void FollowDestination(TEntity* pod);

// ---- tactics: on its turn a pod perceives, its behaviour steps and it acts
// The pods ahead and behind, the mine ahead, the wanted bonuses, the catch-up
// state, the zones; then the behaviour's 28 inputs.
void Perceive(TEntity* pod);
// Carries out the behaviour's selection: module, seeking, bonuses, modules.
void Act(TEntity* pod);
// 1 to 100, higher for a bonus nearer the path and straighter ahead; 0
// without both frames.
int16_t RateBonus(TEntity* pod, TEntity* bonus);
// The store slot (1 to 3) of the first stored bonus of the kind; 0 when none.
int16_t FindStoredBonus(TEntity* pod, int16_t kind);

// ---- destination paths: leaving the graph for an entity
// Records the target, then FindPath to its frame.
uint32_t GoToEntity(TEntity* pod, TEntity* target);
// 1 when a path to the frame was built and destination mode switched on.
uint32_t FindPath(TEntity* pod, RwFrame* target);
// An entity about to be deleted: the pod no longer aims at it, overtakes,
// hinders or avoids it nor wants it; a destination path towards it ends as
// one whose target is hidden.
void ForgetEntity(TEntity* pod, const TEntity* entity);

// ---- driving
void Drive(TEntity* pod);
// Moves the lateral target offset, or the wander offset, towards the target by
// rate x frame time, stopping at the target.
void MoveLateralOffset(TEntity* pod, float target, float rate);
void MoveWanderOffset(TEntity* pod, float target, float rate);

// ---- lookups on the current track's graph
// The first segment of the track's list whose mesh holds the point, or null.
TSegmentNode* FindSegmentAt(const float position[3]);
// The nearest node in the point's segment (or of the whole graph when the point
// lies in none); the first node when every candidate is 10 000 units away or
// more; null only for an empty graph.
TIaPathNode* FindNearestPathNode(const float position[3]);
// The nearest node reachable from `start` within `depth` links: forwards for a
// direction >= 0, backwards for <= 0; else the nearest node of the whole graph.
TIaPathNode* FindReachablePathNode(const float position[3], TIaPathNode* start, uint16_t depth,
                                   int16_t direction);
// True when p lies on or past the plane through a perpendicular to a -> b.
bool HasPassedPoint(const float p[3], const float a[3], const float b[3]);
// True when p lies strictly past the node towards at least one successor.
bool IsPastNode(const TIaPathNode* node, const float p[3]);

// ---- the path recorder
void RecordPath();
// The recording switch: off at program start and at every race start.
extern int gPathRecording;

}  // namespace TIaPilot

// The path recorder's state: it lives for the whole run, across races.
struct TIaRecorderState {
    TIaPathPointList recentSamples;  // the last samples, at most 10, oldest first
    float lastSample[3] = {};        // where the last sample was taken
    int32_t finishCounter = 0;       // 0 before the finish; then samples taken since
    uint32_t branchOpen = 1;         // 1: every new sample becomes a node
    int32_t stepsSinceJunction = 0;  // nodes added since the branch opened or joined
    int32_t nextId = 0;              // the last node id given
    TSegmentNode* lastSegment = nullptr;
};
extern TIaRecorderState gIaRecorder;

// Appends the nodes reachable from `node` within `depth` links (successors when
// `forward` is nonzero, else predecessors) in depth-first pre-order, repeats
// included.
void CollectPathNodes(TIaPathNode* node, int forward, uint16_t depth, TPtrList* out);
// Frees the recorder's recent samples.
void ReleaseRecordSamples();
