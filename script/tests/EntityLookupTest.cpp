/*
 * Checks how script names are turned into entities, first in the menus and then in a race, and how
 * the selection and the name filters behave. Menu lookups go through gTInterfaceMenu to a popup
 * and a page manager, while race lookups go through the race's manager and its lists by kind. The
 * special names CURRENT, SELECTED and Player1 depend on state that each test sets first, so the
 * order of assignments and expectations matters. Deleting an entity must also take it out of the
 * selection, which one test follows through the fake entity's destructor.
 */
#include "ScriptFixture.h"

namespace {

using EntityLookupTest = ScriptFixture;

TEST_F(EntityLookupTest, InTheMenusThePopupThenThePageAnswers)
{
    // These managers own what Add creates and delete it when the test ends.
    TEntityManager page, popup;
    TInterfaceMenu menu;
    menu.page = &page;
    gTInterfaceMenu = &menu;
    TEntity* button = page.Add("Button", kEntityInterfaceObject);
    TEntity* player = page.Add("Player1", kEntityInterfaceObject);
    TEntity* yes = popup.Add("Yes", kEntityInterfaceObject);
    page.current = button;
    popup.current = yes;

    EXPECT_EQ(GetEntityByName("CURRENT"), button);
    EXPECT_EQ(GetEntityByName("Player1"), player);  // a plain name in the menus
    // Nothing has been selected, so the special name finds no entity.
    EXPECT_EQ(GetEntityByName("SELECTED"), nullptr);
    EXPECT_EQ(GetObjetByName("CURRENT"), button);
    EXPECT_EQ(GetObjetByName("Button"), button);
    // The button is current in the page, yet the pod lookup does not consult the menu managers.
    EXPECT_EQ(GetPodByName("CURRENT"), nullptr);  // the race lookups find nothing outside races

    menu.popup = &popup;
    EXPECT_EQ(GetEntityByName("CURRENT"), button) << "the popup answers only while its entities are updated";
    // With the flag at 0 the popup is asked first, so CURRENT moves from the page's button to the
    // popup's entity.
    menu.popupUpdate = 0;
    EXPECT_EQ(GetEntityByName("CURRENT"), yes);
    EXPECT_EQ(GetEntityByName("Yes"), yes);
    EXPECT_EQ(GetEntityByName("Button"), button) << "what the popup lacks, the page answers";
    EXPECT_EQ(GetEntityByName(nullptr), nullptr);
    // The menu is a local variable, so the global has to be cleared before it goes out of scope.
    gTInterfaceMenu = nullptr;
}

TEST_F(EntityLookupTest, InARaceTheSpecialNamesFindOnlyEntitiesOfTheLookupsKind)
{
    TEntity* vulcan = Race().Add("Vulcan", kEntityPod);
    TEntity* second = Race().Add("Hawk", kEntityPod);
    TEntity* gate = Race().Add("Gate", kEntityTrigger);
    TEntity* rocket = Race().Add("Rocket", kEntityMissile);
    TEntity* shield = Race().Add("Shield", kEntityBonus);
    TEntity* rock = Race().Add("Rock", kEntityTrackObject);
    Race().player1 = vulcan;
    Race().playerLocal2 = second;
    // The current entity is a trigger, so below CURRENT resolves for the general and trigger
    // lookups and gives null for pods and missiles.
    Race().current = gate;

    EXPECT_EQ(GetPodByName("Player1"), vulcan);
    EXPECT_EQ(GetEntityByName("Player1"), vulcan);
    EXPECT_EQ(GetPodByName("PlayerLocal2"), second);
    EXPECT_EQ(GetTriggerByName("Player1"), nullptr) << "special to the pod lookup only";
    EXPECT_EQ(GetEntityByName("CURRENT"), gate);
    EXPECT_EQ(GetTriggerByName("CURRENT"), gate);
    EXPECT_EQ(GetPodByName("CURRENT"), nullptr);
    EXPECT_EQ(GetMissileByName("CURRENT"), nullptr);
    EXPECT_EQ(GetEntityByName("SELECTED"), nullptr);
    // From here SELECTED has an entity to find, and being a missile it is refused by the bonus
    // lookup.
    SelectEntity(rocket);
    EXPECT_EQ(GetMissileByName("SELECTED"), rocket);
    EXPECT_EQ(GetBonusByName("SELECTED"), nullptr);
    EXPECT_EQ(GetBonusByName("Shield"), shield);
    EXPECT_EQ(GetBonusByName("Rock"), nullptr);
    EXPECT_EQ(GetObjetByName("Rock"), rock);
    EXPECT_EQ(GetPodByName("Gate"), nullptr);
    // All six lookups share one signature, so a single loop can check that each takes a null name
    // and answers null.
    for (auto lookup :
         {GetEntityByName, GetPodByName, GetTriggerByName, GetMissileByName, GetBonusByName, GetObjetByName})
        EXPECT_EQ(lookup(nullptr), nullptr);
}

TEST_F(EntityLookupTest, GetEntityFrameFindsTheFrameThatPlacesTheEntity)
{
    RwFrame wheel{};
    RpClump clump;
    clump.atomics = {{"Wheel", &wheel}};
    TEntity* pod = Race().Add("Pod", kEntityPod);
    TEntity* gate = Race().Add("Gate", kEntityTrigger);
    TEntity* bare = Race().Add("Bare", kEntityPlain);
    pod->clump = &clump;
    gate->clump = &clump;
    EXPECT_EQ(GetEntityFrame(pod, nullptr), &clump.frame);
    EXPECT_EQ(GetEntityFrame(pod, "Wheel"), &wheel);
    // An unknown atomic gives null and does not fall back to the clump's frame.
    EXPECT_EQ(GetEntityFrame(pod, "Wing"), nullptr);
    // A trigger answers with its own frame, although its clump does hold an atomic called Wheel.
    EXPECT_EQ(GetEntityFrame(gate, "Wheel"), &gate->triggerFrame);
    // No clump and not a trigger, so there is no frame to give.
    EXPECT_EQ(GetEntityFrame(bare, nullptr), nullptr);
    EXPECT_EQ(GetEntityFrame(nullptr, nullptr), nullptr);
}

TEST_F(EntityLookupTest, TheSelectionKeepsOneEntityPerNameAndLosesDeletedEntities)
{
    TEntity* a = Race().Add("A", kEntityPod);
    TEntity* b = Race().Add("B", kEntityPod);
    TEntity* c = Race().Add("C", kEntityPod);
    // Not added to the race, so the clash of names concerns the selection alone. The second entity
    // called A is refused with 0.
    TEntity twin("A", kEntityPod);
    EXPECT_EQ(SelectEntity(a), 1);
    EXPECT_EQ(SelectEntity(&twin), 0);
    EXPECT_EQ(SelectEntity(b), 1);
    EXPECT_EQ(SelectEntity(c), 1);
    EXPECT_EQ(gSelection.count, 3u);
    EXPECT_EQ(UnselectEntity(c), 0) << "the last entry: removed, but nothing followed it";
    EXPECT_EQ(gSelection.count, 2u);
    // C is already gone, so a repeated removal is harmless and also answers 0.
    EXPECT_EQ(UnselectEntity(c), 0);

    // Delete runs the entity's destructor, which calls ForgetSelectedEntity. A and C are then both
    // out, leaving B as the one SELECTED finds.
    Race().Delete(a);
    EXPECT_EQ(gSelection.count, 1u);
    EXPECT_EQ(GetEntityByName("SELECTED"), b);
    EXPECT_EQ(UnselectEntity(b), 0);
}

TEST_F(EntityLookupTest, IsOkTokenTestsTheGroupAndEveryNamePart)
{
    TEntity* pod = Race().Add("RedFastPod", kEntityPod);
    EXPECT_TRUE(IsOkToken(pod, "ALL_PODS", ""));
    // The text is split at '&' and every part must occur in the name: "Red" and "Pod" are both in
    // "RedFastPod", while "Blue" in the next check is not.
    EXPECT_TRUE(IsOkToken(pod, "ALL_PODS", "Red&Pod"));
    EXPECT_FALSE(IsOkToken(pod, "ALL_PODS", "Red&Blue"));
    EXPECT_FALSE(IsOkToken(pod, "ALL_TRIGGERS", ""));
    // A null group matches no entity.
    EXPECT_FALSE(IsOkToken(pod, nullptr, nullptr));
    EXPECT_FALSE(IsOkToken(nullptr, "ALL_PODS", ""));
    EXPECT_TRUE(fake::Traced("error: Error in IsOkToken: pentity is NULL !\n"));
}

}  // namespace
