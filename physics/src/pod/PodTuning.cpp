// What modules, bonuses, maluses and scripts change in how a pod drives: terms
// added to the top speed, the propulsion coefficient, the grip speed and the air
// brakes in four lifetimes, a forced parameter file, inverted commands, the
// damage pull and the hit force field.
#include <cmath>
#include <cstring>
#include <string>

#include "CopyText.h"
#include "physics/pod/TPhyPod.h"

float TPhyPod::TuningTerm(float v, uint32_t relative, float base)
{
    if (relative) v *= base;
    // A term can at most cancel its base, never make the sum negative.
    return v < -base ? -base : v;
}

void TPhyPod::AddModuleSpeed(float v, uint32_t relative) { moduleSpeed = TuningTerm(v, relative, drive.VitesseMax); }
void TPhyPod::AddModuleAcceleration(float v, uint32_t relative)
{
    propulsion->moduleTerm = TuningTerm(v, relative, propulsion->baseCoefficient);
}
void TPhyPod::AddModuleGrip(float v, uint32_t relative)
{
    grip->moduleGripSpeed = TuningTerm(v, relative, grip->gripSpeed);
}
void TPhyPod::AddModuleBrake(float v, uint32_t relative) { moduleBrake = TuningTerm(v, relative, drive.AerofreinCoef); }
void TPhyPod::AddModuleSideBrake(float v, uint32_t relative)
{
    moduleSideBrake = TuningTerm(v, relative, drive.AerofreinCoteCoef);
}
void TPhyPod::AddBonusSpeed(float v, uint32_t relative) { bonusSpeed = TuningTerm(v, relative, drive.VitesseMax); }
void TPhyPod::AddBonusAcceleration(float v, uint32_t relative)
{
    propulsion->bonusTerm = TuningTerm(v, relative, propulsion->baseCoefficient);
}
void TPhyPod::AddBonusGrip(float v, uint32_t relative)
{
    grip->bonusGripSpeed = TuningTerm(v, relative, grip->gripSpeed);
}
void TPhyPod::AddBonusBrake(float v, uint32_t relative) { bonusBrake = TuningTerm(v, relative, drive.AerofreinCoef); }
void TPhyPod::AddBonusSideBrake(float v, uint32_t relative)
{
    bonusSideBrake = TuningTerm(v, relative, drive.AerofreinCoteCoef);
}
void TPhyPod::AddTemporarySpeed(float v, uint32_t relative)
{
    temporarySpeed = TuningTerm(v, relative, drive.VitesseMax);
}
void TPhyPod::AddTemporaryAcceleration(float v, uint32_t relative)
{
    propulsion->temporaryTerm = TuningTerm(v, relative, propulsion->baseCoefficient);
}
void TPhyPod::AddTemporaryGrip(float v, uint32_t relative)
{
    grip->temporaryGripSpeed = TuningTerm(v, relative, grip->gripSpeed);
}

void TPhyPod::AddDefinitiveSpeed(float v, uint32_t relative)
{
    const float d = TuningTerm(v, relative, drive.VitesseMax);
    for (TPhyPodParams& s : sets) s.drive.VitesseMax += d;
}

void TPhyPod::AddDefinitiveAcceleration(float v, uint32_t relative)
{
    const float d = TuningTerm(v, relative, propulsion->baseCoefficient);
    propulsion->baseCoefficient += d;
    for (TPhyPodParams& s : sets) s.coefs.coefAccel += d;
}

void TPhyPod::AddDefinitiveGrip(float v, uint32_t relative)
{
    const float d = TuningTerm(v, relative, grip->gripSpeed);
    grip->gripSpeed += d;
    for (TPhyPodParams& s : sets) s.VitesseDeDerapage += d;
}

void TPhyPod::AddDefinitiveBrake(float v, uint32_t relative)
{
    const float d = TuningTerm(v, relative, drive.AerofreinCoef);
    for (TPhyPodParams& s : sets) s.drive.AerofreinCoef += d;
}

void TPhyPod::AddDefinitiveSideBrake(float v, uint32_t relative)
{
    const float d = TuningTerm(v, relative, drive.AerofreinCoteCoef);
    for (TPhyPodParams& s : sets) s.drive.AerofreinCoteCoef += d;
}

void TPhyPod::RestoreModuleSpeed() { moduleSpeed = 0; }
void TPhyPod::RestoreModuleAcceleration() { propulsion->moduleTerm = 0; }
void TPhyPod::RestoreModuleGrip() { grip->moduleGripSpeed = 0; }
void TPhyPod::RestoreModuleBrake() { moduleBrake = 0; }
void TPhyPod::RestoreModuleSideBrake() { moduleSideBrake = 0; }
void TPhyPod::RestoreBonusSpeed() { bonusSpeed = 0; }
void TPhyPod::RestoreBonusAcceleration() { propulsion->bonusTerm = 0; }
void TPhyPod::RestoreBonusGrip() { grip->bonusGripSpeed = 0; }
void TPhyPod::RestoreBonusBrake() { bonusBrake = 0; }
void TPhyPod::RestoreBonusSideBrake() { bonusSideBrake = 0; }
void TPhyPod::RestoreTemporarySpeed() { temporarySpeed = 0; }
void TPhyPod::RestoreTemporaryAcceleration() { propulsion->temporaryTerm = 0; }
void TPhyPod::RestoreTemporaryGrip() { grip->temporaryGripSpeed = 0; }

void TPhyPod::RestoreModuleDynamic()
{
    RestoreModuleSpeed();
    RestoreModuleAcceleration();
    RestoreModuleGrip();
    RestoreModuleBrake();
    RestoreModuleSideBrake();
    if (topSpeedCount) --topSpeedCount;
}

void TPhyPod::RestoreBonusDynamic()
{
    RestoreBonusSpeed();
    RestoreBonusAcceleration();
    RestoreBonusGrip();
    RestoreBonusBrake();
    RestoreBonusSideBrake();
    if (topSpeedCount) --topSpeedCount;
    if (noTurnCount) --noTurnCount;
}

void TPhyPod::LoadDynamicINI(const char* name)
{
    if (!name) return;
    const std::string path = std::string("PODS\\") + name;
    // Set 7 is in force whether or not the file was read: a missing file
    // leaves it holding what it held (at first a copy of the pod's own set).
    ReadPodParams(path.c_str(), &sets[7]);
    std::memcpy(sets[7].object.name, currentSet->object.name, sizeof sets[7].object.name);
    currentSet = &sets[7];
}

void TPhyPod::RecoverDynamicINI() { currentSet = &sets[0]; }

void TPhyPod::SetInvertedCommands(uint32_t inverted)
{
    static constexpr uint32_t kNormal[2][4] = {{1, 2, 3, 4}, {2, 1, 4, 3}};
    static constexpr uint32_t kJump[2][4] = {{3, 4, 1, 2}, {4, 3, 2, 1}};
    const int k = inverted ? 1 : 0;
    std::memcpy(normalCommands + 1, kNormal[k], sizeof kNormal[k]);
    std::memcpy(jumpCommands + 1, kJump[k], sizeof kJump[k]);
}

void TPhyPod::SetDamageTurn(uint8_t side, float amount)
{
    if (side != 1 && side != 2) return;
    // A track type whose file has no top speed leaves VitesseMax at 0: the
    // pull is then none rather than 0/0, which would steer the pod backwards.
    float turn = drive.VitesseMax > 0 ? currentSet->LifeDamageTurn * speedKmh * amount / drive.VitesseMax : 0;
    if (!std::isfinite(turn)) turn = 0;
    (side == 1 ? damageRollRight : damageRollLeft) = amount;
    (side == 1 ? damageTurnRight : damageTurnLeft) = turn;
}

uint32_t TPhyPod::CreateHitForceField(const char* name, float magnitude, float speedScale, uint32_t mode, float x,
                                      float y, float z, float durationMs)
{
    // One hit field at a time: a second one is refused.
    if (hitFieldDuration != 0) return 0;
    if (!AddForceField(name, magnitude, speedScale, mode, x, y, z)) return 0;
    hitFieldStart = clock;
    hitFieldDuration = durationMs;
    CopyText(hitFieldName, name);
    return 1;
}
