#pragma once
// The pod the physics suites and benchmarks drive: its box and the keys of its
// parameter file; and the writer of parameter files.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace phytest {

using IniEntries = std::vector<std::pair<std::string, float>>;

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

// Writes the entries as a parameter file, one "key value" line each with CR LF
// ends; false when the file cannot be written.
inline bool SaveIni(const std::string& path, const IniEntries& entries)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = true;
    for (const auto& [key, value] : entries) ok &= std::fprintf(f, "%s %.9g\r\n", key.c_str(), double(value)) > 0;
    return std::fclose(f) == 0 && ok;
}

}  // namespace phytest
