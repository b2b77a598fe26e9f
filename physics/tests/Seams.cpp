/*
 * Stands in for the parts of the game that the physics code calls (entities, triggers, the track,
 * the race interface, the network), so that a test can run a pod or missile without them. Test and
 * code meet in the globals of namespace seams and in the fields of TEntity: a test fills them, the
 * free functions answer from them, and calls that would have reached another system are recorded
 * there to be checked. The globals outlive a single test, so the fixtures call Reset before and
 * after each one. Most lookups walk seams::entities, which holds plain pointers and owns nothing.
 */
#include "Seams.h"

#include <algorithm>
#include <cstring>

#include "game/calls/Presentation.h"
#include "game/core/NameKey.h"
#include "game/engine/FrameHelpers.h"
#include "physics/calls/NetPlay.h"
#include "physics/calls/Presentation.h"
#include "physics/calls/Scripting.h"
#include "physics/objects/TPhyObject.h"
#include "rwcore.h"

namespace seams {

TPhyTrack* track = nullptr;
RpWorld* trackWorld = nullptr;
RpWorld* engineWorld = nullptr;
uint32_t network = 0;
float frameTime = 0;
// Not owning: the entities belong to the test or to created, and ~TEntity takes a dying one off
// this list.
std::vector<TEntity*> entities;
std::vector<CameraEvent> cameraEvents;
bool controlsExist = true;
int16_t controls[54] = {};
bool raceInterface = false;
uint32_t wrongWayAllowed = 0;
std::vector<std::string> debugTexts;
std::vector<uint32_t> trackScriptEvents;
std::string phantomEntered;
std::string lastTrigger;
TEntity* player1 = nullptr;
std::function<void(TEntity&)> onCreate;
std::function<void(TEntity&, uint32_t code)> onNotify;
// Owns what CreateRaceEntity makes. Being defined after entities, it is destroyed first at program
// exit, while ~TEntity can still erase from that list.
std::vector<std::unique_ptr<TEntity>> created;
std::vector<std::string> deleted;
std::vector<uint64_t> launchedRemoved;
std::vector<std::array<uint8_t, 24>> netEvents;
FlagGame flagGame;
std::string trackName;
float restartHeight = 0;
std::vector<uint8_t> cameraJumpFlags;
TIaPathGraph pathGraph;
TIaPathTables pathTables;
TIaPathNode* startNode = nullptr;
TKeyList segments;
std::vector<std::pair<int32_t, TEntity*>> checkpoints;
TPtrList endTriggers;
uint16_t podCount = 0;
uint16_t lapCount = 0;
TEntity* followedPod = nullptr;
std::vector<EndRecord> endRecords;
float trackLength = 0;
TPtrList smokeZones;
TPtrList mineZones;
std::vector<Selection> shownSelections;

// The frame's world position wins; the stored position serves only when no matrix comes back for
// the frame. The trigger tests use this, whereas EntityGetPosition chooses between the physics and
// the stored position and never looks at the frame.
void EntityPosition(const TEntity* e, float out[3])
{
    if (const RwMatrix* m = GetFrameLTM(e->frame)) {
        out[0] = m->pos.x, out[1] = m->pos.y, out[2] = m->pos.z;
    } else {
        for (int k = 0; k < 3; ++k) out[k] = e->position[k];
    }
}

// Puts every global back to its starting value; a new global needs a line here too, or its value
// leaks into the next test. Clearing created destroys entities, and those with a frame or a body
// need the engine and the physics manager still running. PhysicsFixture's last call comes after
// both have gone, which is why RaceFixture empties created earlier in its own TearDown.
void Reset()
{
    track = nullptr;
    trackWorld = engineWorld = nullptr;
    network = 0;
    frameTime = 0;
    entities.clear();
    cameraEvents.clear();
    controlsExist = true;
    std::fill(std::begin(controls), std::end(controls), 0);
    raceInterface = false;
    wrongWayAllowed = 0;
    debugTexts.clear();
    trackScriptEvents.clear();
    phantomEntered.clear();
    lastTrigger.clear();
    player1 = nullptr;
    // RaceFixture's hook captures the fixture itself, so it must not outlive the test.
    onCreate = nullptr;
    onNotify = nullptr;
    created.clear();
    deleted.clear();
    launchedRemoved.clear();
    netEvents.clear();
    flagGame = FlagGame{};
    trackName.clear();
    restartHeight = 0;
    cameraJumpFlags.clear();
    pathGraph.Empty();
    pathTables.Free();
    startNode = nullptr;
    segments.Clear();
    checkpoints.clear();
    endTriggers.Clear();
    podCount = lapCount = 0;
    followedPod = nullptr;
    endRecords.clear();
    trackLength = 0;
    smokeZones.Clear();
    mineZones.Clear();
    shownSelections.clear();
}

}  // namespace seams

const char* EntityGetName(const TEntity* e) { return e->name.c_str(); }
uint32_t EntityGetFlags(const TEntity* e) { return e->flags; }
TPhyObject* EntityGetPhysics(const TEntity* e) { return e->physics; }
// The note keeps the pointer, not what it points to, so a test reading it later needs the caller's
// data still alive. The position of a crash is copied out for that reason. The other entity is
// noted as it stands at the moment of the call.
void EntityNotify(TEntity* e, uint32_t code, const void* value, uint32_t extra)
{
    e->notes.push_back({code, value, extra, e->other});
    if (code == kNotifyCrash && value) {
        const auto* pose = static_cast<const RwMatrix*>(value);
        e->crashed = true;
        e->crashPosition[0] = pose->pos.x, e->crashPosition[1] = pose->pos.y, e->crashPosition[2] = pose->pos.z;
    }
    // Called last, so the hook already finds the note and the crash position on the entity.
    if (seams::onNotify) seams::onNotify(*e, code);
}
TEntity* EntityGetOther(const TEntity* e) { return e->other; }
void EntitySetOther(TEntity* e, TEntity* other) { e->other = other; }
// The double's entities belong to the tests, which keep them while they are used.
void EntityHold(TEntity*) {}
void EntityRelease(TEntity*) {}
uint32_t EntityIsGone(const TEntity*) { return 0; }
void EntityClearTouching(TEntity* e) { e->touching = 0; }
uint32_t EntityIsInScriptedJump(const TEntity* e) { return e->scriptedJump; }
uint32_t EntityGetTrackAngle(const TEntity* e, float* degrees)
{
    // Off a segment the caller's variable is left untouched, so the result must be checked before
    // the angle is used.
    if (!e->onSegment) return 0;
    *degrees = e->trackAngle;
    return 1;
}
uint32_t EntityIsWrongWay(const TEntity* e) { return e->wrongWay; }

// The first entity of that name in list order wins; a null name finds nothing.
TEntity* FindEntity(const char* name)
{
    if (!name) return nullptr;
    for (TEntity* e : seams::entities)
        if (e->name == name) return e;
    return nullptr;
}

// Walks the live list, so visit must not create or delete entities; ForEachEntityIn walks a copy
// and allows more.
void ForEachPodEntity(void (*visit)(TEntity*, void*), void* data)
{
    for (TEntity* e : seams::entities)
        if (e->flags & kEntityFlagPod) visit(e, data);
}

TPhyTrack* CurrentTrackPhysics() { return seams::track; }
RpWorld* CurrentTrackCollisionWorld() { return seams::trackWorld; }
void TrackNotifyScript(uint32_t event, const void* record)
{
    seams::trackScriptEvents.push_back(event);
    // Only event 0 is taken to carry a TTrackEndRecord; for other codes the record is not read,
    // just the code is kept.
    if (event == 0 && record) {
        const auto* end = static_cast<const TTrackEndRecord*>(record);
        seams::endRecords.push_back({end->podName, end->seconds});
    }
}
const char* LastTriggerName() { return seams::lastTrigger.c_str(); }

RpWorld* EngineWorld() { return seams::engineWorld; }
uint32_t EngineAddDebugText(const char* text, int, int, int)
{
    seams::debugTexts.emplace_back(text);
    return 1;
}
float FrameTime() { return seams::frameTime; }
TClock* FlotationStopwatch() { return nullptr; }

void CameraOnEvent(int32_t event, float value) { seams::cameraEvents.push_back({event, value}); }
uint32_t PlayerControlsExist() { return seams::controlsExist ? 1 : 0; }
// Valid controls are 0 to 53; an index outside the array reads as a released control, 0.
int16_t PlayerControlValue(int32_t control) { return control >= 0 && control < 54 ? seams::controls[control] : 0; }
uint32_t RaceInterfaceExists() { return seams::raceInterface ? 1 : 0; }
uint32_t RaceInterfaceAllowsWrongWay() { return seams::wrongWayAllowed; }

void SetPhantomEntered(const char* name) { seams::phantomEntered = name; }

uint32_t NetworkIsInitialized() { return seams::network; }

// ---- missiles, collision reactions and track events

// A dying entity leaves the race's entities, as the manager's deletion does.
TEntity::~TEntity()
{
    // Harmless when the entity was never listed or the list is already empty.
    std::erase(seams::entities, this);
    // Needs a running engine, and a frame destroyed elsewhere must be set to null first, as
    // PilotFixture's TearDown does, or it would be destroyed twice.
    if (frame) RwFrameDestroy(frame);
}

std::vector<TEntity::Note> TEntity::NotesOf(uint32_t code) const
{
    std::vector<Note> out;
    for (const Note& n : notes)
        if (n.code == code) out.push_back(n);
    return out;
}

uint8_t EntityGetType(const TEntity* e) { return e->type; }
int EntityIsDead(const TEntity* e) { return e->dead ? 1 : 0; }
const char* EntityGetModelName(const TEntity* e) { return e->model.c_str(); }
const char* EntityGetSecondName(const TEntity* e) { return e->second.c_str(); }
uint32_t EntityIsVisible(const TEntity* e) { return e->visible ? 1 : 0; }
// The body's position is used only when the test has set livePosition as well; otherwise the
// stored position stands, even for an entity with physics.
void EntityGetPosition(const TEntity* e, float out[3])
{
    if (e->physics && e->livePosition)
        e->physics->GetPosition(out);
    else
        std::copy(e->position, e->position + 3, out);
}
int32_t EntityGetImpactFactor(const TEntity* e) { return e->impactFactor; }
int32_t EntityGetImpactConstant(const TEntity* e) { return e->impactConstant; }
int32_t EntityGetDamage(const TEntity* e) { return e->damage; }
int32_t EntityGetDamageMult(const TEntity* e) { return e->damageMult; }
// The number goes into the note's own value field and the pointer stays null. Unlike EntityNotify,
// this does not call onNotify.
void EntityNotifyValue(TEntity* e, uint32_t code, int32_t value, uint32_t extra)
{
    e->notes.push_back({code, nullptr, extra, e->other, value});
    // Code 2 counts a lap, which PodGetLaps then reports.
    if (code == 2) ++e->laps;
}
TEventObject* EntityGetEvent(const TEntity* e) { return e->event; }
void EntitySetEvent(TEntity* e, TEventObject* event) { e->event = event; }
uint32_t EntityIsInEvent(const TEntity* e) { return e->inEvent; }
// Returns the state before the call: the first call after EntityClearTouching gives 0, repeated
// ones give 1, so a caller can tell a new contact from a lasting one.
uint8_t EntitySetTouching(TEntity* e)
{
    const uint8_t before = e->touching;
    e->touching = 1;
    return before;
}
void EntitySetScriptedJump(TEntity* e, uint32_t on) { e->scriptedJump = on; }
uint32_t EntityTestsMissileHits(const TEntity* e) { return e->testsMissiles; }
RpClump* EntityGetClump(const TEntity* e) { return e->clump; }
uint32_t PodIsModuleActive(const TEntity* e) { return e->moduleActive; }
void PodCancelModule(TEntity* e) { ++e->moduleCancels; }
void PodSetHitSide(TEntity* e, uint8_t side) { e->hitSide = side; }
TEntity* MissileGetHitEntity(const TEntity* e) { return e->hitEntity; }
void MissileSetHitEntity(TEntity* e, TEntity* hit) { e->hitEntity = hit; }
void MissileRunScriptFnc1(TEntity* e) { ++e->fnc1Runs; }
void LaunchedMissileRemove(uint64_t key) { seams::launchedRemoved.push_back(key); }

uint8_t TriggerGetKind(const TEntity* e) { return e->triggerKind; }
void TriggerGetBox(const TEntity* e, float min[3], float max[3])
{
    std::copy(e->boxMin, e->boxMin + 3, min);
    std::copy(e->boxMax, e->boxMax + 3, max);
}
float TriggerGetRadius(const TEntity* e) { return e->radius; }
RwFrame* TriggerGetFrame(const TEntity* e) { return e->frame; }
// Kind 2 takes its radius from sizes[0] and leaves the box alone; other kinds get a box centred on
// the origin, so a size of 4 gives -2 to 2. The pose goes into the frame only and does not move
// the box, so a test that wants it elsewhere sets the corners afterwards, as BoxTrigger does.
void TriggerInit(TEntity* e, uint8_t kind, const float sizes[3], const RwMatrix* pose)
{
    e->triggerKind = kind;
    if (kind == 2) {
        e->radius = sizes[0];
    } else {
        for (int k = 0; k < 3; ++k) e->boxMin[k] = -sizes[k] / 2, e->boxMax[k] = sizes[k] / 2;
    }
    if (!e->frame) e->frame = RwFrameCreate();
    // Replacing rather than combining lets a second call on the same trigger set a new pose
    // instead of adding to the old one.
    RwFrameTransform(e->frame, pose, rwCOMBINEREPLACE);
}
void TriggerSetStatic(TEntity* e, uint32_t isStatic) { e->isStatic = isStatic; }

TEntity* FindEntityByKey(uint64_t key)
{
    // The key is worked out from the name at each lookup, so a renamed entity is found under its
    // new name.
    for (TEntity* e : seams::entities)
        if (NameKey(0, e->name.c_str()) == key) return e;
    return nullptr;
}

// Names are unique here: a null name or one already listed gives null and creates nothing. The
// entity stays owned by created, and the caller gets a borrowed pointer that is good until
// DeleteRaceEntity or a Reset.
TEntity* CreateRaceEntity(uint8_t type, const char* name, const char* model, const char* second, uint32_t flags)
{
    if (!name || FindEntity(name)) return nullptr;
    auto e = std::make_unique<TEntity>();
    e->name = name;
    e->type = type;
    e->model = model ? model : "";
    e->second = second ? second : "";
    e->flags = uint16_t(flags);
    // Runs before the entity is listed, so FindEntity does not find it from within the hook.
    // Whatever body the hook leaves in ownPhysics becomes the entity's physics on the next line.
    if (seams::onCreate) seams::onCreate(*e);
    if (e->ownPhysics) e->physics = e->ownPhysics.get();
    seams::entities.push_back(e.get());
    seams::created.push_back(std::move(e));
    return seams::created.back().get();
}

void DeleteRaceEntity(const char* name)
{
    TEntity* e = FindEntity(name);
    if (!e) return;
    // The name is copied before anything is destroyed, since it may point into the entity's own
    // string, as EntityGetName returns it.
    seams::deleted.emplace_back(name);
    std::erase(seams::entities, e);
    // Destroys the entity only if CreateRaceEntity made it; one owned by the test merely leaves
    // the list and lives on.
    std::erase_if(seams::created, [e](const std::unique_ptr<TEntity>& c) { return c.get() == e; });
}

TEntity* Player1Entity() { return seams::player1; }

void ForEachEntityIn(TEntityList list, void (*visit)(TEntity*, void*), void* data)
{
    // A copy, so that visit may create or delete entities without breaking the walk. New ones are
    // not visited this time, and one still to come must not be destroyed, because its pointer
    // remains in the copy.
    const std::vector<TEntity*> all = seams::entities;
    for (TEntity* e : all) {
        bool in = false;
        switch (list) {
        case TEntityList::All: in = true; break;
        case TEntityList::Pods: in = (e->flags & kEntityFlagPod) != 0; break;
        case TEntityList::Objets: in = e->type == kEntityTrackObject; break;
        case TEntityList::Triggers: in = e->type == kEntityTrigger; break;
        case TEntityList::Bonuses: in = e->type == kEntityBonus; break;
        case TEntityList::Missiles: in = e->type == kEntityMissile; break;
        }
        if (in) visit(e, data);
    }
}

void ForEachShownMissile(void (*visit)(TEntity*, void*), void* data)
{
    const std::vector<TEntity*> all = seams::entities;
    for (TEntity* e : all)
        if (e->type == kEntityMissile && e->visible) visit(e, data);
}

// An empty name stands for no track and is reported as null.
const char* CurrentTrackName() { return seams::trackName.empty() ? nullptr : seams::trackName.c_str(); }
float TrackRestartHeight() { return seams::restartHeight; }
void CameraSetJumpFlag(uint8_t flag) { seams::cameraJumpFlags.push_back(flag); }

uint32_t NetworkAddEvent(uint8_t record[24])
{
    // Clears the first byte in the caller's record too, before the copy is taken, so the stored
    // event also starts with 0.
    record[0] = 0;
    std::array<uint8_t, 24> copy;
    std::copy(record, record + 24, copy.begin());
    seams::netEvents.push_back(copy);
    return 1;
}
int32_t NetworkGetGameVariant() { return seams::flagGame.variant; }
float NetworkGetFlagProtectionTime() { return seams::flagGame.protectionTime; }
uint32_t NetworkHoldsFlag() { return seams::flagGame.holdsFlag; }
void NetworkSetHoldsFlag(uint32_t holds) { seams::flagGame.holdsFlag = holds; }
void NetworkSetFlagHolder(int32_t station) { seams::flagGame.holder = station; }
void NetworkPauseFlagClock() { ++seams::flagGame.clockPauses; }

// The game core's model walks (a pichnette's reference atomic) call the
// presentation's per-atomic rendering switch; no test renders.
RpAtomicExtInfos* RpAtomicSetExtInfosRender(RpAtomic*, RwBool) { return nullptr; }

// ---- the computer pilot's calls
RwFrame* EntityGetFrame(TEntity* e) { return e->frame; }
void EntitySetFlags(TEntity* e, uint32_t flags) { e->flags = uint16_t(flags); }
TIaPathNode* EntityGetPathNode(const TEntity* e) { return e->pathNode; }
void EntitySetPathNode(TEntity* e, TIaPathNode* node) { e->pathNode = node; }
float EntityGetPathDistance(const TEntity* e) { return e->pathDistance; }
void EntitySetPathDistance(TEntity* e, float distance) { e->pathDistance = distance; }
float EntityGetPathAngle(const TEntity* e) { return e->pathAngle; }
void EntitySetPathAngle(TEntity* e, float degrees) { e->pathAngle = degrees; }
uint8_t EntityGetPathSide(const TEntity* e) { return e->pathSide; }
void EntitySetPathSide(TEntity* e, uint8_t side) { e->pathSide = side; }
// Compares the entity's world position with the box corners directly: the trigger's frame and
// radius play no part. A point on a face counts as inside, and the last argument is ignored.
int TriggerIsEntityInside(TEntity* trigger, TEntity* e, int)
{
    float p[3];
    seams::EntityPosition(e, p);
    for (int k = 0; k < 3; ++k)
        if (p[k] < trigger->boxMin[k] || p[k] > trigger->boxMax[k]) return 0;
    return 1;
}
namespace {
// Whether the segment meets the box: clipped by the box's slabs.
bool LegThroughBox(const TEntity* trigger, const float start[3], const float end[3])
{
    // The part of the leg still inside all slabs so far, as fractions of its length. For a slab
    // from 0 to 2 and a leg from -2 to 6, d is 8 and the part is 0.25 to 0.5.
    float from = 0, until = 1;
    for (int k = 0; k < 3; ++k) {
        const float d = end[k] - start[k];
        // A leg parallel to the slab cannot be divided by d: it is either between the two faces
        // all along, and sets no limit, or misses the box.
        if (d == 0) {
            if (start[k] < trigger->boxMin[k] || start[k] > trigger->boxMax[k]) return false;
            continue;
        }
        float a = (trigger->boxMin[k] - start[k]) / d, b = (trigger->boxMax[k] - start[k]) / d;
        // A leg running the other way meets the far face first: from 6 to -2 the same slab gives
        // 0.75 and 0.5, which must change places.
        if (a > b) std::swap(a, b);
        from = std::max(from, a);
        until = std::min(until, b);
        // Strictly greater, so a leg that only touches an edge or corner still counts.
        if (from > until) return false;
    }
    return true;
}
}  // namespace
int TriggerHasEntityPassed(TEntity* trigger, TEntity* e, const float (*via)[3], uint32_t viaCount)
{
    // Comes first so that an entity standing inside counts even without a previous position;
    // without one there is no path to test.
    if (TriggerIsEntityInside(trigger, e, 0)) return 1;
    if (!e->hasPrevious) return 0;
    // From the previous position through the points to the current one.
    float to[3];
    seams::EntityPosition(e, to);
    const float* leg = e->previous;
    // Each round tests the leg up to via[k], then starts the next leg there. With two points the
    // loop covers previous to via[0] and via[0] to via[1], and the return covers via[1] to the
    // current position. With no points only the straight leg from previous remains.
    for (uint32_t k = 0; via && k < viaCount; leg = via[k++])
        if (LegThroughBox(trigger, leg, via[k])) return 1;
    return LegThroughBox(trigger, leg, to) ? 1 : 0;
}

TIaPodState* PodGetPilotState(TEntity* pod) { return pod->flags & kEntityFlagPod ? &pod->pilot : nullptr; }
int16_t PodGetLaps(const TEntity* pod) { return pod->laps; }
int PodGetRaceStopped(const TEntity* pod) { return pod->raceStopped; }
void PodSetRaceStopped(TEntity* pod, int stopped) { pod->raceStopped = stopped; }
int PodGetRespawnState(const TEntity* pod) { return pod->respawnState; }
uint32_t PodGetRaceClockMs(const TEntity* pod) { return pod->raceClockMs; }
uint32_t PodGetLastLapTimeMs(const TEntity* pod) { return pod->lastLapMs; }
TComportement* PodGetBehaviour(const TEntity* pod) { return pod->behaviour; }

TIaPathGraph* TrackGetPathGraph() { return &seams::pathGraph; }
TIaPathTables* TrackGetPathTables() { return &seams::pathTables; }
TIaPathNode* TrackGetStartNode() { return seams::startNode; }
TKeyList* TrackGetSegmentGraph() { return &seams::segments; }
namespace {
// Holds only for nodes that really are SegmentDouble objects, such as those PilotFixture's
// AddSegment makes; any other node would be read with the wrong layout.
const SegmentDouble* Of(const TSegmentNode* n) { return reinterpret_cast<const SegmentDouble*>(n); }
}  // namespace
uint64_t SegmentNodeGetKey(const TSegmentNode* n) { return Of(n)->key; }
uint8_t SegmentNodeGetTolerance(const TSegmentNode* n) { return Of(n)->tolerance; }
const char* SegmentNodeGetName(const TSegmentNode* n) { return Of(n)->name.c_str(); }
RpAtomic* SegmentNodeGetAtomic(const TSegmentNode* n) { return Of(n)->atomic; }
uint32_t TrackGetCheckpointCount() { return uint32_t(seams::checkpoints.size()); }
TEntity* TrackGetCheckpointTrigger(int32_t number)
{
    // Looks for the number stored with the trigger, not the place in the list, so numbers may
    // start anywhere or have gaps.
    for (const auto& [n, trigger] : seams::checkpoints)
        if (n == number) return trigger;
    return nullptr;
}
TPtrList* TrackGetEndTriggers() { return &seams::endTriggers; }
uint16_t TrackGetPodCount() { return seams::podCount; }
uint16_t TrackGetLapCount() { return seams::lapCount; }

TEntity* RaceInterfaceFollowedPod() { return seams::followedPod; }

// ---- the pilot's tactics
uint8_t BonusGetKind(const TEntity* e) { return e->bonusKind; }
// Slots count from 1 to 3; any other number gives null.
TEntity* PodGetStoredBonus(const TEntity* pod, int slot) { return slot >= 1 && slot <= 3 ? pod->stored[slot - 1] : nullptr; }
uint8_t PodGetRacePosition(const TEntity* pod) { return pod->racePosition; }
uint64_t PodGetRankingScore(const TEntity* pod) { return pod->rankingScore; }
float PodGetLife(const TEntity* pod) { return pod->life; }
float PodGetMaxLife(const TEntity* pod) { return pod->maxLife; }
float PodGetEnergy(const TEntity* pod) { return pod->energy; }
float PodGetMaxEnergy(const TEntity* pod) { return pod->maxEnergy; }
int PodHasMalus(const TEntity* pod) { return pod->malus; }
int PodGetModuleBlocked(const TEntity* pod) { return pod->moduleBlocked; }
int PodGetModule(const TEntity* pod) { return pod->module; }
int PodGetModuleState(const TEntity* pod) { return pod->moduleState; }
void PodUseBonus(TEntity* pod)
{
    // Only the first slot can be fired: if it is empty nothing happens, even with bonuses behind
    // it. Otherwise the others move up, so A, B, C becomes B, C, empty.
    if (!pod->stored[0]) return;
    pod->firedBonuses.push_back(pod->stored[0]->bonusKind);
    pod->stored[0] = pod->stored[1];
    pod->stored[1] = pod->stored[2];
    pod->stored[2] = nullptr;
}
void PodChangeModule(TEntity* pod, int module)
{
    pod->moduleRequests.push_back(module);
    // The request is recorded in any state, but the module changes only in state 6. After
    // PodActivateModule sets state 1, further requests just pile up in moduleRequests until the
    // state is 6 again.
    if (pod->moduleState == 6) pod->module = module;
}
void PodActivateModule(TEntity* pod)
{
    ++pod->activations;
    pod->moduleState = 1;
}
float TrackGetLength() { return seams::trackLength; }
TPtrList* TrackGetSmokeZones() { return &seams::smokeZones; }
TPtrList* TrackGetMineZones() { return &seams::mineZones; }
void RaceInterfaceSetBehaviourSelection(int32_t code, int32_t bits) { seams::shownSelections.push_back({code, bits}); }
