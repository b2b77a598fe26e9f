/*
 * Controls how pods and objects collide, move and respond to forces, with the target passed by
 * name. Handling values are changed in layers: module, bonus, temporary and definitive, though
 * braking has no temporary one. An Add call takes a value and a flag saying whether it is
 * relative. A Restore call takes just the pod and undoes one layer, so a script need not remember
 * what it added. Definitive changes have no Restore.
 */
#pragma once
// Script functions: pod and object physics; module dynamics. Each is bound under its own
// name by the script package; arguments arrive converted by the binding.

namespace ScriptFnc {

// An atomic is addressed by two names, the entity's and its own, in that order. Inserting,
// removing and activating are separate steps.
int InsertAtomicHitMissile(const char* entity, const char* atomic);
int RemoveAtomicHitMissile(const char* entity, const char* atomic);
int ActivateAtomicHitMissile(const char* entity, const char* atomic, int flag);
int SetFlagImmobility(const char* entity, int flag);
int SetFlagTestPhysicallyOnMissile(const char* entity, int flag);
int ConvertObjectToPhantom(const char* entity);
const char* GetPhantomEntered();
int MakeSameColliAsTrack(const char* entity);
int IsCollisionDetectionEnabled(const char* entity);
int IsPhysicalObject(const char* entity);
int EnableCollisionDetection(const char* entity, int flag);
int ReviveInSimulation(const char* entity, int flag);
int TeleportEntityToTrigger(const char* entity, const char* target);
float GetSpeed(const char* name);
const char* HitEntity(const char* entity);
void CheckNewLapForTrackCollision();
float GetFloatingHeight(const char* pod);
float GetCurrentFloatingHeight(const char* pod);
void SignalCrash(const char* pod);
// The file is named only here; RecoverDynamicINI takes the pod alone.
void LoadDynamicINI(const char* pod, const char* file);
void RecoverDynamicINI(const char* pod);
// The units are mixed: the speed constant is in km/h and the duration in milliseconds, so half a
// second is 500.
int CreateHitForceField(const char* pod, float intensity, float speedConstantInKmH, int mode, float x, float y, float z,
                        float durationInMs);
int DiminishSpeed(const char* pod, float factor);
// Two vibrations are given, each as an amplitude followed by its frequency in hertz. With the
// duration in milliseconds, 10 Hz for 500 covers five cycles.
int PodVibrator(const char* pod, float amplitude1, float frequency1InHz, float amplitude2, float frequency2InHz,
                float durationInMs, int mode);
void UseRepulsionBonus(const char* pod, float radius, float force, float mode);
int SetBonusNoTurn(const char* pod);
int IsBonusNoTurnActivated(const char* pod);
int SetBonusTopSpeed(const char* pod);
int IsBonusTopSpeedActivated(const char* pod);
int SetModuleTopSpeed(const char* pod);
// The meaning of `value` depends on `relative`, so the two must be changed together.
// RestoreModuleSpeed is the counterpart for this layer.
void AddModuleSpeed(const char* pod, float value, int relative);
void RestoreModuleSpeed(const char* pod);
void AddBonusSpeed(const char* pod, float value, int relative);
void RestoreBonusSpeed(const char* pod);
void AddTemporarySpeed(const char* pod, float value, int relative);
void RestoreTemporarySpeed(const char* pod);
// Has no matching Restore, so a script that wants the change undone has to make a further change
// itself.
void AddDefinitiveSpeed(const char* pod, float value, int relative);
void AddModuleAcceleration(const char* pod, float value, int relative);
void RestoreModuleAcceleration(const char* pod);
void AddBonusAcceleration(const char* pod, float value, int relative);
void RestoreBonusAcceleration(const char* pod);
void AddTemporaryAcceleration(const char* pod, float value, int relative);
void RestoreTemporaryAcceleration(const char* pod);
void AddDefinitiveAcceleration(const char* pod, float value, int relative);
void AddModuleGrip(const char* pod, float value, int relative);
void RestoreModuleGrip(const char* pod);
void AddBonusGrip(const char* pod, float value, int relative);
void RestoreBonusGrip(const char* pod);
void AddTemporaryGrip(const char* pod, float value, int relative);
void RestoreTemporaryGrip(const char* pod);
void AddDefinitiveGrip(const char* pod, float value, int relative);
// Braking and side braking have no Restore of their own, in contrast to speed, acceleration and
// grip.
void AddModuleBrake(const char* pod, float value, int relative);
void AddBonusBrake(const char* pod, float value, int relative);
void AddDefinitiveBrake(const char* pod, float value, int relative);
void AddModuleSideBrake(const char* pod, float value, int relative);
void AddBonusSideBrake(const char* pod, float value, int relative);
void AddDefinitiveSideBrake(const char* pod, float value, int relative);
// Names a layer but no single quantity, so it cannot be limited to grip or speed; use the narrower
// Restore calls for that.
void RestoreModuleDynamic(const char* pod);
void RestoreBonusDynamic(const char* pod);

}  // namespace ScriptFnc
