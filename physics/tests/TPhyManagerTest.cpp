// The physics manager, its filters and its part registry.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "Seams.h"
#include "colwriter/ColWriter.h"
#include "physics/objects/CollisionFile.h"
#include "physics/objects/TPhyCollisionFilter.h"
#include "physics/objects/TPhyCollisionListener.h"
#include "physics/objects/TPhyManager.h"
#include "physics/objects/TPhyObjectListener.h"
#include "physkit/Environment.h"

namespace {

using physkit::Vec3;

// Every test runs against a fresh manager in the global gTPhyManager, built after the seams are
// reset and deleted before they are reset again. The manager starts without an environment, so a
// test has to call CreateEnvironment before it can use Ball.
class TPhyManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        seams::Reset();
        gTPhyManager = new TPhyManager;
    }
    void TearDown() override
    {
        // gtest calls TearDown before it destroys the fixture's members, so material_ and infos_,
        // whose bare addresses the balls were given, still exist while the manager goes.
        delete gTPhyManager;
        gTPhyManager = nullptr;
        seams::Reset();
    }

    // A sphere in the manager's environment carrying a part record of that kind
    // (or none) and that group.
    physkit::Body* Ball(int kind, const char* group = "", Vec3 at = {}, float mass = 1)
    {
        physkit::RigidTemplate t;
        t.mass = mass;
        t.immobile = mass == 0;
        t.material = &material_;
        t.group = group;
        physkit::Body* b = gTPhyManager->environment->CreateSphereBody(0.5f, t, {}, at);
        if (kind >= 0) {
            // Each record has its own allocation because the body is given its bare address:
            // growing the vector moves the unique_ptrs but not the records they own. With kind -1
            // the client data is left alone.
            infos_.push_back(std::make_unique<TPhyPartInfo>());
            infos_.back()->kind = uint32_t(kind);
            b->SetClientData(infos_.back().get());
        }
        return b;
    }

    physkit::Material material_{0.5f, 0};
    std::vector<std::unique_ptr<TPhyPartInfo>> infos_;
};

TEST_F(TPhyManagerTest, TheTimeGoesToTheKitAsWholeSecondsAndTheirFraction)
{
    TPhyManager* m = gTPhyManager;
    EXPECT_EQ(m->environment, nullptr);
    EXPECT_EQ(m->GetTime(), 0);
    ASSERT_NE(m->registry, nullptr);
    ASSERT_NE(m->collisionListener, nullptr);
    EXPECT_EQ(m->collisionListener->interfaceWord, 1u);

    ASSERT_EQ(m->CreateEnvironment(0, 0, -9.81f), 1u);
    m->SetTime(0);
    // 3.75 splits into 3 and 0.75, which a float holds exactly, so the checks below can ask for
    // equality instead of a tolerance.
    EXPECT_EQ(m->AdvanceTime(3.75f), 3.75f);
    m->Step();
    physkit::Time t = m->environment->GetCurrentTime();
    EXPECT_EQ(t.seconds, 3.0f);
    EXPECT_EQ(t.fraction, 0.75f);
    EXPECT_EQ(m->environment->GetStepCount(), 225u);  // 3.75 s of 1/60 s steps

    // A second environment is refused; the first keeps its gravity.
    physkit::Environment* first = m->environment;
    EXPECT_EQ(m->CreateEnvironment(0, -1, 0), 0u);
    EXPECT_EQ(m->environment, first);
    float g[3];
    m->GetGravity(g);
    EXPECT_EQ(g[2], -9.81f);
    m->SetGravity(1, 2, 3);
    m->GetGravity(g);
    EXPECT_EQ(g[0], 1);
    EXPECT_EQ(g[1], 2);
}

TEST_F(TPhyManagerTest, TheNetworkFilterLetsOnlyPodsCollideAndTheGroupFilterKeepsGroupsApart)
{
    ASSERT_EQ(gTPhyManager->CreateEnvironment(0, 0, 0), 1u);
    TPhyCollisionFilter network;
    physkit::GroupFilter group;
    // The two filters are judged apart: network expects 1 only where one body is of kind 6 and the
    // other of kind 0 or 6, while group goes by the group names and ignores the kinds.
    struct Case {
        int kindA, kindB;  // -1: no part record
        const char *groupA, *groupB;
        uint32_t network, group;
    } cases[] = {
        {6, 0, "", "", 1, 1},        // a pod and a track part
        {0, 6, "", "", 1, 1},
        {6, 6, "", "", 1, 1},        // two pods
        {0, 0, "", "", 0, 1},        // two track parts
        {7, 0, "up", "", 0, 1},      // an "_up" part and the track
        {8, 0, "", "", 0, 1},        // a pod of another station
        {6, -1, "", "", 0, 1},       // a body without its record
        {0, 0, "up", "up", 0, 0},
        {0, 0, "falling", "falling", 0, 0},
        {0, 0, "fallingobj1", "fallingobj2", 0, 0},  // the first 8 characters
        {0, 0, "falling", "up", 0, 1},
    };
    for (const Case& c : cases) {
        physkit::Body* a = Ball(c.kindA, c.groupA);
        physkit::Body* b = Ball(c.kindB, c.groupB);
        EXPECT_EQ(network.CheckPair(a, b), c.network) << c.kindA << "/" << c.kindB;
        EXPECT_EQ(group.CheckPair(a, b), c.group) << c.groupA << "/" << c.groupB;
        delete a;
        delete b;
    }
    physkit::Body* pod = Ball(6);
    EXPECT_EQ(network.CheckPair(pod, pod), 0u);
    EXPECT_EQ(group.CheckPair(pod, pod), 0u);
}

TEST_F(TPhyManagerTest, TheEnvironmentGetsTheFilterOfTheGameKind)
{
    // A track part (kind 0) under a dropped part of kind 0 and a pod (kind 6): in a
    // network game only the pod lands on it.
    for (uint32_t network : {0u, 1u}) {
        SCOPED_TRACE(network);
        // The kind of game is set first and the manager from SetUp is replaced, so that the new
        // manager and its environment are both created under the value being tested.
        seams::network = network;
        delete gTPhyManager;
        gTPhyManager = new TPhyManager;
        ASSERT_EQ(gTPhyManager->CreateEnvironment(0, 0, -9.81f), 1u);
        physkit::Body* road[2] = {Ball(0, "", {0, 0, 0}, 0), Ball(0, "", {5, 0, 0}, 0)};
        physkit::Body* part = Ball(0, "", {0, 0, 2});
        physkit::Body* pod = Ball(6, "", {5, 0, 2});
        gTPhyManager->AdvanceTime(1.5f);
        gTPhyManager->Step();
        Vec3 p;
        part->GetPose(nullptr, &p);
        // The balls have radius 0.5, so a fall from z = 2 ends at about z = 1 if the pair
        // collides. If it does not, 1.5 s of free fall covers 11 m and the part is near z = -9,
        // far below the limit of -1.
        EXPECT_EQ(p.z < -1, network == 1);
        pod->GetPose(nullptr, &p);
        EXPECT_GT(p.z, 0.5f);
        (void)road;
    }
}

TEST_F(TPhyManagerTest, RemovePartTakesTheLastHolderOfTheName)
{
    TPhyObjectListener& r = *gTPhyManager->registry;
    const char* names[] = {"road_Object", "wall_Object", "road_Object", "Pod"};
    // The loop index doubles as the radius and so identifies each holder later on. Names repeat
    // every four: the roads are the even indexes, twenty in all, and the last of them is 38.
    for (int i = 0; i < 40; ++i) {
        auto* h = new TPhyPartHolder;
        std::strcpy(h->name, names[i % 4]);
        h->radius = float(i);
        ASSERT_EQ(r.AddPart(h), 1u);
    }
    ASSERT_EQ(r.count, 40);
    EXPECT_GE(r.capacity, 40);
    EXPECT_EQ(r.RemovePart("road_Object"), 1u);
    EXPECT_EQ(r.count, 39);
    EXPECT_EQ(r.parts[37]->radius, 37);  // the 39th holder was the last road
    EXPECT_EQ(r.parts[38]->radius, 39);
    EXPECT_EQ(r.RemovePart("ROAD_OBJECT"), 0u);
    EXPECT_EQ(r.RemovePart("nothing"), 0u);
    for (int i = 0; i < 19; ++i) EXPECT_EQ(r.RemovePart("road_Object"), 1u);
    EXPECT_EQ(r.RemovePart("road_Object"), 0u);
    EXPECT_EQ(r.count, 20);
    // Once the twenty roads are gone, holder 1 has moved from index 1 to the front: the holders
    // behind a removed one close up and keep their order.
    EXPECT_STREQ(r.parts[0]->name, "wall_Object");
    EXPECT_EQ(r.parts[0]->radius, 1);

    const int32_t* s = r.GetSettings();
    EXPECT_EQ(s[0], 10);
    EXPECT_EQ(s[1], 40);
    EXPECT_EQ(s[2], 1000);
    EXPECT_EQ(s[3], 40);
    r.RemoveAllParts();
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.parts, nullptr);
}

TEST_F(TPhyManagerTest, StreamingBringsNearPartsInAndTakesThemOut)
{
    ASSERT_EQ(gTPhyManager->CreateEnvironment(0, 0, 0), 1u);
    col::Part part;
    part.ledges = {col::Box({}, {1, 1, 1})};
    col::ColWriter w;
    w.Add(part);
    std::vector<uint8_t> bytes = w.Build();
    TPhyColFile file;
    ASSERT_EQ(ParseCollisionFile(bytes.data(), bytes.size(), "part.col", &file, nullptr), kColRead);
    // One surface manager serves all three holders, which are given only its bare pointer, so it
    // has to outlive their use of it.
    std::unique_ptr<physkit::SurfaceManager> manager(
        physkit::SurfaceManager::Create(file.parts[0].surface, file.parts[0].header.surfaceSize));

    TPhyObjectListener& r = *gTPhyManager->registry;
    TPhyPartInfo infos[3];
    const char* names[] = {"near_Object", "far_Object", "Pod"};
    const float xs[] = {3, 100, 4};
    for (int i = 0; i < 3; ++i) {
        auto* h = new TPhyPartHolder;
        std::strcpy(h->name, names[i]);
        h->position[0] = xs[i];
        h->orientation[3] = 1;
        h->radius = 2;
        h->material = &material_;
        h->surfaceManager = manager.get();
        h->info = &infos[i];
        infos[i].holder = h;
        r.AddPart(h);
    }
    physkit::Body* requester = Ball(6);
    // The holders at x = 3 and x = 4 lie within 5 m of the origin and get bodies; the one at 100
    // stays without.
    r.EnsureObjectsNear(requester, {0, 0, 0}, 5);
    physkit::Body* near = r.parts[0]->body;
    ASSERT_NE(near, nullptr);
    EXPECT_EQ(r.parts[1]->body, nullptr);
    ASSERT_NE(r.parts[2]->body, nullptr);
    EXPECT_STREQ(near->GetName(), "near_Object");
    EXPECT_EQ(near->GetClientData(), &infos[0]);
    EXPECT_TRUE(near->GetCore()->IsImmobile());
    EXPECT_FLOAT_EQ(near->GetCore()->GetMass(), 0.05f);
    EXPECT_TRUE(near->IsCollisionEnabled());

    // Released: the pose goes back to the holder and the body away; "Pod" stays.
    near->MoveTo({}, {3, 1, 0});
    r.ReleaseObject(near);
    EXPECT_EQ(r.parts[0]->body, nullptr);
    EXPECT_EQ(r.parts[0]->position[1], 1);
    physkit::Body* pod = r.parts[2]->body;
    r.ReleaseObject(pod);
    EXPECT_EQ(r.parts[2]->body, pod);
    // OnObjectDeleted only breaks the link between holder and body and returns the holder. The
    // body is still the caller's to delete, as happens below.
    EXPECT_EQ(r.OnObjectDeleted(pod), r.parts[2]);
    EXPECT_EQ(r.parts[2]->body, nullptr);
    delete pod;
    EXPECT_EQ(r.OnObjectDeleted(requester), nullptr);
}

}  // namespace
