/*
 * Runs the engine on its null driver and answers the game's lookup functions from plain objects
 * kept in two owning lists. Start comes first, because adding an entity or camera creates engine
 * clumps, cameras and frames. Tests place those frames and set the current entity, the two cameras
 * and the track through the globals, and the lookups at the end read them back. Stop empties the
 * lists while the engine still runs, then shuts the engine down.
 */
#include "SoundWorld.h"

#include "RpRandom.h"
#include "RwNullDriver.h"
#include "game/engine/FrameHelpers.h"
#include "game/pack/PackFileFunctions.h"
#include "game/pack/TPackFileSystem.h"

uint8_t gGameState = 2;
HWND gMainWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1000));
TTrack* gTrack = nullptr;

namespace soundworld {

TEntity* gCurrentEntity = nullptr;
TCamera* gRaceCamera = nullptr;
TCamera* gInterfaceCamera = nullptr;

namespace {

// Held by pointer, so what AddEntity returned stays valid when the vector grows. The clump is a
// raw engine object that Clear has to destroy.
std::vector<std::unique_ptr<TEntity>> gEntities;
std::vector<std::unique_ptr<TCamera>> gCameras;
int gOpenParam = 0;

}  // namespace

bool Start()
{
    RwEngineSetDeviceGetFunction(RwNullGetDevice);
    RwEngineOpenParams params{&gOpenParam};
    // Plugins must attach after RwEngineInit and before RwEngineOpen. The chain stops at the first
    // failure without undoing earlier steps; Stop tests the engine's state before stopping and
    // closing it.
    if (!(RwEngineInit(nullptr, 0) && RpWorldPluginAttach() && RpRandomPluginAttach() && RwEngineOpen(&params) &&
          RwEngineStart()))
        return false;
    gTPackFileSystem = new TPackFileSystem;
    gFileInterface = RwEngineGetFileFunctions();
    PackInstallFileFunctions(gFileInterface);
    return true;
}

void Stop()
{
    Clear();
    if (RwEngineInstanceCurrent && RWSRCGLOBAL(engineStatus) == rwENGINESTATESTARTED) RwEngineStop();
    if (RwEngineGetOpenCount() > 0) RwEngineClose();
    RwEngineTerm();
    if (gTPackFileSystem) {
        for (TPackArchive* a : gTPackFileSystem->baseArchives) delete a;
        for (TPackArchive* a : gTPackFileSystem->priorityArchives) delete a;
        delete gTPackFileSystem;
    }
    gTPackFileSystem = nullptr;
    gFileInterface = nullptr;
}

RwMatrix Pose(RwVector3 position, RwVector3 right, RwVector3 up, RwVector3 at)
{
    RwMatrix m{};
    RwMatrixSetIdentity(&m);
    m.right = right;
    m.up = up;
    m.at = at;
    m.pos = position;
    // RwMatrixSetIdentity marks the matrix as identity and the axes are then written directly, so
    // without new flags the engine could skip the pose as an identity.
    RwMatrixUpdateFlags(&m, 0.00390625f);
    return m;
}

void Place(RwFrame* frame, const RwMatrix& pose) { SetFrameWorldMatrix(frame, &pose); }

TEntity* AddEntity(const std::string& name, uint8_t type, const RwMatrix& pose)
{
    auto entity = std::make_unique<TEntity>();
    entity->name = name;
    entity->type = type;
    entity->clump = RpClumpCreate();
    RwFrame* frame = RwFrameCreate();
    RpClumpSetFrame(entity->clump, frame);
    Place(frame, pose);
    gEntities.push_back(std::move(entity));
    return gEntities.back().get();
}

TCamera* AddCamera(const RwMatrix& pose)
{
    auto camera = std::make_unique<TCamera>();
    camera->camera = RwCameraCreate();
    RwFrame* frame = RwFrameCreate();
    RwObjectSetFrame(&camera->camera->object, frame);
    Place(frame, pose);
    gCameras.push_back(std::move(camera));
    return gCameras.back().get();
}

void Clear()
{
    for (auto& e : gEntities) RpClumpDestroy(e->clump);
    gEntities.clear();
    for (auto& c : gCameras) {
        // A clump takes its frame with it when destroyed, a camera does not: the frame is fetched
        // first, detached, and destroyed after the camera.
        RwFrame* frame = RwCameraGetFrame(c->camera);
        RwObjectSetFrame(&c->camera->object, nullptr);
        RwCameraDestroy(c->camera);
        RwFrameDestroy(frame);
    }
    gCameras.clear();
    gCurrentEntity = nullptr;
    gRaceCamera = gInterfaceCamera = nullptr;
    gTrack = nullptr;
}

RwFrame* FrameOf(TEntity* entity) { return RpClumpGetFrame(entity->clump); }
RwFrame* FrameOf(TCamera* camera) { return RwCameraGetFrame(camera->camera); }

}  // namespace soundworld

const char* TrackGetName(const TTrack* track) { return track ? track->name.c_str() : nullptr; }
TCamera* EngineGetRaceCamera() { return soundworld::gRaceCamera; }
TCamera* EngineGetInterfaceCamera() { return soundworld::gInterfaceCamera; }
const char* EntityGetName(const TEntity* entity) { return entity->name.c_str(); }
uint8_t EntityGetType(const TEntity* entity) { return entity->type; }
RpClump* EntityGetClump(const TEntity* entity) { return entity->clump; }
int32_t EntityGetStaticMark(const TEntity* entity) { return entity->staticMark; }
TPhyObject* EntityGetPhysics(const TEntity* entity) { return entity->physics; }
float PhyObjectGetSpeedKmh(TPhyObject* object) { return object->speedKmh; }
float PhyPodGetBaseTopSpeed(TPhyObject* object) { return object->baseTopSpeed; }
RwCamera* CameraGetEngineCamera(const TCamera* camera) { return camera->camera; }

TEntity* GetEntityByName(const char* name)
{
    if (!name) return nullptr;
    // An entity added under the name CURRENT cannot be found, as that name goes to gCurrentEntity
    // first, null included. Among equal names the first added wins.
    if (std::string(name) == "CURRENT") return soundworld::gCurrentEntity;
    for (auto& e : soundworld::gEntities)
        if (e->name == name) return e.get();
    return nullptr;
}

// The frame name is ignored: the clump's root frame answers for every name.
RwFrame* GetEntityFrame(TEntity* entity, const char*)
{
    return entity && entity->clump ? RpClumpGetFrame(entity->clump) : nullptr;
}
