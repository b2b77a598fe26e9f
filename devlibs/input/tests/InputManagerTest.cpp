/*
 * Checks the public input object: the version gate and initialisation, device enumeration and
 * creation, reading of controls, and the key name tables. A client passes CheckVersion, calls
 * Init, counts the devices to get ids, creates a device, and then calls UpdateDevice before
 * reading its state. The version and initialisation tests build their own CInputEx, while the
 * others use the fixture's. All of them share the one DirectInput object and user count in
 * InputLibrary(), so a test that changes these must put them back. Axis results are compared with
 * GameAxis, which works out the expected value on its own.
 */
#include "InputTestSupport.h"

#include <cmath>
#include <vector>

namespace {

using dinputtest::VirtualJoystick;
using inputtest::InputFixture;

// The value the DirectInput layer delivers for a raw SDL axis value once the
// device has the game's range (-128..128) and dead zone (64 ten-thousandths).
LONG GameAxis(int raw)
{
    // The raw range is lopsided, -32768 to 32767. Adding a half before dividing maps its ends to
    // exactly -1 and 1.
    const double n = (raw + 0.5) / 32767.5, deadZone = 0.0064;
    // Values inside the dead zone become 0, and the rest is stretched so that it starts from 0 at
    // the edge. Raw 150 gives 0.0046, below 0.0064, hence 0. Raw 1000 gives 0.0305, which becomes
    // 0.0243.
    const double t = std::fabs(n) <= deadZone ? 0.0 : std::copysign((std::fabs(n) - deadZone) / (1 - deadZone), n);
    // Maps -1..1 to -128..128 and rounds to the nearest whole number: 0.0243 gives 3.11 and so 3.
    return LONG(std::lround(-128 + 256 * (t + 1) / 2));
}

TEST(InputVersion, OnlyTheExactVersionTextIsAccepted)
{
    const struct {
        const char* text;
        bool accepted;
    } cases[] = {
        {"v1.01.00", true}, {"v1.01.00 ", false}, {"v1.01.001", false}, {"v1.01.0", false},
        {"v1.02.00", false}, {"", false}, {nullptr, false},
    };
    for (const auto& c : cases) {
        // A new object for each text, because a success on a shared one would stay in force for
        // the cases after it.
        CInputEx input;
        EXPECT_EQ(input.CheckVersion(c.text), c.accepted) << (c.text ? c.text : "(null)");
    }
    // A failed check leaves an earlier success standing.
    CInputEx input;
    ASSERT_TRUE(input.CheckVersion("v1.01.00"));
    EXPECT_FALSE(input.CheckVersion("v1.01.0"));
    EXPECT_FALSE(input.Init(GetModuleHandleA(nullptr), nullptr));  // passes the version gate, fails on the window
    // Init stores the instance handle only once the version check has passed, so finding it here
    // shows that the missing window caused the failure.
    EXPECT_EQ(input.GetInstanceHandle(), GetModuleHandleA(nullptr));
}

TEST(InputInit, NeedsTheVersionCheckAWindowAndAnInstance)
{
    HWND window = WinCreateWindow("init", 32, 32, 0);
    ASSERT_NE(window, nullptr);
    HINSTANCE self = GetModuleHandleA(nullptr);
    {
        // The scope runs the destructor before the user count is checked below.
        CInputEx input;
        EXPECT_FALSE(input.Init(self, window));  // before the version check: nothing stored
        EXPECT_EQ(input.GetInstanceHandle(), nullptr);
        EXPECT_EQ(input.GetWindow(), nullptr);
        ASSERT_TRUE(input.CheckVersion(kInputLibraryVersion));
        EXPECT_FALSE(input.Init(self, nullptr));
        EXPECT_EQ(input.GetInstanceHandle(), self);  // stored although the call failed
        // The window is valid this time, so the missing instance alone makes the call fail.
        EXPECT_FALSE(input.Init(nullptr, window));
        EXPECT_EQ(InputLibrary().directInput, nullptr);
        EXPECT_EQ(input.CountDevices(), 0);  // no DirectInput: nothing to enumerate
    }
    EXPECT_EQ(InputLibrary().directInputUsers, 0u);

    // Two initialisations share one DirectInput object and count two users.
    {
        CInputEx first;
        ASSERT_TRUE(first.CheckVersion(kInputLibraryVersion));
        ASSERT_TRUE(first.Init(self, window));
        IDirectInput7* created = InputLibrary().directInput;
        ASSERT_NE(created, nullptr);
        ASSERT_TRUE(first.Init(self, window));
        EXPECT_EQ(InputLibrary().directInput, created);
        // The second Init on the same object adds a user but creates nothing, so uses are counted
        // per successful call and not per object.
        EXPECT_EQ(InputLibrary().directInputUsers, 2u);
        {
            // An object that never created DirectInput does not give back a use it never took.
            CInputEx bystander;
        }
        EXPECT_EQ(InputLibrary().directInputUsers, 2u);
    }
    // The destructor gives back one use although the object took two by calling Init twice, so one
    // remains.
    EXPECT_EQ(InputLibrary().directInputUsers, 1u);
    ASSERT_NE(InputLibrary().directInput, nullptr);  // one destructor leaves the object alive
    // The library state is global and outlives this test. Releasing the object and clearing both
    // fields by hand lets later tests start from zero; the release has to come before the pointer
    // is cleared.
    InputLibrary().directInput->Release();
    InputLibrary().directInput = nullptr;
    InputLibrary().directInputUsers = 0;
    DestroyWindow(window);
}

TEST_F(InputFixture, DevicesOutsideTheListOrNotCreatedGiveTheFailureValues)
{
    const int count = input_->CountDevices();
    ASSERT_GE(count, 2);  // at least the system mouse and keyboard
    EXPECT_EQ(input_->GetNbEnumeratedDevices(), count);
    // The ids run from 0 to count - 1, so these are the values just outside both ends and one well
    // beyond.
    for (int id : {-1, count, count + 5}) {
        EXPECT_EQ(input_->CreateDevice(id, 1, 1, 1, 1), 0) << id;
        EXPECT_EQ(input_->GetDeviceType(id), 0);
        EXPECT_EQ(input_->GetNbAxes(id), 0);
        EXPECT_FALSE(input_->GetDeviceInfo(id, nullptr, nullptr, nullptr, nullptr, nullptr));
        EXPECT_FALSE(input_->HasForceFeedback(id));
    }
    const int keyboard = KeyboardId();
    ASSERT_GE(keyboard, 0);
    // The keyboard is listed but not created from here on, and each call must give its failure
    // value without a device object behind it.
    EXPECT_FALSE(input_->ReleaseDevice(keyboard));
    EXPECT_FALSE(input_->IsDeviceCreated(keyboard));
    EXPECT_FALSE(input_->UpdateDevice(keyboard));
    EXPECT_FALSE(input_->SetAxisRange(keyboard, -128, 128));
    EXPECT_FALSE(input_->SetDeadZone(keyboard, 64));
    EXPECT_FALSE(input_->IsKeyDown(keyboard, DIK_A));
    EXPECT_EQ(input_->GetAxisX(keyboard), 0);
    EXPECT_EQ(input_->GetKeyCodeAt(keyboard, 0), 0u);
    EXPECT_EQ(input_->AddEffect(keyboard, kInputEffectCentrage, 100, 0.0f), -1);
    EXPECT_EQ(input_->GetDeviceInterface(keyboard), nullptr);

    // Listed devices answer their description without being created.
    const GUID* product = nullptr;
    const GUID* instance = nullptr;
    const char* name = nullptr;
    // Outputs the caller does not want may be null, as the last two are here.
    ASSERT_TRUE(input_->GetDeviceInfo(keyboard, &product, &name, &instance, nullptr, nullptr));
    EXPECT_TRUE(IsEqualGUID(*instance, GUID_SysKeyboard));
    EXPECT_STREQ(name, "Keyboard");
    EXPECT_GT(input_->GetNbButtons(keyboard), 100);  // one per key
    EXPECT_EQ(input_->GetNbAxes(keyboard), 0);

    ASSERT_EQ(input_->CreateDevice(keyboard, 1, 1, 1, 1), keyboard);
    // Key codes run from 0 to 255, so both values just outside are refused and not used as an
    // index.
    EXPECT_FALSE(input_->IsKeyDown(keyboard, 256));
    EXPECT_FALSE(input_->IsKeyDown(keyboard, -1));
    // Creating again replaces the device object: one entry in the map, so one
    // release frees it. (The allocator may hand the new object the old one's
    // address, so addresses tell nothing.)
    ASSERT_EQ(input_->CreateDevice(keyboard, 1, 1, 1, 1), keyboard);
    EXPECT_NE(input_->GetDeviceInterface(keyboard), nullptr);
    EXPECT_TRUE(input_->ReleaseDevice(keyboard));
    EXPECT_FALSE(input_->IsDeviceCreated(keyboard));
    // The second release fails, which shows that creating the keyboard twice left a single entry.
    EXPECT_FALSE(input_->ReleaseDevice(keyboard));

    // A second enumeration appends the devices again under new ids.
    EXPECT_EQ(input_->CountDevices(), count);
    EXPECT_EQ(input_->GetNbEnumeratedDevices(), 2 * count);
}

TEST_F(InputFixture, TheGamesControlsReadKeysAxesButtonsAndHats)
{
    VirtualJoystick stick(6, 12, 1, false, "Game Stick");
    ASSERT_TRUE(stick.attached());
    // The stick has to be attached before the count, since a device gets its id during
    // enumeration.
    const int count = input_->CountDevices();
    // Joysticks first, then the mouse, then the keyboard.
    ASSERT_GE(count, 3);
    EXPECT_EQ(input_->GetDeviceType(count - 1), kInputKindKeyboard);
    EXPECT_EQ(input_->GetDeviceType(count - 2), kInputKindMouse);
    const int joystick = IdOf("Game Stick");
    ASSERT_GE(joystick, 0);
    EXPECT_LT(joystick, count - 2);
    EXPECT_EQ(input_->GetDeviceType(joystick), kInputKindJoystick);
    EXPECT_EQ(input_->GetNbAxes(joystick), 6);
    EXPECT_EQ(input_->GetNbButtons(joystick), 12);
    EXPECT_EQ(input_->GetNbPOVs(joystick), 1);
    EXPECT_FALSE(input_->HasForceFeedback(joystick));
    const char* productName = nullptr;
    ASSERT_TRUE(input_->GetDeviceInfo(joystick, nullptr, &productName, nullptr, nullptr, nullptr));
    EXPECT_STREQ(productName, "Game Stick");

    const int keyboard = KeyboardId();
    ASSERT_EQ(input_->CreateDevice(keyboard, 1, 1, 1, 1), keyboard);
    ASSERT_EQ(input_->CreateDevice(joystick, 1, 1, 0, 1), joystick);
    EXPECT_TRUE(input_->SetAxisRange(joystick, -128, 128));
    input_->SetAutoCenter(joystick, 1);  // refused by a device without force feedback; the game goes on
    EXPECT_TRUE(input_->SetDeadZone(joystick, 64));
    // The index counts the device's keys and the result is a key code: index 0 gives Escape. On
    // the joystick the code equals the index.
    EXPECT_EQ(input_->GetKeyCodeAt(keyboard, 0), DWORD(DIK_ESCAPE));  // the first key reported
    EXPECT_EQ(input_->GetKeyCodeAt(joystick, 7), 7u);

    const int raws[] = {-32768, -20000, -300, -200, 0, 150, 250, 1000, 16384, 32767};
    for (int raw : raws) {
        // Odd axes get the mirrored value, so 250 becomes -251 and -32768 becomes 32767 without
        // leaving the range. Two neighbouring axes swapped by mistake would then show up.
        for (int axis = 0; axis < 6; ++axis) stick.SetAxis(axis, axis % 2 ? -1 - raw : raw);
        // The getters below report the state taken by the last update, so the update has to follow
        // the axis changes.
        ASSERT_TRUE(input_->UpdateDevice(joystick));
        const LONG read[] = {input_->GetAxisX(joystick), input_->GetAxisY(joystick), input_->GetAxisZ(joystick),
                             input_->GetAxisRx(joystick), input_->GetAxisRy(joystick), input_->GetAxisRz(joystick)};
        for (int axis = 0; axis < 6; ++axis) {
            EXPECT_EQ(read[axis], GameAxis(axis % 2 ? -1 - raw : raw)) << "raw " << raw << " axis " << axis;
            EXPECT_LE(std::abs(read[axis]), 128);
        }
    }
    // Pins the expected values themselves with fixed numbers, so that a mistake in GameAxis cannot
    // hide behind an equal one in the input code.
    EXPECT_EQ(GameAxis(-32768), -128);
    EXPECT_EQ(GameAxis(32767), 128);
    EXPECT_EQ(GameAxis(150), 0);

    stick.SetButton(3, true);
    stick.SetHat(0, dinputtest::kHatLeft);
    ASSERT_TRUE(input_->UpdateDevice(joystick));
    EXPECT_TRUE(input_->IsKeyDown(joystick, 3));
    EXPECT_FALSE(input_->IsKeyDown(joystick, 2));
    // Hat positions are hundredths of a degree clockwise from up, so left is 270 degrees, or
    // 27000.
    EXPECT_EQ(input_->GetPOV(joystick, 0), 27000u);
    // A hat that does not exist reads 0, which is also the value for up. A centred hat reads all
    // bits set, as checked below.
    EXPECT_EQ(input_->GetPOV(joystick, 1), 0u);  // no second hat
    stick.SetButton(3, false);
    stick.SetHat(0, dinputtest::kHatCentred);
    ASSERT_TRUE(input_->UpdateDevice(joystick));
    EXPECT_FALSE(input_->IsKeyDown(joystick, 3));
    EXPECT_EQ(input_->GetPOV(joystick, 0), 0xFFFFFFFFu);

    dinputtest::PushKey(DIK_UP, true);
    dinputtest::PushKey(DIK_LCONTROL, true);
    ASSERT_TRUE(input_->UpdateDevice(keyboard));
    EXPECT_TRUE(input_->IsKeyDown(keyboard, DIK_UP));
    EXPECT_TRUE(input_->IsKeyDown(keyboard, DIK_LCONTROL));
    EXPECT_FALSE(input_->IsKeyDown(keyboard, DIK_DOWN));
    // Only one of the two held keys is let go, which shows that a key stays down across updates
    // until its own release arrives.
    dinputtest::PushKey(DIK_UP, false);
    ASSERT_TRUE(input_->UpdateDevice(keyboard));
    EXPECT_FALSE(input_->IsKeyDown(keyboard, DIK_UP));
    EXPECT_TRUE(input_->IsKeyDown(keyboard, DIK_LCONTROL));
    // Also leaves no key held for the tests that follow.
    dinputtest::PushKey(DIK_LCONTROL, false);
    ASSERT_TRUE(input_->UpdateDevice(keyboard));
    EXPECT_FALSE(input_->IsKeyDown(keyboard, DIK_LCONTROL));

    EXPECT_TRUE(input_->ReleaseDevice(keyboard));
    EXPECT_TRUE(input_->ReleaseDevice(joystick));
}

TEST_F(InputFixture, KeyNameTablesFollowTheCurrentLayout)
{
    // Both identifiers have the primary language 0x0C, French, with the sublanguages 5 and 3. The
    // tables must therefore follow the full layout and not just the language.
    ActivateKeyboardLayout(MakeKeyboardLayout(0x140C), 0);
    input_->BuildKeyNameTables(0);
    // 0x10 is DIK_Q, a position on the keyboard and not a letter: it is named "a" under the first
    // layout and "q" under the second.
    EXPECT_STREQ(gKeyNamePlain[0x10].name, "a");
    ActivateKeyboardLayout(MakeKeyboardLayout(0x0C0C), 0);
    input_->BuildKeyNameTables(0);
    EXPECT_STREQ(gKeyNamePlain[0x10].name, "q");
    // The tables are globals that are rebuilt in place, so the comparison needs a full copy.
    const KeyNameTable before = gKeyNamePlain;
    // None of these arguments may alter the plain table: after all three calls it must match the
    // copy byte for byte.
    for (int layout : {3, -1, 100}) input_->BuildKeyNameTables(layout);
    EXPECT_EQ(std::memcmp(&before, &gKeyNamePlain, sizeof before), 0);
    ActivateKeyboardLayout(nullptr, 0);
}

} // namespace
