// The entity manager: creation by type into its lists, look-ups, deletion
// without dangling references, the clear, and the per-frame update order.
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "RaceFixture.h"
#include "game/calls/Presentation.h"
#include "game/core/NameKey.h"
#include "game/entity/TEntityBonus.h"
#include "game/entity/TEntityObjet.h"
#include "game/entity/TEntityTrigger.h"

namespace {

class Managers : public RaceTest {};

TEST_F(Managers, EntitiesAreCreatedByTypeIntoTheirListsAndFoundByNameAndKey)
{
    TEntityManager& m = Manager();
    TEntity* pod = m.CreateEntity(kEntityPod, "pod", nullptr, nullptr, 0);
    TEntity* object = m.CreateEntity(kEntityTrackObject, "crate", nullptr, nullptr, 0);
    TEntity* page = m.CreateEntity(kEntityInterfaceObject, "button", nullptr, nullptr, 0);
    TEntity* trigger = m.CreateEntity(kEntityTrigger, "check_1", "ignored.dff", nullptr, 0);
    TEntity* bonus = m.CreateEntity(kEntityBonus, "bonus", nullptr, nullptr, 0);
    TEntity* missile = m.CreateEntity(kEntityMissile, "missile", nullptr, nullptr, 0);
    TEntity* background = m.CreateEntity(kEntityPlain, "warp_de_fond", nullptr, nullptr, 0);
    TEntity* other = m.CreateEntity(9, "other", nullptr, nullptr, 0);
    EXPECT_NE(dynamic_cast<TEntityObjet*>(object), nullptr);
    EXPECT_NE(dynamic_cast<TEntityObjet*>(page), nullptr);
    EXPECT_NE(dynamic_cast<TEntityTrigger*>(trigger), nullptr);
    EXPECT_EQ(trigger->modelFile, nullptr);
    EXPECT_NE(dynamic_cast<TEntityBonus*>(bonus), nullptr);
    for (TEntity* e : {pod, object, page, trigger, bonus, missile, background, other}) {
        EXPECT_EQ(e->manager, &m);
        EXPECT_EQ(m.GetEntity(e->name), e);
        EXPECT_EQ(m.GetEntityByKey(NameKey(0, e->name)), e);
    }
    EXPECT_EQ(m.all.count, 8u);
    EXPECT_EQ(m.GetPod("pod"), pod);
    EXPECT_EQ(m.GetPodByKey(NameKey(0, "pod")), pod);
    EXPECT_EQ(m.GetObjet("crate"), object);
    EXPECT_EQ(m.GetObjet("button"), page);
    EXPECT_EQ(m.GetObjetByKey(NameKey(0, "button")), page);
    EXPECT_EQ(m.GetTriggerByKey(NameKey(0, "check_1")), trigger);
    EXPECT_EQ(m.GetBonusByKey(NameKey(0, "bonus")), bonus);
    EXPECT_EQ(m.GetMissileByKey(NameKey(0, "missile")), missile);
    // The background and unknown types are in the all list only.
    EXPECT_EQ(m.GetPod("warp_de_fond"), nullptr);
    EXPECT_EQ(m.GetObjet("warp_de_fond"), nullptr);
    EXPECT_EQ(m.GetObjet("other"), nullptr);
    EXPECT_EQ(m.GetPod("crate"), nullptr);
    EXPECT_EQ(m.GetEntity(nullptr), nullptr);
    EXPECT_EQ(m.GetEntity("nobody"), nullptr);

    // A second entity of a name is refused; the first stays as it was.
    EXPECT_EQ(m.CreateEntity(kEntityTrackObject, "pod", nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(m.GetEntity("pod"), pod);
    EXPECT_EQ(m.GetPod("pod"), pod);
    EXPECT_EQ(m.all.count, 8u);

    EXPECT_EQ(m.DeleteEntity("pod"), 1);
    EXPECT_EQ(m.GetPod("pod"), nullptr);
    EXPECT_EQ(m.GetEntity("pod"), nullptr);
    EXPECT_EQ(m.pods.count, 0u);
    EXPECT_EQ(m.DeleteEntity("pod"), 0);
    EXPECT_EQ(m.DeleteEntity(nullptr), 0);
}

TEST_F(Managers, DeletingAnEntityClearsEveryReferenceToIt)
{
    TEntityManager& m = Manager();
    TEntity* pod = m.CreateEntity(kEntityPod, "Player1", nullptr, nullptr, 0);
    TEntity* victim = m.CreateEntity(kEntityPod, "victim", nullptr, nullptr, 0);
    TEntity* missile = m.CreateEntity(kEntityMissile, "missile", nullptr, nullptr, 0);
    m.current = m.player1 = m.localPlayer2 = m.bonusUser = pod;
    victim->lastAttacker = pod;
    missile->hitEntity = pod;
    gTEngine->raceCamera = CameraCreate(nullptr, nullptr, nullptr);
    CameraSetEntity(gTEngine->raceCamera, pod);
    ASSERT_EQ(m.DeleteEntity("Player1"), 1);
    EXPECT_EQ(m.current, nullptr);
    EXPECT_EQ(m.player1, nullptr);
    EXPECT_EQ(m.localPlayer2, nullptr);
    EXPECT_EQ(m.bonusUser, nullptr);
    EXPECT_EQ(victim->lastAttacker, nullptr);
    EXPECT_EQ(missile->hitEntity, nullptr);
    EXPECT_EQ(CameraGetEntity(gTEngine->raceCamera), nullptr);
    // The victim dies without crediting anyone.
    victim->notify(kEventSetMaxLife, 1, 0);
    victim->notify(kEventSetLife, 0, 0);
    EXPECT_EQ(victim->dead, 1);
}

TEST_F(Managers, ClearRunsEveryEndBeforeTheFirstDeletion)
{
    Host("log = ''");
    File("SCRIPTS\\probe.lua",
         "probe = {}\nfunction probe.End(o) log = log .. IsEntity('a') .. IsEntity('b') .. ';' end");
    TEntityManager& m = Manager();
    m.CreateEntity(kEntityTrackObject, "a", nullptr, "probe", 0);
    m.CreateEntity(kEntityTrackObject, "b", nullptr, "probe", 0);
    m.Clear();
    EXPECT_EQ(Lua("return log"), "11;11;");
    EXPECT_EQ(m.all.count, 0u);
    EXPECT_EQ(m.objects.count, 0u);
}

TEST_F(Managers, UpdateRunsTheKindsInOrderWithEachEntityCurrent)
{
    Host("log = ''");
    for (const char* kind : {"object", "trigger", "pod"})
        File(std::string("SCRIPTS\\t") + kind + ".lua",
             std::string("t") + kind + " = {}\nfunction t" + kind + ".Update(o) log = log .. '" + kind +
                 "' .. IsTrigger('CURRENT') .. IsPod('CURRENT') .. ';' end");
    TEntityManager& m = Manager();
    // Created in the reverse of the update order.
    m.CreateEntity(kEntityTrackObject, "object", nullptr, "tobject", 0);
    m.CreateEntity(kEntityTrigger, "trigger", nullptr, "ttrigger", 0);
    TEntity* pod = m.CreateEntity(kEntityPod, "pod", nullptr, nullptr, 0);
    TEntity* dead = m.CreateEntity(kEntityPod, "dead", nullptr, nullptr, 0);
    TEntity* deadObject = m.CreateEntity(kEntityTrackObject, "deadObject", nullptr, "tobject", 0);
    pod->script = dead->script = Host().CreateScriptObject("tpod", nullptr);
    dead->dead = 1;
    deadObject->dead = 1;
    EXPECT_EQ(m.InitScripts(), 1);
    EXPECT_EQ(m.current, deadObject);
    EXPECT_EQ(m.Update(0.02f), 1);
    EXPECT_EQ(Lua("return log"), "pod01;trigger10;object00;");
    EXPECT_EQ(m.current, nullptr);
}

TEST_F(Managers, HiddenBonusesWaitAndStaticTriggersKeepTheirHistory)
{
    Host("log = ''");
    Model("BONUS\\life.dff", 0.5f);
    File("BONUS\\life.lua", "life = {}\nfunction life.Take(o) log = log .. 'take;' end");
    TEntityManager& m = Manager();
    auto* bonus = static_cast<TEntityBonus*>(m.CreateEntity(kEntityBonus, "life1", "life.dff", "life", 4));
    RwMatrix at;
    RwMatrixSetIdentity(&at);
    const uint32_t params[4] = {60000, 0, 0, 0};
    ASSERT_EQ(bonus->InitBonus(1, kRespawnDelay, params, 0, &at, 0), 1);
    TEntity* pod = m.CreateEntity(kEntityPod, "pod", "vul.dff", nullptr, 0);
    pod->position[1] = {-10, 0, 0};
    pod->position[0] = {10, 0, 0};
    bonus->TakeOff();
    m.Update(0.02f);
    EXPECT_EQ(Lua("return log"), "") << "a hidden bonus is offered to no pod";
    bonus->SetVisible(1);
    // The pod's history keeps moving through the update (its frame is absent,
    // so it stays), and the bonus is taken.
    m.Update(0.02f);
    EXPECT_EQ(Lua("return log"), "take;");

    auto* still = static_cast<TEntityTrigger*>(m.CreateEntity(kEntityTrigger, "still", nullptr, nullptr, 0));
    auto* animated = static_cast<TEntityTrigger*>(m.CreateEntity(kEntityTrigger, "animated", nullptr, nullptr, 16));
    for (TEntityTrigger* t : {still, animated}) t->InitTrigger(kTriggerSphere, std::data({1.0f}), &at);
    const RwVector3 moved = {4, 0, 0};
    RwFrameTranslate(still->frame, &moved, rwCOMBINEREPLACE);
    RwFrameTranslate(animated->frame, &moved, rwCOMBINEREPLACE);
    m.Update(0.02f);
    EXPECT_EQ(still->position[0].x, 0);
    EXPECT_EQ(animated->position[0].x, 4);
    EXPECT_EQ(animated->position[1].x, 0);
    EXPECT_EQ(animated->boundingSphere->center.x, 4);
}

// The shown missiles are walked as a walk of the missile list that passes
// over the hidden ones: in the list's order, a show or hide by a visit
// counting from the next missile on, deleted missiles left out.
TEST_F(Managers, TheShownMissilesAreWalkedInTheListsOrderAsTheyShowAndHide)
{
    TEntityManager& m = Manager();
    TEntity* fx[5];
    for (int i = 0; i < 5; ++i) {
        const char name[2] = {char('a' + i), 0};
        fx[i] = m.CreateEntity(kEntityMissile, name, nullptr, nullptr, 0);
        ASSERT_NE(fx[i], nullptr);
    }
    TEntity &a = *fx[0], &b = *fx[1], &c = *fx[2], &d = *fx[3], &e = *fx[4];
    std::map<TEntity*, std::function<void()>> onVisit;
    auto walk = [&] {
        std::string seen;
        m.WalkShownMissiles([&](TEntity* missile) {
            seen += missile->name;
            if (auto found = onVisit.find(missile); found != onVisit.end() && found->second)
                std::exchange(found->second, nullptr)();
        });
        return seen;
    };
    EXPECT_EQ(walk(), "abcde");  // shown as made
    for (TEntity* missile : fx) missile->SetVisible(0);
    EXPECT_EQ(walk(), "");
    e.SetVisible(1), c.SetVisible(1), a.SetVisible(1), a.SetVisible(1);
    EXPECT_EQ(walk(), "ace");
    // a shows d further on, which is visited now; e shows b behind it,
    // visited from the next walk; c hides itself.
    onVisit[&a] = [&] { d.SetVisible(1); };
    onVisit[&e] = [&] { b.SetVisible(1); };
    onVisit[&c] = [&] { c.SetVisible(0); };
    EXPECT_EQ(walk(), "acde");
    EXPECT_EQ(walk(), "abde");
    // A visit hides a missile ahead of it.
    onVisit[&a] = [&] { d.SetVisible(0); };
    EXPECT_EQ(walk(), "abe");
    // A visit's own walk drops a missile hidden behind the visited one: the
    // outer walk goes on after the visited one.
    std::string inner;
    onVisit[&b] = [&] { a.SetVisible(0), inner = walk(); };
    EXPECT_EQ(walk(), "abe");
    EXPECT_EQ(inner, "be");
    a.SetVisible(1);
    // A visit deletes the missile it is given and one ahead: neither is
    // visited again, and the walk goes on.
    onVisit[&a] = [&] { m.DeleteEntity("a"), m.DeleteEntity("b"); };
    d.SetVisible(1);
    EXPECT_EQ(walk(), "ade");
    EXPECT_EQ(walk(), "de");
    TEntity* late = m.CreateEntity(kEntityMissile, "late", nullptr, nullptr, 0);
    EXPECT_EQ(walk(), "delate");
    late->SetVisible(0);
    m.Clear();
    EXPECT_EQ(walk(), "");
}

TEST_F(Managers, ListsAreHiddenAndShownBackAsTheyWere)
{
    Model("INTERFACES\\a.dff");
    ASSERT_EQ(gTEngine->CreateInterfaceWorld(), 1);
    TEntityManager page;
    TEntity* a = page.CreateEntity(kEntityInterfaceObject, "a", "a.dff", nullptr, 0);
    TEntity* b = page.CreateEntity(kEntityInterfaceObject, "b", "a.dff", nullptr, 0);
    ASSERT_NE(a->clump, nullptr);
    auto inWorld = [](TEntity* e) { return RpAtomicGetWorld(AtomicsOf(e->clump)[0]) == gTEngine->interfaceWorld; };
    EXPECT_TRUE(inWorld(a));
    b->SetVisible(0);
    EXPECT_FALSE(inWorld(b));
    page.SetListVisible(&page.all, 0);
    EXPECT_EQ(a->visible, 0);
    EXPECT_FALSE(inWorld(a));
    page.RestoreListVisible(&page.all);
    EXPECT_EQ(a->visible, 1);
    EXPECT_TRUE(inWorld(a));
    EXPECT_EQ(b->visible, 0);
    EXPECT_FALSE(inWorld(b));
    EXPECT_EQ(IsPlayerPod(a), false);
    EXPECT_EQ(IsPlayerPod(nullptr), false);
}

}  // namespace
