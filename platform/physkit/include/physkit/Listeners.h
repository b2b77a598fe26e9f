#pragma once
// What the kit reports: ray hits, collisions and phantom overlaps.
#include <cstdint>

#include "physkit/Math.h"

namespace physkit {

class Body;

struct RayHit {
    Vec3 point;          // world
    Body* body = nullptr;
    // The index of the hit ledge in the surface's ledge walk (0 for a sphere)
    // and of the hit triangle in that ledge (-1 for a sphere).
    int32_t extra[2] = {0, -1};
    float distance = 0;  // along the ray, from its start
    Vec3 normal;         // outward surface normal in the hit body's own axes
};

// Told every hit of a ray, in no particular order. A ray hits a surface only
// where it enters it: a ray that starts inside or on a body leaves it unhit.
class RayHitListener {
public:
    virtual ~RayHitListener() = default;
    virtual void OnHit(const RayHit& hit) = 0;
};

// One collision of two bodies: when they start touching, and when a new contact
// between bodies already touching strikes faster than 0.5 m/s. A is the moving
// body when only one of them moves.
struct CollisionReport {
    Body* bodies[2] = {};
    Vec3 normal;            // world, on B pointing towards A
    Vec3 relativeVelocity;  // of A's contact point less B's (m/s)
    Vec3 point;             // world contact point
};

class CollisionListener {
public:
    virtual ~CollisionListener() = default;
    // A collision of a body this listener was added to; told once however many
    // of the two bodies it listens to.
    virtual void PostCollision(const CollisionReport& report) = 0;
    // A body this listener was added to is being deleted.
    virtual void BodyDeleted(Body*) {}
};

class PhantomListener {
public:
    virtual ~PhantomListener() = default;
    // `intruder` began to overlap `phantom`; it is already in the phantom's sets.
    virtual void OnEntered(Body* phantom, Body* intruder) = 0;
    // `intruder` has left; it is already out of the sets.
    virtual void OnLeft(Body*, Body*) {}
    // The phantom is being deleted.
    virtual void OnPhantomDeleted(Body*) {}
};

}  // namespace physkit
