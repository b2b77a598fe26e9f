#pragma once
// A small game for the sound manager's tests, benchmark and fuzz target: an
// engine started without a device, the pack file system as its file
// functions, and entities, cameras and a track that stand in for the game
// core, the physics, the game camera and the script lookups. Entities and
// cameras are engine frames placed by the test.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "presentation/calls/Camera.h"
#include "presentation/calls/GameCore.h"
#include "presentation/calls/Physics.h"
#include "presentation/calls/Script.h"
#include "rpworld.h"

class TPhyObject {
public:
    float speedKmh = 0.0f;
    float baseTopSpeed = 0.0f;
};

class TEntity {
public:
    std::string name;
    uint8_t type = 2;
    RpClump* clump = nullptr;
    int32_t staticMark = 0;
    TPhyObject* physics = nullptr;
};

class TCamera {
public:
    RwCamera* camera = nullptr;
};

class TTrack {
public:
    std::string name;
};

namespace soundworld {

// The entity "CURRENT" names; null for none.
extern TEntity* gCurrentEntity;
extern TCamera* gRaceCamera;
extern TCamera* gInterfaceCamera;

// Starts the engine (world and random plugins) and installs the pack file
// system as the game's file functions; false when the engine does not start.
bool Start();
void Stop();

// A world matrix from a position and its right, up and at axes.
RwMatrix Pose(RwVector3 position, RwVector3 right = {1, 0, 0}, RwVector3 up = {0, 1, 0}, RwVector3 at = {0, 0, 1});
void Place(RwFrame* frame, const RwMatrix& pose);

// Entities and cameras live until Clear (or Stop).
TEntity* AddEntity(const std::string& name, uint8_t type, const RwMatrix& pose);
TCamera* AddCamera(const RwMatrix& pose);
void Clear();

// The engine's frame of an entity or camera.
RwFrame* FrameOf(TEntity* entity);
RwFrame* FrameOf(TCamera* camera);

}  // namespace soundworld
