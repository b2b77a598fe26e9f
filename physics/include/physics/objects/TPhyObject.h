#pragma once
// The physical side of a game entity: one kit body per part of its collision
// file, their material, mass and damping from a parameter record, the
// controllers that push them, and the queries the game asks of a moving body.
// Speeds reported to the game are in km/h (the kit's m/s x 3.6).
#include <cstdint>
#include <vector>

#include "game/core/TPtrList.h"
#include "physics/objects/TPhyController.h"
#include "physics/objects/TPhyParams.h"
#include "physkit/Body.h"
#include "physkit/Environment.h"
#include "physkit/Listeners.h"
#include "rwcore.h"

class TEntity;
class TPhyManager;
class TPhyTrackProbe;
class TPhyFlotationController;
class TPhyObject;
class TPhyPod;
class TPhyMissile;

// Position, linear velocity (m/s) and orientation of an object, and the time
// on the physics clock the state holds for.
struct TPhyNetState {
    float position[3];
    float velocity[3];
    float orientation[4];  // x, y, z, w
    float time;
};

// One line end of the debug drawing of a part.
struct TPhyDebugVertex {
    float x, y, z;
    uint32_t colour;  // 0xAARRGGBB
};

// Tells the owner entity when a pod enters one of its phantom bodies.
class TPhyPhantomListener : public physkit::PhantomListener {
public:
    TPhyPhantomListener(TPhyObject* object, const char* name);
    void OnEntered(physkit::Body* phantom, physkit::Body* intruder) override;

    TPhyObject* object;
    char name[256] = {};
};

class TPhyObject {
public:
    // Builds one body per part of the collision file in the manager's
    // environment. A file that cannot be opened or is refused leaves the
    // object without bodies (collisionRead false), for its creator to drop,
    // and ends the game (exit status -1) after a message naming the file on
    // standard error. `extra` is not read.
    TPhyObject(const TPhyObjectParams& params, const char* collisionPath, TPhyManager* manager, uint32_t extra,
               TEntity* entity);
    virtual ~TPhyObject();
    TPhyObject(const TPhyObject&) = delete;
    TPhyObject& operator=(const TPhyObject&) = delete;
    // Its entity was deleted while something still holds it: the names it
    // holds in the kit (named values) go at once, so that an entity created
    // under the same name meanwhile gets its own; the object keeps using its
    // values until it is deleted.
    virtual void ReleaseNames() {}

    virtual void SetMass(float mass);
    virtual void SetFriction(float friction);
    virtual void SetElasticity(float elasticity);
    virtual void SetImmobile(int32_t immobile);
    virtual void SetTranslationDamping(float damping);
    virtual void SetRotationDamping(float x, float y, float z);
    // Rotation damping, elasticity, friction, mass, the name, immobility and
    // translation damping, in this order.
    virtual void SetParams(const TPhyObjectParams& params);
    virtual void SetMatrix(const RwMatrix* m);
    virtual float GetSpeedKmh();
    virtual void GetLocalSpeedKmh(float out[3]);
    // 0 unless 0 <= f <= 1; else keeps 1 - f of the linear velocity.
    virtual uint32_t DampSpeed(float f);
    virtual uint32_t IsPod() { return 0; }
    virtual uint32_t IsMissile() { return 0; }
    // The object as a pod or missile, or null: each class answers for itself,
    // without a dynamic_cast in the entities' calls of every frame.
    virtual TPhyPod* PodObject() { return nullptr; }
    virtual TPhyMissile* MissileObject() { return nullptr; }
    virtual void EnableCollision(int32_t on);
    // Non-zero: every body in the simulation; 0: every body frozen.
    virtual void SetSimulationActive(int32_t active);
    virtual void DrawCollision(const char* name);
    virtual uint32_t StartNetworkControl(float time);
    virtual uint32_t StopNetworkControl();
    virtual uint32_t ApplyNetworkState(const TPhyNetState* state);
    // Appends three coloured vertices per triangle of the surface's ledges to
    // the debug lists; the vertex count.
    virtual int16_t BuildPartTriangles(const void* surface);

    // The main body's pose at the environment's current time; 0 for null.
    uint32_t GetMatrix(RwMatrix* m);
    // Moves the main body there at once, keeping its orientation.
    void SetPosition(const float xyz[3]);
    void GetPosition(float out[3]);
    void GetOrientation(float q[4]);
    void SetModelOffset(float x, float y, float z);
    void GetModelOffset(float out[3]);
    uint32_t IsCollisionEnabled();

    TPhyController* FindController(const char* name);
    // 0 when a controller of that name exists.
    uint32_t AddForceField(const char* name, float magnitude, float speedScale, uint32_t mode, float x, float y,
                           float z);
    // 1 whether or not a force field of that name was there.
    uint32_t RemoveForceField(const char* name);
    uint32_t SetForceFieldActive(const char* name, uint32_t active);
    uint32_t SetForceFieldMagnitude(const char* name, float magnitude);
    uint32_t SetForceFieldSpeedScale(const char* name, float speedScale);
    uint32_t SetForceFieldMode(const char* name, uint32_t mode);
    uint32_t SetForceFieldVector(const char* name, float x, float y, float z);

    // Repulses every other pod within the radius; 1 when one was pushed.
    uint32_t RepulseNearbyPods(float radius, float force, uint32_t mode);
    // The main body's state extrapolated to the physics time; 0 for null.
    uint32_t GetNetState(TPhyNetState* state);
    // A flotation controller on the body, owned by the caller.
    TPhyFlotationController* CreateFlotation(const TPhyFlotationParams& values, physkit::Body* body);
    uint32_t IsNetPoseEnabled();
    // Every body becomes a phantom that tells the entity when a pod enters it.
    void ConvertToPhantom();

    // A thrust along the world direction, switched off.
    void AddThrust(const float direction[3], float force);
    uint32_t IsThrustOn();
    void SetThrustOn(uint32_t on);
    // A velocity change along dir (body axes) x amount at the next step.
    void ApplyPush(const float direction[3], float amount);
    // record[2..6]: torque, damping and spring factors, torque and force limit factors.
    void ConfigureDrag(uint32_t unused, const float record[7]);
    void DisableDrag();
    void MoveDragTarget(const float position[3]);

    physkit::Body* MainBody() const;
    physkit::Core* MainCore() const;

    TEntity* entity;
    TPhyManager* manager;
    RwMatrix* matrix = nullptr;  // the pose of the last part read
    TPhyTrackProbe* probe = nullptr;
    physkit::Environment* environment = nullptr;
    physkit::Material* material = nullptr;
    TPtrList surfaces;         // compact-surface buffers
    TPtrList surfaceManagers;  // physkit::SurfaceManager
    TPtrList bodies;           // physkit::Body; the first is the main body
    TPtrList controllers;      // TPhyController
    float* box = nullptr;      // min x, max x, min y, max y, min z, max z over all parts
    float modelOffset[3] = {};
    TPhyObjectParams params;
    TPtrList debugTriangles;  // TPhyDebugVertex arrays
    uint32_t debugVertexCount = 0;
    uint32_t* debugPartCounts = nullptr;
    TPhyNetPoseController* netPose = nullptr;
    TPhyPhantomListener* phantomListener = nullptr;
    TPhyDragController* drag = nullptr;
    TPhyThrustController* thrust = nullptr;
    // The collision file was read and the object built; the constructors of
    // the kinds built on it do nothing more without it.
    bool collisionRead = false;

protected:
    // The triangles of the surface coloured per ledge by `colour` (ledge index,
    // ledge count) appended to the debug lists; the vertex count.
    uint32_t AppendPartTriangles(const void* surface, uint32_t (*colour)(uint32_t ledge, uint32_t ledges));
    // Builds the per-part vertex counts on first use; false when there is nothing to draw.
    bool PrepareDebugTriangles();
    // The debug vertices of part i, or null.
    const TPhyDebugVertex* PartTriangles(uint32_t part) const;
    // Appends the edges of the triangles placed by the body, two line ends
    // each, in their vertices' colours (red and blue exchanged when asked), or
    // in `colour` when it is not 0.
    static void AppendPartLines(std::vector<RwImm3DVertex>& lines, const TPhyDebugVertex* vertices, uint32_t count,
                                physkit::Body* body, uint32_t colour, bool exchangeRedBlue);
    // Draws the line list through the engine's immediate mode, at most `batch` vertices at a time.
    static void DrawLineList(std::vector<RwImm3DVertex>& lines, size_t batch);
};

// The object when its collision file was read; otherwise null, the object
// deleted. Every creator hands its object through it.
template <class T>
T* DropUnread(T* object)
{
    if (object && !object->collisionRead) {
        delete object;
        return nullptr;
    }
    return object;
}

// Calls f(T*) for every value of the list, in order.
template <class T, class F>
void ForEachValue(const TPtrList& list, F f)
{
    for (TPtrListNode* n = list.head; n; n = n->next) f(static_cast<T*>(n->value));
}
