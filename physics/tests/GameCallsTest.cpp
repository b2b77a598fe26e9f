// The calls through which the game core builds, tunes and updates a pod: a
// computer pod's seven sets from its files, its grip triple, its extent, and
// its per-frame update reached through its entity.
#include "PodFixture.h"
#include "game/calls/Physics.h"

namespace phytest {
namespace {

TEST_F(PodFixture, TheGameCoreBuildsAPodFromSevenRecordsAndUpdatesItThroughItsEntity)
{
    WritePodFiles();
    MakeRoad();
    TEntity entity;
    entity.name = "ia1";
    entity.flags = kEntityFlagComputer | kEntityFlagPod;
    seams::entities.push_back(&entity);

    // As the pod entity fills them: the main file, each variant over a copy.
    TPhyPodParams* sets[kPodParamSets];
    for (TPhyPodParams*& set : sets) ASSERT_NE(set = PhyPodParamsCreate(), nullptr);
    ASSERT_EQ(ReadPodParams("PODS\\pod.ini", sets[0]), 1u);
    for (int n = 1; n < kPodParamSets; ++n) {
        PhyPodParamsCopy(sets[n], sets[0]);
        const std::string variant = std::string("PODS\\pod") + kPodTrackTypeSuffixes[n - 1] + ".ini";
        ASSERT_EQ(ReadPodTrackTypeParams(variant.c_str(), sets[n]), 1u);
    }
    for (TPhyPodParams* set : sets) {
        PhyPodParamsSetName(set, "ia1");
        PhyPodParamsSetStrafeTourneCoef(set, 10000);
    }
    RwMatrix start;
    LevelPose(&start, {0, 2, 0});
    TPhyObject* object = PhyPodCreate("PODS\\pod.col", sets, &start, gTPhyManager, &entity);
    for (TPhyPodParams* set : sets) PhyPodParamsDestroy(set);
    auto* pod = dynamic_cast<TPhyPod*>(object);
    ASSERT_NE(pod, nullptr);
    entity.physics = object;
    for (int i = 0; i < kPodParamSets; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(pod->sets[i].object.name, "ia1");
        EXPECT_EQ(pod->sets[i].drive.VitesseMax, 100.0f + 10 * i);
        EXPECT_EQ(pod->sets[i].drive.StrafeTourneCoef, 10000);
    }

    PhyPodSetGrip(object, 1500, 1, 1);
    EXPECT_EQ(pod->grip->gripSpeed, 1500);
    EXPECT_EQ(pod->grip->gripCoefficient, 1);
    EXPECT_EQ(pod->grip->skidCoefficient, 1);
    float extent[6];
    PhyObjectGetExtent(object, extent);
    const float box[6] = {-kPodHalf[0], kPodHalf[0], -kPodHalf[1], kPodHalf[1], -kPodHalf[2], kPodHalf[2]};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(extent[i], box[i]);

    // The update reaches the pod through its entity; an entity without a pod
    // is left alone.
    seams::frameTime = 0.25f;
    PhyPodUpdate(&entity);
    EXPECT_EQ(pod->clock, 0.25f);
    EXPECT_EQ(entity.touching, 0);
    TEntity plain;
    PhyPodUpdate(&plain);
    EXPECT_EQ(plain.touching, 1);

    PhyObjectDestroy(object);
}

}  // namespace
}  // namespace phytest
