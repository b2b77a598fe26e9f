/*
 * Drives one pod module through a pair of script objects, its own and one whose class name adds
 * "_sfx". The constructor creates both and records the module in gCurrentModule; Init, Update,
 * Fnc1 and Fnc2 then pass the matching hook to whichever of the two exist. Except in Init, the
 * owner pod is made the entity manager's current entity before the hooks run. The setters bring
 * certain out-of-range values back to a limit and trace them.
 */
#include "game/pod/TPodModule.h"

#include <cstdio>
#include <string>

#include "game/calls/Scripting.h"
#include "game/core/Trace.h"
#include "game/entity/TEntity.h"
#include "game/entity/TEntityManager.h"

TPodModule* gCurrentModule = nullptr;

namespace {

TScriptObject* CreateScript(const char* className)
{
    return gTScriptHost ? ScriptHostCreateScriptObject(gTScriptHost, className, kModuleFolder) : nullptr;
}

// Runs a hook on both scripts, the module's first.
template <class Hook>
void BothScripts(TScriptObject* script, TScriptObject* sfxScript, Hook hook)
{
    if (script) hook(script);
    if (sfxScript) hook(sfxScript);
}

}  // namespace

TPodModule::TPodModule(const char* moduleName, TEntity* ownerPod) : owner(ownerPod)
{
    std::snprintf(name, sizeof name, "%s", moduleName ? moduleName : "");
    script = CreateScript(name);
    if (!script) TraceAlert("Impossible d'ouvrir le fichier module ", name);
    // The second script gets no alert when it can't be created, so a module may do without one.
    sfxScript = CreateScript((std::string(name) + "_sfx").c_str());
    gCurrentModule = this;
    OwnerCurrent();
}

void TPodModule::OwnerCurrent() const
{
    // The owner's own manager comes before the global one. The current entity is shared, so it is
    // set again ahead of the hooks rather than trusted to have stayed.
    TEntityManager* manager = owner && owner->manager ? owner->manager : gTEntityManager;
    if (manager) manager->current = owner;
}

void TPodModule::Init() { BothScripts(script, sfxScript, ScriptObjectInit); }

void TPodModule::Update()
{
    OwnerCurrent();
    BothScripts(script, sfxScript, ScriptObjectUpdate);
}

void TPodModule::Fnc1()
{
    active = 1;
    OwnerCurrent();
    BothScripts(script, sfxScript, ScriptObjectFnc1);
}

void TPodModule::Fnc2()
{
    // Only charging type 2 gets its saved values back. All the resets come before the hooks, so
    // the scripts run with the restored state.
    if (chargingType == 2) {
        conso[0] = savedConso[0];
        conso[1] = savedConso[1];
        time[2] = savedTime;
        valTir = savedValTir;
    }
    currentLifePointsShield = maxLifePointsShield;
    active = 0;
    chargeCounter = 0;
    OwnerCurrent();
    BothScripts(script, sfxScript, ScriptObjectFnc2);
}

void TPodModule::SetType(int32_t value)
{
    if (value >= 3) TraceInfo("SetModuleType - Attention la valeur passée est hors limite !");
    // 3 is the ceiling: 7 is stored as 3.
    type = value >= 3 ? 3 : value;
}

void TPodModule::SetChargingType(int32_t value)
{
    if (value >= 3) TraceInfo("SetModuleChargingType - Attention la valeur passée est hors limite !");
    chargingType = value >= 3 ? 3 : value;
}

void TPodModule::SetChargingTimingDelayed(float value)
{
    if (value < 0) TraceInfo("SetModulechargingTimingDelayed - Attention la valeur passée est hors limite !");
    chargingTimingDelayed = value < 0 ? 0 : value;
}

void TPodModule::SetActiveConsoNrjDelayedMin(float value)
{
    if (value < 0) TraceInfo("SetModuleActiveConsoNrjDelayedMin - Attention la valeur passée est hors limite !");
    activeConsoNrjDelayedMin = value < 0 ? 0 : value;
}

void TPodModule::SetRatioDegaToNrj(float value)
{
    // A value that is no number is as far out of range as one above 1.0.
    if (!(value <= 1.0f)) {
        TraceInfo("SetModuleRatioDegaToNrj - Attention la valeur passée est hors limite !");
        value = 1.0f;
    }
    ratioDegaToNrj = value;
}

void TPodModule::SetMaxLifePointsShield(int32_t value)
{
    maxLifePointsShield = value;
    // The current points are raised to a higher maximum but not cut to a lower one: with 50
    // points, a maximum of 80 gives 80 and one of 30 leaves 50.
    if (currentLifePointsShield < value) {
        TraceInfo("SetModuleMaxLifePointsShield - Attention la valeur passée est hors limite !");
        currentLifePointsShield = value;
    }
}
