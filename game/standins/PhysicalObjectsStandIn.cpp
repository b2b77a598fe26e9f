// The entities' and the track's physical objects before the physics builds
// them: bodiless objects that keep the pose they are given, parameter files
// that are found but not read, and the physics manager's environment calls.
#include <new>

#include "game/calls/Physics.h"
#include "game/pack/PackFileFunctions.h"
#include "physics/objects/TPhyManager.h"

// Reduces a physical object to the pose it was given, and a parameter file to whether it can be
// opened. The parameter types are empty, so naming or copying them changes nothing and the objects
// created from them do not depend on them. The caller ends each object through the matching
// destroy call. A track contains its object, which therefore lives exactly as long as the track.
// Only the environment and time calls reach the physics manager.
struct TPhyPodParams {};
struct TPhyMissileParams {};
struct TPhyObjectParams {};
struct TPhyTrackParams {};

class TPhyObject {
public:
    RwMatrix matrix{};
};

namespace {

// A parameter file counts as read when it can be opened.
int Found(const char* file)
{
    // Without a file interface or a name the handle stays null and the file counts as missing.
    void* handle = gFileInterface && file ? gFileInterface->open(file, "rb") : nullptr;
    if (!handle) return 0;
    gFileInterface->close(handle);
    return 1;
}

TPhyObject* NewObject(const RwMatrix* pose)
{
    auto* object = new (std::nothrow) TPhyObject;
    // Without a pose the matrix keeps its zero fill, which is not an identity; objects from
    // PhyObjectCreate start that way until PhyObjectSetMatrix gives them a pose.
    if (object && pose) object->matrix = *pose;
    return object;
}

// The stand-in track object is a bodiless object of its own.
struct TrackStandIn {
    // Held by value: PhyTrackGetObject hands out its address, so it must not be passed to
    // PhyObjectDestroy.
    TPhyObject object;
};

}  // namespace

TPhyPodParams* PhyPodParamsCreate() { return new (std::nothrow) TPhyPodParams; }
void PhyPodParamsDestroy(TPhyPodParams* params) { delete params; }
void PhyPodParamsCopy(TPhyPodParams*, const TPhyPodParams*) {}
void PhyPodParamsSetName(TPhyPodParams*, const char*) {}
void PhyPodParamsSetStrafeTourneCoef(TPhyPodParams*, float) {}
int ReadPodParams(const char* file, TPhyPodParams*) { return Found(file); }
int ReadPodTrackTypeParams(const char* file, TPhyPodParams*) { return Found(file); }

TPhyMissileParams* PhyMissileParamsCreate() { return new (std::nothrow) TPhyMissileParams; }
void PhyMissileParamsDestroy(TPhyMissileParams* params) { delete params; }
void PhyMissileParamsSetName(TPhyMissileParams*, const char*) {}
int ReadMissileParams(const char* file, TPhyMissileParams*) { return Found(file); }

TPhyObjectParams* PhyObjectParamsCreate() { return new (std::nothrow) TPhyObjectParams; }
void PhyObjectParamsDestroy(TPhyObjectParams* params) { delete params; }
void PhyObjectParamsSetName(TPhyObjectParams*, const char*) {}
int ReadObjectParams(const char* file, TPhyObjectParams*) { return Found(file); }

TPhyTrackParams* PhyTrackParamsCreate() { return new (std::nothrow) TPhyTrackParams; }
void PhyTrackParamsDestroy(TPhyTrackParams* params) { delete params; }
void PhyTrackParamsSetName(TPhyTrackParams*, const char*) {}
int ReadTrackParams(const char* file, TPhyTrackParams*, float gravity[3])
{
    // Gravity is cleared before the file is looked for, so the caller has defined values even when
    // the result is 0.
    gravity[0] = gravity[1] = gravity[2] = 0;
    return Found(file);
}

TPhyObject* PhyPodCreate(const char*, TPhyPodParams* const*, const RwMatrix* pose, TPhyManager*, TEntity*)
{
    return NewObject(pose);
}
void PhyPodSetGrip(TPhyObject*, float, float, float) {}
TPhyObject* PhyMissileCreate(const char*, const TPhyMissileParams*, const RwMatrix* pose, TPhyManager*, TEntity*)
{
    return NewObject(pose);
}
TPhyObject* PhyObjectCreate(const TPhyObjectParams*, const char*, TPhyManager*, TEntity*) { return NewObject(nullptr); }
void PhyObjectDestroy(TPhyObject* object) { delete object; }
bool PhyObjectGetMatrix(TPhyObject* object, RwMatrix* matrix)
{
    // Only a missing destination gives false; the object itself must exist.
    if (!matrix) return false;
    *matrix = object->matrix;
    return true;
}
void PhyObjectSetMatrix(TPhyObject* object, const RwMatrix* matrix) { object->matrix = *matrix; }
// A zero offset puts the model exactly on the object's pose.
void PhyObjectGetModelOffset(TPhyObject*, RwVector3* offset) { *offset = RwVector3{0, 0, 0}; }
void PhyObjectEnableCollision(TPhyObject*, int) {}
void PhyObjectSetSimulationActive(TPhyObject*, int) {}
void PhyObjectGetExtent(const TPhyObject*, float extent[6])
{
    for (int i = 0; i < 6; ++i) extent[i] = 0;
}

TPhyTrack* PhyTrackCreate(const TPhyTrackParams*, const char*, TPhyManager*, TEntity*)
{
    // TPhyTrack serves only as a pointer type here. The memory is a TrackStandIn, and destroying
    // or reading the track must cast back to that same type.
    return reinterpret_cast<TPhyTrack*>(new (std::nothrow) TrackStandIn);
}
void PhyTrackDestroy(TPhyTrack* track) { delete reinterpret_cast<TrackStandIn*>(track); }
TPhyObject* PhyTrackGetObject(TPhyTrack* track)
{
    return track ? &reinterpret_cast<TrackStandIn*>(track)->object : nullptr;
}

uint32_t PhyManagerCreateEnvironment(TPhyManager* manager, float gx, float gy, float gz)
{
    // The manager's own result is passed back unchanged; the manager must not be null.
    return manager->CreateEnvironment(gx, gy, gz);
}
void PhyManagerSetTime(TPhyManager* manager, float time) { manager->SetTime(time); }
