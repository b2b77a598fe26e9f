// The kit's hull contacts give Bullet's own contacts, point for point, for
// hulls driven over a road, past and into a wall block and over a kerb, in a
// mesh placed away from the origin and turned, and past and into another hull.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "HullContacts.h"

namespace {

using physkit::HullContacts;

// A collision world with Bullet's contacts or the kit's.
struct Scene {
    explicit Scene(bool kit)
        : configuration(kit ? HullContacts::Construction() : btDefaultCollisionConstructionInfo()),
          dispatcher(&configuration),
          world(&dispatcher, &broadphase, &configuration)
    {
        configuration.setConvexConvexMultipointIterations();
        if (kit) contacts.Register(configuration, dispatcher);
    }
    ~Scene()
    {
        for (auto& o : objects) world.removeCollisionObject(o.get());
    }
    // A still mesh, or a hull that may move.
    btCollisionObject* Add(btCollisionShape* shape, const btTransform& at)
    {
        objects.push_back(std::make_unique<btCollisionObject>());
        if (!shape->isConcave()) objects.back()->setCollisionFlags(0);
        objects.back()->setCollisionShape(shape);
        objects.back()->setWorldTransform(at);
        world.addCollisionObject(objects.back().get());
        return objects.back().get();
    }
    // Every contact point of every manifold, in the dispatcher's order.
    std::vector<uint32_t> Contacts(int* points)
    {
        std::vector<float> out;
        for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
            const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
            out.push_back(float(m->getNumContacts()));
            *points += m->getNumContacts();
            for (int k = 0; k < m->getNumContacts(); ++k) {
                const btManifoldPoint& p = m->getContactPoint(k);
                for (const btVector3* v : {&p.m_localPointA, &p.m_localPointB, &p.m_positionWorldOnA, &p.m_positionWorldOnB,
                                           &p.m_normalWorldOnB})
                    out.insert(out.end(), {v->x(), v->y(), v->z()});
                out.insert(out.end(), {p.m_distance1, float(p.m_partId0), float(p.m_partId1), float(p.m_index0),
                                       float(p.m_index1), float(p.m_lifeTime)});
            }
        }
        std::vector<uint32_t> bits(out.size());
        if (!out.empty()) std::memcpy(bits.data(), out.data(), out.size() * sizeof(float));
        return bits;
    }

    HullContacts contacts;
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btCollisionWorld world;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
};

void AddQuad(btTriangleMesh& mesh, btVector3 a, btVector3 b, btVector3 c, btVector3 d)
{
    mesh.addTriangle(a, b, c);
    mesh.addTriangle(a, c, d);
}

// A road of 2 m squares at y = 0 over x, z in -10..10 and -6..6; a wall
// block on it at x 2..6, z 3..3.5, 1 m high; a kerb sloping up from z = -3
// to 0.3 m at z = -3.8 along x -10..10.
std::unique_ptr<btTriangleMesh> Track()
{
    auto mesh = std::make_unique<btTriangleMesh>();
    for (float x = -10; x < 10; x += 2)
        for (float z = -6; z < 6; z += 2) AddQuad(*mesh, {x, 0, z}, {x, 0, z + 2}, {x + 2, 0, z + 2}, {x + 2, 0, z});
    const float x0 = 2, x1 = 6, z0 = 3, z1 = 3.5f, h = 1;
    AddQuad(*mesh, {x0, h, z0}, {x0, h, z1}, {x1, h, z1}, {x1, h, z0});
    AddQuad(*mesh, {x0, 0, z0}, {x0, h, z0}, {x1, h, z0}, {x1, 0, z0});
    AddQuad(*mesh, {x1, 0, z1}, {x1, h, z1}, {x0, h, z1}, {x0, 0, z1});
    AddQuad(*mesh, {x0, 0, z1}, {x0, h, z1}, {x0, h, z0}, {x0, 0, z0});
    AddQuad(*mesh, {x1, 0, z0}, {x1, h, z0}, {x1, h, z1}, {x1, 0, z1});
    AddQuad(*mesh, {-10, 0, -3}, {10, 0, -3}, {10, 0.3f, -3.8f}, {-10, 0.3f, -3.8f});
    return mesh;
}

// A pod-like hull, 4 m long (x), 0.8 m high and 2 m wide, narrower on top.
std::unique_ptr<btConvexHullShape> Hull(btVector3 offset)
{
    auto hull = std::make_unique<btConvexHullShape>();
    for (float x : {-2.0f, 2.0f})
        for (float z : {-1.0f, 1.0f}) {
            hull->addPoint(offset + btVector3(x, -0.4f, z), false);
            hull->addPoint(offset + btVector3(x * 0.8f, 0.4f, z * 0.7f), false);
        }
    hull->recalcLocalAabb();
    return hull;
}

struct Drive {
    std::string name;
    btVector3 start;  // in the axes of what it meets
    btVector3 step;   // a frame's move
    float tilt;       // about the hull's length, radians
    bool compound;    // two hulls in a compound, as the pods' ledges
    bool stillFirst;  // what it meets is the pair's first body (a lone hull meets a mesh swapped)
    float meshMargin;
    int touches;  // 1 touches at some frame, 0 never, -1 either
};

// The mesh or hull met, away from the origin and turned about the vertical.
const btTransform kStillAt(btQuaternion(btVector3(0, 1, 0), 0.5f), btVector3(300, -20, 500));

// Two driving hulls: one alone, and two halves in a compound.
struct Driven {
    std::unique_ptr<btConvexHullShape> whole = Hull({0, 0, 0}), front = Hull({1, 0, 0}), back = Hull({-1, 0, 0});
    btCompoundShape compound;
    Driven()
    {
        compound.addChildShape(btTransform::getIdentity(), front.get());
        compound.addChildShape(btTransform::getIdentity(), back.get());
        for (btConvexHullShape* h : {front.get(), back.get(), whole.get()}) h->setMargin(0.04f);
    }
};

// Drives the hull frame by frame against the still shape, in Bullet's world
// and the kit's, and expects the same contacts at each frame.
void ExpectBulletsContacts(const Drive& d, Driven& driven, btCollisionShape* still)
{
    SCOPED_TRACE(d.name);
    btCollisionShape* hull = d.compound ? static_cast<btCollisionShape*>(&driven.compound) : driven.whole.get();
    Scene bullet(false), kit(true);
    btCollisionObject* hulls[2];
    int k = 0;
    for (Scene* s : {&bullet, &kit}) {
        btCollisionObject* first = s->Add(d.stillFirst ? still : hull, kStillAt);
        btCollisionObject* second = s->Add(d.stillFirst ? hull : still, kStillAt);
        hulls[k++] = d.stillFirst ? second : first;
    }
    int points = 0, kitPoints = 0;
    for (int frame = 0; frame < 30; ++frame) {
        const btTransform local(btQuaternion(btVector3(1, 0, 0), d.tilt), d.start + d.step * btScalar(frame));
        for (btCollisionObject* h : hulls) h->setWorldTransform(kStillAt * local);
        bullet.world.performDiscreteCollisionDetection();
        kit.world.performDiscreteCollisionDetection();
        ASSERT_EQ(bullet.Contacts(&points), kit.Contacts(&kitPoints)) << "frame " << frame;
    }
    if (d.touches >= 0) {
        EXPECT_EQ(points > 0, d.touches == 1) << points << " points";
    }
}

}  // namespace

TEST(HullContacts, AgainstAMeshGiveBulletsContactsPointForPoint)
{
    std::vector<Drive> drives = {
        {"hovering over the road", {-8, 0.9f, 0}, {0.5f, 0, 0.05f}, 0, false, false, 0, 0},
        {"sliding on the road", {-8, 0.41f, 0}, {0.5f, -0.002f, 0}, 0, false, false, 0, 1},
        {"sunk into the road", {-8, 0.35f, 0}, {0.4f, 0, 0}, 0, true, false, 0, 1},
        {"rolled onto a corner", {-8, 0.8f, 0}, {0.4f, 0, 0}, 0.35f, false, true, 0, 1},
        {"past the wall within a hair", {-6, 0.8f, 1.97f}, {0.6f, 0, 0}, 0, false, false, 0, 1},
        {"past the wall within the slack", {-6, 0.8f, 1.9f}, {0.6f, 0, 0}, 0, true, true, 0, 0},
        {"past the wall with room", {-6, 0.8f, 1.5f}, {0.6f, 0, 0}, 0.05f, false, false, 0, 0},
        {"scraping into the wall", {-6, 0.8f, 2.06f}, {0.6f, 0, 0}, 0, true, false, 0, 1},
        {"head on into the wall's end", {-4, 0.7f, 3.2f}, {0.3f, 0, 0}, 0, false, false, 0, 1},
        {"over the kerb's edge", {-8, 0.75f, -2.5f}, {0.5f, 0, -0.05f}, 0.1f, true, false, 0, 1},
        {"past the wall, a thick mesh margin", {-6, 0.8f, 1.93f}, {0.6f, 0, 0}, 0, false, false, 0.04f, 1},
        {"high above everything", {-8, 5, 0}, {1, 0, 0}, 0, false, false, 0, 0},
    };
    // Through the band where a contact is kept or not: gaps of 0 to 12 cm to
    // the wall's side and to the road, a little turned.
    for (int mm = 0; mm <= 120; mm += 4) {
        const float gap = float(mm) / 1000;
        const std::string name = "a gap of " + std::to_string(mm) + " mm";
        drives.push_back({name, {-6, 0.8f, 2 - gap}, {0.6f, 0, 0.001f}, 0.01f, mm % 8 == 0, false, 0, -1});
        drives.push_back({name, {-8, 0.4f + gap, 0}, {0.5f, 0, 0}, 0.004f, mm % 8 != 0, true, 0, -1});
    }
    std::unique_ptr<btTriangleMesh> track = Track();
    Driven driven;
    for (const Drive& d : drives) {
        btBvhTriangleMeshShape mesh(track.get(), true);
        mesh.setMargin(d.meshMargin);
        ExpectBulletsContacts(d, driven, &mesh);
    }
}

TEST(HullContacts, AgainstAHullGiveBulletsContactsPointForPoint)
{
    // The hull met stands at the origin of its axes, 4 m long along x.
    std::vector<Drive> drives = {
        {"alongside with room", {-8, 0, 2.5f}, {0.5f, 0, 0}, 0, false, false, 0, 0},
        {"alongside within a hair", {-8, 0, 2.03f}, {0.5f, 0, 0}, 0, true, false, 0, 1},
        {"alongside, scraping", {-8, 0.1f, 1.95f}, {0.5f, 0, 0}, 0.1f, false, true, 0, 1},
        {"nose into its tail", {-9, 0.05f, 0.3f}, {0.2f, 0, 0}, 0, true, true, 0, 1},
        {"over its top", {-8, 0.9f, 0}, {0.5f, 0, 0}, 0.2f, false, false, 0, 1},
        {"high above it", {-8, 3, 0}, {0.5f, 0, 0}, 0, true, false, 0, 0},
        {"touching, then gone at a leap", {0, 0, 1.99f}, {0, 0, 0.2f}, 0, false, false, 0, 1},
    };
    // Gaps of 0 to 30 cm, as far as their boxes meet in the broadphase, closing
    // or opening a little.
    for (int mm = 0; mm <= 300; mm += 6) {
        const float gap = float(mm) / 1000;
        const std::string name = "a gap of " + std::to_string(mm) + " mm";
        drives.push_back({name, {-8, 0, 2 + gap}, {0.5f, 0, mm % 12 ? 0.003f : -0.003f}, 0.01f, mm % 12 == 0, mm % 18 == 0, 0, -1});
    }
    auto still = Hull({0, 0, 0});
    still->setMargin(0.04f);
    Driven driven;
    for (const Drive& d : drives) ExpectBulletsContacts(d, driven, still.get());
}
