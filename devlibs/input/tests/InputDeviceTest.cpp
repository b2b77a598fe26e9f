/*
 * Checks how created devices turn raw readings into what callers see, using virtual joysticks
 * attached for each test. The usual path is to attach a stick, create its device by name, move an
 * axis, hat or button, call UpdateDevice and compare the getters. failNext makes the next call of
 * a named DirectInput function fail, which forces the software range, the recovery of a lost
 * device and the clearing of the state. Some checks also look into the shared device record, where
 * scale, offset and object counts are kept.
 */
#include "InputTestSupport.h"

#include <cmath>
#include <vector>

namespace {

using dinputtest::VirtualJoystick;
using inputtest::InputFixture;

using InputDevices = InputFixture;

// The software range and dead zone as the library applies them to a field.
LONG SoftwareAxis(LONG field, const InputDeviceRecord& e)
{
    // Truncates toward zero, in double. With scale 256/65535 and offset -128, field 16384 gives
    // about -63.999 and so -63, not -64.
    LONG value = e.softwareRange ? LONG(std::trunc(double(field - e.deviceMin) * e.scale + e.offset)) : field;
    // The dead zone works on the scaled value and includes its limit, so a value of exactly
    // deadZone still reads as the centre.
    if (e.softwareDeadZone && std::abs(value) <= LONG(e.deadZone)) return e.centre;
    return value;
}

TEST_F(InputDevices, ARefusedRangeAndDeadZoneApplyInSoftware)
{
    VirtualJoystick stick(2, 1, 0, false, "Refusing Stick");
    ASSERT_TRUE(stick.attached());
    const int id = CreateGameJoystick("Refusing Stick");
    // The device reports 0..65535 and refuses both the range and the question
    // about its own range: the library assumes 0..65535.
    DIPROPRANGE own{{DIPROPRANGE_SIZE, DIPROPHEADER_SIZE, 0, DIPH_DEVICE}, 0, 65535};
    ASSERT_EQ(input_->GetDeviceInterface(id)->SetProperty(DIPROP_RANGE, &own.diph), DI_OK);
    // Both refusals are armed before SetAxisRange, which asks for the range first and for the
    // device's own limits after that.
    dinputtest::failNext("SetProperty", DIERR_UNSUPPORTED);
    dinputtest::failNext("GetProperty", DIERR_UNSUPPORTED);
    ASSERT_TRUE(input_->SetAxisRange(id, -128, 128));
    // A reference to the live record, so the dead zone flag checked further down shows the later
    // SetDeadZone call.
    const InputDeviceRecord& e = *CInputDevice::Entry(id);
    EXPECT_EQ(e.softwareRange, 1);
    // The wanted span, 128 - (-128) = 256, over the device's span of 65535.
    EXPECT_EQ(e.scale, 256.0f / 65535.0f);
    EXPECT_EQ(e.offset, -128.0f);
    EXPECT_EQ(e.centre, 0);
    EXPECT_EQ(e.deviceMin, 0);
    EXPECT_EQ(e.deviceMax, 65535);

    // SDL's raw value r reads as field r + 32768 in the device's 0..65535.
    const struct {
        // Both 32767 and 32768 land within 0.002 of zero and read 0. The top field 65535 reads 127
        // because the rounded float scale puts the result just under 128.
        int field;
        LONG value;
    } ranged[] = {{0, -128}, {32767, 0}, {32768, 0}, {65535, 127}, {16384, -63}, {49152, 64}};
    for (const auto& c : ranged) {
        stick.SetAxis(0, c.field - 32768);
        ASSERT_TRUE(input_->UpdateDevice(id));
        EXPECT_EQ(input_->GetAxisX(id), c.value) << c.field;
    }

    dinputtest::failNext("SetProperty", DIERR_UNSUPPORTED);
    ASSERT_TRUE(input_->SetDeadZone(id, 64));
    EXPECT_EQ(e.softwareDeadZone, 1);
    // Computed values -64..64 read as the centre; -65 and 65 come through.
    for (int field : {0, 16127, 16128, 32768, 49407, 49408, 65535}) {
        stick.SetAxis(0, field - 32768);
        ASSERT_TRUE(input_->UpdateDevice(id));
        const LONG value = input_->GetAxisX(id);
        // The helper uses the library's own scale and offset, so the fixed numbers after the loop
        // are needed to pin the helper itself.
        EXPECT_EQ(value, SoftwareAxis(field, e)) << field;
        EXPECT_TRUE(value == 0 || std::abs(value) >= 65) << field;
    }
    // Field 49408 scales to about 65.003 and passes. One step lower, 49407 gives about 64.999,
    // which truncates to 64 and falls in the dead zone.
    EXPECT_EQ(SoftwareAxis(49408, e), 65);
    EXPECT_EQ(SoftwareAxis(49407, e), 0);
    EXPECT_EQ(SoftwareAxis(16128, e), 0);
    EXPECT_EQ(SoftwareAxis(16127, e), -65);
    // The device has no Z axis: the centre whatever the block holds.
    EXPECT_EQ(input_->GetAxisZ(id), e.centre);
}

TEST_F(InputDevices, ASoftwareRangeMapsADeviceMinimumBelowZero)
{
    VirtualJoystick stick(1, 0, 0, false, "Signed Stick");
    ASSERT_TRUE(stick.attached());
    const int id = CreateGameJoystick("Signed Stick");
    dinputtest::failNext("SetProperty", DIERR_UNSUPPORTED);  // the device keeps SDL's -32768..32767
    ASSERT_TRUE(input_->SetAxisRange(id, -128, 128));
    // The minimum has to be subtracted before scaling: raw -1 becomes 32767 steps above it, about
    // 127.998, and with the offset -128 truncates to 0.
    EXPECT_EQ(CInputDevice::Entry(id)->deviceMin, -32768);
    const struct {
        int raw;
        LONG value;
    } cases[] = {{-32768, -128}, {-1, 0}, {0, 0}, {16384, 64}, {32767, 127}};
    for (const auto& c : cases) {
        stick.SetAxis(0, c.raw);
        ASSERT_TRUE(input_->UpdateDevice(id));
        EXPECT_EQ(input_->GetAxisX(id), c.value) << c.raw;
    }
}

// Tells two kinds of failed read apart: a lost input is taken back within the same update, any
// other error empties the stored state.
TEST_F(InputDevices, ReadsRecoverALostDeviceAndClearTheStateOnOtherFailures)
{
    VirtualJoystick stick(2, 4, 1, false, "Flaky Stick");
    ASSERT_TRUE(stick.attached());
    const int id = CreateGameJoystick("Flaky Stick");
    stick.SetAxis(0, 1234);
    stick.SetButton(2, true);
    ASSERT_TRUE(input_->UpdateDevice(id));

    // Moved before the failure is armed, so reading 4321 proves that fresh data was fetched and
    // not the old 1234.
    stick.SetAxis(0, 4321);
    dinputtest::failNext("GetDeviceState", DIERR_INPUTLOST);
    EXPECT_TRUE(input_->UpdateDevice(id));  // re-acquired and read again
    EXPECT_EQ(input_->GetAxisX(id), 4321);
    EXPECT_TRUE(input_->IsKeyDown(id, 2));

    dinputtest::failNext("GetDeviceState", DIERR_GENERIC);
    EXPECT_FALSE(input_->UpdateDevice(id));
    // The stick still stands at 4321 with button 2 held; the zeros come from the cleared state.
    EXPECT_EQ(input_->GetAxisX(id), 0);
    EXPECT_FALSE(input_->IsKeyDown(id, 2));
    EXPECT_EQ(input_->GetPOV(id, 0), 0u);

    dinputtest::failNext("GetDeviceState", DIERR_INPUTLOST);
    dinputtest::failNext("Acquire", DIERR_GENERIC);
    dinputtest::failNext("Poll", DIERR_NOTACQUIRED);
    EXPECT_FALSE(input_->UpdateDevice(id));  // lost, and taking it back fails
    // The failures were used up, so the next update acquires the device again and finds the button
    // still held.
    EXPECT_TRUE(input_->UpdateDevice(id));
    EXPECT_TRUE(input_->IsKeyDown(id, 2));

    stick.Detach();
    EXPECT_FALSE(input_->UpdateDevice(id));
    EXPECT_FALSE(input_->IsKeyDown(id, 2));
}

struct Change {
    int id, kind, instance;
    LONG value;
};
// Global because the callback is a plain function. Each step clears it first so that only its own
// changes are counted.
std::vector<Change> gChanges;

void RecordChange(int id, int kind, int instance, const void* value, uintptr_t user)
{
    LONG v = 0;
    // A button's value is a single byte and the others are four, so copying four for a button
    // would read past it. The zeroed v supplies the remaining bytes, and a pressed button arrives
    // as 0x80.
    std::memcpy(&v, value, kind == kInputObjectButton ? 1 : 4);
    gChanges.push_back({id, kind, instance, v});
    EXPECT_EQ(user, 77u);
}

TEST_F(InputDevices, TheChangeCallbackReportsEachChangedFieldInOrder)
{
    VirtualJoystick stick(2, 4, 1, false, "Callback Stick");
    ASSERT_TRUE(stick.attached());
    const int id = CreateGameJoystick("Callback Stick");
    ASSERT_TRUE(input_->UpdateDevice(id));
    EXPECT_FALSE(input_->SetChangeCallback(id, RecordChange, 77, 0));  // installed, not enabled
    EXPECT_TRUE(input_->SetChangeCallback(id, RecordChange, 77, 1));
    gChanges.clear();
    // The button is pressed before the axis moves, yet X is expected first: reports follow the
    // order of the fields, not that of the events.
    stick.SetButton(3, true);
    stick.SetAxis(0, 5000);
    ASSERT_TRUE(input_->UpdateDevice(id));
    ASSERT_EQ(gChanges.size(), 2u);
    EXPECT_EQ(gChanges[0].kind, kInputObjectX);
    EXPECT_EQ(gChanges[0].value, 5000);
    EXPECT_EQ(gChanges[1].kind, kInputObjectButton);
    EXPECT_EQ(gChanges[1].instance, 3);
    EXPECT_EQ(gChanges[1].value, 0x80);
    EXPECT_EQ(gChanges[1].id, id);

    // A failed read clears the state, and that is reported too.
    gChanges.clear();
    dinputtest::failNext("GetDeviceState", DIERR_GENERIC);
    EXPECT_FALSE(input_->UpdateDevice(id));
    ASSERT_EQ(gChanges.size(), 3u);  // X, the hat (centred was 0xFFFFFFFF), button 3
    EXPECT_EQ(gChanges[1].kind, kInputObjectHat);

    EXPECT_FALSE(input_->SetChangeCallback(id, nullptr, 0, 1));  // cleared
    gChanges.clear();
    // This update brings the held stick and button back from the cleared state, so there are
    // changes to report and the empty list really shows that the callback is gone.
    ASSERT_TRUE(input_->UpdateDevice(id));
    EXPECT_TRUE(gChanges.empty());
}

// The counts keep what the device claims, while the readable state has a fixed size: the objects
// past its end read 0 or up instead of disturbing their neighbours.
TEST_F(InputDevices, ObjectsBeyondTheBlocksRoomAreLeftOut)
{
    // 10 axes: six named ones and four sliders; six hats; 300 buttons.
    VirtualJoystick stick(10, 300, 6, false, "Huge Stick");
    ASSERT_TRUE(stick.attached());
    const int id = CreateGameJoystick("Huge Stick");
    ASSERT_TRUE(input_->IsDeviceCreated(id));
    const InputDeviceRecord& e = *CInputDevice::Entry(id);
    EXPECT_EQ(e.objectCounts[kCountSliders], 4u);
    EXPECT_EQ(e.objectCounts[kCountHats], 6u);
    EXPECT_EQ(e.objectCounts[kCountButtons], 300u);
    // Axes 0 to 5 are the named ones, so axis 7 is slider 1 and axis 9 is slider 3. Slider 1 reads
    // back; slider 3 has no room and gives 0.
    stick.SetAxis(7, 777);
    stick.SetAxis(9, 999);
    stick.SetHat(3, dinputtest::kHatDown);
    stick.SetHat(5, dinputtest::kHatUp);
    stick.SetButton(255, true);
    stick.SetButton(299, true);
    ASSERT_TRUE(input_->UpdateDevice(id));
    EXPECT_EQ(input_->GetSlider(id, 1), 777);
    EXPECT_EQ(input_->GetSlider(id, 3), 0);
    EXPECT_EQ(input_->GetPOV(id, 3), 18000u);
    EXPECT_EQ(input_->GetPOV(id, 5), 0u);
    EXPECT_TRUE(input_->IsKeyDown(id, 255));
    EXPECT_FALSE(input_->IsKeyDown(id, 299));
    EXPECT_EQ(input_->GetSlider(id, -1), 0);
}

TEST_F(InputDevices, KeyboardsListTheirKeyCodes)
{
    // Device ids come from the enumeration, so it has to run before the keyboard can be looked up.
    input_->CountDevices();
    const int keyboard = KeyboardId();
    ASSERT_EQ(input_->CreateDevice(keyboard, 1, 1, 1, 1), keyboard);
    const InputDeviceRecord& e = *CInputDevice::Entry(keyboard);
    const DWORD keys = e.objectCounts[kCountKeys];
    ASSERT_EQ(keys, DWORD(input_->GetNbButtons(keyboard)));
    // Strictly rising codes also rule out duplicates.
    for (DWORD n = 1; n < keys; ++n) EXPECT_LT(input_->GetKeyCodeAt(keyboard, n - 1), input_->GetKeyCodeAt(keyboard, n));
    // Index keys is the first one past the end; 256 lies beyond any key code table. Both must read
    // 0.
    EXPECT_EQ(input_->GetKeyCodeAt(keyboard, keys), 0u);
    EXPECT_EQ(input_->GetKeyCodeAt(keyboard, 256), 0u);
    EXPECT_EQ(e.softwareRange, 0);
}

} // namespace
