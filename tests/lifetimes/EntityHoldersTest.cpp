// What a race holds of its entities, on the demo set's race run by the
// program's libraries in this process. A script that creates a pod under a
// taken name deletes the pod of that name first, and the game deletes
// entities too (DeleteEntity): each holder of the pod lets go of it, and the
// frames after it and the holder's own use run clean under the sanitizers.
// A race script that starts a race or names a track that cannot load ends
// the running race without tearing its indicators from under it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "DemoRace.h"
#include "RaceHolders.h"
#include "RaceData.h"
#include "colwriter/ColWriter.h"
#include "game/calls/Physics.h"
#include "game/calls/PodPhysics.h"
#include "game/calls/Presentation.h"
#include "game/entity/TEntity.h"
#include "game/entity/TEntityManager.h"
#include "game/entity/TEntityTrigger.h"
#include "game/engine/FrameHelpers.h"
#include "game/engine/TEngine.h"
#include "game/track/TTrack.h"
#include "script/functions/TScriptFncMissile.h"

extern uint8_t gGameState;

namespace {

using namespace lifetimes;
using demorace::Lua;
using demorace::Tick;

// A holder: how a script (or the game) makes it hold the pod POD, and what
// then makes it use what it holds.
struct Holder {
    const char* what;
    const char* hold;  // Lua, POD replaced by the pod's name
    void (*holdMore)(TEntity* pod);
    const char* use;  // Lua run after the pod went; an error() fails the row
};

void FollowByCameraAndInterface(TEntity* pod)
{
    CameraSetEntity(gTEngine->raceCamera, pod);
    InterfaceGameFollowPod(gTInterfaceGame, pod);
}

void RocketAtPod(TEntity* pod)
{
    for (TKeyListNode* node = gTEntityManager->missiles.head; node; node = node->next) {
        auto* missile = static_cast<TEntity*>(node->value);
        if (missile->visible) PhyMissileSetTarget(missile->phys, pod);
    }
}

const Holder kHolders[] = {
    {"3D sound instance", "ChargeSon('PodEngine') JoueSon3DOn('PodEngine', 'held', 1, -1, 'POD') EntiteEcoute('POD')",
     nullptr, "JoueSon3DOn('PodEngine', 'held', 1, -1, 'POD') CameraEcoute()"},
    {"race camera and interface's shown pod", "setCamera('POD', 'POD')", FollowByCameraAndInterface, ""},
    {"pilot's destination", "EntityGoToEntity('zil', 'POD') EntityGoToEntity('POD', 'zil')", nullptr, ""},
    {"missile's launcher and target", "EntityStartMissile('POD', 'Rocket', 5, 10, '')", RocketAtPod, ""},
    {"entity linked under it", "assert(LinkEntities('check_1', 'POD', '') == 1)", nullptr,
     "assert(LinkEntities('check_1', 'check_2', '') == 1)"},
    {"it linked under an entity", "assert(LinkEntities('POD', 'check_2', '') == 1)", nullptr, ""},
    {"scripted effect on it", "loadSFX('POD', 'fxPOD', 'lifetimefx') startSFX('fxPOD') podlight('POD')", nullptr,
     "startSFX('fxPOD')"},
    {"pichnette's record and reference",
     "assert(CreateEventPichnette('ev', 'check_1', 0, 0, 1, 1) == 1) "
     "assert(PichnetteInsertEntity('ev', 'POD', 0, 0, 1, 1, 'POD', 'body', 10, 0, 0) == 1)",
     nullptr, "PichnetteUpdate('ev') StartEvent('ev') PichnetteStart('ev', 'POD') assert(DeleteEvent('ev') == 1)"},
    {"jumper's record",
     "assert(CreateEventJumper('ev', 'check_1', 'none', 50, 1, 1, 1, 1, 1, 1) == 1) "
     "assert(JumperInsertEntity('ev', 'POD') == 1)",
     nullptr, "assert(JumperGetNumAnimatedPod('ev') == 0) JumperUpdate('ev') assert(DeleteEvent('ev') == 1)"},
    {"force field's entity",
     "assert(ForceFieldCreateEvent('ev', 'check_1', 1, 10, 0, 0, 0, 1, 1) == 1) "
     "assert(ForceFieldInsertEntity('ev', 'POD') == 1) StartEvent('ev')",
     nullptr, "ForceFieldSetForceValue('ev', 2) ForceFieldSetForceFieldMask('ev', 0) assert(DeleteEvent('ev') == 1)"},
    {"jump's pod and restart trigger",
     "assert(JumpCreateEvent('ev', 'check_1', 0, 1, 5, 0, 0, -1, 1) == 1) "
     // Inserting answers 0 even when the pod went in.
     "assert(JumpInsertEntity('ev', 'POD') == 0) assert(JumpRemoveEntity('ev', 'POD') == 1) "
     "JumpInsertEntity('ev', 'POD') "
     "assert(JumpSetRestartTrigger('ev', 'check_2') == 1) assert(JumpSetRestartTriggerIA('ev', 'check_2') == 1)",
     nullptr, "assert(JumpRemoveEntity('ev', 'POD') == 0) assert(DeleteEvent('ev') == 1)"},
    {"translation's owner and slide",
     "assert(CreateEventTranslation('ev', 'POD') == 1) TranslationAttachEntity('ev', 'POD', 1, 1, 0, 0) "
     "TranslationAddKeyFrame('ev', 1, 0, 1, 0, 0.01, 1) StartEvent('ev')",
     nullptr, "TranslationChangeForceValue('ev', 'POD', 2) assert(DeleteEvent('ev') == 1)"},
    {"rotating object's owner and rig",
     "assert(CreateEventRotativeObject('ev', 'POD', 0, 0, 1) == 1) RotativeObjectAttachEntity('ev', 'POD', 1) "
     "StartEvent('ev')",
     nullptr, "RotativeObjectStopEntity('ev', 'POD') assert(DeleteEvent('ev') == 1)"},
    {"alternate collision's entity and copy",
     "assert(CreateEventAlternateCollision('ev', 'check_1', 2) == 1) StartEvent('ev') "
     "assert(AlternateCollisionAttachEntity('ev', 'POD') == 1)",
     nullptr,
     "AlternateCollisionUpdate('ev') AlternateCollisionSwitchCollisions('ev') AlternateCollisionSwitchCollisions('ev') "
     "assert(DeleteEvent('ev') == 1)"},
    {"falling objects' template",
     "assert(CreateEventFallingObjects('ev', 'check_1', 'POD', 'check_2', 1) == 1) StartEvent('ev')", nullptr,
     "FallingObjectsUpdate('ev') assert(DeleteEvent('ev') == 1)"},
};

TEST_F(RaceHolders, EveryHolderLetsGoOfAPodThatIsDeletedOrCreatedAgain)
{
    ASSERT_NO_FATAL_FAILURE(Rockets());
    for (const Holder& holder : kHolders)
        for (const char* pod : {"Player1", "kra"})
            for (const bool recreate : {true, false}) {
                SCOPED_TRACE(std::string(holder.what) + ", " + pod + (recreate ? ", created again" : ", deleted"));
                ASSERT_TRUE(demorace::EnsureRace(kRaceTicks));
                ASSERT_NE(Entity(pod), nullptr);
                ASSERT_EQ(Lua(With(holder.hold, pod)), "");
                if (holder.holdMore) holder.holdMore(Entity(pod));
                Ticks(2);
                if (recreate) {
                    ASSERT_EQ(Lua(Create(pod)), "");
                } else {
                    ASSERT_EQ(gTEntityManager->DeleteEntity(pod), 1);
                }
                Ticks(2);
                EXPECT_EQ(Lua(With(holder.use, pod)), "");
                Ticks(1);
                // Every row starts from a race with the pod.
                if (!Entity(pod)) {
                    ASSERT_EQ(Lua(Create(pod)), "");
                }
                Lua("DeleteEvent('ev')");
            }
}

// The trigger that was linked under the pod stays in the world, on a frame
// of its own.
TEST_F(RaceHolders, AnEntityLinkedUnderADeletedOneKeepsItsPlace)
{
    auto* trigger = static_cast<TEntityTrigger*>(Entity("check_1"));
    ASSERT_NE(trigger, nullptr);
    const RwVector3 before = GetFrameLTM(trigger->frame)->pos;
    ASSERT_EQ(Lua("assert(LinkEntities('check_1', 'kra', '') == 1)"), "");
    ASSERT_EQ(gTEntityManager->DeleteEntity("kra"), 1);
    EXPECT_EQ(RwFrameGetParent(trigger->frame), nullptr);
    const RwVector3 after = GetFrameLTM(trigger->frame)->pos;
    EXPECT_NEAR(after.x, before.x, 1e-3);
    EXPECT_NEAR(after.y, before.y, 1e-3);
    EXPECT_NEAR(after.z, before.z, 1e-3);
    ASSERT_EQ(Lua(Create("kra")), "");
}

// A link that would put a frame under itself, directly or through others,
// is refused with the function's failure value.
TEST_F(RaceHolders, LinksThatMakeALoopAreRefused)
{
    const struct {
        const char* links;
        const char* refused;
    } cases[] = {
        {"", "LinkEntities('kra', 'kra', '')"},
        {"", "LinkEntities('check_1', 'check_1', '')"},
        {"LinkEntities('check_1', 'kra', '')", "LinkEntities('kra', 'check_1', '')"},
        {"LinkEntities('check_1', 'kra', '') LinkEntities('check_2', 'check_1', '')", "LinkEntities('kra', 'check_2', '')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refused);
        ASSERT_EQ(Lua(c.links), "");
        ASSERT_EQ(Lua(std::string("assert(") + c.refused + " == 0)"), "");
        Ticks(2);
    }
    // Put back as they were: the triggers on frames of their own.
    ASSERT_EQ(gTEntityManager->DeleteEntity("kra"), 1);
    ASSERT_EQ(Lua(Create("kra")), "");
}

// StartRace during a race: the race goes after its frame, then the named one
// starts; its indicators are never drawn once unloaded.
TEST_F(RaceHolders, StartingARaceDuringARaceEndsItFirst)
{
    TTrack* running = gTrack;
    ASSERT_EQ(Lua("StartRace('DEMO1')"), "");
    Tick();
    EXPECT_NE(gTrack, running);
    ASSERT_TRUE(demorace::EnsureRace(kRaceTicks));
    ASSERT_NE(gTInterfaceGame, nullptr);
    EXPECT_NE(InterfaceGameGetShownPod(gTInterfaceGame), nullptr);
    Ticks(3);
}

// Track events a race script never deleted go with the race: the next race's
// script creates its own under the same names, and nothing of the old ones
// is left (the sanitizers' leak check at the end sees to that).
TEST_F(RaceHolders, TrackEventsStillRegisteredGoWithTheRace)
{
    const std::string events =
        "assert(ForceFieldCreateEvent('field', 'check_1', 1, 10, 0, 0, 0, 1, 1) == 1) "
        "assert(ForceFieldInsertEntity('field', 'kra') == 1) StartEvent('field') "
        "assert(JumpCreateEvent('jump', 'check_2', 0, 1, 5, 0, 0, -1, 1) == 1) JumpInsertEntity('jump', 'zil') "
        "assert(CreateEventAlternateCollision('copy', 'check_1', 2) == 1) StartEvent('copy') "
        "assert(AlternateCollisionAttachEntity('copy', 'Player1') == 1)";
    ASSERT_EQ(Lua(events), "");
    Ticks(2);
    ASSERT_EQ(Lua("StartRace('DEMO1')"), "");
    Tick();
    ASSERT_TRUE(demorace::EnsureRace(kRaceTicks));
    for (const char* name : {"field", "jump", "copy"})
        EXPECT_EQ(Lua(std::string("assert(IsEventActivated('") + name + "') == 0)"), "") << name;
    EXPECT_EQ(Lua(events), "");
    Ticks(2);
    EXPECT_EQ(Lua("DeleteEvent('field') DeleteEvent('jump') DeleteEvent('copy')"), "");
}

// A track that cannot load: the race that was running ends, the game goes
// back to the menus' page instead of trying again every frame.
TEST_F(RaceHolders, ATrackThatCannotLoadReturnsToTheMenus)
{
    ASSERT_EQ(Lua("StartRace('NOSUCHTRACK')"), "");
    for (int i = 0; i < 20 && gGameState != 1; ++i) Tick();
    EXPECT_EQ(gGameState, 1);
    EXPECT_EQ(gTrack, nullptr);
    Ticks(5);
    EXPECT_EQ(gTrack, nullptr);
    ASSERT_NE(gTInterfaceMenu, nullptr);
    EXPECT_NE(InterfaceMenuGetPageManager(gTInterfaceMenu), nullptr) << "a menu page shows";
}

}  // namespace
