// What the game core answers when the physics' missiles, collision listener,
// track events and computer pilot reach its entities, triggers, entity manager
// and track.
#include "RaceFixture.h"
#include "game/core/NameKey.h"
#include "game/entity/TEntityTrigger.h"
#include "physics/calls/GameCore.h"

namespace {

class PhysicsCalls : public RaceTest {};

TEST_F(PhysicsCalls, TheEntityManagerWalksItsListsWhileAVisitDeletes)
{
    for (const char* name : {"pod1", "pod2", "pod3"}) CreateRaceEntity(kEntityPod, name, nullptr, nullptr, 0);
    CreateRaceEntity(kEntityTrackObject, "crate", nullptr, nullptr, 0);
    EXPECT_EQ(CreateRaceEntity(kEntityTrackObject, "crate", nullptr, nullptr, 0), nullptr) << "name taken";
    EXPECT_EQ(FindEntityByKey(NameKey(0, "pod2")), Manager().GetEntity("pod2"));

    std::vector<std::string> seen;
    // The visitor deletes the entity it is handed, so the walk must not need that entity
    // afterwards to find the next one. All three pods have to turn up, in the order they were
    // created.
    ForEachEntityIn(
        TEntityList::Pods,
        [](TEntity* e, void* data) {
            // The name is copied into the vector first, because the delete ends the entity that
            // holds it.
            static_cast<std::vector<std::string>*>(data)->push_back(e->name);
            DeleteRaceEntity(e->name);
        },
        &seen);
    EXPECT_EQ(seen, (std::vector<std::string>{"pod1", "pod2", "pod3"}));
    // Only the first crate is left: the pods are gone and the refused duplicate never entered the
    // list.
    EXPECT_EQ(Manager().all.count, 1u);
    DeleteRaceEntity("nobody");  // an unknown name only traces

    // Without a manager or a track nothing is found, made or walked.
    Manager().Clear();
    delete gTEntityManager;
    // The calls below find the manager through this global, so it must read null and not point at
    // the deleted object.
    gTEntityManager = nullptr;
    EXPECT_EQ(CreateRaceEntity(kEntityPod, "late", nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(FindEntityByKey(NameKey(0, "crate")), nullptr);
    EXPECT_EQ(Player1Entity(), nullptr);
    ForEachEntityIn(TEntityList::All, [](TEntity*, void*) { FAIL(); }, nullptr);
    ForEachShownMissile([](TEntity*, void*) { FAIL(); }, nullptr);
    EXPECT_EQ(CurrentTrackName(), nullptr);
    EXPECT_EQ(TrackGetPathGraph(), nullptr);
    EXPECT_EQ(TrackGetCheckpointTrigger(1), nullptr);
}

TEST_F(PhysicsCalls, TriggersAnswerTheirShapeAndOtherEntitiesNone)
{
    TEntity* box = CreateRaceEntity(kEntityTrigger, "box", nullptr, nullptr, 0);
    TEntity* ball = CreateRaceEntity(kEntityTrigger, "ball", nullptr, nullptr, 0);
    TEntity* crate = CreateRaceEntity(kEntityTrackObject, "crate", nullptr, nullptr, 0);
    RwMatrix pose;
    RwMatrixSetIdentity(&pose);
    // A box (kind 1) takes these as full edge lengths, so its x extent is 4 and not 8. A ball
    // (kind 2) uses the first one as its radius.
    const float sizes[3] = {4, 6, 8};
    TriggerInit(box, 1, sizes, &pose);
    TriggerInit(ball, 2, sizes, &pose);
    TriggerInit(crate, 1, sizes, &pose);  // no trigger: ignored

    float min[3], max[3];
    EXPECT_EQ(TriggerGetKind(box), 1);
    TriggerGetBox(box, min, max);
    EXPECT_EQ(max[0] - min[0], 4);
    EXPECT_EQ(max[2] - min[2], 8);
    EXPECT_EQ(TriggerGetKind(ball), 2);
    EXPECT_EQ(TriggerGetRadius(ball), 4);
    EXPECT_EQ(TriggerGetKind(crate), 0);
    // min and max still hold the values of the first box, so the zeros checked next show that the
    // call writes them for other entities too.
    TriggerGetBox(crate, min, max);
    EXPECT_EQ(std::vector<float>(min, min + 3), std::vector<float>(3, 0.0f));
    EXPECT_EQ(TriggerGetRadius(crate), 0);
}

TEST_F(PhysicsCalls, OnlyPodsHavePilotFieldsAndCheckpointNumbersAreNotCutTo16Bits)
{
    TEntity* pod = CreateRaceEntity(kEntityPod, "pod", nullptr, nullptr, 0);
    TEntity* crate = CreateRaceEntity(kEntityTrackObject, "crate", nullptr, nullptr, 0);
    EXPECT_EQ(PodGetPilotState(pod), &pod->pilot);
    EXPECT_EQ(PodGetPilotState(crate), nullptr);

    gTrack = new TTrack("T1");
    TEntity* first = CreateRaceEntity(kEntityTrigger, "check_1", nullptr, nullptr, 0);
    gTrack->checkpoints.Append(1, first);
    EXPECT_EQ(TrackGetCheckpointCount(), 1u);
    EXPECT_EQ(TrackGetCheckpointTrigger(1), first);
    // 65537 is 0x10001, whose low 16 bits are 1: cut to 16 bits, it would wrongly find check_1. 0
    // and -1 lie below the first checkpoint number.
    for (int32_t number : {0, -1, 65537}) EXPECT_EQ(TrackGetCheckpointTrigger(number), nullptr) << number;
    EXPECT_EQ(TrackGetPathGraph(), &gTrack->pathGraph);
    EXPECT_STREQ(CurrentTrackName(), "T1");
}

}  // namespace
