/*
 * Checks the conversion of DirectInput effect descriptions into SDL haptic effects, with no device
 * involved. MergeEffectParams takes the flagged parts of a DIEFFECT into an EffectParams, and
 * ToHapticEffect turns the result into an SDL_HapticEffect. The type is set on the EffectParams by
 * hand, because a DIEFFECT does not carry it. The last test covers the hat angles worked out from
 * four directions.
 */
#include "HapticConvert.h"
#include "Joystick.h"

#include <gtest/gtest.h>

namespace {

using dinput::EffectParams;

// Stores the pointers as given, so the caller's arrays and block must outlive the result. Times
// are in microseconds, and the envelope stays null unless the caller sets one.
DIEFFECT Effect(DWORD flags, DWORD* axes, LONG* direction, DWORD cAxes, void* block, DWORD blockSize)
{
    DIEFFECT e{};
    e.dwSize = DIEFFECT_SIZE;
    e.dwFlags = flags;
    e.dwDuration = 250000;
    e.dwGain = 10000;
    e.dwTriggerButton = DIEB_NOTRIGGER;
    e.cAxes = cAxes;
    e.rgdwAxes = axes;
    e.rglDirection = direction;
    e.cbTypeSpecificParams = blockSize;
    e.lpvTypeSpecificParams = block;
    e.dwStartDelay = 1500;
    return e;
}

TEST(HapticConvert, ConstantForceScalesForceTimesAndDirection)
{
    DWORD axes[] = {0, 4};
    LONG direction[] = {-1, 1};
    DICONSTANTFORCE c{-5000};
    DIENVELOPE envelope{DIENVELOPE_SIZE, 10000, 20000, 0, 3000};
    DIEFFECT e = Effect(DIEFF_OBJECTOFFSETS | DIEFF_CARTESIAN, axes, direction, 2, &c, sizeof c);
    e.lpEnvelope = &envelope;
    e.dwGain = 5000;
    EffectParams p;
    p.type = GUID_ConstantForce;
    ASSERT_EQ(dinput::MergeEffectParams(&p, &e, DIEP_ALLPARAMS), DI_OK);
    SDL_HapticEffect h;
    ASSERT_TRUE(dinput::ToHapticEffect(p, 2, &h));
    EXPECT_EQ(h.type, SDL_HAPTIC_CONSTANT);
    // -5000 / 10000 * 5000 / 10000 * 32767 = -8191.75, rounded to -8192.
    EXPECT_EQ(h.constant.level, -8192);  // -0.5 nominal at half gain
    // SDL counts milliseconds: 250000 becomes 250, and the delay of 1500 is cut to 1.
    EXPECT_EQ(h.constant.length, 250u);
    EXPECT_EQ(h.constant.delay, 1);
    // SDL numbers trigger buttons from 1 and keeps 0 for none, so button 2 becomes 3 and -1 below
    // becomes 0.
    EXPECT_EQ(h.constant.button, 3);
    EXPECT_EQ(h.constant.direction.type, SDL_HAPTIC_CARTESIAN);
    EXPECT_EQ(h.constant.direction.dir[0], -1);
    EXPECT_EQ(h.constant.direction.dir[1], 1);
    // The envelope's level is not reduced by the gain: 10000 gives the full 32767 although the
    // gain is half.
    EXPECT_EQ(h.constant.attack_level, 32767);
    EXPECT_EQ(h.constant.attack_length, 20);
    EXPECT_EQ(h.constant.fade_length, 3);

    e.dwDuration = DI_INFINITE;
    // Merges the duration alone; force and direction stay from the first merge. The infinite value
    // has to be recognised, as dividing it by 1000 would give a long but finite time.
    ASSERT_EQ(dinput::MergeEffectParams(&p, &e, DIEP_DURATION), DI_OK);
    ASSERT_TRUE(dinput::ToHapticEffect(p, -1, &h));
    EXPECT_EQ(h.constant.length, SDL_HAPTIC_INFINITY);
    EXPECT_EQ(h.constant.button, 0);
}

TEST(HapticConvert, ConditionBlocksApplyPerAxisOrToAll)
{
    DWORD axes[] = {0, 4};
    LONG direction[] = {0, 0};
    // Fields are offset, positive and negative coefficient, positive and negative saturation, dead
    // band. Positive values go to SDL's right side, negative ones to its left.
    DICONDITION two[2] = {{0, 5000, 5000, 10000, 10000, 0}, {1000, -10000, 2000, 5000, 0, 10000}};
    DIEFFECT e = Effect(DIEFF_OBJECTOFFSETS | DIEFF_SPHERICAL, axes, direction, 2, two, sizeof two);
    EffectParams p;
    p.type = GUID_Spring;
    ASSERT_EQ(dinput::MergeEffectParams(&p, &e, DIEP_ALLPARAMS), DI_OK);
    SDL_HapticEffect h;
    ASSERT_TRUE(dinput::ToHapticEffect(p, -1, &h));
    EXPECT_EQ(h.type, SDL_HAPTIC_SPRING);
    // Coefficients and centres scale to 32767, so 5000 gives 16383.5, rounded to 16384.
    // Saturations and dead bands are unsigned and scale to 65535.
    EXPECT_EQ(h.condition.right_coeff[0], 16384);
    EXPECT_EQ(h.condition.right_sat[0], 65535);
    EXPECT_EQ(h.condition.center[1], 3277);
    EXPECT_EQ(h.condition.right_coeff[1], -32767);
    EXPECT_EQ(h.condition.left_sat[1], 0);
    EXPECT_EQ(h.condition.deadband[1], 65535);
    EXPECT_EQ(h.condition.right_sat[2], 32768);  // the last block serves the third axis

    e.cbTypeSpecificParams = sizeof(DICONDITION) - 1;
    // The merge accepts the short block; only the conversion, which knows the type, can tell that
    // it is too small.
    ASSERT_EQ(dinput::MergeEffectParams(&p, &e, DIEP_TYPESPECIFICPARAMS), DI_OK);
    EXPECT_FALSE(dinput::ToHapticEffect(p, -1, &h));  // too short for one block
}

TEST(HapticConvert, PeriodicAndRampEffects)
{
    DWORD axes[] = {0};
    LONG direction[] = {9000, 0};
    DIPERIODIC w{10000, -10000, 9000, 50000};
    DIEFFECT e = Effect(DIEFF_OBJECTOFFSETS | DIEFF_POLAR, axes, direction, 1, &w, sizeof w);
    EffectParams p;
    p.type = GUID_Triangle;
    ASSERT_EQ(dinput::MergeEffectParams(&p, &e, DIEP_ALLPARAMS), DI_OK);
    SDL_HapticEffect h;
    ASSERT_TRUE(dinput::ToHapticEffect(p, -1, &h));
    EXPECT_EQ(h.type, SDL_HAPTIC_TRIANGLE);
    EXPECT_EQ(h.periodic.magnitude, 32767);
    EXPECT_EQ(h.periodic.offset, -32767);
    // The phase is in hundredths of a degree on both sides and passes unchanged, while the period
    // of 50000 microseconds becomes 50 ms.
    EXPECT_EQ(h.periodic.phase, 9000);
    EXPECT_EQ(h.periodic.period, 50);
    EXPECT_EQ(h.periodic.direction.type, SDL_HAPTIC_POLAR);
    EXPECT_EQ(h.periodic.direction.dir[0], 9000);

    DIRAMPFORCE r{-10000, 2500};
    e.lpvTypeSpecificParams = &r;
    e.cbTypeSpecificParams = sizeof r;
    // The type has to change along with its block, since it decides how the block's bytes are
    // read.
    p.type = GUID_RampForce;
    ASSERT_EQ(dinput::MergeEffectParams(&p, &e, DIEP_TYPESPECIFICPARAMS), DI_OK);
    ASSERT_TRUE(dinput::ToHapticEffect(p, -1, &h));
    EXPECT_EQ(h.ramp.start, -32767);
    EXPECT_EQ(h.ramp.end, 8192);
}

TEST(HapticConvert, TypesWithoutAnSdlKindAndMalformedDescriptionsAreRefused)
{
    EXPECT_EQ(dinput::HapticTypeOf(GUID_Square), 0);
    EXPECT_EQ(dinput::HapticTypeOf(GUID_CustomForce), 0);
    EXPECT_EQ(dinput::HapticTypeOf(GUID_XAxis), 0);
    EXPECT_EQ(dinput::HapticTypeOf(GUID_Friction), SDL_HAPTIC_FRICTION);

    EffectParams p;
    DIEFFECT e = Effect(DIEFF_OBJECTOFFSETS | DIEFF_CARTESIAN, nullptr, nullptr, 2, nullptr, 0);
    // Two axes are announced but the array is null. The next call passes with the same
    // description, because only the flagged parts are checked.
    EXPECT_EQ(dinput::MergeEffectParams(&p, &e, DIEP_AXES), DIERR_INVALIDPARAM);
    EXPECT_EQ(dinput::MergeEffectParams(&p, &e, DIEP_DURATION), DI_OK);
    e.dwSize = 52;
    EXPECT_EQ(dinput::MergeEffectParams(&p, &e, DIEP_DURATION), DIERR_INVALIDPARAM);
    e.dwSize = DIEFFECT_SIZE;
    e.cbTypeSpecificParams = 4;
    EXPECT_EQ(dinput::MergeEffectParams(&p, &e, DIEP_TYPESPECIFICPARAMS), DIERR_INVALIDPARAM);
    EXPECT_EQ(dinput::MergeEffectParams(&p, nullptr, DIEP_DURATION), DIERR_INVALIDPARAM);
}

TEST(Pov, DirectionsGiveHundredthsOfADegree)
{
    EXPECT_EQ(dinput::PovFromDirections(false, false, false, false), 0xFFFFFFFFu);
    // The arguments run up, right, down, left. Up and down cancel to a centred hat, and with right
    // added just 9000 remains.
    EXPECT_EQ(dinput::PovFromDirections(true, false, true, false), 0xFFFFFFFFu);  // opposites cancel
    EXPECT_EQ(dinput::PovFromDirections(true, true, true, false), 9000u);
    EXPECT_EQ(dinput::PovFromDirections(false, false, true, true), 22500u);
}

} // namespace
