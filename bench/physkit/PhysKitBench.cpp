// Eight boxes sliding over a 20 000-triangle track part, and ray casts onto it:
// through the kit, and through Bullet alone with the same settings, the track
// as a compound of triangle hulls and as Bullet's static triangle mesh.
// The counters give simulated seconds per wall second and rays per second.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <LinearMath/btConvexHullComputer.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "colwriter/ColWriter.h"
#include "physkit/Body.h"
#include "physkit/Environment.h"
#include "physkit/Listeners.h"

namespace {

using physkit::Vec3;

// 100 x 50 cells of 2 m, two flat two-sided triangles a cell: 20 000 triangles.
constexpr int kCellsX = 100, kCellsY = 50;
constexpr float kCell = 2;
constexpr float kStep = 1.0f / 60;
constexpr int kBoxes = 8;

// Heights stay between -3.5 and 3.5, because the two waves add up to at most 2 + 1.5. The boxes'
// start height of 6 and the rays' span from 50 down to -50 rely on that range.
float Height(float x, float y) { return 2 * std::sin(x * 0.05f) + 1.5f * std::cos(y * 0.07f); }

// Gives 100 x 50 x 2 = 10 000 ledges; the figure of 20 000 counts both sides of each. Both worlds
// build their track from this list.
std::vector<col::Ledge> Terrain()
{
    std::vector<col::Ledge> ledges;
    for (int j = 0; j < kCellsY; ++j)
        for (int i = 0; i < kCellsX; ++i) {
            // Centres the grid on the origin: a = 0 gives x = -100 and a = 100 gives x = 100,
            // while y runs from -50 to 50. Neighbouring cells compute a shared corner from the
            // same integers, so their edges meet exactly.
            auto p = [](int a, int b) {
                float x = float(a) * kCell - kCellsX * kCell / 2, y = float(b) * kCell - kCellsY * kCell / 2;
                return Vec3{x, y, Height(x, y)};
            };
            // The cell is split along the diagonal from (i, j) to (i + 1, j + 1), and both halves
            // run counter-clockwise seen from above.
            ledges.push_back(col::FlatTriangle(p(i, j), p(i + 1, j), p(i + 1, j + 1)));
            ledges.push_back(col::FlatTriangle(p(i, j), p(i + 1, j + 1), p(i, j + 1)));
        }
    return ledges;
}

// Box 0 starts at (-40, -8, 6) and box 7 at (30, 0, 6). The lowest face is at 5.5, so every box
// falls at least 2 units before it touches the track.
Vec3 BoxStart(int k) { return {float(k - 4) * 10, float(k % 3 - 1) * 8, 6}; }
// Even boxes go towards -x and odd ones towards +x, so boxes 1 and 2 head for each other, but
// neighbours start in lanes at least 8 apart in y.
Vec3 BoxVelocity(int k) { return {k % 2 ? 6.0f : -6.0f, float(k % 3 - 1) * 2, 0}; }

struct Rays {
    std::vector<Vec3> from;
    Rays()
    {
        // The fixed seed gives every world the same 1024 rays, so the ray benchmarks can be
        // compared. The unsigned product wraps modulo 2^32 by design of the language.
        uint32_t seed = 7;
        for (int i = 0; i < 1024; ++i) {
            seed = seed * 1103515245 + 12345;
            // Bits 8 to 23 become a fraction in [0, 1), then x in [-95, 95), 5 units inside the
            // track's edge. The first draw yields 27733, so x is about -14.6.
            float x = float(seed >> 8 & 0xFFFF) / 65536 * 190 - 95;
            seed = seed * 1103515245 + 12345;
            float y = float(seed >> 8 & 0xFFFF) / 65536 * 90 - 45;
            from.push_back({x, y, 50});
        }
    }
};

// ------------------------------------------------------------------ the kit

struct NearestHit : physkit::RayHitListener {
    // Has no starting value: the caller must set it above any possible hit before the cast, and
    // finding it unchanged afterwards means a miss.
    float distance;
    void OnHit(const physkit::RayHit& h) override { distance = std::min(distance, h.distance); }
};

struct Quiet : physkit::CollisionListener {
    int reports = 0;
    // Only counts, so the run with listeners measures the delivery of reports and hardly any work
    // in the receiver.
    void PostCollision(const physkit::CollisionReport&) override { ++reports; }
};

struct KitWorld {
    std::vector<uint8_t> terrainBytes = col::BuildSurface(Terrain());
    std::vector<uint8_t> boxBytes = col::BuildSurface({col::Box({}, {0.5f, 0.5f, 0.5f})});
    void* terrain;
    void* box;
    physkit::SurfaceManager* terrainManager;
    physkit::SurfaceManager* boxManager;
    physkit::Material material{0.5f, 0.1f};
    physkit::Environment* env;
    physkit::Body* boxes[kBoxes];
    Quiet listener;

    explicit KitWorld(bool listen)
    {
        terrain = Aligned(terrainBytes);
        box = Aligned(boxBytes);
        terrainManager = physkit::SurfaceManager::Create(terrain, terrainBytes.size());
        boxManager = physkit::SurfaceManager::Create(box, boxBytes.size());
        env = physkit::CreateEnvironment({});
        env->SetGravity({0, 0, -9.81f});
        physkit::RigidTemplate t;
        t.material = &material;
        t.immobile = true;
        env->CreatePolygonBody(terrainManager, t, {}, {});
        // The same template now serves the boxes; their mass of 10 matches the Bullet bodies.
        t.immobile = false;
        t.mass = 10;
        for (int k = 0; k < kBoxes; ++k) {
            boxes[k] = env->CreatePolygonBody(boxManager, t, {}, BoxStart(k));
            if (listen) boxes[k]->AddCollisionListener(&listener);
        }
    }
    ~KitWorld()
    {
        // Teardown runs against the order of construction: the environment with its bodies, the
        // managers the bodies were made from, then the buffers the managers were made from.
        delete env;
        delete terrainManager;
        delete boxManager;
        std::free(terrain);
        std::free(box);
    }
    static void* Aligned(const std::vector<uint8_t>& bytes)
    {
        // aligned_alloc wants a size that is a multiple of the alignment, so 20 bytes become (20 +
        // 15) & ~15 = 32. The block must be released with std::free.
        void* p = std::aligned_alloc(16, (bytes.size() + 15) & ~size_t{15});
        std::memcpy(p, bytes.data(), bytes.size());
        return p;
    }
    // Restores poses and velocities but not the environment's clock, which runs on from one
    // iteration to the next.
    void Reset()
    {
        for (int k = 0; k < kBoxes; ++k) {
            boxes[k]->MoveTo({}, BoxStart(k));
            boxes[k]->GetCore()->SetLinearVelocity(BoxVelocity(k));
            boxes[k]->GetCore()->SetAngularVelocity({});
        }
    }
    float Z(int k)
    {
        Vec3 p;
        boxes[k]->GetPose(nullptr, &p);
        return p.z;
    }
    void SimulateSecond()
    {
        // SimulateUntil takes an absolute time, so the target is the time already stepped plus one
        // second: after 90 steps, 1.5 + 1 = 2.5, passed as {2, 0.5}. Splitting off whole seconds
        // keeps the fraction precise in a float during long runs. kStep must equal the
        // environment's own step, which is not set from it.
        double t = double(env->GetStepCount()) * kStep + 1;
        env->SimulateUntil({float(std::floor(t)), float(t - std::floor(t))});
    }
};

// ------------------------------------------------------------------ Bullet alone

// The track as Bullet's own static shapes: a compound of single-triangle hulls,
// or a triangle mesh under Bullet's quantized bounding-volume tree.
enum class TerrainKind { kHulls, kMesh };

// Member order matters: the dispatcher needs the configuration, and the world keeps pointers to
// the dispatcher, broadphase and solver, so these come first and are destroyed last. The compound
// does not own its child hulls and the mesh shape refers to the mesh, so the shapes follow what
// they use.
struct BulletWorld {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    std::vector<std::unique_ptr<btConvexHullShape>> hulls;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btTriangleMesh> mesh;
    std::unique_ptr<btBvhTriangleMeshShape> meshShape;
    std::unique_ptr<btConvexHullShape> boxShape;
    std::unique_ptr<btRigidBody> terrain;
    std::unique_ptr<btRigidBody> boxes[kBoxes];

    explicit BulletWorld(TerrainKind kind)
    {
        // Switches on extra perturbed queries for convex pairs, off by default, so a face contact
        // gathers several points in one step.
        configuration.setConvexConvexMultipointIterations();
        world = std::make_unique<btDiscreteDynamicsWorld>(&dispatcher, &broadphase, &solver, &configuration);
        world->setGravity(btVector3(0, 0, -9.81f));
        btCollisionShape* terrainShape;
        if (kind == TerrainKind::kHulls) {
            compound = std::make_unique<btCompoundShape>(true, kCellsX * kCellsY * 2);
            for (const col::Ledge& l : Terrain()) {
                auto hull = std::make_unique<btConvexHullShape>();
                // Passing false puts off the bounding box, which is then computed once after the
                // last point.
                for (Vec3 p : l.points) hull->addPoint(btVector3(p.x, p.y, p.z), false);
                hull->recalcLocalAabb();
                // Bullet's default margin would thicken the triangles.
                hull->setMargin(0);
                compound->addChildShape(btTransform::getIdentity(), hull.get());
                hulls.push_back(std::move(hull));
            }
            terrainShape = compound.get();
        } else {
            mesh = std::make_unique<btTriangleMesh>();
            for (const col::Ledge& l : Terrain()) {
                auto bt = [](Vec3 p) { return btVector3(p.x, p.y, p.z); };
                mesh->addTriangle(bt(l.points[0]), bt(l.points[1]), bt(l.points[2]));
            }
            meshShape = std::make_unique<btBvhTriangleMeshShape>(mesh.get(), true);
            terrainShape = meshShape.get();
        }
        // Mass 0 makes the body static in Bullet. Without a motion state, the pose lives in the
        // body itself.
        terrain = std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, terrainShape));
        Configure(*terrain);
        world->addRigidBody(terrain.get());

        // The box shrunk by its margin, which gives its faces back.
        float corners[24];
        // Bit a of i picks the sign on axis a: i = 5, binary 101, gives (0.5, -0.5, 0.5).
        for (int i = 0; i < 8; ++i)
            for (int a = 0; a < 3; ++a) corners[3 * i + a] = (i >> a & 1) ? 0.5f : -0.5f;
        btConvexHullComputer computer;
        // The stride is 12 bytes, three floats. Faces move in by 0.04, below the clamp of 0.25 x
        // 0.5 = 0.125, so corners land at 0.46 and the margin brings the faces back to 0.5. The
        // margin comes from the returned value, the shrink actually applied.
        float shrink = computer.compute(corners, 12, 8, 0.04f, 0.25f);
        boxShape = std::make_unique<btConvexHullShape>();
        for (int i = 0; i < computer.vertices.size(); ++i) boxShape->addPoint(computer.vertices[i], false);
        boxShape->recalcLocalAabb();
        boxShape->setMargin(shrink);
        // A solid box has m (hy² + hz²) / 3 about each axis, here 10 x 0.5 / 3 = 1.67, taken from
        // the full size and not the shrunk hull.
        const float inertia = 10 * (0.25f + 0.25f) / 3;
        for (auto& b : boxes) {
            b = std::make_unique<btRigidBody>(
                btRigidBody::btRigidBodyConstructionInfo(10, nullptr, boxShape.get(), btVector3(inertia, inertia, inertia)));
            Configure(*b);
            world->addRigidBody(b.get());
            // A box that fell asleep would drop out of the simulation and make the iteration
            // cheaper.
            b->forceActivationState(DISABLE_DEACTIVATION);
        }
    }
    ~BulletWorld()
    {
        // The bodies are declared after the world and so die before it; they must leave it first,
        // or it would hold dangling pointers.
        for (auto& b : boxes) world->removeRigidBody(b.get());
        world->removeRigidBody(terrain.get());
    }
    static void Configure(btRigidBody& b)
    {
        b.setFriction(0.5f);
        b.setRestitution(0.1f);
    }
    void Reset()
    {
        for (int k = 0; k < kBoxes; ++k) {
            Vec3 p = BoxStart(k), v = BoxVelocity(k);
            btTransform t(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z));
            boxes[k]->setWorldTransform(t);
            boxes[k]->setInterpolationWorldTransform(t);
            boxes[k]->setLinearVelocity(btVector3(v.x, v.y, v.z));
            boxes[k]->setAngularVelocity(btVector3(0, 0, 0));
            // Refreshes the broadphase box at once. BulletRayCast needs this, since it casts rays
            // after Reset without a step in between.
            world->updateSingleAabb(boxes[k].get());
        }
    }
    float Z(int k) { return boxes[k]->getWorldTransform().getOrigin().z(); }
    void SimulateSecond()
    {
        // With 0 substeps Bullet advances by exactly the time given, with no accumulator or
        // interpolation, so 60 calls make one second.
        for (int i = 0; i < 60; ++i) world->stepSimulation(kStep, 0, kStep);
    }
};

// ------------------------------------------------------------------ benchmarks

template <class World>
void Simulate(benchmark::State& state, World& w)
{
    for (auto _ : state) {
        w.Reset();
        w.SimulateSecond();
    }
    // An iteration simulates one second, so iterations per second is the simulated rate. The timed
    // loop includes Reset.
    state.counters["simulated_s_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // Where the boxes end a second: on the track, the same in both worlds.
    float z = 0;
    for (int k = 0; k < kBoxes; ++k) z += w.Z(k);
    state.counters["mean_box_z"] = z / kBoxes;
}

void BM_KitSimulate(benchmark::State& state)
{
    KitWorld w(false);
    Simulate(state, w);
}

void BM_KitSimulateWithListeners(benchmark::State& state)
{
    KitWorld w(true);
    Simulate(state, w);
}

void BM_BulletSimulate(benchmark::State& state)
{
    BulletWorld w(TerrainKind::kHulls);
    Simulate(state, w);
}

void BM_BulletMeshSimulate(benchmark::State& state)
{
    BulletWorld w(TerrainKind::kMesh);
    Simulate(state, w);
}

void BM_KitRayCast(benchmark::State& state)
{
    KitWorld w(false);
    Rays rays;
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        NearestHit h;
        // Lies far beyond the ray length of 100, so a smaller value after the cast proves a hit.
        h.distance = 1e20f;
        w.env->CastRay(rays.from[i++ & 1023], {0, 0, -1}, 100, &h);
        hits += h.distance < 1e20f;
    }
    if (hits != size_t(state.iterations())) state.SkipWithError("a ray missed the track");
    state.counters["rays_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BulletRayCast(benchmark::State& state, TerrainKind kind)
{
    BulletWorld w(kind);
    // The constructor leaves all boxes at the origin; this moves them to the places where the
    // kit's boxes are created.
    w.Reset();
    Rays rays;
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        Vec3 f = rays.from[i++ & 1023];
        // Bullet takes an end point where the kit takes a direction and a length; both cover z
        // from 50 to -50.
        btVector3 from(f.x, f.y, f.z), to(f.x, f.y, f.z - 100);
        btCollisionWorld::ClosestRayResultCallback h(from, to);
        w.world->rayTest(from, to, h);
        hits += h.hasHit();
    }
    if (hits != size_t(state.iterations())) state.SkipWithError("a ray missed the track");
    state.counters["rays_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_BulletRayCast(benchmark::State& state) { BulletRayCast(state, TerrainKind::kHulls); }
void BM_BulletMeshRayCast(benchmark::State& state) { BulletRayCast(state, TerrainKind::kMesh); }

}  // namespace

BENCHMARK(BM_KitSimulate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitSimulateWithListeners)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BulletSimulate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BulletMeshSimulate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitRayCast);
BENCHMARK(BM_BulletRayCast);
BENCHMARK(BM_BulletMeshRayCast);
