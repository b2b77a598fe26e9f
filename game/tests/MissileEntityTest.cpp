// Missile entities: a template of the track's lists launched from a pod, an
// object's atomic or nothing, its key in the launched-missile list until it
// explodes, and a homing missile's target along the path graph forwards,
// backwards, or by straight distance without a path.
#include <cmath>

#include "PodFixture.h"
#include "game/core/NameKey.h"
#include "game/entity/TEntityMissile.h"
#include "physics/calls/GameCore.h"

namespace {

// Each test gets a track with a used missile type called Rocket and launches the templates made
// for it directly. The usual order is path, pods, Launch, then two calls of Update, since a target
// is chosen only on the second.
class Missiles : public PodTest {
protected:
    void SetUp() override
    {
        PodTest::SetUp();
        ASSERT_NE(Track(), nullptr);
        graph_ = &gTrack->pathGraph;
        Model("MISSILES\\Rocket.dff", 0.2f);
        Script("MISSILES\\", "Rocket");
        TUsedMissileType rocket{};
        std::strcpy(rocket.name, "Rocket");
        rocket.count = 2;
        // CreateMissileTemplates works from this list, so the type has to be in it, with model and
        // script in place, before the call.
        gUsedMissileTypes.push_back(rocket);
        ASSERT_EQ(gTrack->CreateMissileTemplates(), 1);
    }
    void TearDown() override
    {
        // The list is global and tests end with missiles still in flight, whose keys would
        // otherwise be found by the next test.
        gLaunchedMissiles.Clear();
        PodTest::TearDown();
    }

    static TEntityMissile* Template(int i)
    {
        // The node's value is itself a list of missiles. Template(0) gives its head and
        // Template(1) follows one link; a missing type or a list that is too short gives null.
        TKeyListNode* node = gTrack->missileTemplates.Find(NameKey(0, "Rocket"));
        if (!node) return nullptr;
        const TPtrListNode* entry = static_cast<TPtrList*>(node->value)->head;
        for (; entry && i > 0; --i) entry = entry->next;
        return entry ? static_cast<TEntityMissile*>(entry->value) : nullptr;
    }
    static doubles::Body* Body(TEntity* entity) { return doubles::BodyOf(entity->phys); }

    // The path along +x, a node every 10 m from x = 0 to 50.
    void StraightPath()
    {
        for (int i = 0; i < 6; ++i) nodes_.push_back(doubles::AddPathNode(graph_, {10.0f * i, 0, 0}));
        for (int i = 0; i < 5; ++i) doubles::LinkPathNodes(nodes_[i], nodes_[i + 1]);
    }
    // A pod at the position, whose nose points along +x (forward) or -x. Its
    // missiles leave along its -y axis.
    TEntityPod* PodAt(const char* name, float x, bool forward = true)
    {
        TEntityPod* pod = ComputerPod(name, static_cast<int>(gTEntityManager->pods.count) + 1);
        RwMatrix& m = Body(pod)->matrix;
        const float s = forward ? 1.0f : -1.0f;
        // Both signs keep a right-handed rotation. With s = 1, up is -x, so the -y axis that
        // missiles leave along points to +x; with s = -1, right and up both turn round and at
        // stays +z.
        m.right = {0, s, 0};
        m.up = {-s, 0, 0};
        m.at = {0, 0, 1};
        m.pos = {x, 0, 0};
        pod->position[0] = m.pos;
        // The node is found once, from the position just set, so a path has to be laid before the
        // pods that should stand on it.
        pod->pathNode = IaPilotFindNearestPathNode(&m.pos.x);
        return pod;
    }
    static bool Launched(const TEntity* missile) { return gLaunchedMissiles.Find(NameKey(0, missile->name)); }

    TIaPathGraph* graph_ = nullptr;
    std::vector<TIaPathNode*> nodes_;
};

TEST_F(Missiles, AHomingMissileLaunchesFromItsPodAndAimsAtThePodAheadOnThePath)
{
    StraightPath();
    TEntityPod* shooter = PodAt("Shooter", 0);
    // At x = 1 this pod is nearest to node 0, the shooter's own, while the one at 30 stands on
    // node 3. By straight distance it would win, so the test shows that links decide.
    TEntityPod* here = PodAt("Here", 1);
    TEntityPod* ahead = PodAt("Ahead", 30);
    Body(shooter)->speedKmh = 150;
    Body(shooter)->floatingHeight = 1.25f;
    TEntityMissile* missile = Template(0);
    ASSERT_NE(missile, nullptr);
    ASSERT_NE(missile->phys, nullptr);
    doubles::Body* body = Body(missile);
    body->missileFlags = kMissileIsLock;
    EXPECT_EQ(body->collision, 0) << "a template is frozen";

    ASSERT_EQ(missile->Launch(shooter, nullptr), 1);
    EXPECT_EQ(body->launcher, shooter);
    EXPECT_EQ(body->launchSpeedKmh, 150);
    EXPECT_EQ(body->matrix.pos.x, 0);
    EXPECT_EQ(missile->pathNode, nodes_[0]);
    EXPECT_EQ(missile->guidance, kGuidanceLaunched);
    EXPECT_TRUE(Launched(missile));
    EXPECT_EQ(RwFrameGetMatrix(RpClumpGetFrame(missile->clump))->up.x, -1) << "the clump follows";

    missile->Update();
    EXPECT_EQ(missile->guidance, kGuidanceUndecided);
    EXPECT_EQ(body->target, nullptr) << "one frame passes first";
    missile->Update();
    EXPECT_EQ(missile->guidance, kGuidanceForward);
    EXPECT_NEAR(missile->angle, 0, 1e-3);
    EXPECT_EQ(body->target, ahead) << "three links ahead beats the missile's own node";
    EXPECT_NE(body->target, here);

    // The hit runs the missile's script with the missile as CURRENT; the
    // explosion takes its key out of the list.
    Log();
    Manager().current = shooter;
    MissileRunScriptFnc1(missile);
    EXPECT_EQ(Log(), "Rocket.Fnc1;");
    EXPECT_EQ(Manager().current, shooter);
    LaunchedMissileRemove(NameKey(0, missile->name));
    EXPECT_FALSE(Launched(missile));
}

TEST_F(Missiles, AMissileLaunchedAgainstThePathSearchesItBackwards)
{
    StraightPath();
    TEntityPod* shooter = PodAt("Shooter", 30, false);
    // Nodes 1 and 5 are both two links from the shooter's node 3, so only the direction of the
    // search can decide between these pods.
    TEntityPod* behind = PodAt("Behind", 10);
    PodAt("Ahead", 50);
    TEntityMissile* missile = Template(1);
    Body(missile)->missileFlags = kMissileIsLock;
    ASSERT_EQ(missile->Launch(shooter, nullptr), 1);
    missile->Update();
    missile->Update();
    EXPECT_EQ(missile->guidance, kGuidanceBackward);
    EXPECT_GT(std::fabs(missile->angle), 90);
    EXPECT_EQ(Body(missile)->target, behind);
}

TEST_F(Missiles, WithoutAPathTheNearestPodWithinAHundredMetresIsAimedAt)
{
    struct Case {
        float distance;
        bool aimed;
    };
    for (const Case& c : {Case{99, true}, Case{101, false}}) {
        TEntityPod* shooter = PodAt("Shooter", 0);
        TEntityPod* pod = PodAt("Far", c.distance);
        // This pod and the dead one at 6 are nearer than the pod at 99 or 101, so either would be
        // the target if its mark were ignored.
        TEntityPod* excluded = PodAt("Excluded", 5);
        excluded->targetExcluded = 1;
        TEntityPod* dead = PodAt("Dead", 6);
        dead->dead = 1;
        TEntityMissile* missile = Template(0);
        Body(missile)->missileFlags = kMissileIsLock;
        // The same template flies in both rounds, so the first round's target must not linger into
        // the second, which expects none.
        Body(missile)->target = nullptr;
        ASSERT_EQ(missile->Launch(shooter, nullptr), 1);
        missile->Update();
        missile->Update();
        EXPECT_EQ(Body(missile)->target, c.aimed ? pod : nullptr) << c.distance;
    }
}

TEST_F(Missiles, ATrackPointLaunchesOnlyFromItsAtomicAndARemoteShooterKeepsNoKey)
{
    Model("OBJETS3D\\T1\\post.dff");
    TEntity* post = Manager().CreateEntity(kEntityTrackObject, "post", "post.dff", nullptr, 0);
    ASSERT_NE(post, nullptr);
    ASSERT_EQ(post->phys, nullptr);
    TEntityMissile* missile = Template(0);
    // The post has no physics body to start from, so Launch needs the name of an atomic; without
    // it, it returns 0 and lists no key.
    EXPECT_EQ(missile->Launch(post, nullptr), 0);
    EXPECT_FALSE(Launched(missile));
    EXPECT_EQ(missile->Launch(post, "body"), 1);
    EXPECT_EQ(Body(missile)->launchSpeedKmh, 0);
    EXPECT_TRUE(Launched(missile));

    // Another station's pod: its missile follows the network and is not ours
    // to report; its mine is left to fall.
    struct Case {
        uint16_t flags;
        float networkControl;
    };
    for (const Case& c : {Case{0, 0}, Case{kMissileIsMine, -1}}) {
        TEntityPod* remote = PodAt("POD_NET2", 0);
        remote->remote = 1;
        TEntityMissile* shot = Template(1);
        Body(shot)->missileFlags = c.flags;
        // Starting from -1 makes a write by Launch visible: it sets 0 for the missile without
        // flags and leaves -1 for the mine.
        Body(shot)->networkControl = -1;
        ASSERT_EQ(shot->Launch(remote, nullptr), 1);
        EXPECT_EQ(Body(shot)->networkControl, c.networkControl);
        EXPECT_FALSE(Launched(shot));
    }
}

}  // namespace
