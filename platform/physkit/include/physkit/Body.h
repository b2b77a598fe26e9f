#pragma once
// Materials, rigid templates, surface managers, bodies and their cores.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "physkit/Math.h"

namespace physkit {

class Body;
class Core;
class Environment;
class CollisionListener;
class PhantomListener;
class RayHitListener;

// Friction and elasticity shared by the bodies built with it. After changing a
// value, Changed() hands it to those bodies. Deleting a material leaves its
// bodies with their last values.
class Material {
public:
    Material(float friction, float elasticity) : friction_(friction), elasticity_(elasticity) {}
    ~Material();
    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;

    float GetFriction() const { return friction_; }
    float GetElasticity() const { return elasticity_; }
    void SetFriction(float friction) { friction_ = friction; }
    void SetElasticity(float elasticity) { elasticity_ = elasticity; }
    void Changed();

private:
    friend struct BodyImpl;
    friend struct EnvironmentImpl;
    float friction_;
    float elasticity_;
    std::vector<Body*> bodies_;
};

// What a body is built with. Damping is the fraction of the speed lost per
// second; rotation damping is per axis of the body.
struct RigidTemplate {
    float mass = 1;
    Material* material = nullptr;
    bool immobile = false;
    float translationDamping = 0;
    Vec3 rotationDamping;
    std::string name;
    // Bodies whose groups share their first 8 characters never collide under
    // the group filter; the empty group collides with everything.
    std::string group;
};

struct SurfaceShape;

// Answers the kit's questions about one compact surface (CompactSurface.h): it
// keeps a pointer to the caller's buffer, which must outlive it, and builds the
// collision shape once for every body made from it.
class SurfaceManager {
public:
    // Null when the surface fails CheckSurface or is not aligned on 16 bytes.
    static SurfaceManager* Create(const void* surface, size_t size);
    ~SurfaceManager();
    SurfaceManager(const SurfaceManager&) = delete;
    SurfaceManager& operator=(const SurfaceManager&) = delete;

    const void* GetSurface() const { return surface_; }
    // The number of leaf ledges, each a convex part of the shape.
    int GetLedgeCount() const;

private:
    friend class Environment;
    SurfaceManager() = default;
    const void* surface_ = nullptr;
    std::shared_ptr<SurfaceShape> shape_;
};

// Which way a phantom watches what overlaps it.
struct PhantomTemplate {
    bool keepIntrudingCores = true;   // keep the set GetIntrudingCores answers
    bool keepIntrudingBodies = false; // keep the set GetIntrudingBodies answers
    bool watchImmobile = true;        // immobile bodies count as intruders too
    float enterDepth = 0;             // depth at which an overlap counts (m)
    float exitDelay = 0.5f;           // time out of contact before a body has left (s)
};

// A body of the environment: a compact surface or a sphere with a name, a group
// and a core that moves it. Delete it to take it out of its environment; the
// springs, actuators, motors and constraints on it stop working then.
class Body {
public:
    virtual ~Body();
    Body(const Body&) = delete;
    Body& operator=(const Body&) = delete;

    Environment* GetEnvironment() const;
    Core* GetCore();
    const char* GetName() const;
    void* GetClientData() const;
    void SetClientData(void* data);
    const char* GetGroup() const;
    void SetGroup(const char* group);
    // The surface manager the body was built from, null for a sphere.
    SurfaceManager* GetSurfaceManager() const;

    // Collision detection: contacts, collision reports, phantom overlaps and
    // environment ray casts. On for a new body.
    void EnableCollision(bool on);
    bool IsCollisionEnabled() const;

    // A body out of the simulation is frozen where it is: it does not move, its
    // controllers and drives are not stepped, and it stops what runs into it.
    void EnsureInSimulation();
    void RemoveFromSimulation();
    bool IsInSimulation() const;
    void Wake();

    // Places the body at once, keeping its velocities.
    void MoveTo(Quat orientation, Vec3 position);
    // The pose at the environment's current time, extrapolated from the last
    // internal step with the core's velocities.
    void GetPose(Quat* orientation, Vec3* position) const;
    void GetMatrix(Matrix* m) const;

    // Ties this body to `host` rigidly where the two are now, so that it moves
    // with the host's core. False when either is missing or immobile.
    bool FixInto(Body* host);

    // Reports of this body's collisions go to every listener added.
    void AddCollisionListener(CollisionListener* listener);
    void RemoveCollisionListener(CollisionListener* listener);

    // A phantom overlaps without collision response and keeps what intrudes it.
    void ConvertToPhantom(const PhantomTemplate& phantom, PhantomListener* listener);
    bool IsPhantom() const;
    const std::vector<Core*>& GetIntrudingCores() const;
    const std::vector<Body*>& GetIntrudingBodies() const;

    // Casts a ray against this body alone, whatever its collision switch; every
    // hit goes to the listener. False when nothing is hit.
    bool CastRay(Vec3 from, Vec3 direction, float length, RayHitListener* listener);

protected:
    Body() = default;
};

// The state of a last internal step, from which a pose at a later time is
// extrapolated: the position of the mass centre moves with the velocity, the
// orientation runs from q0 towards q1 at `rate` per second.
struct SimulatedState {
    double time = 0;
    Vec3 position;
    Vec3 velocity;
    Quat q0;
    Quat q1;
    float rate = 0;
};

// The moving part of a body: its mass centre, mass and velocities. Velocities are
// in world axes; rotation inertia and damping are in the body's axes.
class Core {
public:
    Body* GetBody();
    // The pose of the mass centre at the last internal step (or the last move).
    const Matrix& GetCachedMatrix() const;
    // The body's own pose (its origin) at the last internal step.
    Matrix GetCachedBodyMatrix() const;

    Vec3 GetLinearVelocity() const;
    void SetLinearVelocity(Vec3 v);
    Vec3 GetAngularVelocity() const;
    void SetAngularVelocity(Vec3 w);
    void ScaleLinearVelocity(float factor);
    // Velocity changes applied at the start of the next internal step.
    void AddPendingVelocityChange(Vec3 linear, Vec3 angular = {});
    // The velocity of a world point that moves with the core.
    Vec3 GetPointVelocity(Vec3 worldPoint) const;

    float GetMass() const;
    // 0 for an immobile or frozen core.
    float GetInverseMass() const;
    void SetMass(float mass);
    Vec3 GetRotationInertia() const;
    float GetTranslationDamping() const;
    void SetTranslationDamping(float damping);
    Vec3 GetRotationDamping() const;
    void SetRotationDamping(Vec3 damping);

    // The movement state: an immobile core never moves and has no mass.
    bool IsImmobile() const;
    void SetImmobile(bool immobile);

    const SimulatedState& GetLastState() const;

protected:
    Core() = default;
    ~Core() = default;
};

}  // namespace physkit
