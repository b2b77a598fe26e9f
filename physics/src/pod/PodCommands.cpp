// The pod's commands, the two readers of the local players' controls and the
// brake reaction.
#include <algorithm>
#include <cmath>

#include "physics/calls/GameCore.h"
#include "physics/calls/Presentation.h"
#include "physics/pod/TPhyPod.h"

namespace {

// intensity / 255 as the single-precision product, so that 255 is exactly 1.
constexpr float kPerIntensity = 0.003921569f;
// Scales the local speed (km/h) in the turn scale.
constexpr float kTurnSpeedFactor = 0.0771605f;

// The controls of each local player, by command number.
constexpr int32_t kPlayer1Controls[8] = {6, 2, 3, 4, 5, 28, 0, 1};
constexpr int32_t kPlayer2Controls[8] = {45, 40, 41, 43, 44, 42, 38, 39};

// Whole milliseconds between two pod clock readings.
float Ms(float now, float then) { return std::trunc((now - then) * 1000); }

}  // namespace

// 1 at rest and smaller the faster the pod moves along its y axis, forward or backward. At 100
// km/h with FacteurDeVitesse 0.1 it is 1 / (1 + 7.716 * 0.1), about 0.56.
float TPhyPod::SpeedScale() const
{
    return 1 / (1 + std::fabs(localSpeedKmh[1] * kTurnSpeedFactor) * drive.FacteurDeVitesse);
}

// Intensity 255 is full strength. A scale of 0 means "work it out from the current speed";
// ApplyControls passes one it has computed, so that its commands share it. Only the strafes use
// it.
uint32_t TPhyPod::Command(uint32_t command, int16_t intensity, float scale)
{
    if (command > kPodPitchLow || !complete) return 0;
    float i = intensity * kPerIntensity;
    const float s = scale != 0 ? scale : SpeedScale();
    switch (command) {
        case kPodAccelerate: {
            // Full thrust is forced whatever the intensity, even after ApplyControls has cut the
            // throttle to 0.
            if (topSpeedCount) i = 1;
            const float S = drive.VitesseMax + moduleSpeed + bonusSpeed + temporarySpeed;
            // On the ground this is the coefficient Pitch may have swapped, so the pitch commands
            // must come before this one. In a jump the set's own value is used and pitch does not
            // alter the thrust.
            const float C = jumpState == kPodInJump ? currentSet->jumpCoefs.coefAccel : propulsion->baseCoefficient;
            SetValue(kValAccelerate, C * S * S * i);
            // The cast truncates: only full intensity gives 1, while 128 (about 0.5) gives 0.
            propulsion->sumMode = uint32_t(int32_t(i));
            if (i != 0)
                grip->StartReboost();
            else
                grip->StopReboost();
            return 1;
        }
        case kPodStrafeLeft:
        case kPodStrafeRight:
            return Strafe(i, s, command == kPodStrafeLeft);
        case kPodBrakeLeft:
        case kPodBrakeRight:
            return SideBrake(i, command == kPodBrakeLeft);
        case kPodBrakeBoth: {
            // Writes the same two values as SideBrake, so whichever command runs last in a frame
            // wins.
            const float b = (drive.AerofreinCoef + moduleBrake + bonusBrake) * i;
            SetValue(kValBrakeLeft, b);
            SetValue(kValBrakeRight, b);
            return 1;
        }
        default:
            return Pitch(i, command == kPodPitchHigh);
    }
}

// The input rolls and turns the pod. Damage adds to both on the ground, but the ramp m and the
// speed scale s act on the turn alone.
uint32_t TPhyPod::Strafe(float i, float s, bool left)
{
    uint32_t& active = left ? strafeLeftActive : strafeRightActive;
    float& start = left ? strafeLeftStart : strafeRightStart;
    const float damageRoll = left ? damageRollLeft : damageRollRight;
    const float damageTurn = left ? damageTurnLeft : damageTurnRight;

    float m = 1;
    // Clears the player's input only; the damage terms below still act.
    if (noTurnCount) i = 0;
    // The ramp is timed from the first frame of a press. Releasing clears active, so the next
    // press starts a new ramp.
    if (!active && i != 0) {
        active = 1;
        start = clock;
    }
    if (i == 0) active = 0;
    const float t = Ms(clock, start);
    // From FacteurMax up to full over TempsMax ms.
    if (active && t < drive.TempsMax) m = t * rampSlope + drive.FacteurMax;

    const bool inJump = jumpState == kPodInJump;
    // Input and damage together are capped at full strength: 0.8 + 0.3 gives 1.
    const float r = std::min(1.0f, i + (inJump ? 0 : damageRoll));
    // Half goes to each of the side's two down values, which add up to the full roll.
    const float down = r * drive.StrafeBasculeCoef * 0.5f;
    SetValue(left ? kValStrafeLeftDown : kValStrafeRightDown, down);
    SetValue(left ? kValStrafeLeftDown2 : kValStrafeRightDown2, down);
    const float u = std::min(1.0f, i + (inJump ? 0 : damageTurn));
    SetValue(left ? kValStrafeLeftTurn : kValStrafeRightTurn, u * drive.StrafeTourneCoef * m * s);
    return 1;
}

// Must also be called with intensity 0: that call is what detects the release and then runs the
// counter-push on the following frames.
uint32_t TPhyPod::SideBrake(float i, bool left)
{
    float& peak = left ? brakePeakLeft : brakePeakRight;
    uint32_t& released = left ? brakeReleasedLeft : brakeReleasedRight;
    float& releaseTime = left ? brakeReleaseLeft : brakeReleaseRight;
    const float T = drive.AerofreinCoteTemps;
    const float F = drive.AerofreinCoteFacteur;
    const float v = speedKmh;
    const float Vs = currentSet->StopTurnMaxSpeed;
    const float Cs = currentSet->StopTurnMaxCoef;

    if (noTurnCount) {
        // Blocking the turn counts as letting go of the brake, so a held brake goes through its
        // release.
        i = 0;
    } else if (i != 0) {
        // The strongest intensity since the press sets the size of the release curve.
        peak = std::max(peak, i);
        released = 0;
    }
    // Only the first frame at 0 stamps the time; stamping it again would keep t at 0.
    if (!released && i == 0) {
        released = 1;
        releaseTime = clock;
    }
    const float t = Ms(clock, releaseTime);
    // With F = 0.5, T = 300 and peak 1, the release below gives 1 at 0 ms, 0 at 200 ms and nearly
    // -0.5 just before 300 ms.
    float b = i;
    // After a release at speed the brake falls from its peak through 0 to a
    // short counter-push of -F x peak at T ms.
    if (v > Vs && released && t < T) b = (1 - (F + 1) * t / T) * peak;
    // Once the release is over the peak is dropped, so that the next press does not inherit it.
    if (t > T && released) peak = 0;
    // Below Vs the brake weakens linearly down to the share Cs at standstill: with Cs = 0.4 and Vs
    // = 100, a speed of 50 gives 0.7.
    if (v < Vs) b *= (1 - Cs) * v / Vs + Cs;
    SetValue(left ? kValBrakeLeft : kValBrakeRight, (drive.AerofreinCoteCoef + moduleSideBrake + bonusSideBrake) * b);
    return 1;
}

uint32_t TPhyPod::Pitch(float i, bool high)
{
    float& last = high ? lastPitchHigh : lastPitchLow;
    // Values and coefficients are written only when the intensity changes; high and low each
    // remember their own.
    if (i == last) return 1;
    // A release leaves the coefficients alone. ApplyControls restores the neutral ones once both
    // pitch inputs are 0.
    if (i != 0) {
        propulsion->baseCoefficient = high ? coefGroup->coefAccelHaut : coefGroup->coefAccelBas;
        propulsion->fixedCoefficient = high ? coefGroup->coefDecelHaut : coefGroup->coefDecelBas;
    }
    const float v = i * (high ? drive.HautCoef : drive.BasCoef);
    SetValue(high ? kValUpHead : kValDownHead, v);
    SetValue(high ? kValUpBack : kValDownBack, v);
    last = i;
    return 1;
}

// Turns one player's controls into commands, each looked up in commandTable, which SetJumpState
// swaps between ground and jump. Returns 1 only if every command issued succeeded.
uint32_t TPhyPod::ApplyControls(const int32_t controls[8])
{
    if (!PlayerControlsExist() || !complete) return 0;
    const float s = SpeedScale();
    int16_t in[8];
    for (int k = 0; k < 8; ++k) in[k] = PlayerControlValue(controls[k]);
    // The zeros are still sent below, so SideBrake sees them as a release.
    if (airBrakeLock) in[kPodBrakeLeft] = in[kPodBrakeRight] = 0;

    uint32_t r = 1;
    // These run even at intensity 0 because Strafe, SideBrake and Pitch need to see releases.
    for (uint32_t k : {kPodPitchHigh, kPodPitchLow, kPodBrakeLeft, kPodBrakeRight, kPodStrafeRight, kPodStrafeLeft})
        r &= Command(commandTable[k], in[k], s);
    // Has to come before the accelerate command, which reads baseCoefficient.
    if (in[kPodPitchHigh] == 0 && in[kPodPitchLow] == 0) {
        propulsion->baseCoefficient = coefGroup->coefAccel;
        propulsion->fixedCoefficient = coefGroup->coefDecel;
    }
    // Sent only when pressed and after the side brakes: at 0 it would wipe out the values they
    // have just set.
    if (in[kPodBrakeBoth] != 0) r &= Command(commandTable[kPodBrakeBoth], in[kPodBrakeBoth], s);
    int16_t throttle = in[kPodAccelerate];
    // Holding both brakes at low speed cuts the throttle, so that thrust does not work against
    // them.
    if (in[kPodBrakeBoth] != 0 && speedKmh < currentSet->VitesseDeBloquageDAccel) throttle = 0;
    if (entity && EntityIsWrongWay(entity) && RaceInterfaceExists() && !RaceInterfaceAllowsWrongWay()) throttle = 0;
    r &= Command(commandTable[kPodAccelerate], throttle, s);
    return r & 1;
}

uint32_t TPhyPod::ApplyPlayerControls() { return ApplyControls(kPlayer1Controls); }
uint32_t TPhyPod::ApplySecondPlayerControls() { return ApplyControls(kPlayer2Controls); }

uint32_t TPhyPod::UpdateBrakeReaction()
{
    const float left = Value(kValReactLeft), right = Value(kValReactRight);
    // The brakes outweigh the thrust while the pod already moves backward.
    if ((right < 0 || left < 0) && localSpeedKmh[1] > 0) {
        // The stronger backward reaction is cancelled by an equal thrust: left -300 and right -100
        // give 300. This overwrites what the commands set, so a later accelerate or brake command
        // would undo it.
        SetValue(kValAccelerate, -std::min(left, right));
        SetValue(kValBrakeLeft, 0);
        SetValue(kValBrakeRight, 0);
    }
    return 1;
}
