#pragma once
// The neighbours of the entities and the track in the game core's tests:
// bodiless physical objects whose extent and pose the test sets, parameter
// files that count as read when they exist, the computer pilot's path graph
// (its own records) built by hand in the test, and network play that records
// its events.
#include <string>
#include <vector>

#include "game/calls/NetPlay.h"
#include "game/calls/Physics.h"
#include "game/calls/Pilot.h"

namespace doubles {

// A physical object of the double.
struct Body {
    enum Kind { Pod, Missile, Object, Track } kind;
    std::string collisionPath;
    RwMatrix matrix{};
    RwVector3 modelOffset{};
    float extent[6] = {-1, 1, -1, 1, -1, 1};
    int collision = -1;
    int simulation = -1;
    float grip[3] = {};
    // Pods: per parameter set the files read into it, in order, and its name.
    std::vector<std::string> setFiles[kPodParamSets];
    std::string setNames[kPodParamSets];
    float strafeTourneCoef[kPodParamSets] = {};
};

// The body of an entity's physical object (null for none).
Body* BodyOf(TPhyObject* object);
// Every body made since the last reset, in order.
extern std::vector<Body*> bodies;
// Every parameter-file read: "function file" with " ok" or " missing".
extern std::vector<std::string> reads;
// What the track's parameter file gives as gravity.
extern float gravity[3];
extern int environmentsCreated;

// Builds a track's path graph by hand: unlinked nodes with ids from 1 in
// order, unlabelled, and links appended to both lists of their two ends.
TIaPathNode* AddPathNode(TIaPathGraph* graph, RwVector3 position);
void LinkPathNodes(TIaPathNode* from, TIaPathNode* to);

// Network play: whether a game runs, its kind and bonus option, and the events queued.
extern uint32_t networkGame;
extern int32_t networkKind;
extern int networkBonuses;
extern std::vector<TNetGameEvent> networkEvents;
extern int networkEnded;

// Frees the bodies the test left and every recorded call.
void Reset();

}  // namespace doubles
