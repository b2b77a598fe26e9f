#pragma once
// Test doubles of the calls the physics make into the game core, the
// presentation, the scripting and network play: a small entity with the fields
// the physics read, and switches and records the tests set and read.
#include <cstdint>
#include <string>
#include <vector>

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

void Reset();

}  // namespace seams
