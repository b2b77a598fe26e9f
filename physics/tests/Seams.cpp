#include "Seams.h"

#include <algorithm>
#include <cstring>

#include "physics/calls/NetPlay.h"
#include "physics/calls/Presentation.h"
#include "physics/calls/Scripting.h"

namespace seams {

TPhyTrack* track = nullptr;
RpWorld* trackWorld = nullptr;
RpWorld* engineWorld = nullptr;
uint32_t network = 0;
float frameTime = 0;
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
}

}  // namespace seams

const char* EntityGetName(const TEntity* e) { return e->name.c_str(); }
uint32_t EntityGetFlags(const TEntity* e) { return e->flags; }
TPhyObject* EntityGetPhysics(const TEntity* e) { return e->physics; }
void EntityNotify(TEntity* e, uint32_t code, const void* value, uint32_t extra)
{
    e->notes.push_back({code, value, extra, e->other});
}
TEntity* EntityGetOther(const TEntity* e) { return e->other; }
void EntitySetOther(TEntity* e, TEntity* other) { e->other = other; }
void EntityClearTouching(TEntity* e) { e->touching = 0; }
uint32_t EntityIsInScriptedJump(const TEntity* e) { return e->scriptedJump; }
uint32_t EntityGetTrackAngle(const TEntity* e, float* degrees)
{
    if (!e->onSegment) return 0;
    *degrees = e->trackAngle;
    return 1;
}
uint32_t EntityIsWrongWay(const TEntity* e) { return e->wrongWay; }
const char* EntityGetEventName(const TEntity* e) { return e->eventName.empty() ? nullptr : e->eventName.c_str(); }

TEntity* FindEntity(const char* name)
{
    if (!name) return nullptr;
    for (TEntity* e : seams::entities)
        if (e->name == name) return e;
    return nullptr;
}

void ForEachPodEntity(void (*visit)(TEntity*, void*), void* data)
{
    for (TEntity* e : seams::entities)
        if (e->flags & kEntityFlagPod) visit(e, data);
}

TPhyTrack* CurrentTrackPhysics() { return seams::track; }
RpWorld* CurrentTrackCollisionWorld() { return seams::trackWorld; }
void TrackNotifyScript(uint32_t event, const void*) { seams::trackScriptEvents.push_back(event); }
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
int16_t PlayerControlValue(int32_t control) { return control >= 0 && control < 54 ? seams::controls[control] : 0; }
uint32_t RaceInterfaceExists() { return seams::raceInterface ? 1 : 0; }
uint32_t RaceInterfaceAllowsWrongWay() { return seams::wrongWayAllowed; }

void SetPhantomEntered(const char* name) { seams::phantomEntered = name; }

uint32_t NetworkIsInitialized() { return seams::network; }
