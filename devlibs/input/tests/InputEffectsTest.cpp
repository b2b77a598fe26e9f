/*
 * Checks the built-in centring and shock effects, from the description the manager makes to the
 * calls that reach a device. CInputEffectManager owns the sets of descriptions, and
 * CInputDeviceEffects binds such a set to one device and holds the effect objects made from it.
 * The first tests drive these classes directly against FakeDevice, whose EffectLog records each
 * call as text. The InputFixture tests go through the public input object with a virtual joystick
 * or real hardware. Throughout, a set is described first, then its effect objects are created, and
 * only then can it start.
 */
#include "FakeEffectDevice.h"
#include "InputTestSupport.h"
#include "forcwriter/ForcWriter.h"

#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using dinputtest::VirtualJoystick;
using inputtest::EffectLog;
using inputtest::FakeDevice;
using inputtest::InputFixture;

DICONDITION ConditionAt(const DIEFFECT* d, size_t k)
{
    // The parameter block is untyped, so the bytes are copied out instead of being read through a
    // cast pointer. The index is not checked: the caller must know that the block holds at least k
    // + 1 conditions.
    DICONDITION c;
    std::memcpy(&c, static_cast<const BYTE*>(d->lpvTypeSpecificParams) + k * sizeof c, sizeof c);
    return c;
}

TEST(InputEffects, BuiltInEffectsGetTheirDescriptionsAndConsecutiveSets)
{
    CInputEffectManager manager;
    const int centrage = manager.AddNamedEffect(kInputEffectCentrage, 5000, 0.0f);
    EXPECT_EQ(manager.AddNamedEffect(2, 5000, 0.0f), -1);  // takes no set id
    const int shock = manager.AddNamedEffect(kInputEffectShock, 3000, 3.1415927f);
    // The refused kind came between the two calls, so consecutive ids prove that it used none up.
    EXPECT_EQ(shock, centrage + 1);

    const auto* set = manager.FindSet(centrage);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->size(), 1u);
    const CInputEffectEntry& spring = set->front();
    EXPECT_EQ(spring.size, 284u);
    EXPECT_STREQ(spring.name, "Centrage");
    EXPECT_TRUE(IsEqualGUID(spring.effectType, GUID_Spring));
    const DIEFFECT* d = spring.description;
    EXPECT_EQ(d->dwSize, 56u);
    // 0x42 is DIEFF_OBJECTOFFSETS (0x02) with DIEFF_SPHERICAL (0x40), so the axes below are byte
    // offsets, 0 for X and 4 for Y.
    EXPECT_EQ(d->dwFlags, 0x42u);
    // All bits set means INFINITE for a duration and, two lines further down, DIEB_NOTRIGGER for
    // the button: the effect plays until it is stopped and no button starts it.
    EXPECT_EQ(d->dwDuration, 0xFFFFFFFFu);
    EXPECT_EQ(d->dwGain, 10000u);
    EXPECT_EQ(d->dwTriggerButton, 0xFFFFFFFFu);
    ASSERT_EQ(d->cAxes, 2u);
    EXPECT_EQ(d->rgdwAxes[0], 0u);
    EXPECT_EQ(d->rgdwAxes[1], 4u);
    EXPECT_EQ(d->rglDirection[0], 0);
    EXPECT_EQ(d->lpEnvelope, nullptr);
    // Two DICONDITION blocks of 24 bytes, one per axis. This also keeps the ConditionAt calls
    // below inside the block.
    ASSERT_EQ(d->cbTypeSpecificParams, 48u);
    for (size_t k = 0; k < 2; ++k) {
        const DICONDITION c = ConditionAt(d, k);
        // The strength passed in goes into both coefficients on both axes, so the spring pulls
        // equally from either side.
        EXPECT_EQ(c.lPositiveCoefficient, 5000);
        EXPECT_EQ(c.lNegativeCoefficient, 5000);
        EXPECT_EQ(c.dwPositiveSaturation, 10000u);
        EXPECT_EQ(c.lOffset, 0);
    }

    const CInputEffectEntry& push = manager.FindSet(shock)->front();
    EXPECT_STREQ(push.name, "Shock");
    EXPECT_TRUE(IsEqualGUID(push.effectType, GUID_ConstantForce));
    // 0x12 is DIEFF_OBJECTOFFSETS (0x02) with DIEFF_CARTESIAN (0x10), so the direction is an x, y
    // vector and not an angle.
    EXPECT_EQ(push.description->dwFlags, 0x12u);
    EXPECT_EQ(push.description->dwDuration, 0xFFFFFFFFu);
    EXPECT_EQ(push.description->rglDirection[0], 1);  // pi: from the right
    EXPECT_EQ(push.description->rglDirection[1], 0);
    ASSERT_EQ(push.description->cbTypeSpecificParams, 4u);
    LONG magnitude;
    std::memcpy(&magnitude, push.description->lpvTypeSpecificParams, 4);
    // The strength is stored negated, 3000 as -3000, so the sign has to be read together with the
    // direction vector.
    EXPECT_EQ(magnitude, -3000);

    manager.UnloadSet(centrage);
    EXPECT_EQ(manager.FindSet(centrage), nullptr);
    // Unloading one set leaves the others in place under their old ids.
    EXPECT_NE(manager.FindSet(shock), nullptr);
}

TEST(InputEffects, ShockDirectionsByAngle)
{
    const struct {
        float angle;
        LONG x, y;
    } cases[] = {
        {0.0f, -1, 0}, {1.5707964f, 0, 1}, {-1.5707964f, 0, -1}, {7.0f, -1, 0}, {6.0f, -1, -1},
        {0.7853982f, -1, 1}, {-0.7853982f, -1, 0}, {-0.8f, 0, -1}, {2.5f, 1, 1}, {3.5f, 1, 0},
        {4.0f, 1, -1}, {100.0f, -1, -1},
    };
    // Whole turns do not count: 7.0 less 6.283 is 0.717, still below a quarter of pi, and gives
    // the result of 0. Likewise 100.0 less fifteen turns is about 5.75 and matches 6.0. On the
    // negative side the result changes between -0.7853982 and -0.8.
    for (const auto& c : cases) {
        // 9 is no possible component, so an output that was not written shows up as a mismatch.
        LONG x = 9, y = 9;
        ASSERT_TRUE(ShockDirection(c.angle, &x, &y)) << c.angle;
        EXPECT_EQ(x, c.x) << c.angle;
        EXPECT_EQ(y, c.y) << c.angle;
    }
    LONG x, y;
    // Near 1e30 neighbouring floats lie about 7.6e22 apart, so adding one turn changes nothing,
    // and a loop that corrects turn by turn would not finish.
    EXPECT_TRUE(ShockDirection(-1e30f, &x, &y));  // ends at once, whatever the turn
    EXPECT_FALSE(ShockDirection(NAN, &x, &y));
    EXPECT_FALSE(ShockDirection(INFINITY, &x, &y));
    CInputEffectManager manager;
    // An angle without a direction makes the whole call fail, so no set is created.
    EXPECT_EQ(manager.AddNamedEffect(kInputEffectShock, 100, INFINITY), -1);
}

TEST(InputEffects, ADeviceTableCreatesStartsTunesAndReleasesEffectObjects)
{
    EffectLog log;
    FakeDevice device(log);
    CInputEffectManager manager;
    {
        // The inner scope destroys the table while the log, device and manager still exist, so the
        // calls made by its destructor can be checked afterwards.
        CInputDeviceEffects table(&device, &manager);
        const int set = table.AddEffect(kInputEffectCentrage, 2500, 0.0f);
        ASSERT_GE(set, 0);
        EXPECT_EQ(table.Count(set), 1);
        // Failed starts on a set without objects must not reach the device; the call list at the
        // end has no entry for them.
        EXPECT_FALSE(table.Start(set));  // no effect object yet
        EXPECT_FALSE(table.Apply(set, 0));
        ASSERT_TRUE(table.CreateEffectObjects(set));
        EXPECT_TRUE(table.Start(set));
        EXPECT_TRUE(table.Stop(set));
        EXPECT_TRUE(table.Apply(set, 0));
        EXPECT_FALSE(table.Start(set + 50));

        // A set made by the manager alone is bound when its objects are made.
        const int other = manager.AddNamedEffect(kInputEffectShock, 100, 0.0f);
        // The manager knows this set, but the table has not been told of it yet.
        EXPECT_EQ(table.Count(other), 0);
        // Creations are numbered from 0, so the count so far is the number of the next one, and
        // exactly that one fails.
        log.createFailsAt = log.created;
        EXPECT_FALSE(table.CreateEffectObjects(other));
        EXPECT_EQ(table.Count(other), 1);  // the items stay for another try
        EXPECT_TRUE(table.CreateEffectObjects(other));
        EXPECT_EQ(table.AddEffect(7, 1, 0.0f), -1);

        EXPECT_TRUE(table.Release(set));
        EXPECT_FALSE(table.Start(set));  // released: made again on demand
        EXPECT_TRUE(table.CreateEffectObjects(set));
        // The spring's object was released and made again and the shock's was made on the second
        // try, so two are alive.
        EXPECT_EQ(log.alive, 2);
    }
    EXPECT_EQ(log.alive, 0);  // the table released every object
    // The second "CreateEffect 32" is the retry after the forced failure. Release gives the first
    // "Unload", "Release" pair, and the table's destructor gives the last two, one for each living
    // object. Each object is unloaded before it is released.
    const std::vector<std::string> expected = {
        "CreateEffect 39", "Start 1 0", "Stop", "SetParameters 320 same", "CreateEffect 32", "CreateEffect 32",
        "Unload", "Release", "CreateEffect 39", "Unload", "Release", "Unload", "Release",
    };
    EXPECT_EQ(log.calls, expected);
}

TEST(InputEffects, AccessorsReadAndWriteTheDescription)
{
    EffectLog log;
    FakeDevice device(log);
    CInputEffectManager manager;
    CInputDeviceEffects table(&device, &manager);
    // No effect objects are created in this test: the accessors need the description alone.
    const int set = table.AddEffect(kInputEffectCentrage, 2500, 0.0f);

    InputEffectDescription info{};
    ASSERT_TRUE(table.GetDescription(set, 0, &info));
    EXPECT_STREQ(info.name, "Centrage");
    EXPECT_EQ(info.axisCount, 2);
    EXPECT_EQ(info.hasEnvelope, 0);
    EXPECT_EQ(info.kind, kInputEffectCondition);
    EXPECT_EQ(info.blockCount, 2);
    EXPECT_EQ(info.envelopeCapable, 0);
    EXPECT_FALSE(table.GetDescription(set, 1, &info));

    InputEffectParams params{};
    ASSERT_TRUE(table.GetParams(set, 0, &params));
    EXPECT_EQ(params.axisCount, 2u);
    params.gain = 5000;
    // The axis count is fixed by the description, so 3 instead of 2 makes the call return false.
    // The new gain is stored nevertheless, so a false result does not mean that nothing changed.
    params.axisCount = 3;
    EXPECT_FALSE(table.SetParams(set, 0, &params));  // the other fields are written all the same
    ASSERT_TRUE(table.GetParams(set, 0, &params));
    EXPECT_EQ(params.gain, 5000u);
    EXPECT_EQ(params.axisCount, 2u);

    // The call takes no length: the array must have as many values as the effect has axes, here
    // two.
    const LONG direction[] = {30, -40};
    ASSERT_TRUE(table.SetDirection(set, 0, direction));
    LONG readBack[2] = {};
    ASSERT_TRUE(table.GetDirection(set, 0, readBack));
    EXPECT_EQ(readBack[1], -40);
    const DWORD axes[] = {4, 0};
    ASSERT_TRUE(table.SetAxes(set, 0, axes));
    DWORD axesBack[2] = {};
    ASSERT_TRUE(table.GetAxes(set, 0, axesBack));
    EXPECT_EQ(axesBack[0], 4u);

    DICONDITION conditions[2] = {};
    ASSERT_TRUE(table.GetCondition(set, 0, conditions));
    EXPECT_EQ(conditions[1].lNegativeCoefficient, 2500);
    conditions[0].lOffset = 123;
    ASSERT_TRUE(table.SetCondition(set, 0, conditions));
    ASSERT_TRUE(table.GetCondition(set, 0, conditions));
    EXPECT_EQ(conditions[0].lOffset, 123);
    // Type-specific reads do not look at the kind, only at the block's size.
    DIPERIODIC periodic;
    // The spring's block has 48 bytes and a DIPERIODIC needs 16, so the read succeeds although the
    // effect is not periodic.
    EXPECT_TRUE(table.GetPeriodic(set, 0, &periodic));
    InputEffectEnvelope envelope;
    EXPECT_FALSE(table.GetEnvelope(set, 0, &envelope));
    // Setting an envelope changes an existing one and does not add one to an effect that has none.
    EXPECT_FALSE(table.SetEnvelope(set, 0, &envelope));

    const int shock = table.AddEffect(kInputEffectShock, 700, 0.0f);
    LONG magnitude = 0;
    ASSERT_TRUE(table.GetConstantForce(shock, 0, &magnitude));
    EXPECT_EQ(magnitude, -700);
    EXPECT_FALSE(table.GetCondition(shock, 0, conditions));  // 4 bytes: no condition block
    DIRAMPFORCE ramp;
    // A DIRAMPFORCE needs 8 bytes, and the shock's block has 4.
    EXPECT_FALSE(table.GetRamp(shock, 0, &ramp));
    ASSERT_TRUE(table.GetDescription(shock, 0, &info));
    EXPECT_EQ(info.kind, kInputEffectConstant);
    EXPECT_EQ(info.envelopeCapable, 1);
}

TEST_F(InputFixture, WithoutForceFeedbackEffectsAreRefusedQuietly)
{
    VirtualJoystick stick(2, 2, 0, false, "Plain Stick");
    ASSERT_TRUE(stick.attached());
    const int id = CreateGameJoystick("Plain Stick");
    EXPECT_FALSE(input_->HasForceFeedback(id));
    EXPECT_EQ(input_->AddEffect(id, kInputEffectCentrage, 5000, 0.0f), -1);
    EXPECT_FALSE(input_->StartEffect(id, 0));
    EXPECT_FALSE(input_->StopEffect(id, 0));
    EXPECT_FALSE(input_->SetEffectsEnabled(id, 0));  // there is no table to destroy
    // A missing effect table does not stop the device from being read.
    EXPECT_TRUE(input_->UpdateDevice(id));

    // With a table the effects are described, but the device makes no effect object.
    ASSERT_TRUE(input_->SetEffectsEnabled(id, 1));
    // The angle is half of pi, for which the direction is x 0, y 1, as read back below.
    const int set = input_->AddEffect(id, kInputEffectShock, 5000, 1.5707964f);
    ASSERT_GE(set, 0);
    EXPECT_EQ(input_->GetNbFileEffects(id, set), 1);
    EXPECT_FALSE(input_->CreateEffectObject(id, set));
    EXPECT_FALSE(input_->StartEffect(id, set));
    LONG direction[2] = {};
    ASSERT_TRUE(input_->GetFileEffectDirection(id, set, 0, direction));
    EXPECT_EQ(direction[0], 0);
    EXPECT_EQ(direction[1], 1);
    // Releasing succeeds even though no effect object was ever made for the set.
    EXPECT_TRUE(input_->ReleaseEffect(id, set));
    EXPECT_TRUE(input_->SetEffectsEnabled(id, 0));
    EXPECT_TRUE(input_->UpdateDevice(id));
}

TEST_F(InputFixture, BuiltInEffectsPlayOnAForceFeedbackDevice)
{
    input_->CountDevices();
    int id = -1;
    // Takes the first joystick that reports force feedback, and the id stays -1 when there is
    // none. The test then skips, since it needs real hardware.
    for (int d = 0; d < input_->GetNbEnumeratedDevices() && id < 0; ++d)
        if (input_->GetDeviceType(d) == kInputKindJoystick && input_->HasForceFeedback(d)) id = d;
    if (id < 0) GTEST_SKIP() << "no force-feedback device on this machine";
    ASSERT_EQ(input_->CreateDevice(id, 1, 1, 0, 1), id);
    for (int kind : {kInputEffectCentrage, kInputEffectShock}) {
        const int set = input_->AddEffect(id, kind, 5000, 0.0f);
        ASSERT_GE(set, 0);
        ASSERT_TRUE(input_->CreateEffectObject(id, set));
        EXPECT_TRUE(input_->StartEffect(id, set));
        EXPECT_TRUE(input_->StopEffect(id, set));
        EXPECT_TRUE(input_->ReleaseEffect(id, set));
    }
}

TEST_F(InputFixture, UnloadingASetFirstTakesItFromTheDevices)
{
    char dir[] = "/tmp/input_unload_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/one.ffe";
    forc::Effect e;
    e.name = "Lone";
    e.type = GUID_Sine;
    ASSERT_TRUE(forc::Save(path, {e}));

    VirtualJoystick stick(2, 2, 0, false, "Unload Stick");
    ASSERT_TRUE(stick.attached());
    const int id = CreateGameJoystick("Unload Stick");
    ASSERT_TRUE(input_->SetEffectsEnabled(id, 1));
    const int set = input_->LoadEffectFile(path.c_str());
    ASSERT_GE(set, 0);
    EXPECT_FALSE(input_->CreateEffectObject(id, set));  // binds the set; the device makes no object
    ASSERT_EQ(input_->GetNbFileEffects(id, set), 1);
    // A device table works on the manager's own descriptions, so the set has to leave the devices
    // before the manager drops it.
    input_->UnloadEffectFile(set);
    EXPECT_EQ(input_->GetNbFileEffects(id, set), 0);
    InputEffectDescription info;
    // After the unload even index 0 is refused, so the device no longer reaches the old
    // description.
    EXPECT_FALSE(input_->GetFileEffectType(id, set, 0, &info));
    std::remove(path.c_str());
    rmdir(dir);
}

} // namespace
