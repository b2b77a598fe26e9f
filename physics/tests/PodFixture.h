#pragma once
// A pod built as the pod entity builds one: its collision file and its
// parameter files with the six track-type variants, written for the test and
// read with the game's readers.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "PhysicsFixture.h"
#include "PodIni.h"
#include "physics/pod/TPhyPod.h"

namespace phytest {

class PodFixture : public PhysicsFixture {
protected:
    // Writes the pod's files: each variant n (1 to 6) has VitesseMax 100 + 10 n.
    void WritePodFiles(const IniEntries& extra = {})
    {
        WriteCol("PODS/pod.col", {Part("pod", 1, 6, {col::Box({}, {kPodHalf[0], kPodHalf[1], kPodHalf[2]})})});
        IniEntries ini = PodIni();
        ini.insert(ini.begin(), extra.begin(), extra.end());  // the first of two keys wins
        WriteIni("PODS/pod.ini", ini);
        for (int n = 1; n <= 6; ++n)
            WriteIni(std::string("PODS/pod") + kPodTrackTypeSuffixes[n - 1] + ".ini",
                     {{"VitesseMax", 100.0f + 10 * n}, {"coefAccel", 0.5f}, {"coefDecel", 0.5f}});
    }

    // The pod of the entity, built at the pose; its sets read from the files.
    TPhyPod* MakePod(TEntity& entity, const RwMatrix* start)
    {
        TPhyPodParams sets[7];
        EXPECT_EQ(ReadPodParams("PODS\\pod.ini", &sets[0]), 1u);
        std::snprintf(sets[0].object.name, sizeof sets[0].object.name, "%s", entity.name.c_str());
        for (int n = 1; n <= 6; ++n) {
            sets[n] = sets[0];
            EXPECT_EQ(ReadPodTrackTypeParams((std::string("PODS\\pod") + kPodTrackTypeSuffixes[n - 1] + ".ini").c_str(),
                                             &sets[n]),
                      1u);
        }
        entity.flags |= kEntityFlagPod;
        entity.type = kEntityPod;
        pods_.push_back(std::make_unique<TPhyPod>("PODS\\pod.col", sets, start, gTPhyManager, &entity));
        TPhyPod* pod = pods_.back().get();
        pod->EnableCollision(1);
        pod->SetSimulationActive(1);
        entity.physics = pod;
        seams::entities.push_back(&entity);
        return pod;
    }

    // A pod resting level at `at` (its hull's origin), facing +z.
    TPhyPod* PodAt(TEntity& entity, Vec3 at)
    {
        RwMatrix m;
        LevelPose(&m, at);
        return MakePod(entity, &m);
    }

    void TearDown() override
    {
        pods_.clear();
        PhysicsFixture::TearDown();
    }

    // One race frame: the pod's update, then the physics.
    void Frames(TPhyPod* pod, float seconds, float frame = 1.0f / 60)
    {
        Run(
            seconds, [pod] { pod->Update(); }, frame);
    }

    std::vector<std::unique_ptr<TPhyPod>> pods_;
};

inline float Hull(TPhyPod* pod, int axis)
{
    RwMatrix m;
    pod->GetHullMatrix(&m);
    return axis == 0 ? m.pos.x : axis == 1 ? m.pos.y : m.pos.z;
}

}  // namespace phytest
