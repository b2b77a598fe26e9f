// Entities: models shared through the cache with their levels of detail,
// script look-up, physical objects, life and death events, containment tests
// along a step, groups and the bonus pick-up.
#include <algorithm>
#include <cmath>

#include "RaceFixture.h"
#include "game/core/NameKey.h"
#include "game/engine/TRwObject.h"
#include "game/entity/TEntityBonus.h"
#include "game/entity/TEntityTrigger.h"
#include "game/pod/TEntityPod.h"
#include "physics/calls/GameCore.h"
#include "game/main/GameTick.h"
#include "script/functions/EntityLookup.h"
#include "script/host/TScriptObject.h"

namespace {

class Entities : public RaceTest {
protected:
    TEntity* Create(uint8_t type, const char* name, const char* model = nullptr, const char* script = nullptr,
                    uint16_t flags = 0)
    {
        return Manager().CreateEntity(type, name, model, script, flags);
    }
    TRwObject* Record(TEntity* entity) { return entity->model; }

    // A pod whose physical object spans ±1 (half size 1), at the positions
    // given oldest first.
    TEntity* Pod(const char* name, std::initializer_list<RwVector3> path = {})
    {
        TEntity* pod = Create(kEntityPod, name, "vul.dff");
        for (RwVector3 p : path) Move(pod, p);
        return pod;
    }
    static void Move(TEntity* entity, RwVector3 to)
    {
        entity->position[2] = entity->position[1];
        entity->position[1] = entity->position[0];
        entity->position[0] = to;
    }
    TEntityTrigger* Trigger(const char* name, uint8_t kind, std::initializer_list<float> size)
    {
        auto* trigger = static_cast<TEntityTrigger*>(Create(kEntityTrigger, name));
        RwMatrix at;
        RwMatrixSetIdentity(&at);
        EXPECT_EQ(trigger->InitTrigger(kind, std::data(size), &at), 1);
        return trigger;
    }
};

// An entity that records the events it receives.
class Probe : public TEntity {
public:
    Probe(uint8_t type, const char* name) : TEntity(type, name, nullptr, nullptr, 0) {}
    using TEntity::notify;
    int32_t notify(int32_t event, int32_t value, int32_t extra, const TEventObjects* objects) override
    {
        events.push_back(event);
        values.push_back(value);
        return TEntity::notify(event, value, extra, objects);
    }
    std::vector<int32_t> events, values;
};

TEST_F(Entities, ObjectsOfOneModelShareItsCacheRecordAndOnlyTheLoaderReadsLevels)
{
    Model("OBJETS3D\\box.dff");
    Model("OBJETS3D\\box_LOD1.dff", 0.5f);
    Model("OBJETS3D\\box_LOD2.dff", 0.25f);
    TEntity* a = Create(kEntityTrackObject, "a", "box.dff");
    TEntity* b = Create(kEntityTrackObject, "b", "box.dff");
    ASSERT_NE(a->clump, nullptr);
    ASSERT_NE(b->clump, nullptr);
    EXPECT_EQ(a->lodCount, 3);
    EXPECT_EQ(a->sharedModel, 0);
    EXPECT_EQ(b->lodCount, 1);
    EXPECT_EQ(b->sharedModel, 1);
    EXPECT_NE(a->clump, b->clump);
    ASSERT_EQ(Record(a), Record(b));
    EXPECT_EQ(Record(a)->clump, a->clump);
    EXPECT_EQ(Record(a)->useCount, 2u);
    EXPECT_EQ(gTEngine->modelCache.count, 1u);

    EXPECT_EQ(Manager().DeleteEntity("b"), 1);
    EXPECT_EQ(Record(a)->useCount, 1u);

    // The loader goes while a clone lives on: the next user of the model reads
    // it again instead of cloning a freed clump.
    TEntity* c = Create(kEntityTrackObject, "c", "box.dff");
    TRwObject* record = Record(c);
    EXPECT_EQ(Manager().DeleteEntity("a"), 1);
    EXPECT_EQ(record->clump, nullptr);
    TEntity* d = Create(kEntityTrackObject, "d", "box.dff");
    ASSERT_NE(d->clump, nullptr);
    EXPECT_EQ(d->sharedModel, 0);
    EXPECT_EQ(record->clump, d->clump);
    EXPECT_EQ(record->useCount, 2u);
    Manager().DeleteEntity("c");
    Manager().DeleteEntity("d");
    EXPECT_EQ(gTEngine->modelCache.count, 0u);
}

TEST_F(Entities, PodsAndInterfaceObjectsKeepACacheRecordEachAndAMissingModelLeavesNone)
{
    Model("PODS\\vul\\vul.dff");
    Model("INTERFACES\\button.dff");
    EXPECT_EQ(Create(kEntityPod, "p1", "vul.dff")->sharedModel, 0);
    EXPECT_EQ(Create(kEntityPod, "p2", "vul.dff")->sharedModel, 0);
    EXPECT_EQ(Create(kEntityInterfaceObject, "b1", "button.dff")->sharedModel, 0);
    EXPECT_EQ(Create(kEntityInterfaceObject, "b2", "button.dff")->sharedModel, 0);
    EXPECT_EQ(gTEngine->modelCache.count, 4u);
    TEntity* ghost = Create(kEntityTrackObject, "ghost", "nothing.dff");
    EXPECT_EQ(ghost->clump, nullptr);
    EXPECT_EQ(ghost->model, nullptr);
    EXPECT_EQ(gTEngine->modelCache.count, 4u);
}

TEST_F(Entities, PodsOfAModelShareItsShadowModelThroughTheCache)
{
    Model("PODS\\vul\\vul.dff");
    Model("PODS\\vul\\vul_Shadow.dff");
    Model("PODS\\kra\\kra.dff");
    TEntityPod* first = AsPod(Create(kEntityPod, "p1", "vul.dff"));
    TEntityPod* second = AsPod(Create(kEntityPod, "p2", "vul.dff"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first->shadowClump, nullptr);
    ASSERT_NE(second->shadowClump, nullptr);
    EXPECT_NE(first->shadowClump, second->shadowClump);
    TKeyListNode* node = gTEngine->modelCache.Find(NameKey(0, "vul_Shadow.dff"));
    ASSERT_NE(node, nullptr);
    auto* record = static_cast<TRwObject*>(node->value);
    EXPECT_EQ(record->clump, first->shadowClump);
    EXPECT_EQ(record->useCount, 2u);
    // The shadow model is drawn by the shadow effect alone: it joins no world.
    EXPECT_EQ(RpClumpGetWorld(first->shadowClump), nullptr);

    // A pod model without a shadow file: no shadow and no record.
    TEntityPod* plain = AsPod(Create(kEntityPod, "p3", "kra.dff"));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->shadowClump, nullptr);
    EXPECT_EQ(gTEngine->modelCache.Find(NameKey(0, "kra_Shadow.dff")), nullptr);
    Manager().DeleteEntity("p3");

    // The loader goes first: the record forgets its clump, the clone lives on,
    // and the last pod takes the record with it.
    EXPECT_EQ(Manager().DeleteEntity("p1"), 1);
    EXPECT_EQ(record->clump, nullptr);
    EXPECT_EQ(record->useCount, 1u);
    EXPECT_EQ(Manager().DeleteEntity("p2"), 1);
    EXPECT_EQ(gTEngine->modelCache.Find(NameKey(0, "vul_Shadow.dff")), nullptr);
}

TEST_F(Entities, ScriptsAreLookedUpWithTheModeSuffixThenWithoutThenByModel)
{
    Host();
    File("SCRIPTS\\wallP.lua", "wallP = {}");
    File("SCRIPTS\\wall.lua", "wall = {}");
    File("SCRIPTS\\box.lua", "box = {}");
    struct Case {
        int state;
        const char* script;
        const char* model;
        const char* expected;  // null: no script
    } cases[] = {
        {5, "wall", nullptr, "wallP"},
        {2, "wall", nullptr, "wall"},
        {5, "door", "box.dff", "box"},
        {5, "door", nullptr, nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        gGameState = static_cast<uint8_t>(c.state);
        const std::string name = "e" + std::to_string(n++);
        TEntity* entity = Create(kEntityTrackObject, name.c_str(), c.model, c.script);
        if (!c.expected) {
            EXPECT_EQ(entity->script, nullptr) << name;
            continue;
        }
        ASSERT_NE(entity->script, nullptr) << name;
        EXPECT_STREQ(entity->script->className, c.expected) << name;
    }
}

TEST_F(Entities, PodsReadTheirParameterSetsFromTheComputerOrTheirOwnFiles)
{
    File("PODS\\Pod_IA.INI", "");
    File("PODS\\Pod_IA_LoopExt.INI", "");
    File("PODS\\vul\\vul.INI", "");
    File("PODS\\vul\\vul_TubeInt.INI", "");
    File("PODS\\TPhyPodParams.ini", "");

    TEntity* ia = Create(kEntityPod, "ia", "vul.dff", nullptr, kEntityComputer);
    doubles::Body* body = doubles::BodyOf(ia->phys);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->collisionPath, "PODS\\Pod_IA.col");
    using Files = std::vector<std::string>;
    EXPECT_EQ(body->setFiles[0], (Files{"PODS\\Pod_IA.INI", "PODS\\vul\\vul.INI"}));
    EXPECT_EQ(body->setFiles[1], (Files{"PODS\\Pod_IA.INI", "PODS\\vul\\vul.INI", "PODS\\vul\\vul_TubeInt.INI"}));
    EXPECT_EQ(body->setFiles[6], (Files{"PODS\\Pod_IA.INI", "PODS\\vul\\vul.INI", "PODS\\Pod_IA_LoopExt.INI"}));
    for (int i = 0; i < kPodParamSets; ++i) {
        EXPECT_EQ(body->setNames[i], "ia");
        EXPECT_EQ(body->strafeTourneCoef[i], 10000.0f);
    }
    EXPECT_EQ(body->grip[0], 1500.0f);
    EXPECT_EQ(body->grip[1], 1.0f);
    EXPECT_EQ(body->collision, 1);
    EXPECT_EQ(body->simulation, 1);
    EXPECT_TRUE(ia->flags & kEntityPhysical);

    // A player pod without a file of its own falls back on the pods' defaults.
    doubles::reads.clear();
    TEntity* player = Create(kEntityPod, "zap", "zap.dff", nullptr, kEntityPlayer1);
    body = doubles::BodyOf(player->phys);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->collisionPath, "PODS\\zap\\zap.COL");
    EXPECT_EQ(body->setFiles[0], (Files{"PODS\\TPhyPodParams.ini"}));
    EXPECT_EQ(doubles::reads[0], "ReadPodParams PODS\\zap\\zap.INI missing");
    EXPECT_EQ(doubles::reads[1], "ReadPodParams PODS\\TPhyPodParams.ini ok");
    EXPECT_EQ(doubles::reads[2], "ReadPodParams PODS\\zap\\zap_TubeInt.INI missing");
    EXPECT_EQ(body->strafeTourneCoef[0], 0.0f);
    EXPECT_EQ(body->grip[0], 0.0f);
}

TEST_F(Entities, ObjectsAndMissilesGetTheirPhysicalObjectsAndFollowThem)
{
    Model("OBJETS3D\\crate.dff");
    File("OBJETS3D\\crate.COL", "");
    File("OBJETS3D\\crate.INI", "");
    Model("OBJETS3D\\plant.dff");
    TEntity* crate = Create(kEntityTrackObject, "crate", "crate.dff");
    TEntity* plant = Create(kEntityTrackObject, "plant", "plant.dff");
    TEntity* missile = Create(kEntityMissile, "m", "Rocket.dff");
    ASSERT_NE(crate->phys, nullptr);
    EXPECT_TRUE(crate->flags & kEntityPhysical);
    EXPECT_EQ(doubles::BodyOf(crate->phys)->collisionPath, "OBJETS3D\\crate.COL");
    EXPECT_EQ(plant->phys, nullptr);
    EXPECT_FALSE(plant->flags & kEntityPhysical);
    ASSERT_NE(missile->phys, nullptr);
    EXPECT_EQ(doubles::BodyOf(missile->phys)->collisionPath, "MISSILES\\Rocket.COL");
    EXPECT_EQ(doubles::BodyOf(missile->phys)->collision, 0);
    EXPECT_EQ(doubles::BodyOf(missile->phys)->simulation, 0);

    // The body turned a quarter about y, at (10, 0, 0), its origin one unit
    // along its own x from the model's: the model stands one unit back.
    doubles::Body* body = doubles::BodyOf(crate->phys);
    const RwVector3 yAxis = {0, 1, 0}, at = {10, 0, 0};
    RwMatrixRotate(&body->matrix, &yAxis, 90, rwCOMBINEREPLACE);
    RwMatrixTranslate(&body->matrix, &at, rwCOMBINEPOSTCONCAT);
    body->modelOffset = {1, 0, 0};
    crate->SyncFromPhysics();
    crate->UpdatePosition();
    EXPECT_NEAR(crate->position[0].x, 10, 1e-5);
    EXPECT_NEAR(crate->position[0].z, 1, 1e-5);
    EXPECT_NEAR(crate->position[1].x, 0, 1e-5);
}

TEST_F(Entities, LifeDamageAndDeathEvents)
{
    Host("log = ''");
    File("SCRIPTS\\victim.lua", "victim = {}\nfunction victim.Notify(o, n) log = log .. n .. ';' end");
    Probe killer(kEntityPod, "killer");
    Probe victim(kEntityTrackObject, "victim");
    victim.script = Host().CreateScriptObject("victim", nullptr);
    killer.manager = victim.manager = &Manager();

    // Indestructible: life changes are ignored, a set life still kills.
    EXPECT_EQ(victim.notify(kEventLifeChange, -10, 0), 1);
    EXPECT_EQ(victim.life, 0);
    EXPECT_EQ(victim.dead, 0);
    EXPECT_EQ(victim.notify(kEventSetLife, 20, 0), 1);
    EXPECT_EQ(victim.dead, 1);

    Probe target(kEntityTrackObject, "target");
    target.notify(kEventSetMaxLife, 100, 0);
    EXPECT_EQ(target.notify(kEventDamage, 10, 0), 1);
    EXPECT_EQ(target.life, 100) << "a damage factor never raised takes no damage";
    target.notify(kEventDamageFactor, 1500, 0);
    target.notify(kEventDamage, 10, 0);
    EXPECT_EQ(target.values.back(), -15);
    EXPECT_EQ(target.life, 85);
    target.notify(kEventLifeChange, 50, 0);
    EXPECT_EQ(target.life, 100) << "life is held to its maximum";
    target.notify(kEventSetLife, 30, 0);
    target.notify(kEventSetLife, -1, 0);
    EXPECT_EQ(target.life, 100);
    EXPECT_EQ(target.notify(99, 0, 0), 0);

    // Death runs once: the attacking pod hears of one kill.
    Lua("log = ''");
    Probe pod(kEntityPod, "pod");
    pod.script = victim.script;
    pod.lastAttacker = &killer;
    pod.notify(kEventSetMaxLife, 10, 0);
    pod.notify(kEventLifeChange, -20, 0);
    pod.notify(kEventDeath, 0, 0);
    EXPECT_EQ(std::count(killer.events.begin(), killer.events.end(), kEventKill), 1);
    EXPECT_EQ(Lua("return log"), "4;");
    EXPECT_EQ(pod.notify(kEventAnimationEnd, 0, 0), 0);
    EXPECT_EQ(pod.notify(kEventScriptNotify7, 0, 0), 0);
    EXPECT_EQ(Lua("return log"), "4;1;7;");
    EXPECT_EQ(Manager().current, nullptr) << "the CURRENT entity is given back";
}

TEST_F(Entities, ContainmentFollowsTheOtherEntitysStep)
{
    // A box of 4 x 2 x 6 at the origin: sphere radius |(2, 1, 3)| plus the
    // pod's half size 1; the box grown by 1 spans ±3 along x.
    TEntityTrigger* box = Trigger("box", kTriggerBox, {4, 2, 6});
    TEntity* pod = Pod("pod");
    // Passed: the step ends inside or went through the grown box itself (the
    // lap test's checkpoints); heading for the box is not passing it.
    struct Case {
        RwVector3 from, to;
        int32_t inside;
        bool passed;
    } cases[] = {
        {{0, 0, 0}, {0.5f, 0, 0}, 1, true},        // stays inside
        {{10, 0, 0}, {0, 0, 0}, 1, true},          // comes in
        {{0, 0, 0}, {10, 0, 0}, 0, true},          // leaves the sphere
        {{-10, 0, 0}, {10, 0, 0}, -1, true},       // crosses the sphere
        {{-10, 10, 0}, {10, 10, 0}, 0, false},     // passes by
        {{-3.5f, 0, 0}, {3.5f, 0, 0}, -1, true},   // crosses the box inside the sphere
        {{0, 0, 0}, {3.5f, 0, 0}, 0, true},        // leaves the box inside the sphere
        {{-30, 0, 0}, {-10, 0, 0}, -1, false},     // short of the sphere, heading for it
        {{-10, 2.5f, 0}, {10, 2.5f, 0}, -1, false},  // through the sphere, over the box
    };
    for (const Case& c : cases) {
        Move(pod, c.from);
        Move(pod, c.to);
        EXPECT_EQ(box->TestIsEntityIn(pod, 0, 1), c.inside) << c.from.x << " " << c.to.x;
        EXPECT_EQ(box->IsEntityInside(pod, 0), c.inside == 1) << c.from.x << " " << c.to.x;
        EXPECT_EQ(box->HasEntityPassed(pod), c.passed) << c.from.x << " " << c.to.x;
    }
    EXPECT_EQ(box->TestIsEntityIn(pod, 2, 1), 0);
    EXPECT_EQ(box->TestIsEntityIn(nullptr, 0, 1), 0);

    // A step round a bend, taken by the points it went by: through the box
    // that its straight line misses, or round the box on the other side.
    Move(pod, {-10, 0, 10});
    Move(pod, {10, 0, 10});
    const RwVector3 throughTheBox[] = {{-2, 0, 0}, {2, 0, 0}}, roundTheBox[] = {{-10, 0, 20}, {10, 0, 20}};
    EXPECT_FALSE(box->HasEntityPassed(pod));
    EXPECT_TRUE(box->HasEntityPassed(pod, throughTheBox, 2));
    EXPECT_TRUE(box->HasEntityPassed(pod, throughTheBox + 1, 1)) << "the leg from the previous position";
    EXPECT_FALSE(box->HasEntityPassed(pod, roundTheBox, 2));
    // A long frame's step goes by many path nodes, all of them: out along
    // z = 20 for 18, then back through the box.
    float detour[20][3] = {};
    for (int k = 0; k < 18; ++k) detour[k][0] = -10 + float(k), detour[k][2] = 20;
    detour[18][0] = -2, detour[19][0] = 2;
    EXPECT_TRUE(TriggerHasEntityPassed(box, pod, detour, 20));
    EXPECT_FALSE(TriggerHasEntityPassed(box, pod, detour, 18));

    // An entity with the segment test asks for the other's path node only
    // once it knows there is another.
    TEntity* bonus = Create(kEntityBonus, "b");
    EXPECT_EQ(bonus->segmentTest, 1);
    EXPECT_EQ(bonus->TestIsEntityIn(nullptr, 0, 0), 0);

    // Neither a pod nor physical: refused.
    TEntity* plain = Create(kEntityTrackObject, "plain");
    EXPECT_FALSE(box->IsEntityIn(plain, 0, 1));
}

TEST_F(Entities, TriggersReportEnterStayAndLeaveAlongAPath)
{
    TEntityTrigger* box = Trigger("box", kTriggerBox, {4, 2, 6});
    TEntityTrigger* ball = Trigger("ball", kTriggerSphere, {2});
    TEntity* pod = Pod("pod", {{-10, 0, 0}, {-10, 0, 0}});
    // x along the path; what both triggers report after each step.
    struct Step {
        float x;
        const char* event;
    } path[] = {{-6, "none"}, {-2.5f, "entered"}, {0, "stay"}, {2.5f, "stay"}, {6, "left"}, {10, "none"}};
    for (TEntityTrigger* trigger : {box, ball}) {
        Move(pod, {-10, 0, 0});
        Move(pod, {-10, 0, 0});
        for (const Step& s : path) {
            Move(pod, {s.x, 0, 0});
            const bool entered = trigger->HasEntityEntered(pod);
            const bool left = trigger->HasEntityLeft(pod);
            const bool inside = trigger->IsEntityInside(pod, 0);
            const std::string got = entered ? "entered" : left ? "left" : inside ? "stay" : "none";
            EXPECT_EQ(got, s.event) << trigger->name << " at " << s.x;
        }
    }
    // A jump across the box within one frame is neither an entry nor an exit.
    Move(pod, {-6, 0, 0});
    Move(pod, {6, 0, 0});
    EXPECT_FALSE(box->HasEntityEntered(pod));
    EXPECT_FALSE(box->HasEntityLeft(pod));
}

TEST_F(Entities, TriggerVolumesTakeWorldPointsInTheirFrame)
{
    TEntityTrigger* box = Trigger("box", kTriggerBox, {4, 2, 6});
    EXPECT_NEAR(box->boundingSphere->radius, std::sqrt(14.0f), 1e-5);
    const RwVector3 in = {1.9f, 0.9f, -2.9f}, out = {2.1f, 0, 0};
    EXPECT_TRUE(box->IsVertexIn(&in));
    EXPECT_FALSE(box->IsVertexIn(&out));
    // Turned a quarter about y and moved: the long side now lies along x.
    auto* turned = static_cast<TEntityTrigger*>(Create(kEntityTrigger, "turned"));
    RwMatrix m;
    const RwVector3 yAxis = {0, 1, 0}, at = {100, 0, 0};
    RwMatrixRotate(&m, &yAxis, 90, rwCOMBINEREPLACE);
    RwMatrixTranslate(&m, &at, rwCOMBINEPOSTCONCAT);
    ASSERT_EQ(turned->InitTrigger(kTriggerBox, std::data({4.0f, 2.0f, 6.0f}), &m), 1);
    const RwVector3 along = {102.9f, 0, 0}, across = {100, 0, 2.1f};
    EXPECT_TRUE(turned->IsVertexIn(&along));
    EXPECT_FALSE(turned->IsVertexIn(&across));

    TEntityTrigger* ball = Trigger("ball", kTriggerSphere, {5});
    const RwVector3 edge = {0, 0, 5}, beyond = {0, 5.01f, 0};
    EXPECT_TRUE(ball->IsVertexIn(&edge));
    EXPECT_FALSE(ball->IsVertexIn(&beyond));
    EXPECT_EQ(ball->boundingBox, nullptr);
    EXPECT_EQ(ball->segmentTest, 0);
    EXPECT_EQ(ball->isStatic, 1);
}

TEST_F(Entities, GroupsAndNameParts)
{
    TEntity* door = Create(kEntityTrackObject, "big_door_1");
    TEntity* menuDoor = Create(kEntityInterfaceObject, "menu_door_1");
    TEntity* pod = Create(kEntityPod, "Player1");
    struct Case {
        TEntity* entity;
        const char* token;
        const char* part;
        bool matches;
    } cases[] = {
        {door, "ALL_OBJETS", "door", true},  {menuDoor, "ALL_OBJETS", "door", false},
        {door, "ALL_ENTITIES", nullptr, true}, {pod, "ALL_PODS", "Player", true},
        {pod, "ALL_PODS", "player", false},  {door, "ALL_PODS", nullptr, false},
        {door, nullptr, "door", true},        {door, "SOMETHING", nullptr, false},
        {menuDoor, "ALL_TRIGGERS", nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.entity->MatchesToken(c.token, c.part), c.matches) << c.entity->name << " " << c.token;
}

TEST_F(Entities, APodThatRunsThroughABonusWithinOneFrameTakesIt)
{
    Host("log = ''");
    Model("BONUS\\noturn.dff", 0.2f);
    File("BONUS\\noturn.lua", "noturn = {}\nfunction noturn.Take(o) log = log .. 'take;' end");
    auto* bonus = static_cast<TEntityBonus*>(Create(kEntityBonus, "bonus1", "noturn.dff", "noturn", kEntityPlaced));
    RwMatrix at;
    RwMatrixSetIdentity(&at);
    ASSERT_EQ(bonus->InitBonus(4, kRespawnNever, std::data({0u, 0u, 0u, 0u}), 0, &at, 1), 1);

    TEntity* dead = Pod("dead", {{-10, 0, 0}, {10, 0, 0}});
    dead->dead = 1;
    TEntity* remote = Pod("remote", {{-10, 0, 0}, {10, 0, 0}});
    remote->remote = 1;
    Pod("far", {{-10, 20, 0}, {10, 20, 0}});
    bonus->CheckPodIn();
    EXPECT_EQ(Lua("return log"), "");
    EXPECT_TRUE(doubles::networkEvents.empty());

    TEntity* runner = Pod("runner", {{-10, 0, 0}, {10, 0, 0}});
    bonus->CheckPodIn();
    EXPECT_EQ(Lua("return log"), "take;");
    ASSERT_EQ(gSelection.count, 1u);
    EXPECT_EQ(gSelection.head->value, runner);
    ASSERT_EQ(doubles::networkEvents.size(), 1u);
    const TNetGameEvent& e = doubles::networkEvents[0];
    const uint64_t key = NameKey(0, "bonus1");
    EXPECT_EQ(e.type, kNetEventBonusTaken);
    EXPECT_EQ(e.words[0], 2);
    EXPECT_EQ(e.words[1], 0);
    EXPECT_EQ(static_cast<uint32_t>(e.words[2]), static_cast<uint32_t>(key));
    EXPECT_EQ(static_cast<uint32_t>(e.words[3]), static_cast<uint32_t>(key >> 32));
}

TEST_F(Entities, AnEntityPartlyOffTheLeftEdgeHasNoScreenRectangle)
{
    Model("OBJETS3D\\box.dff");
    TEntity* box = Create(kEntityTrackObject, "box", "box.dff");
    RwCamera* camera = RwCameraCreate();
    RwRaster* raster = RwRasterCreate(640, 480, 0, rwRASTERTYPECAMERA);
    ASSERT_NE(raster, nullptr);
    camera->frameBuffer = raster;
    // Looking down +z from the origin: x/z and y/z scaled to the raster.
    RwMatrixSetIdentity(&camera->viewMatrix);
    const RwVector3 ahead = {2, 0.2f, 10};
    RwFrameTranslate(RpClumpGetFrame(box->clump), &ahead, rwCOMBINEREPLACE);
    float rect[4];
    ASSERT_EQ(box->ComputeScreenBox(camera, rect), rect);
    // The corners span x 1 to 3 and y -0.8 to 1.2 at depths 9 to 11.
    EXPECT_NEAR(rect[0], 1.0f / 11, 1e-5);
    EXPECT_NEAR(rect[1], 1 - 1.2f / 9, 1e-5);
    EXPECT_NEAR(rect[2], 3.0f / 9 - 1.0f / 11, 1e-5);
    EXPECT_NEAR(rect[3], 2.0f / 9, 1e-5);
    const RwVector3 left = {0.5f, 0.2f, 10};
    RwFrameTranslate(RpClumpGetFrame(box->clump), &left, rwCOMBINEREPLACE);
    EXPECT_EQ(box->ComputeScreenBox(camera, rect), nullptr);
    EXPECT_EQ(box->ComputeScreenBox(nullptr, rect), nullptr);
    EXPECT_EQ(box->ComputeScreenBox(camera, nullptr), nullptr);
    camera->frameBuffer = nullptr;
    RwRasterDestroy(raster);
    RwCameraDestroy(camera);
}

}  // namespace
