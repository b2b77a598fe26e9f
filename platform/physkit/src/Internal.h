#pragma once
// The kit's objects as they are built over Bullet. Nothing outside src/ sees this.
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "HullContacts.h"
#include "physkit/Body.h"
#include "physkit/Controller.h"
#include "physkit/Drive.h"
#include "physkit/Environment.h"
#include "physkit/Listeners.h"

namespace physkit {

struct EnvironmentImpl;

inline btVector3 ToBt(Vec3 v) { return {v.x, v.y, v.z}; }
inline Vec3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion ToBt(Quat q) { return {q.x, q.y, q.z, q.w}; }
inline Quat FromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }
Matrix FromBt(const btTransform& t);

// One triangle of a surface's mesh, in the core's axes: its first point and its
// two edges from it, and where it lies in the ledges. A face stored twice, once
// per side (a flat ledge), is one mesh triangle that knows both.
struct MeshTriangle {
    float p0[3], e1[3], e2[3];
    int32_t ledge;
    int16_t front;  // the triangle of the ledge wound this way
    int16_t back;   // the same face wound the other way, or -1
};

// The rays' tree: triangle pieces under boxes in Bullet's quantized units,
// four children to a node of one cache line (a walk meets few nodes, and tests
// a node's four boxes together), walked by a ray in the quantized units, so
// that a box met costs a few products. Bullet's tree gives the quantization.
class RayTree final : public btQuantizedBvh {
public:
    using Boxes = std::vector<std::pair<btVector3, btVector3>>;
    // Builds the tree over the boxes, each a piece of the mesh triangle at the
    // same place in `triangles`, all inside lo..hi.
    void Build(const Boxes& boxes, const std::vector<int>& triangles, const btVector3& lo, const btVector3& hi);
    // Hands the callback the leaves whose boxes the segment from `o` along the
    // unit direction `d` for `length` may cross, in the built tree's order.
    void WalkRay(btNodeOverlapCallback& callback, Vec3 o, Vec3 d, float length) const;

private:
    static constexpr int32_t kNone = INT32_MIN;  // an empty place
    struct alignas(64) Node {
        uint16_t lo[3][4], hi[3][4];  // the children's boxes, axis by axis
        int32_t child[4];             // a node, ~triangle for a leaf, or kNone
    };
    void Split(btQuantizedBvhNode* leaves, int count, int depth);
    int AddNode(int built);
    std::vector<Node> nodes_;
};

// The collision shapes of a compact surface, shared by every body made from it.
// Standing still, a body collides with the surface's triangles under a
// bounding-volume tree; moving, or as a phantom, with its ledges as convex hulls
// (flat ledges without margin, solid ones shrunk by the margin they get back),
// several in one compound, built the first time they are wanted. Rays walk the
// triangle tree in either case.
struct SurfaceShape {
    int ledgeCount = 0;
    std::vector<MeshTriangle> triangles;
    std::vector<float> vertices;  // 3 a point
    std::vector<int> indices;     // 3 a collision triangle: the mesh's outer ones
    std::vector<int> collisionTriangles;  // the mesh triangle of each
    std::vector<int> ledgeStart;          // each ledge's first collision triangle, and the end
    std::unique_ptr<btTriangleIndexVertexArray> mesh;
    std::unique_ptr<btBvhTriangleMeshShape> meshShape;
    // Which mesh edges are inner (a smooth road's seams), for the contacts on them.
    std::unique_ptr<btTriangleInfoMap> edges;
    // The rays' tree: its leaves are pieces of the triangles, a long thin
    // triangle across the axes cut into pieces with boxes that fit them.
    std::unique_ptr<RayTree> rayTree;
    Vec3 massCentre;
    Vec3 unitInertia;  // per kilogram

    const void* source = nullptr;  // the compact surface, for the hulls
    std::vector<std::unique_ptr<btConvexHullShape>> hulls;
    std::unique_ptr<btCompoundShape> compound;

    btCollisionShape* StaticShape() const { return meshShape.get(); }
    // For a body inside the solid ledge of a collision triangle: how deep it
    // lies behind the ledge's face it lies least deep behind, and that face's
    // normal, in the surface's axes.
    float PushOut(int collisionTriangle, const btConvexShape& body, const btTransform& bodyInMesh, Vec3* normal) const;
    btCollisionShape* MovingShape();
};

std::shared_ptr<SurfaceShape> BuildSurfaceShape(const void* surface);

struct BodyImpl final : Body, Core {
    EnvironmentImpl* env = nullptr;
    uint32_t serial = 0;  // names the body in contact pairs
    std::string name;
    std::string group;
    void* clientData = nullptr;
    SurfaceManager* manager = nullptr;
    std::shared_ptr<SurfaceShape> surface;
    std::unique_ptr<btSphereShape> sphere;
    std::unique_ptr<btRigidBody> rb;
    Material* material = nullptr;

    float mass = 0;
    Vec3 unitInertia;
    Vec3 massCentre;  // the core's origin in the body's own axes
    bool immobile = false;
    bool frozen = false;
    bool collision = true;
    float translationDamping = 0;
    Vec3 rotationDamping;

    Vec3 pendingLinear;
    Vec3 pendingAngular;
    bool pending = false;
    // Velocities before the last step's solve, for collision reports, and
    // those the body carried into it, before the step's own pushes.
    Vec3 preLinear;
    Vec3 preAngular;
    Vec3 carriedLinear;
    Vec3 carriedAngular;

    Matrix cached;      // the core's pose at the last step or move
    Matrix cachedBody;  // the body's own pose then (its origin), which controllers ask for each step
    SimulatedState last;
    // The pose GetPose last worked out from `last`, and the environment's time
    // it was for: a frame asks for a body's pose several times.
    mutable double poseTime = -1;
    mutable Quat poseOrientation;
    mutable Vec3 posePosition;

    std::vector<CollisionListener*> listeners;

    bool phantom = false;
    PhantomTemplate phantomTemplate;
    PhantomListener* phantomListener = nullptr;
    struct Intruder {
        BodyImpl* body;
        double lastSeen;
    };
    std::vector<Intruder> intruders;
    std::vector<Core*> intrudingCores;
    std::vector<Body*> intrudingBodies;

    std::unique_ptr<btTypedConstraint> fix;  // this body fixed into fixHost
    BodyImpl* fixHost = nullptr;

    ~BodyImpl() override;

    // Moves under the simulation: in it, mobile and with a rigid body in the world.
    bool Dynamic() const { return !immobile && !frozen; }
    // The shape for the body's mode: a surface's triangle tree while it stands
    // still, its hulls while it moves or watches as a phantom (which wants what
    // lies inside its ledges).
    btCollisionShape* ModeShape() const
    {
        if (sphere) return sphere.get();
        return Dynamic() || phantom ? surface->MovingShape() : surface->StaticShape();
    }
    // Re-enters the world as static (immobile or frozen) or dynamic.
    void ApplyMode();
    // Refreshes the cached pose and last state from the rigid body.
    void Cache(double time);
    btTransform CoreTransform() const { return rb->getWorldTransform(); }
    void ApplyImpulse(Vec3 impulse, Vec3 worldPoint);
    void ApplyAngularImpulse(Vec3 impulse);
    // 1 / effective mass along a world direction at a world point.
    float InverseMassAlong(Vec3 worldPoint, Vec3 direction) const;
    bool RayTest(Vec3 from, Vec3 direction, float length, RayHitListener* listener) const;
    void UpdateMaterial();
    void ReleaseFix();
    // Enters the body into the broadphase or takes it out, as its collision
    // switch now says; one in it is entered again (its group changed).
    void UpdateProxy();
};

inline BodyImpl* Impl(Body* b) { return static_cast<BodyImpl*>(b); }
inline const BodyImpl* Impl(const Body* b) { return static_cast<const BodyImpl*>(b); }
inline BodyImpl* Impl(Core* c) { return static_cast<BodyImpl*>(c); }
inline const BodyImpl* Impl(const Core* c) { return static_cast<const BodyImpl*>(c); }

struct ForceActuatorImpl final : ForceActuator {
    EnvironmentImpl* env = nullptr;
    BodyImpl* body = nullptr;
    Vec3 anchor[2];
    ActiveFloat* value = nullptr;
    ~ForceActuatorImpl() override;
    void Apply(float dt);
};

struct SpringImpl final : Spring {
    EnvironmentImpl* env = nullptr;
    SpringTemplate t;
    ~SpringImpl() override;
    void Apply(float dt);
};

struct RotMotorImpl final : RotMotor {
    EnvironmentImpl* env = nullptr;
    RotMotorTemplate t;
    ~RotMotorImpl() override;
    void Apply(float dt);
};

struct ConstraintImpl final : Constraint {
    EnvironmentImpl* env = nullptr;
    ConstraintTemplate t;
    std::unique_ptr<btTypedConstraint> native;
    ~ConstraintImpl() override;
    // (Re)builds the Bullet constraint where the bodies are now.
    bool Build();
    void Release();
};

// Bullet's world, less the poses it predicts for each moving body every step
// to look for contacts ahead of continuous collision, which the kit never
// turns on (no body gets a motion threshold): the prediction is only thrown
// away. Its boxes are worked out only for the bodies in the broadphase.
class KitWorld final : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    void updateAabbs() override;

protected:
    void createPredictiveContacts(btScalar timeStep) override;
};

// Bullet's broadphase, which holds only the bodies that collide: one whose
// collision is switched off (a pod's core, a missile, every put-away missile)
// would pair with nothing and is met by no ray, but would cost a place in the
// trees that every search goes down through, and its box each step.
struct KitBroadphase final : btDbvtBroadphase {
    btBroadphaseProxy* createProxy(const btVector3& lo, const btVector3& hi, int shapeType, void* user, int group, int mask,
                                   btDispatcher* dispatcher) override;
};

// The broadphase's pair check: the fixed pairs, then the filter.
struct PairFilter final : btOverlapFilterCallback {
    EnvironmentImpl* env = nullptr;
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override;
};

struct EnvironmentImpl final : Environment {
    HullContacts hullContacts;
    btDefaultCollisionConfiguration configuration{HullContacts::Construction()};
    btCollisionDispatcher dispatcher{&configuration};
    KitBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    KitWorld world{&dispatcher, &broadphase, &solver, &configuration};
    PairFilter pairFilter;

    CollisionFilter* filter = nullptr;
    float step = 1.0f / 60;
    uint64_t stepCount = 0;
    Time current;
    double currentSeconds = 0;
    ValueManager values;

    // Lists walked during a step hold null where an entry went away meanwhile;
    // they are compacted after the step.
    bool stepping = false;
    bool dropped = false;  // an entry went away during the step
    std::vector<BodyImpl*> bodies;
    std::vector<Controller*> controllers;
    bool controllersSorted = true;
    std::vector<EnvironmentListener*> listeners;
    std::vector<ForceActuatorImpl*> actuators;
    std::vector<SpringImpl*> springs;
    std::vector<RotMotorImpl*> motors;
    std::vector<ConstraintImpl*> constraints;

    // What a step walks: the bodies in the simulation and the controllers,
    // actuators and springs that work on them, each in its list's order. Most
    // of a race's bodies stand out of the simulation (put-away missiles) with
    // all their controllers, so these are kept from step to step rather than
    // sifted out of the whole lists each time; whatever may change them (a
    // body entering or leaving the simulation, anything added or going away)
    // bumps `layout`, and they are made again before the next walk.
    uint64_t layout = 0;
    uint64_t walksLayout = ~uint64_t{0};
    std::vector<BodyImpl*> movingBodies;
    std::vector<size_t> movingControllers;  // places in `controllers`
    std::vector<ForceActuatorImpl*> movingActuators;
    std::vector<SpringImpl*> movingSprings;

    struct PairState {
        uint64_t seen = 0;          // the last step the pair touched
        bool wasTouching = false;   // in the step before the one seen
        bool reported = false;      // in the step seen
    };
    std::unordered_map<uint64_t, PairState> touching;  // key: the two bodies' serials
    std::vector<BodyImpl*> phantoms;
    uint32_t nextSerial = 1;
    // Bodies deleted while reports are handed out, compared by address only:
    // a report's body may be one of them.
    std::vector<const Body*> gone;
    bool reporting = false;

    explicit EnvironmentImpl(const EnvironmentTemplate& t);
    ~EnvironmentImpl() override;

    double StepSeconds() const { return double(stepCount) * double(step); }
    void DoStep();
    void ProcessContacts(double time);
    void ProcessPhantoms(double time);
    // A body placed at the pose, its core at massCentre; null for an unusable template.
    BodyImpl* NewBody(const RigidTemplate& rigid, std::shared_ptr<SurfaceShape> surface, std::unique_ptr<btSphereShape> sphere,
                      Vec3 massCentre, Vec3 unitInertia, Quat orientation, Vec3 position);
    void RemoveBody(BodyImpl* body);
    void AddController(Controller* c);
    void RemoveController(Controller* c);
    bool Gone(const Body* body) const;
    void Changed() { ++layout; }
    void UpdateWalks();
    void StepControllers(float dt, float invDt);
    // A controller steps only while its body is in the simulation.
    static bool Moves(const Controller* c);

    template <class T>
    void Drop(std::vector<T*>& list, T* item)
    {
        for (auto& p : list)
            if (p == item) {
                p = nullptr;
                break;
            }
        Changed();
        if (stepping)
            dropped = true;
        else
            Compact(list);
    }
    template <class T>
    static void Compact(std::vector<T*>& list)
    {
        std::erase(list, nullptr);
    }
};

inline EnvironmentImpl* Impl(Environment* e) { return static_cast<EnvironmentImpl*>(e); }
inline const EnvironmentImpl* Impl(const Environment* e) { return static_cast<const EnvironmentImpl*>(e); }

inline BodyImpl* BodyOf(const btCollisionObject* o) { return static_cast<BodyImpl*>(o->getUserPointer()); }

}  // namespace physkit
