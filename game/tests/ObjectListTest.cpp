// Object lists: what each record kind creates and where, interface pages,
// network games without bonuses, and damaged lists.
#include "RaceFixture.h"
#include "game/entity/TEntityBonus.h"
#include "game/entity/TEntityTrigger.h"
#include "mgrwriter/MgrWriter.h"

namespace {

// Each test writes a list of records to a file, has LoadObj read it and looks the entities up by
// name. The track and the models that race records name are put in place before any list is read.
class ObjectLists : public RaceTest {
protected:
    void SetUp() override
    {
        RaceTest::SetUp();
        gTrack = new TTrack("T1");
        Model("BONUS\\noturn.dff", 0.5f);
        Model("BONUS\\life.dff", 0.5f);
        Model("OBJETS3D\\T1\\crate.dff");
    }
    static void List(const std::string& path, const Bytes& bytes) { File(path, bytes); }
    static TMgrRecord Bonus(const char* name, uint32_t subKind, RwVector3 at)
    {
        TMgrRecord r = mgr::Record(kMgrBonus, subKind, name, at);
        r.respawnMode = kRespawnDelay;
        r.respawnParams[0] = 1000;
        return r;
    }
    static TMgrRecord Start(int32_t number, RwVector3 at)
    {
        TMgrRecord r = mgr::Record(kMgrStartPlace, 0, "start", at);
        r.startNumber = number;
        return r;
    }
};

TEST_F(ObjectLists, ARaceListCreatesTriggersBonusesObjectsAndStartPlaces)
{
    gTEngine->trackOrigin = {0, 2, 0};
    // A trigger or object at y = 0 lands at 2, the origin's y. Bonuses and start places also get
    // the start height less a half: 2 + 1.5 - 0.5 = 3.
    gTrack->startHeight = 1.5f;
    TMgrRecord box = mgr::Record(kMgrTrigger, 0, "check_1", {10, 0, 5});
    box.size[0] = 4, box.size[1] = 2, box.size[2] = 6;
    TMgrRecord ball = mgr::Record(kMgrTrigger, 1, "zone", {0, 0, 0});
    ball.size[0] = 3;
    TMgrRecord crate = mgr::Record(kMgrObject, 0, "crate1", {1, 0, 0});
    std::strcpy(crate.model, "crate");
    List("CIRCUITS\\T1\\T1mgrA.MGR",
         mgr::ListBytes({box, ball, mgr::Record(kMgrTrigger, 2, "odd", {}), Bonus("b_noturn", 5, {0, 0, 0}),
                         Bonus("b_life", 2, {0, 0, 0}), Bonus("b_low", 1, {}), Bonus("b_high", 17, {}), crate,
                         Start(5, {0, 0, 0}), Start(2, {7, 0, 0}), Start(2, {8, 0, 0})}));
    ASSERT_EQ(Manager().LoadObj("T1\\T1mgrA"), 1);

    // Eleven records give five entities: two triggers, two bonuses and the crate. The trigger of
    // sub-kind 2 and the bonuses of sub-kinds 1 and 17 are passed over without failing the load,
    // and start places go to the track.
    EXPECT_EQ(Manager().all.count, 5u);
    auto* check = static_cast<TEntityTrigger*>(Manager().GetEntity("check_1"));
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->kind, kTriggerBox);
    EXPECT_EQ(check->flags, kEntityPlaced);
    EXPECT_STREQ(check->scriptName, "check_1");
    EXPECT_EQ(check->position[0].x, 10);
    EXPECT_EQ(check->position[0].y, 2);
    EXPECT_EQ(check->position[0].z, 5);
    EXPECT_EQ(static_cast<TEntityTrigger*>(Manager().GetEntity("zone"))->boundingSphere->radius, 3);
    EXPECT_EQ(Manager().GetEntity("odd"), nullptr);

    auto* noturn = static_cast<TEntityBonus*>(Manager().GetEntity("b_noturn"));
    ASSERT_NE(noturn, nullptr);
    // The kind is the record's sub-kind less one: 5 gives 4 here, and 2 gives 1 for the other
    // bonus.
    EXPECT_EQ(noturn->kind, 4);
    EXPECT_EQ(noturn->useEvent, 1);
    EXPECT_STREQ(noturn->modelFile, "noturn.dff");
    EXPECT_STREQ(noturn->scriptName, "noturn");
    EXPECT_EQ(noturn->respawnParams[0], 1000u);
    EXPECT_EQ(noturn->position[0].y, 3) << "the track origin, then the start height less a half";
    auto* life = static_cast<TEntityBonus*>(Manager().GetEntity("b_life"));
    EXPECT_EQ(life->kind, 1);
    EXPECT_EQ(life->useEvent, 0);

    TEntity* object = Manager().GetObjet("crate1");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->type, kEntityTrackObject);
    EXPECT_EQ(object->flags, kEntityAnimated | kEntityPlaced);
    ASSERT_NE(object->clump, nullptr);
    const RwMatrix* placed = RwFrameGetMatrix(RpClumpGetFrame(object->clump));
    EXPECT_EQ(placed->pos.x, 1);
    EXPECT_EQ(placed->pos.y, 2);
    ASSERT_NE(object->boundingSphere, nullptr);

    ASSERT_EQ(gTrack->startPositions.count, 2u);
    const auto* two = static_cast<RwMatrix*>(gTrack->startPositions.Find(2)->value);
    EXPECT_EQ(two->pos.x, 7) << "the first start place of a number stays";
    EXPECT_EQ(two->pos.y, 3);
}

TEST_F(ObjectLists, AnInterfacePageScalesItsObjectsOntoTheInterfaceOrigin)
{
    Model("INTERFACES\\knob.dff");
    // Positions of a page are multiplied by 100 before the origin is added: x = 0.01 gives 1, y =
    // 0.02 gives 2 and z = 0 gives 100.
    gTEngine->interfaceOrigin = {0, 0, 100};
    TMgrRecord knob = mgr::Record(kMgrObject, 0, "knob1", {0.01f, 0.02f, 0});
    std::strcpy(knob.model, "knob");
    List("INTERFACES\\page.MGR", mgr::ListBytes({knob, Start(1, {})}));
    TEntityManager page;
    ASSERT_EQ(page.LoadObj("page"), 1);
    TEntity* object = page.GetObjet("knob1");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->type, kEntityInterfaceObject);
    const RwMatrix* placed = RwFrameGetMatrix(RpClumpGetFrame(object->clump));
    EXPECT_NEAR(placed->pos.x, 1, 1e-5);
    EXPECT_NEAR(placed->pos.y, 2, 1e-5);
    EXPECT_NEAR(placed->pos.z, 100, 1e-5);
    EXPECT_EQ(Manager().LoadObj("page"), 0) << "the race reads CIRCUITS\\ only";
}

TEST_F(ObjectLists, NetworkGamesCreateBonusesOnlyWhenTheGameHasThem)
{
    const Bytes list = mgr::ListBytes({Bonus("b1", 3, {}), mgr::Record(kMgrTrigger, 1, "t1", {})});
    List("CIRCUITS\\net.MGR", list);
    doubles::networkGame = 1;
    ASSERT_EQ(Manager().LoadObj("net"), 1);
    EXPECT_EQ(Manager().GetEntity("b1"), nullptr);
    EXPECT_NE(Manager().GetEntity("t1"), nullptr);
    // The first load left t1 behind; clearing makes the second load start from nothing, so that
    // only networkBonuses differs.
    Manager().Clear();
    doubles::networkBonuses = 1;
    ASSERT_EQ(Manager().LoadObj("net"), 1);
    EXPECT_NE(Manager().GetEntity("b1"), nullptr);
}

TEST_F(ObjectLists, DamagedListsKeepTheirWholeRecordsAndAreNeverOverrun)
{
    const TMgrRecord one = mgr::Record(kMgrTrigger, 1, "t1", {});
    const TMgrRecord two = mgr::Record(kMgrTrigger, 1, "t2", {});
    // The second argument is the count written at the head of the file, which may differ from the
    // records that follow. Cutting 100 bytes then leaves the first record whole and the second
    // short.
    Bytes partial = mgr::ListBytes({one, two}, 2);
    partial.resize(partial.size() - 100);
    Bytes unnamed = mgr::ListBytes({one});
    // Past the 4-byte count and 8 bytes of the record lies its name, 64 bytes long. Filling them
    // all leaves no zero, and the entity ends up with a name of 63 letters.
    std::fill(unnamed.begin() + 4 + 8, unnamed.begin() + 4 + 8 + 64, 'x');
    // A count of zero or less, or too few bytes for a count, is an empty list and succeeds.
    // Otherwise a record that is cut, absent or of unknown kind ends the load with 0, and the
    // entities made before it stay: t2 after the unknown kind is not created.
    struct Case {
        const char* what;
        Bytes bytes;
        int result;
        uint32_t entities;
    } cases[] = {
        {"empty", mgr::ListBytes({}), 1, 0},
        {"negative count", mgr::ListBytes({one}, -5), 1, 0},
        {"count beyond the file", mgr::ListBytes({one}, 3), 0, 1},
        {"count far beyond the file", mgr::ListBytes({one}, INT32_MAX), 0, 1},
        {"a cut record", partial, 0, 1},
        {"no count", Bytes{1, 0}, 1, 0},
        {"an unknown kind", mgr::ListBytes({one, mgr::Record(static_cast<TMgrKind>(7), 0, "x", {}), two}), 0, 1},
        {"a name without its zero", unnamed, 1, 1},
    };
    for (const Case& c : cases) {
        // Cleared each round so that the counts do not add up.
        Manager().Clear();
        List("CIRCUITS\\bad.MGR", c.bytes);
        EXPECT_EQ(Manager().LoadObj("bad"), c.result) << c.what;
        EXPECT_EQ(Manager().all.count, c.entities) << c.what;
    }
    // Looks at the entity left by the last case, so the list without a zero has to stay at the end
    // of the table.
    EXPECT_NE(Manager().GetEntity(std::string(63, 'x').c_str()), nullptr);
    EXPECT_EQ(Manager().LoadObj("missing"), 0);
    EXPECT_EQ(Manager().LoadObj(nullptr), 0);
}

}  // namespace
