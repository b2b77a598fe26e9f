// What the race start completes the track with: missile templates by the
// bonuses on the track, checkpoints and zones by trigger names, the start path
// node, the path distances and the track length, and the pod count.
#include "RaceFixture.h"
#include "game/core/NameKey.h"
#include "game/entity/TEntityBonus.h"
#include "game/main/GameTick.h"

namespace {

// Builds small tracks by hand from bonuses, triggers, start positions and path nodes, then runs
// the set-up calls of TTrack and reads the lists and labels they leave. CreateMissileTemplates
// turns bonus kinds and declared types into missile entities; InitCheckpoints finds the start
// node, labels the path graph from it and derives the track length. Whatever a call reads must be
// in place before it. The lists point at entities the manager can delete, so some tests delete one
// and check that the lists drop it.
class RaceStart : public RaceTest {
protected:
    void SetUp() override
    {
        RaceTest::SetUp();
        gTrack = new TTrack("T1");
    }
    // Sets the kind directly, because InitBonus would fail without a model and the choice of
    // templates needs just the kind.
    void Bonus(const char* name, uint8_t kind)
    {
        auto* bonus = static_cast<TEntityBonus*>(Manager().CreateEntity(kEntityBonus, name, nullptr, nullptr, 0));
        bonus->kind = kind;
    }
    // Null means that no set was made for this missile, which differs from a set that is empty.
    static TPtrList* Templates(const char* missile)
    {
        TKeyListNode* node = gTrack->missileTemplates.Find(NameKey(0, missile));
        return node ? static_cast<TPtrList*>(node->value) : nullptr;
    }
    static std::vector<std::string> Names(const TPtrList& list)
    {
        std::vector<std::string> names;
        for (TPtrListNode* n = list.head; n; n = n->next) names.push_back(static_cast<TEntity*>(n->value)->name);
        return names;
    }
    // The key is the number widened to 64 bits with its sign. Add the starts before
    // InitCheckpoints, which looks for the reference among them.
    void Start(int32_t number, RwVector3 at)
    {
        RwMatrix* matrix = RwMatrixCreate();
        matrix->pos = at;
        gTrack->startPositions.Add(static_cast<uint64_t>(static_cast<int64_t>(number)), matrix);
    }
};

// Kind 4 asks for NoTurnMissile and kind 8 for StealMissile, four missiles each, and the two
// bonuses of kind 8 share one set. A name joins a set digit and an index from 0, so MISSILE1_3 is
// the last steal missile and MISSILE9_9 the last of the ten declared ones.
TEST_F(RaceStart, MissileTemplatesFollowTheBonusesOnTheTrackAndTheDeclaredTypes)
{
    Bonus("noturn1", 4);
    Bonus("steal1", 8);
    Bonus("steal2", 8);
    // Declared twice before the race: one set of ten.
    gUsedMissileTypes = {{"Rocket", 10}};
    ASSERT_EQ(gTrack->CreateMissileTemplates(), 1);
    EXPECT_EQ(Templates("MineMissile"), nullptr) << "no mine bonus, no mines";
    EXPECT_EQ(Templates("MissileCata"), nullptr);
    ASSERT_NE(Templates("StealMissile"), nullptr);
    EXPECT_EQ(Names(*Templates("StealMissile")),
              (std::vector<std::string>{"MISSILE1_0", "MISSILE1_1", "MISSILE1_2", "MISSILE1_3"}));
    ASSERT_NE(Templates("NoTurnMissile"), nullptr);
    EXPECT_EQ(Templates("NoTurnMissile")->count, 4u);
    ASSERT_NE(Templates("Rocket"), nullptr);
    EXPECT_EQ(Templates("Rocket")->count, 10u);
    EXPECT_EQ(Names(*Templates("Rocket")).back(), "MISSILE9_9");
    // The call empties the declared types, so a later call does not find them again.
    EXPECT_TRUE(gUsedMissileTypes.empty());

    TEntity* missile = Manager().GetMissileByKey(NameKey(0, "MISSILE2_0"));
    ASSERT_NE(missile, nullptr);
    EXPECT_STREQ(missile->modelFile, "NoTurnMissile.dff");
    EXPECT_STREQ(missile->scriptName, "NoTurnMissile");
    EXPECT_EQ(missile->flags, kEntityPhysical);
    EXPECT_EQ(doubles::BodyOf(missile->phys)->collisionPath, "MISSILES\\NoTurnMissile.COL");
    // The bonus of kind 4 also brings an effect entity, kept among the bonuses and without a model
    // file.
    TEntity* effect = Manager().GetBonusByKey(NameKey(0, "noturn_Effect"));
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->modelFile, nullptr);
    EXPECT_EQ(Manager().GetEntity("topspeed_Effect"), nullptr);

    // A template set deleted with its missiles leaves no dangling entity.
    EXPECT_EQ(Manager().DeleteEntity("MISSILE1_0"), 1);
    EXPECT_EQ(Templates("StealMissile")->count, 3u);
}

TEST_F(RaceStart, CatastropheRacesAlwaysHaveTheirMissiles)
{
    // State 3 is enough by itself: with no bonus placed, ten missiles are made, ending at
    // MISSILE8_9.
    gGameState = 3;
    gTrack->CreateMissileTemplates();
    ASSERT_NE(Templates("MissileCata"), nullptr);
    EXPECT_EQ(Templates("MissileCata")->count, 10u);
    EXPECT_NE(Manager().GetEntity("MISSILE8_9"), nullptr);
}

TEST_F(RaceStart, TriggerNamesMakeCheckpointsAndZones)
{
    // Names match in either case, and check_ may stand inside a name. CHECK_1 repeats number 1 and
    // is left out, so the first trigger keeps it. The "e" read from big_check_3 is no digit and
    // gives 0. One name can join two lists, as end_track_zone_mine_1 does, and plain joins none.
    for (const char* name : {"check_2", "Check_1", "CHECK_1", "big_check_3", "end_track_zone_mine_1", "Zone_Smoke_2",
                             "END_TRACK_x", "plain"})
        Manager().CreateEntity(kEntityTrigger, name, nullptr, nullptr, 0);
    gTrack->InitCheckpoints();
    gTrack->InitZones();
    std::vector<std::pair<uint16_t, std::string>> checkpoints;
    for (TCheckpointNode* n = gTrack->checkpoints.head; n; n = n->next)
        checkpoints.emplace_back(n->key, n->trigger->name);
    // The number starts at the seventh character: big_check_3 reads "e".
    EXPECT_EQ(checkpoints, (std::vector<std::pair<uint16_t, std::string>>{
                               {2, "check_2"}, {1, "Check_1"}, {0, "big_check_3"}}));
    EXPECT_EQ(Names(gTrack->endOfTrack), (std::vector<std::string>{"end_track_zone_mine_1", "END_TRACK_x"}));
    EXPECT_EQ(Names(gTrack->mineZones), (std::vector<std::string>{"end_track_zone_mine_1"}));
    EXPECT_EQ(Names(gTrack->smokeZones), (std::vector<std::string>{"Zone_Smoke_2"}));
    // A deleted trigger leaves every list.
    Manager().DeleteEntity("end_track_zone_mine_1");
    Manager().DeleteEntity("Check_1");
    EXPECT_EQ(gTrack->endOfTrack.count, 1u);
    EXPECT_EQ(gTrack->mineZones.count, 0u);
    // The CHECK_1 left out earlier does not take the place of the deleted Check_1.
    EXPECT_EQ(gTrack->checkpoints.Find(1), nullptr);

    Manager().CreateEntity(kEntityPod, "p1", nullptr, nullptr, 0);
    Manager().CreateEntity(kEntityPod, "p2", nullptr, nullptr, 0);
    gTrack->InitPodStats();
    EXPECT_EQ(gTrack->podCount, 2);
}

// Labels grow by 10 for each link, whatever the distance: spur lies 50 from ring[1] but gets 10 +
// 10 = 20. Links back into a cycle do not raise a label, so ring[0] stays 0 although ring[3] leads
// to it, and spur stays 20 although loop, at 30, leads to it. Without that rule the walk would go
// round for ever.
TEST_F(RaceStart, PathDistancesRunFromTheStartNodeAndEndOnCycles)
{
    // A ring through the start node, a spur off it, and a loop of two nodes
    // that avoids the start node.
    TIaPathGraph* graph = &gTrack->pathGraph;
    TIaPathNode* ring[4];
    for (int i = 0; i < 4; ++i) ring[i] = doubles::AddPathNode(graph, {100.0f + 10 * i, 0, 0});
    TIaPathNode* spur = doubles::AddPathNode(graph, {110, 0, 50});
    TIaPathNode* loop = doubles::AddPathNode(graph, {110, 0, 60});
    for (int i = 0; i < 4; ++i) doubles::LinkPathNodes(ring[i], ring[(i + 1) % 4]);
    doubles::LinkPathNodes(ring[1], spur);
    doubles::LinkPathNodes(spur, loop);
    doubles::LinkPathNodes(loop, spur);
    // Start 2 is the reference: the smallest number.
    Start(5, {0, 0, 0});
    Start(2, {99, 0, 0});
    Start(100000, {0, 0, 0});
    ASSERT_EQ(gTrack->InitCheckpoints(), 1);
    EXPECT_EQ(gTrack->startPathNode, ring[0]);
    EXPECT_EQ(ring[0]->point.label, 0);
    EXPECT_EQ(ring[1]->point.label, 10);
    EXPECT_EQ(ring[3]->point.label, 30);
    EXPECT_EQ(spur->point.label, 20);
    EXPECT_EQ(loop->point.label, 30);
    // The length is the highest label plus one more step, 30 + 10.
    EXPECT_EQ(gTrack->trackLength, 40);
}

// The end is two links away through a and three through b and d. In state 2 the longer way raises
// its label from 20 to 30 and the length to 40; in state 3 the label stays 20 and the length 30.
TEST_F(RaceStart, ALongerWalkRelabelsANodeOutsideCatastrophe)
{
    // Two ways from the start to the end: two steps and three.
    for (int state : {2, 3}) {
        gGameState = static_cast<uint8_t>(state);
        // A new track for each state keeps the labels and starts of the first round out of the
        // second.
        delete gTrack;
        gTrack = new TTrack("T1");
        TIaPathGraph* graph = &gTrack->pathGraph;
        TIaPathNode* start = doubles::AddPathNode(graph, {0, 0, 0});
        TIaPathNode* a = doubles::AddPathNode(graph, {10, 0, 0});
        TIaPathNode* b = doubles::AddPathNode(graph, {0, 0, 10});
        TIaPathNode* d = doubles::AddPathNode(graph, {0, 0, 20});
        TIaPathNode* end = doubles::AddPathNode(graph, {20, 0, 20});
        doubles::LinkPathNodes(start, a);
        doubles::LinkPathNodes(start, b);
        doubles::LinkPathNodes(a, end);
        doubles::LinkPathNodes(b, d);
        doubles::LinkPathNodes(d, end);
        Start(1, {0, 0, 0});
        gTrack->InitCheckpoints();
        EXPECT_EQ(end->point.label, state == 3 ? 20 : 30) << state;
        EXPECT_EQ(gTrack->trackLength, state == 3 ? 30 : 40) << state;
    }
}

// Number 100000 does not count as a reference, so no walk begins and the node keeps -1. The length
// is still 10 and not 9, so the highest label counts as at least 0.
TEST_F(RaceStart, WithoutAReferenceStartThereAreNoDistances)
{
    TIaPathGraph* graph = &gTrack->pathGraph;
    TIaPathNode* node = doubles::AddPathNode(graph, {0, 0, 0});
    Start(100000, {0, 0, 0});
    gTrack->InitCheckpoints();
    EXPECT_EQ(gTrack->startPathNode, nullptr);
    EXPECT_EQ(node->point.label, -1);
    EXPECT_EQ(gTrack->trackLength, 10);
    // A labelled graph without a start keeps its labels for the length.
    node->point.label = 70;
    gTrack->InitCheckpoints();
    EXPECT_EQ(gTrack->trackLength, 80);
}

}  // namespace
