#pragma once
// A pod built as the pod entity builds one: its collision file and its
// parameter files with the six track-type variants, written for the test and
// read with the game's readers.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "PhysicsFixture.h"
#include "physics/pod/TPhyPod.h"

namespace phytest {

// The pod's box: W 2, L 4, H 1.
constexpr float kPodHalf[3] = {1, 2, 0.5f};

// The pod file: 100 kg bodies that hover 1.5 m up on stiff rays and reach
// 100 km/h at full throttle.
inline IniEntries PodIni()
{
    return {
        {"Masse", 100},
        {"Friction", 0.5f},
        {"Elasticite", 0},
        {"AmortissementRotationX", 2},
        {"AmortissementRotationY", 2},
        {"AmortissementRotationZ", 2},
        {"AmortissementTranslation", 0},
        {"CoefChocConstant", 0.1f},
        {"CoefChocAngle", 0.2f},
        {"ChocDuration", 30},
        {"ChocNewDampCoef", 8},
        {"ChocFrottiDuration", 50},
        {"StopTurnMaxSpeed", 40},
        {"StopTurnMaxCoef", 0.25f},
        {"HauteurFlottaison", 1.5f},
        {"LongueurRayons", 5},
        {"MaxForceAdhesive", 20000},
        {"MaxForceRepulsive", 20000},
        {"FacteurAmortissement", 0.5f},
        {"FacteurRaideur", 0.5f},
        {"FlagDirOS", 1},
        {"FlagPosOS", 1},
        {"RayDirectionX", 0},
        {"RayDirectionY", 0},
        {"RayDirectionZ", -1},
        {"EcartementRayons", 0.9f},
        {"HauteurAuDepart", 1.5f},
        {"VitesseDeHauteurMax", 100},
        {"RessortRaideur", 5000},
        {"RessortAmmortissement", 200},
        {"RessortLongueur", 0},
        {"VitesseMax", 100},
        {"StrafeTourneCoef", 2000},
        {"StrafeBasculeCoef", 500},
        {"AerofreinCoef", 4000},
        {"AerofreinCoteCoef", 3000},
        {"AerofreinCoteFacteur", 0.5f},
        {"AerofreinCoteTemps", 200},
        {"HautCoef", 1000},
        {"BasCoef", 800},
        {"FacteurMax", 0.2f},
        {"TempsMax", 500},
        {"FacteurDeVitesse", 0.1f},
        {"CoeffDeGrip", 0.3f},
        {"CoeffDeDerapage", 0.1f},
        {"CoeffDeDerapageReboost", 0.2f},
        {"VitesseDeDerapage", 20},
        {"coefAccel", 0.5f},
        {"coefDecel", 0.5f},
        {"coefAccelHaut", 0.4f},
        {"coefDecelHaut", 0.6f},
        {"coefAccelBas", 0.3f},
        {"coefDecelBas", 0.7f},
        {"VitesseMaxVerticale", 50},
        {"RalentissementMaxVerticale", 0.1f},
        {"AngleDeToleranceSurTube", 30},
        {"VitesseDeToleranceSurTube", 20},
        {"VitesseDeBloquageDAccel", 10},
        {"LifeDamageVibrationIntensity", 5},
        {"LifeDamageVibrationFrequency", 2},
        {"LifeDamageVibrationDuration", 500},
        {"LifeDamageTurn", 0.5f},
        {"JumpGraviteDefaut", 5},
        {"JumpGraviteDirectionDefautX", 0},
        {"JumpGraviteDirectionDefautY", -1},
        {"JumpGraviteDirectionDefautZ", 0},
        {"JumpCoefAccel", 0.2f},
        {"JumpCoefDecel", 0.2f},
        {"JumpCoeffDeGrip", 0.1f},
        {"JumpVitesseDeDerapage", 10},
        {"JumpVitesseMax", 100},
        {"JumpStrafeTourneCoef", 1000},
        {"JumpAerofreinCoef", 1000},
        {"JumpAerofreinCoteCoef", 1000},
        {"JumpAerofreinCoteTemps", 200},
        {"JumpFacteurMax", 1},
        {"JumpTempsMax", 1},
        {"JumpMasse", 150},
        {"JumpRessortRaideur", 5000},
        {"JumpRessortAmmortissement", 200},
    };
}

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
