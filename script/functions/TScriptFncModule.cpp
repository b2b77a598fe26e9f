/*
 * Lets scripts read and tune pod modules, and load or save pod data. The Get and Set functions
 * work on whichever module is current at the call, so one has to be made current beforehand; the
 * Add, Load and Save functions find their pod by name and don't depend on it. Several setters
 * limit their value: they trace a message and still store the limited value, so a script gets no
 * error back. Functions that find no target return quietly.
 */
#include "script/functions/TScriptFncModule.h"

#include "game/core/Trace.h"
#include "game/core/WholeNumber.h"
#include "game/pod/TPodModule.h"
#include "script/calls/GameCore.h"
#include "script/calls/Pods.h"
#include "script/functions/EntityLookup.h"

namespace ScriptFnc {

namespace {

// Without a current module the getters give 0 and the setters do nothing.
template <class Value, class Read>
Value Get(Read read)
{
    // The module is looked up afresh on each call, so a script that switches modules between two
    // calls reads from the new one.
    TPodModule* module = PodModuleGetCurrent();
    return module ? read(*module) : Value{};
}

// The setters' lambdas capture their arguments by reference. That works because write runs before
// Set returns and isn't kept.
template <class Write>
void Set(Write write)
{
    if (TPodModule* module = PodModuleGetCurrent()) write(*module);
}

// The literal is split after \xE9 because a hex escape takes in every hex digit that follows, and
// the next letter, e, is one.
void OutOfRange(const char* setter) { TraceInfo("%s - Attention la valeur pass\xE9""e est hors limite !", setter); }

// Module m of the pod GetPodByName finds; nothing for another kind of
// entity, a number outside 0-2 or an empty slot.
TPodModule* PodModule(const char* pod, int m)
{
    TEntity* entity = GetPodByName(pod);
    // The type test comes before PodGetModule because the name lookup can return an entity that
    // isn't a pod.
    if (!entity || EntityGetType(entity) != kEntityPod || m < 0 || m > 2) return nullptr;
    return PodGetModule(entity, m);
}

// The same pod-only filter as PodModule, for functions that act on the whole pod.
TEntity* Pod(const char* name)
{
    TEntity* entity = GetPodByName(name);
    return entity && EntityGetType(entity) == kEntityPod ? entity : nullptr;
}

}  // namespace

void SetModuleConso(float c1, float c2, float c3, float c4, int n)
{
    Set([&](TPodModule& m) {
        m.conso[0] = c1;
        m.conso[1] = c2;
        m.conso[2] = c3;
        m.conso[3] = c4;
        // The mode is replaced together with the four values, so a script can't change one without
        // giving the other.
        m.consoMode = n;
    });
}

void SetModuleTime(float t1, float t2, float t3)
{
    Set([&](TPodModule& m) {
        m.time[0] = t1;
        m.time[1] = t2;
        m.time[2] = t3;
    });
}

int GetModuleType() { return Get<int>([](TPodModule& m) { return m.type; }); }
void SetModuleType(int value)
{
    Set([&](TPodModule& m) {
        if (value >= 3) OutOfRange("SetModuleType");
        // Values above 3 become 3, so 7 is stored as 3. There is no lower limit, and a negative
        // value is stored as given.
        m.type = value >= 3 ? 3 : value;
    });
}

int GetModuleChargingType() { return Get<int>([](TPodModule& m) { return m.chargingType; }); }
void SetModuleChargingType(int value)
{
    Set([&](TPodModule& m) {
        if (value >= 3) OutOfRange("SetModuleChargingType");
        // Same limit as the module type: 3 is the highest value stored, and negatives pass
        // through.
        m.chargingType = value >= 3 ? 3 : value;
    });
}

float GetModuleChargingTimingDelayed() { return Get<float>([](TPodModule& m) { return m.chargingTimingDelayed; }); }
void SetModuleChargingTimingDelayed(float value)
{
    Set([&](TPodModule& m) {
        if (value < 0) OutOfRange("SetModulechargingTimingDelayed");
        // Negative delays become 0; there is no upper limit.
        m.chargingTimingDelayed = value < 0 ? 0 : value;
    });
}

float GetModuleActiveConsoNrjDelayedMin()
{
    return Get<float>([](TPodModule& m) { return m.activeConsoNrjDelayedMin; });
}
void SetModuleActiveConsoNrjDelayedMin(float value)
{
    Set([&](TPodModule& m) {
        if (value < 0) OutOfRange("SetModuleActiveConsoNrjDelayedMin");
        m.activeConsoNrjDelayedMin = value < 0 ? 0 : value;
    });
}

int GetModuleValTirDelayedMin() { return Get<int>([](TPodModule& m) { return m.valTirDelayedMin; }); }
// Takes a float although the field and its getter are whole numbers, so a fraction doesn't survive
// a set followed by a get.
void SetModuleValTirDelayedMin(float value)
{
    Set([&](TPodModule& m) {
        if (value < 0) OutOfRange("SetModuleValTirDelayedMin");
        m.valTirDelayedMin = value < 0 ? 0 : WholeNumber(value);
    });
}

int GetModuleValTir() { return Get<int>([](TPodModule& m) { return m.valTir; }); }
void SetModuleValTir(int value)
{
    // Stored without a range check. StartMissile uses this value as the damage of the missiles it
    // launches.
    Set([&](TPodModule& m) { m.valTir = value; });
}

int GetModuleValTirNRJ() { return Get<int>([](TPodModule& m) { return m.valTirNRJ; }); }
void SetModuleValTirNRJ(int value)
{
    Set([&](TPodModule& m) { m.valTirNRJ = value; });
}

float GetModuleSpeedLoss() { return Get<float>([](TPodModule& m) { return m.speedLoss; }); }
void SetModuleSpeedLoss(float value)
{
    Set([&](TPodModule& m) { m.speedLoss = value; });
}

float GetModuleFreezeTime() { return Get<float>([](TPodModule& m) { return m.freezeTime; }); }
void SetModuleFreezeTime(float value)
{
    Set([&](TPodModule& m) { m.freezeTime = value; });
}

int GetModuleDegaToNrj() { return Get<int>([](TPodModule& m) { return m.degaToNrj; }); }
void SetModuleDegaToNrj(int value)
{
    Set([&](TPodModule& m) { m.degaToNrj = value; });
}

float GetModuleRatioDegaToNrj() { return Get<float>([](TPodModule& m) { return m.ratioDegaToNrj; }); }
void SetModuleRatioDegaToNrj(float value)
{
    Set([&](TPodModule& m) {
        if (value > 1.0f) OutOfRange("SetModuleRatioDegaToNrj");
        // Only the upper end is limited: 1.5 is stored as 1, while a negative ratio is kept.
        m.ratioDegaToNrj = value > 1.0f ? 1.0f : value;
    });
}

int GetModuleCurrentLifePointsShield() { return Get<int>([](TPodModule& m) { return m.currentLifePointsShield; }); }
void SetModuleCurrentLifePointsShield(int value)
{
    // The limit is the module's own maximum at this moment, so set the maximum first. With a
    // maximum of 100, a value of 150 is stored as 100.
    Set([&](TPodModule& m) {
        if (value > m.maxLifePointsShield) OutOfRange("SetModuleCurrentLifePointsShield");
        m.currentLifePointsShield = value > m.maxLifePointsShield ? m.maxLifePointsShield : value;
    });
}

int GetModuleMaxLifePointsShield() { return Get<int>([](TPodModule& m) { return m.maxLifePointsShield; }); }
void SetModuleMaxLifePointsShield(int value)
{
    Set([&](TPodModule& m) {
        m.maxLifePointsShield = value;
        if (m.currentLifePointsShield < value) {
            OutOfRange("SetModuleMaxLifePointsShield");
            m.currentLifePointsShield = value;
        }
    });
}

int GetModuleMissileDeflection() { return Get<int>([](TPodModule& m) { return m.missileDeflection; }); }
void SetModuleMissileDeflection(int value)
{
    // Only the low 8 bits are kept and read as signed: 200 becomes -56 and 256 becomes 0.
    Set([&](TPodModule& m) { m.missileDeflection = static_cast<int8_t>(value & 0xFF); });
}

void AddPodModuleConso(const char* pod, int m, float c1, float c2, float c3, float c4)
{
    // Adds to what is there, so repeated calls build up and a negative amount takes away. No limit
    // is applied, and the mode set by SetModuleConso stays as it was.
    if (TPodModule* module = PodModule(pod, m)) {
        module->conso[0] += c1;
        module->conso[1] += c2;
        module->conso[2] += c3;
        module->conso[3] += c4;
    }
}

void AddPodModuleTime(const char* pod, int m, float t1, float t2, float t3)
{
    // Also cumulative: a time of 2 with 0.5 added twice ends at 3. Calling SetModuleTime
    // afterwards discards these additions.
    if (TPodModule* module = PodModule(pod, m)) {
        module->time[0] += t1;
        module->time[1] += t2;
        module->time[2] += t3;
    }
}

void AddPodModuleValTir(const char* pod, int m, int v)
{
    // An int sum needs more care than the float sums above, since overflow with a plain + is
    // undefined in C++.
    if (TPodModule* module = PodModule(pod, m)) module->valTir = SaturatedSum(module->valTir, v);
}

void LoadPodProperties(const char* pod, const char* file)
{
    TEntity* entity = Pod(pod);
    // The only loader here that takes a file name; a null one is ignored even when the pod exists.
    if (entity && file) PodLoadProperties(entity, file);
}

void SavePodProperties(const char* pod)
{
    if (TEntity* entity = Pod(pod)) PodSaveProperties(entity);
}

void LoadPodCombo(const char* pod)
{
    if (TEntity* entity = Pod(pod)) PodLoadCombo(entity);
}

void LoadPodConfig(const char* pod)
{
    if (TEntity* entity = Pod(pod)) PodLoadConfig(entity);
}

}  // namespace ScriptFnc
