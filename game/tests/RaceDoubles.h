#pragma once
// The neighbours of the entities and the track in the game core's tests:
// bodiless physical objects whose extent and pose the test sets, parameter
// files that count as read when they exist, the computer pilot's path graph
// (its own records) built by hand in the test, and network play that records
// its events.
#include <string>
#include <utility>
#include <vector>

#include "game/calls/NetPlay.h"
#include "game/calls/Physics.h"
#include "game/calls/Pilot.h"
#include "game/calls/PodPhysics.h"
#include "game/track/TrackLists.h"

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
    // What the pods and missiles read and drive: the speed the test sets, the
    // commands and calls they make.
    float speedKmh = 0;
    float localSpeedKmh[3] = {};
    float floatingHeight = 0;
    int32_t trackType = 0;
    int airborne = 0;
    int vibrating = 0;
    float moduleForce[3] = {};
    float frozenFor = 0;
    float networkControl = -1;
    std::vector<std::string> calls;
    // Missiles: flight state and flags, target and launcher, and the launch.
    uint32_t missileState = 0;
    uint16_t missileFlags = 0;
    TEntity* target = nullptr;
    TEntity* launcher = nullptr;
    float launchSpeedKmh = 0;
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
// What the pods and the race start send and ask: the stations, the local
// player, the user messages as (station, text) - a player n sits on station
// 100 + n - and the designs other stations sent (by player number).
extern int32_t networkStations;
extern int32_t localPlayer;
extern std::vector<std::pair<int32_t, std::string>> userMessages;
extern std::vector<TNetPodDesign> networkDesigns;

// The player controls the test presses (gTInput answers them), and every
// trace of the game as "caption: text" or the formatted message.
constexpr int kControlCount = 54;
extern int16_t controls[kControlCount];
extern std::vector<std::string> traces;
bool Traced(const std::string& text);

// The race interface: whether its effects fail to build, the count texts it
// faded in ("<text>@<fade-out>"), and its bonus points shown.
extern bool raceEffectsFail;
extern std::vector<std::string> fadeTexts;
extern std::vector<std::pair<int, int>> bonusPointsShown;

// The menus' player list of the next race.
extern TPlayerDefList playerDefs;
// The menu interface's state (3 while a race runs).
extern uint8_t menuState;
// The race's result the menus took (-1 none) and how often they saved the
// pods' statistics; network play's stopped stations, stops sent and the
// local result (-1 none).
extern int32_t raceResult;
extern int32_t raceStatsSaved;
extern int32_t stoppedStations;
extern int32_t raceStopsSent;
extern int32_t localResult;
// The blind malus as the race interface received it.
extern std::vector<int32_t> blindFlags;

// Frees the bodies the test left and every recorded call.
void Reset();

}  // namespace doubles
