/*
 * Reads the computer pilot's tuning from an ini file into the global gIaPilotParams.
 * TPhyPod::CreatePilotDrags takes its force and torque limits from there when it builds its
 * controllers, so LoadParameters has to run first. Release holds nothing to free.
 */
#include "physics/pilot/TIaPilotParams.h"

#include "game/core/TIniFile.h"
#include "game/core/Trace.h"
#include "physics/pilot/TIaPilot.h"

TIaPilotParams gIaPilotParams;

namespace TIaPilot {

uint32_t LoadParameters()
{
    static constexpr char kPath[] = "IA\\Deplacement.ini";
    TIniFile ini;
    // On failure gIaPilotParams keeps the values it had before the call.
    if (!ini.Load(kPath)) {
        TraceError("Impossible de loader %s", kPath);
        return 0;
    }
    // A key the file lacks reads as 0.
    TIaPilotParams& p = gIaPilotParams;
    // Each row ties an ini key to the float it fills; a new parameter needs a row here to be read.
    const struct {
        const char* key;
        float* value;
    } keys[] = {
        {"ConeVisionTir", &p.ConeVisionTir},
        {"AngleMax", &p.AngleMax},
        {"CoeffRotation", &p.CoeffRotation},
        {"AttenuationRotation", &p.AttenuationRotation},
        {"Tolerance", &p.Tolerance},
        {"DistanceDetectCol", &p.DistanceDetectCol},
        {"CoeffAngle", &p.CoeffAngle},
        {"FacteurDeCouple", &p.FacteurDeCouple},
        {"FacteurDeForce", &p.FacteurDeForce},
        {"CoupleMax", &p.CoupleMax},
        {"ForceTranslationMax", &p.ForceTranslationMax},
    };
    for (const auto& k : keys) ini.GetValue(k.key, k.value, nullptr);
    return 1;
}

uint32_t Release() { return 1; }

}  // namespace TIaPilot
