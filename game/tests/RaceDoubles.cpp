/*
 * Answers the game core's calls to physics, network play, controls, menus, traces and the race
 * interface without the real subsystems. State lives in two places: the globals of namespace
 * doubles, which a test sets beforehand or inspects afterwards, and heap records handed out behind
 * the game's own pointer types. Such a record has to go back through the matching destroy
 * function, which casts it to its real type before deleting it. Physical objects are made through
 * NewBody and listed in doubles::bodies, and parameter files pass through Read, which logs each
 * attempt. Reset returns the globals to their starting values between tests.
 */
#include "RaceDoubles.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "game/calls/Presentation.h"
#include "script/calls/Presentation.h"
#include "game/core/Trace.h"
#include "game/pack/PackFileFunctions.h"
#include "game/track/TTrack.h"

// The game core holds parameter records and physical objects only as pointers
// to the physics' types; the doubles hand out records and bodies of their own
// behind those pointers, so that no second definition of a physics type meets
// the physics library's in the link.
namespace {

// The record behind a TPhyPodParams pointer. PhyPodCreate copies its fields into the new body, so
// changing a record afterwards does not alter a pod that already exists.
struct PodParams {
    std::vector<std::string> files;
    std::string name;
    float strafeTourneCoef = 0;
};
// Missile, object and track parameters keep no data, but each create call still allocates one, so
// the caller gets a distinct non-null pointer that its destroy call can delete.
struct Params {};

// These casts hold only for pointers that the create functions below handed out. The argument's
// type picks the overload, so one name serves both parameter records and bodies.
PodParams* Of(TPhyPodParams* params) { return reinterpret_cast<PodParams*>(params); }
const PodParams* Of(const TPhyPodParams* params) { return reinterpret_cast<const PodParams*>(params); }
doubles::Body* Of(TPhyObject* object) { return reinterpret_cast<doubles::Body*>(object); }
const doubles::Body* Of(const TPhyObject* object) { return reinterpret_cast<const doubles::Body*>(object); }
TPhyObject* AsObject(doubles::Body* body) { return reinterpret_cast<TPhyObject*>(body); }

}  // namespace

namespace doubles {

// NewBody appends and PhyObjectDestroy erases, so between resets this holds the bodies still
// alive, in creation order.
std::vector<Body*> bodies;
std::vector<std::string> reads;
float gravity[3] = {};
int environmentsCreated = 0;
uint32_t networkGame = 0;
int32_t networkKind = 0;
int networkBonuses = 0;
std::vector<TNetGameEvent> networkEvents;
int networkEnded = 0;
int32_t networkStations = 1;
int32_t localPlayer = 1;
std::vector<std::pair<int32_t, std::string>> userMessages;
std::vector<TNetPodDesign> networkDesigns;
int16_t controls[kControlCount] = {};
TPlayerDefList playerDefs;
uint8_t menuState = 0;
int32_t raceResult = -1;
int32_t raceStatsSaved = 0;
int32_t stoppedStations = 0;
int32_t raceStopsSent = 0;
int32_t localResult = -1;
std::vector<int32_t> blindFlags;
bool raceEffectsFail = false;
std::vector<std::string> fadeTexts;
std::vector<std::pair<int, int>> bonusPointsShown;
std::vector<std::string> traces;

// Compares the whole recorded text; a fragment of a trace does not match.
bool Traced(const std::string& text) { return std::find(traces.begin(), traces.end(), text) != traces.end(); }

Body* BodyOf(TPhyObject* object) { return Of(object); }

void Reset()
{
    bodies.clear();
    menuState = 0;
    // -1 and not 0, so that a test can tell a recorded result of 0 from no result at all.
    raceResult = localResult = -1;
    raceStatsSaved = stoppedStations = raceStopsSent = 0;
    blindFlags.clear();
    reads.clear();
    gravity[0] = gravity[1] = gravity[2] = 0;
    environmentsCreated = 0;
    networkGame = 0;
    networkKind = 0;
    networkBonuses = 0;
    networkEvents.clear();
    networkEnded = 0;
    std::fill(std::begin(controls), std::end(controls), int16_t{0});
    traces.clear();
    // Stations and local player go back to 1, not 0: the idle state is one station whose player
    // has number 1.
    networkStations = 1;
    localPlayer = 1;
    userMessages.clear();
    networkDesigns.clear();
    playerDefs.Clear();
    raceEffectsFail = false;
    fadeTexts.clear();
    bonusPointsShown.clear();
}

TIaPathNode* AddPathNode(TIaPathGraph* graph, RwVector3 position)
{
    auto* node = new TIaPathNode{};
    // The id is read before the append below raises the count: an empty graph gives 1, the next
    // node gets 2.
    node->id = graph->index.count + 1;
    node->point.position[0] = position.x;
    node->point.position[1] = position.y;
    node->point.position[2] = position.z;
    node->point.label = -1;
    graph->index.Append(node->id, node);
    // Set by the first node alone, while lastAdded moves on with each call.
    if (!graph->first) graph->first = node;
    graph->lastAdded = node;
    return node;
}

// Makes one directed link and stores it at both ends. A two-way connection needs a second call
// with the nodes swapped, and a repeated call appends the link again.
void LinkPathNodes(TIaPathNode* from, TIaPathNode* to)
{
    from->next.Append(to);
    to->previous.Append(from);
}

}  // namespace doubles

namespace {

// Tests only whether the file opens through the game's file interface; it is closed at once and
// its contents are not parsed. The log line joins function, path and outcome, such as
// "ReadPodParams a.ini missing". Without a file interface each read counts as missing.
int Read(const char* function, const char* file)
{
    void* handle = gFileInterface && file ? gFileInterface->open(file, "rb") : nullptr;
    if (handle) gFileInterface->close(handle);
    doubles::reads.push_back(std::string(function) + " " + file + (handle ? " ok" : " missing"));
    return handle ? 1 : 0;
}

// Shared by the pod, missile, object and track creators. A null collision path is stored as an
// empty string and a null pose becomes the identity matrix, so callers may leave out either.
TPhyObject* NewBody(doubles::Body::Kind kind, const char* collisionPath, const RwMatrix* pose)
{
    auto* body = new doubles::Body;
    // The one field of Body without an initialiser, so it must be set here before PhyObjectIsPod
    // can read it.
    body->kind = kind;
    body->collisionPath = collisionPath ? collisionPath : "";
    if (pose)
        body->matrix = *pose;
    else
        RwMatrixSetIdentity(&body->matrix);
    // PhyObjectDestroy undoes both the allocation and this entry.
    doubles::bodies.push_back(body);
    return AsObject(body);
}

}  // namespace

TPhyPodParams* PhyPodParamsCreate() { return reinterpret_cast<TPhyPodParams*>(new PodParams); }
void PhyPodParamsDestroy(TPhyPodParams* params) { delete Of(params); }
// The list of files is copied too, so a copied set also reports the files that were read into its
// source.
void PhyPodParamsCopy(TPhyPodParams* to, const TPhyPodParams* from) { *Of(to) = *Of(from); }
void PhyPodParamsSetName(TPhyPodParams* params, const char* name) { Of(params)->name = name ? name : ""; }
void PhyPodParamsSetStrafeTourneCoef(TPhyPodParams* params, float value) { Of(params)->strafeTourneCoef = value; }
// Adds the path to the record only on success, so the list shows which files really contributed,
// in reading order. A missing file still appears in doubles::reads.
uint32_t ReadPodParams(const char* file, TPhyPodParams* params)
{
    const int ok = Read("ReadPodParams", file);
    if (ok) Of(params)->files.push_back(file);
    return ok;
}
// Appends to the same list as ReadPodParams: reading a.ini and then b.ini here leaves {a.ini,
// b.ini}, or just {a.ini} if b.ini is missing.
uint32_t ReadPodTrackTypeParams(const char* file, TPhyPodParams* params)
{
    const int ok = Read("ReadPodTrackTypeParams", file);
    if (ok) Of(params)->files.push_back(file);
    return ok;
}

TPhyMissileParams* PhyMissileParamsCreate() { return reinterpret_cast<TPhyMissileParams*>(new Params); }
void PhyMissileParamsDestroy(TPhyMissileParams* params) { delete reinterpret_cast<Params*>(params); }
void PhyMissileParamsSetName(TPhyMissileParams*, const char*) {}
uint32_t ReadMissileParams(const char* file, TPhyMissileParams*) { return Read("ReadMissileParams", file); }

TPhyObjectParams* PhyObjectParamsCreate() { return reinterpret_cast<TPhyObjectParams*>(new Params); }
void PhyObjectParamsDestroy(TPhyObjectParams* params) { delete reinterpret_cast<Params*>(params); }
void PhyObjectParamsSetName(TPhyObjectParams*, const char*) {}
uint32_t ReadObjectParams(const char* file, TPhyObjectParams*) { return Read("ReadObjectParams", file); }

// Track and object parameters are the same type here, as the pointers pass both ways without a
// cast, so the object functions can create and delete them.
TPhyTrackParams* PhyTrackParamsCreate() { return PhyObjectParamsCreate(); }
void PhyTrackParamsDestroy(TPhyTrackParams* params) { PhyObjectParamsDestroy(params); }
void PhyTrackParamsSetName(TPhyTrackParams*, const char*) {}
uint32_t ReadTrackParams(const char* file, TPhyTrackParams*, float gravity[3])
{
    const int ok = Read("ReadTrackParams", file);
    // The parameter hides the global of the same name, hence the qualified name. All three
    // components are written even on failure, as zeros, so the caller's array does not keep old
    // values.
    for (int i = 0; i < 3; ++i) gravity[i] = ok ? doubles::gravity[i] : 0;
    return ok;
}

// Needs kPodParamSets non-null records in sets. Their contents are copied by value, so the caller
// may destroy or reuse the records once the pod exists.
TPhyObject* PhyPodCreate(const char* collisionPath, TPhyPodParams* const sets[kPodParamSets], const RwMatrix* pose,
                         TPhyManager*, TEntity*)
{
    TPhyObject* object = NewBody(doubles::Body::Pod, collisionPath, pose);
    for (int i = 0; i < kPodParamSets; ++i) {
        Of(object)->setFiles[i] = Of(sets[i])->files;
        Of(object)->setNames[i] = Of(sets[i])->name;
        Of(object)->strafeTourneCoef[i] = Of(sets[i])->strafeTourneCoef;
    }
    return object;
}
void PhyPodSetGrip(TPhyObject* pod, float base, float factor1, float factor2)
{
    Of(pod)->grip[0] = base;
    Of(pod)->grip[1] = factor1;
    Of(pod)->grip[2] = factor2;
}
// The new missile has state 0 and no target or launcher; PhyMissileLaunch is what makes it fly.
TPhyObject* PhyMissileCreate(const char* collisionPath, const TPhyMissileParams*, const RwMatrix* pose, TPhyManager*,
                             TEntity*)
{
    return NewBody(doubles::Body::Missile, collisionPath, pose);
}
// No pose is passed, so the object sits at the identity matrix until PhyObjectSetMatrix moves it.
TPhyObject* PhyObjectCreate(const TPhyObjectParams*, const char* collisionPath, TPhyManager*, TEntity*)
{
    return NewBody(doubles::Body::Object, collisionPath, nullptr);
}
void PhyObjectDestroy(TPhyObject* object)
{
    // The entry goes before the memory does, so the list does not keep a pointer to a deleted
    // body. A null object matches no entry and deleting it does nothing.
    std::erase(doubles::bodies, Of(object));
    delete Of(object);
}
void PhyObjectReleaseNames(TPhyObject*) {}
// False only for a null destination; the object itself must exist.
bool PhyObjectGetMatrix(TPhyObject* object, RwMatrix* matrix)
{
    if (!matrix) return false;
    *matrix = Of(object)->matrix;
    return true;
}
void PhyObjectSetMatrix(TPhyObject* object, const RwMatrix* matrix) { Of(object)->matrix = *matrix; }
void PhyObjectGetModelOffset(TPhyObject* object, RwVector3* offset) { *offset = Of(object)->modelOffset; }
// Body starts this field and simulation at -1, so a test can tell "switched off" (0) from "never
// called".
void PhyObjectEnableCollision(TPhyObject* object, int on) { Of(object)->collision = on; }
void PhyObjectSetSimulationActive(TPhyObject* object, int on) { Of(object)->simulation = on; }
void PhyObjectGetExtent(const TPhyObject* object, float extent[6])
{
    for (int i = 0; i < 6; ++i) extent[i] = Of(object)->extent[i];
}

// A track's physical object is one body of the double.
TPhyTrack* PhyTrackCreate(const TPhyTrackParams*, const char* collisionPath, TPhyManager*, TEntity*)
{
    // The track pointer is the body's own address under another type. PhyTrackGetObject therefore
    // only casts it back, and PhyTrackDestroy can use the ordinary object path.
    return reinterpret_cast<TPhyTrack*>(NewBody(doubles::Body::Track, collisionPath, nullptr));
}
void PhyTrackDestroy(TPhyTrack* track) { PhyObjectDestroy(PhyTrackGetObject(track)); }
TPhyObject* PhyTrackGetObject(TPhyTrack* track) { return reinterpret_cast<TPhyObject*>(track); }

// Drops its arguments and only counts; 1 reports success.
uint32_t PhyManagerCreateEnvironment(TPhyManager*, float, float, float)
{
    ++doubles::environmentsCreated;
    return 1;
}
void PhyManagerSetTime(TPhyManager*, float) {}

uint32_t NetworkIsInitialized() { return doubles::networkGame; }
void NetworkShutdown() {}
void NetworkGameInit() {}
uint64_t NetworkSocketBytesSent() { return 0; }
void NetworkProcessEvents() {}
int NetworkGetSkipPresent() { return 0; }
void NetworkClearSkipPresent() {}
// Stores a copy, so the caller's event need not outlive the call.
void NetworkAddEvent(const TNetGameEvent* event) { doubles::networkEvents.push_back(*event); }
// Fixed, whatever localPlayer and networkStations hold.
int32_t NetworkGetLocalStation() { return 2; }
int32_t NetworkGetGameKind() { return doubles::networkKind; }
int NetworkBonusesAllowed() { return doubles::networkBonuses; }
void NetworkClearPendingEntries() {}
void NetworkEndGame() { ++doubles::networkEnded; }
void NetworkSendRaceResults() {}

// ---- what the pods and the missiles ask of their physical objects
float PhyObjectGetSpeedKmh(TPhyObject* object) { return object ? Of(object)->speedKmh : 0; }
float PhyPodGetBaseTopSpeed(TPhyObject*) { return 0; }
void PhyObjectGetLocalSpeedKmh(TPhyObject* object, float out[3])
{
    for (int i = 0; i < 3; ++i) out[i] = Of(object)->localSpeedKmh[i];
}
// Scales the speed by what remains: 200 km/h with f = 0.25 becomes 150, and f = 1 stops the
// object. The separate localSpeedKmh values stay as the test set them.
void PhyObjectDampSpeed(TPhyObject* object, float f)
{
    Of(object)->speedKmh *= 1 - f;
    Of(object)->calls.push_back("damp");
}
int PhyObjectIsPod(TPhyObject* object) { return Of(object)->kind == doubles::Body::Pod; }
void PhyObjectStartNetworkControl(TPhyObject* object, float time) { Of(object)->networkControl = time; }
// Command 3 at intensity 500 is logged as "command 3 500"; the last argument is not recorded.
void PhyPodCommand(TPhyObject* pod, uint32_t command, int16_t intensity, float)
{
    Of(pod)->calls.push_back("command " + std::to_string(command) + " " + std::to_string(intensity));
}
float PhyPodGetBrakeFactor(TPhyObject*) { return 1; }
// The hull has no pose of its own here, so it always equals the body's matrix.
int PhyPodGetHullMatrix(TPhyObject* pod, RwMatrix* matrix)
{
    *matrix = Of(pod)->matrix;
    return 1;
}
float PhyPodGetPitchAngle(TPhyObject*) { return 0; }
float PhyPodGetFloatingHeight(TPhyObject* pod) { return Of(pod)->floatingHeight; }
int32_t PhyPodGetTrackType(TPhyObject* pod) { return Of(pod)->trackType; }
int PhyPodIsAirborne(TPhyObject* pod) { return Of(pod)->airborne; }
int PhyPodIsVibrating(TPhyObject* pod) { return Of(pod)->vibrating; }
// Nothing in the doubles ends the vibration; a test that needs it over clears the field itself.
void PhyPodStartDamageVibration(TPhyObject* pod) { Of(pod)->vibrating = 1; }
void PhyPodSetModuleForce(TPhyObject* pod, int side, float force)
{
    // Sides are numbered from 1, so slot 0 of moduleForce goes unused here. Other values are
    // ignored instead of writing outside the three slots.
    if (side >= 1 && side <= 2) Of(pod)->moduleForce[side] = force;
}
void PhyPodRestoreModuleDynamic(TPhyObject* pod) { Of(pod)->calls.push_back("restore dynamic"); }
// Only notes the duration; no countdown runs.
void PhyPodStartFreezing(TPhyObject* pod, float seconds) { Of(pod)->frozenFor = seconds; }
// Gives back the current pose, so respawning with this matrix leaves the pod where it is.
void PhyPodGetRespawnMatrix(TPhyObject* pod, RwMatrix* matrix) { *matrix = Of(pod)->matrix; }
void PhyTrackActivateLapParts(TPhyTrack*, int32_t) {}

void PhyMissileUpdate(TPhyObject* missile) { Of(missile)->calls.push_back("update"); }
uint32_t PhyMissileGetState(TPhyObject* missile) { return Of(missile)->missileState; }
uint16_t PhyMissileGetFlags(TPhyObject* missile) { return Of(missile)->missileFlags; }
TEntity* PhyMissileGetTarget(TPhyObject* missile) { return Of(missile)->target; }
void PhyMissileSetTarget(TPhyObject* missile, TEntity* target) { Of(missile)->target = target; }
void PhyMissileSetLauncher(TPhyObject* missile, TEntity* launcher) { Of(missile)->launcher = launcher; }
TEntity* PhyMissileGetLauncher(TPhyObject* missile) { return Of(missile)->launcher; }
float PhyMissileGetFloatHeight(TPhyObject*) { return 1; }
// Takes the pose and marks the missile as flying at once, which PhyMissileGetState then reports.
// The pose must not be null; the vector and the last number are not kept.
uint32_t PhyMissileLaunch(TPhyObject* missile, const RwMatrix* pose, const RwVector3*, float speedKmh, float)
{
    Of(missile)->matrix = *pose;
    Of(missile)->launchSpeedKmh = speedKmh;
    Of(missile)->missileState = kMissileFlying;
    return 1;
}

// ---- the player controls: the ones the test presses. The double has a name
// of its own, so that nothing of the real controls is replaced.
struct InputDouble {};
TInputPC* InputCreate() { return reinterpret_cast<TInputPC*>(new InputDouble); }
void InputDestroy(TInputPC* input) { delete reinterpret_cast<InputDouble*>(input); }
void InputUpdate(TInputPC*) {}
// Wipes what the test pressed, whichever input is passed, so controls must be pressed again after
// the game resets them.
void InputResetControls(TInputPC*) { std::fill(std::begin(doubles::controls), std::end(doubles::controls), int16_t{0}); }
int16_t InputGetControl(const TInputPC*, int control)
{
    // Valid controls run from 0 to kControlCount - 1, that is 0 to 53; anything else reads as not
    // pressed.
    return control >= 0 && control < doubles::kControlCount ? doubles::controls[control] : 0;
}
void InputPauseClock(TInputPC*) {}
void InputResumeClock(TInputPC*) {}

// ---- traces, recorded
namespace {
// Formats before storing, since the argument list is valid only until the caller's va_end. Text
// beyond 511 characters is cut off, so a test must look for the shortened form of a longer trace.
void Record(const char* format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    doubles::traces.emplace_back(text);
}
}  // namespace
void TraceOpen() {}
// Recorded just like TraceInfo, so the stored text does not tell an error from a plain message.
void TraceError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Record(format, args);
    va_end(args);
}
void TraceInfo(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Record(format, args);
    va_end(args);
}
// Both strings are needed, as they are joined without a null check; caption "Load" and text "done"
// give "Load: done".
void TraceMessage(const char* caption, const char* text) { doubles::traces.push_back(std::string(caption) + ": " + text); }
void TraceAlert(const char* caption, const char* text) { doubles::traces.push_back(std::string(caption) + ": " + text); }

// ---- network play as the pods and the race start reach it
int32_t NetworkGetNbStations() { return doubles::networkStations; }
void NetworkReadyToPlay(int) {}
void NetworkSetStationRecordReady(int32_t) {}
void NetworkResetStart() {}
void NetworkRequestSkipPresent() {}
int32_t NetworkGetGameFamily() { return 1; }
int32_t NetworkGetLocalPlayer() { return doubles::localPlayer; }
int NetworkIsLocalRaceOver() { return 0; }
void NetworkMarkLocalPlayerDead() {}
void NetworkMarkLocalPlayerBack() {}
int NetworkReleaseHeldFlag() { return 0; }
// Filed under station 0, which marks a broadcast. The length decides where the text ends, so it
// needs no terminator and may contain zero bytes.
void NetworkBroadcastUserMessage(uint32_t length, const void* text)
{
    doubles::userMessages.emplace_back(0, std::string(static_cast<const char*>(text), length));
}
void NetworkSendUserMessage(int32_t station, uint32_t length, const void* text)
{
    doubles::userMessages.emplace_back(station, std::string(static_cast<const char*>(text), length));
}
// Player 2 sits on station 102, so a station in userMessages cannot be confused with a small
// player number.
int32_t NetworkGetPlayerStation(int32_t player) { return 100 + player; }
uint64_t NetworkClusterTimeMs() { return 0; }
int NetworkFlagHeldWord() { return 0; }
int NetworkGetPlayerDesign(int32_t player, TNetPodDesign* design)
{
    // Player numbers start at 1. With two designs, players 1 and 2 read entries 0 and 1, while 0
    // and 3 return 0 and leave the caller's design untouched.
    if (player < 1 || player > static_cast<int32_t>(doubles::networkDesigns.size())) return 0;
    *design = doubles::networkDesigns[static_cast<size_t>(player - 1)];
    return 1;
}

// ---- what a race asks of the menus: the player list the test fills
void InterfaceMenuSetRaceEnded(TInterfaceMenu*) {}
// Every menu pointer, even null, yields the same global list, so the game's changes to it are
// visible to the test.
TPlayerDefList* InterfaceMenuGetPlayerDefs(TInterfaceMenu*) { return &doubles::playerDefs; }
int InterfaceMenuTakeSoundRequest(TInterfaceMenu*) { return 0; }
int InterfaceMenuTakeModeChange(TInterfaceMenu*, int*, int*, int*) { return 0; }
void InterfaceMenuResetRaceFields(TInterfaceMenu*) {}
void InterfaceMenuSetState(TInterfaceMenu*, uint8_t state) { doubles::menuState = state; }
// A null menu reads as state 0 even after InterfaceMenuSetState has stored something else, because
// the setter ignores its pointer and this getter does not.
uint8_t InterfaceMenuGetState(const TInterfaceMenu* menu) { return menu ? doubles::menuState : 0; }
void InterfaceMenuSetRaceResult(TInterfaceMenu*, int32_t won) { doubles::raceResult = won; }
void InterfaceMenuSaveRaceStats(TInterfaceMenu*) { ++doubles::raceStatsSaved; }
void NetworkSendRaceStopped() { ++doubles::raceStopsSent; }
int32_t NetworkGetStoppedStations() { return doubles::stoppedStations; }
void NetworkResetStoppedStations() { doubles::stoppedStations = 0; }
void NetworkSetLocalResult(int32_t won) { doubles::localResult = won; }

// ---- the physics manager: a clock that steps nothing, since no body of the
// doubles simulates
namespace {
// The clock belongs to the manager and not to the globals, so each new manager starts at 0 and
// Reset does not touch it.
struct Manager {
    float time = 0;
};
}  // namespace
TPhyManager* PhyManagerCreate() { return reinterpret_cast<TPhyManager*>(new Manager); }
void PhyManagerDestroy(TPhyManager* manager) { delete reinterpret_cast<Manager*>(manager); }
// Returns the time after the step: two calls with 0.5 on a new manager give 0.5 and then 1.
float PhyManagerAdvanceTime(TPhyManager* manager, float dt) { return reinterpret_cast<Manager*>(manager)->time += dt; }
void PhyManagerStep(TPhyManager*) {}
void PhyPodUpdate(TEntity*) {}
void PhysicsForgetEntity(TEntity*) {}

// ---- the race interface: it follows a pod and records what it shows. The
// double has a name of its own: a class named like the real one would share
// its constructor's symbol with the presentation library's.
namespace {
// Holds only the followed pod, without owning it. What the interface is told to show goes into the
// doubles globals instead.
struct InterfaceGameDouble {
    TEntity* pod = nullptr;
};
InterfaceGameDouble* Of(TInterfaceGame* game) { return reinterpret_cast<InterfaceGameDouble*>(game); }
const InterfaceGameDouble* Of(const TInterfaceGame* game) { return reinterpret_cast<const InterfaceGameDouble*>(game); }
}  // namespace
TInterfaceGame* InterfaceGameCreate() { return reinterpret_cast<TInterfaceGame*>(new InterfaceGameDouble); }
void InterfaceGameDestroy(TInterfaceGame* game) { delete Of(game); }
// Returns 0 when the test sets raceEffectsFail, which lets it drive the caller's failure path.
int InterfaceGameCreateRatSFX(TInterfaceGame*) { return doubles::raceEffectsFail ? 0 : 1; }
void InterfaceGameUpdateIG(TInterfaceGame*) {}
void InterfaceGameDisplay(TInterfaceGame*) {}
void InterfaceGamePrintTextAt(TInterfaceGame*, const char*, float, float, float, RwRGBA) {}
void InterfaceGameFollowPod(TInterfaceGame* game, TEntity* pod)
{
    if (game) Of(game)->pod = pod;
}
TEntity* InterfaceGameGetShownPod(const TInterfaceGame* game) { return game ? Of(game)->pod : nullptr; }
void InterfaceGameForgetEntity(TInterfaceGame* game, TEntity* entity)
{
    // Clears the pointer only if this entity is the one shown, so InterfaceGameGetShownPod does
    // not return it after it is gone. Unlike InterfaceGameFollowPod, this needs a non-null game.
    if (Of(game)->pod == entity) Of(game)->pod = nullptr;
}
void InterfaceGameSetBlind(TInterfaceGame*, int32_t flag) { doubles::blindFlags.push_back(flag); }
RwRGBA InterfaceGameGetTextColour(const TInterfaceGame*) { return {255, 255, 255, 255}; }
void InterfaceGameSetFadeText(TInterfaceGame*, int32_t text, float, RwRGBA, int32_t, int32_t, int32_t fadeOut, float,
                              float, int32_t)
{
    // Keeps only the text number and the fade-out: text 3 with fade-out 500 is stored as "3@500".
    doubles::fadeTexts.push_back(std::to_string(text) + "@" + std::to_string(fadeOut));
}
void InterfaceGameSetBonusDirty(TInterfaceGame*, int32_t) {}
void InterfaceGameShowBonusNeg(TInterfaceGame*, int slot, uint8_t count) { doubles::bonusPointsShown.emplace_back(slot, count); }
int32_t InterfaceGameGetTotalLimitTime(const TInterfaceGame*) { return 0; }
int32_t InterfaceGameGetCalibrateTime(const TInterfaceGame*) { return 0; }
void InterfaceGameSetWrongWayAllowed(TInterfaceGame*, int32_t) {}
void InterfaceGameSetWrongWayDisplay(TInterfaceGame*, int32_t) {}
void InterfaceGameSetMalusIcon(TInterfaceGame*, TMalusIconSlot, RwTexture*) {}
