/*
 * Reads and sets the parameters of pod modules, and loads or saves pod settings. The getters and
 * setters name no pod, so they act on a module chosen before the call. The functions that do take
 * a pod name reach a given pod whatever module is current.
 */
#pragma once
// Script functions: pod module parameters. Each is bound under its own name by the
// script package; arguments arrive converted by the binding.

namespace ScriptFnc {

// The int comes last here, but AddPodModuleConso puts its int before the four floats.
void SetModuleConso(float c1, float c2, float c3, float c4, int n);
void SetModuleTime(float t1, float t2, float t3);
int GetModuleType();
void SetModuleType(int value);
int GetModuleChargingType();
void SetModuleChargingType(int value);
float GetModuleChargingTimingDelayed();
void SetModuleChargingTimingDelayed(float value);
float GetModuleActiveConsoNrjDelayedMin();
void SetModuleActiveConsoNrjDelayedMin(float value);
int GetModuleValTirDelayedMin();
void SetModuleValTirDelayedMin(float value);
int GetModuleValTir();
void SetModuleValTir(int value);
int GetModuleValTirNRJ();
void SetModuleValTirNRJ(int value);
float GetModuleSpeedLoss();
void SetModuleSpeedLoss(float value);
float GetModuleFreezeTime();
void SetModuleFreezeTime(float value);
int GetModuleDegaToNrj();
void SetModuleDegaToNrj(int value);
float GetModuleRatioDegaToNrj();
void SetModuleRatioDegaToNrj(float value);
int GetModuleCurrentLifePointsShield();
void SetModuleCurrentLifePointsShield(int value);
int GetModuleMaxLifePointsShield();
void SetModuleMaxLifePointsShield(int value);
int GetModuleMissileDeflection();
void SetModuleMissileDeflection(int value);
// The pod and `m` select the target, so no module has to be chosen beforehand.
void AddPodModuleConso(const char* pod, int m, float c1, float c2, float c3, float c4);
void AddPodModuleTime(const char* pod, int m, float t1, float t2, float t3);
void AddPodModuleValTir(const char* pod, int m, int v);
void LoadPodProperties(const char* pod, const char* file);
// Takes no file name, unlike LoadPodProperties, so a script cannot choose where the properties go.
void SavePodProperties(const char* pod);
void LoadPodCombo(const char* pod);
void LoadPodConfig(const char* pod);

}  // namespace ScriptFnc
