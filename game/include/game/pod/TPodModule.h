#pragma once
// One of a pod's three modules (attack, defence, speed): the tuning values its
// scripts set, and the module script and effects script ("<name>_sfx") from
// PODS\MODULES\ whose Init, Update, Fnc1 and Fnc2 hooks the pod runs at fixed
// moments. The module script functions act on gCurrentModule.
#include <cstdint>

class TEntity;
class TScriptObject;

constexpr int kModuleNameBytes = 64;
// The folder of the module, combo and configuration scripts.
inline constexpr const char* kModuleFolder = "PODS\\MODULES\\";

class TPodModule {
public:
    // Creates both scripts (a missing module script is alerted, a missing
    // effects script is not), then makes itself gCurrentModule and the owner
    // the race's CURRENT entity. A name too long for the field is cut.
    TPodModule(const char* moduleName, TEntity* ownerPod);
    TPodModule(const TPodModule&) = delete;
    TPodModule& operator=(const TPodModule&) = delete;

    void Init();
    // With the owner as CURRENT.
    void Update();
    // The module starts acting.
    void Fnc1();
    // The module stops acting: a delayed-charge module (charging type 2) gets
    // back the values its charge scaled; the shield is refilled.
    void Fnc2();

    // The setters the module script functions check: a type or charging type
    // of 3 or more is 3, a negative delayed value 0, a ratio above 1.0 is 1.0,
    // and a maximum shield raises the current points up to it.
    void SetType(int32_t value);
    void SetChargingType(int32_t value);
    void SetChargingTimingDelayed(float value);
    void SetActiveConsoNrjDelayedMin(float value);
    void SetRatioDegaToNrj(float value);
    void SetMaxLifePointsShield(int32_t value);

    char name[kModuleNameBytes] = {};
    TEntity* owner = nullptr;
    // Energy cost, life cost, energy drain per second, life drain per second.
    float conso[4] = {};
    // Cooldown, activation delay, effect duration, in seconds.
    float time[3] = {};
    int32_t consoMode = 0;
    TScriptObject* script = nullptr;
    TScriptObject* sfxScript = nullptr;
    int32_t active = 0;
    int32_t type = 3;
    // 1 runs while the activation control is held, 2 charges while it is held.
    int32_t chargingType = 3;
    float chargingTimingDelayed = 10.0f;
    float activeConsoNrjDelayedMin = 0;
    float chargeCounter = 0;
    float chargeFraction = 0;
    float savedConso[2] = {};
    float savedTime = 0;
    int32_t valTirDelayedMin = 50;
    int32_t savedValTir = 0;
    int32_t valTir = 0;
    int32_t valTirNRJ = 0;
    float speedLoss = 0;
    float freezeTime = 0;
    int32_t degaToNrj = 0;
    float ratioDegaToNrj = 0;
    int32_t currentLifePointsShield = 0;
    int32_t maxLifePointsShield = 0;
    int8_t missileDeflection = 0;

private:
    // Makes the owner the race's CURRENT entity.
    void OwnerCurrent() const;
};

// The module the module script functions act on.
extern TPodModule* gCurrentModule;
