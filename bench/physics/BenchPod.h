/*
 * Builds a pod's settings in code as pairs of key and number, in the form that phytest::SaveIni
 * writes to a file.
 */
#pragma once
// The physics benchmarks' own pod file, not the suites' fuller one: their
// figures are measured with these keys.
#include "PodIni.h"

namespace phybench {

// Each call returns a fresh list, so a caller can change its copy without touching another
// benchmark's figures. Keep the key spellings as they are: the damping keys have one m in
// FacteurAmortissement and two in RessortAmmortissement.
inline phytest::IniEntries BenchPodIni()
{
    return {{"Masse", 100},
            {"Friction", 0.5f},
            {"AmortissementRotationX", 2},
            {"AmortissementRotationY", 2},
            {"AmortissementRotationZ", 2},
            {"HauteurFlottaison", 1.5f},
            {"LongueurRayons", 5},
            {"MaxForceAdhesive", 20000},
            {"MaxForceRepulsive", 20000},
            {"FacteurAmortissement", 0.5f},
            {"FacteurRaideur", 0.5f},
            {"FlagDirOS", 1},
            {"FlagPosOS", 1},
            {"RayDirectionZ", -1},
            {"EcartementRayons", 0.9f},
            {"HauteurAuDepart", 1.5f},
            {"VitesseDeHauteurMax", 100},
            {"RessortRaideur", 5000},
            {"RessortAmmortissement", 200},
            {"VitesseMax", 100},
            {"StrafeTourneCoef", 2000},
            {"AerofreinCoef", 4000},
            {"FacteurMax", 0.2f},
            {"TempsMax", 500},
            {"CoeffDeGrip", 0.3f},
            {"CoeffDeDerapage", 0.1f},
            {"VitesseDeDerapage", 20},
            {"coefAccel", 0.5f},
            {"coefDecel", 0.5f},
            {"JumpMasse", 100},
            {"JumpGraviteDirectionDefautY", -1}};
}

}  // namespace phybench
