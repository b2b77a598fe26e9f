/*
 * Drives the DirectInput layer through its public interfaces, with pushed key, mouse and focus
 * events and virtual joysticks as the input. The fixture gives a test its window and IDirectInput7
 * object; the test then opens a device, sets a data format, acquires it, changes the input and
 * compares the next state read. The formats built here tell the layer at which byte of the state
 * buffer each object lands, so results are checked by offset. The last test does without the
 * fixture and covers creation itself, including calls told to fail.
 */
#include "DInputTestSupport.h"
#include "dinput/DInputTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using namespace ditest;
using dinputtest::VirtualJoystick;

// Laid out to agree with the offsets in JoyObjects: six 4-byte axes fill 0..23, the hat 24..27 and
// sixteen button bytes 28..43. Moving a field here without its offset there would make the tests
// read one object as another.
struct JoyState {
    LONG axes[6];
    DWORD pov;
    BYTE buttons[16];
};
// 24 + 4 + 16 = 44 means no padding crept in, which the fixed offsets rely on.
static_assert(sizeof(JoyState) == 44);

// X..Rz at 0..20, one hat at 24, buttons from 28, each object optional.
std::vector<DIOBJECTDATAFORMAT> JoyObjects(int buttons)
{
    // Entry i goes to offset i * 4, so this order is also the index order of JoyState::axes: 2 is
    // Z, 3 is Rx.
    const GUID* axes[] = {&GUID_XAxis, &GUID_YAxis, &GUID_ZAxis, &GUID_RxAxis, &GUID_RyAxis, &GUID_RzAxis};
    std::vector<DIOBJECTDATAFORMAT> objects;
    for (DWORD i = 0; i < 6; ++i)
        objects.push_back({axes[i], i * 4, DIDFT_AXIS | DIDFT_ANYINSTANCE | DIDFT_OPTIONAL, 0});
    objects.push_back({&GUID_POV, 24, DIDFT_POV | DIDFT_ANYINSTANCE | DIDFT_OPTIONAL, 0});
    // Buttons carry no GUID and accept any instance, so they are handed out in order: button 11
    // lands at 28 + 11 = 39. Being optional, entries beyond the device's last button do not get
    // the format refused.
    for (int i = 0; i < buttons; ++i)
        objects.push_back({nullptr, DWORD(28 + i), DIDFT_BUTTON | DIDFT_ANYINSTANCE | DIDFT_OPTIONAL, 0});
    return objects;
}

DIDATAFORMAT Format(const std::vector<DIOBJECTDATAFORMAT>& objects, DWORD size, DWORD flags = DIDF_ABSAXIS)
{
    // Only points at the vector's storage, so the vector must outlive the format and must not grow
    // after this.
    return DIDATAFORMAT{DIDATAFORMAT_SIZE, DIOBJECTDATAFORMAT_SIZE, flags, size, DWORD(objects.size()), objects.data()};
}

// The value the layer reports for a raw SDL axis value in range [min, max] with
// a dead zone in ten-thousandths of the half travel.
LONG Expected(int raw, LONG min, LONG max, DWORD deadZone)
{
    // The half step evens out the lopsided raw range: (-32768 + 0.5) / 32767.5 is exactly -1 and
    // (32767 + 0.5) / 32767.5 exactly 1.
    const double n = (raw + 0.5) / 32767.5, dz = deadZone / 10000.0;
    // Beyond the dead zone the remaining travel is stretched to start from zero, so there is no
    // jump at its edge. Raw 1000 with a dead zone of 64 has n = 0.03053 and t = (0.03053 - 0.0064)
    // / 0.9936 = 0.02429.
    double t = std::fabs(n) <= dz ? 0.0 : std::copysign((std::fabs(n) - dz) / (1 - dz), n);
    // Maps t from -1..1 onto min..max, in double so that max - min cannot overflow a LONG. For t =
    // 0.02429 and -128..128 this is -128 + 256 * 1.02429 / 2 = 3.11, rounded to 3.
    return LONG(std::lround(min + (double(max) - min) * (t + 1) / 2));
}

// Devices are locals of the test bodies, so they are released before TearDown lets go of the
// DirectInput object they came from.
class DInputDevices : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests use window_ and
        // di_ unchecked.
        window_ = WinCreateWindow("dinput", 64, 64, 0);
        ASSERT_NE(window_, nullptr);
        di_.reset(CreateDirectInput());
        ASSERT_NE(di_, nullptr);
    }
    void TearDown() override
    {
        // The DirectInput object goes before the window its devices were tied to. Dropping the
        // staged failures keeps a leftover one from hitting the next test.
        di_.reset();
        dinputtest::reset();
        DestroyWindow(window_);
    }

    // Opens the named joystick with the test format, acquired.
    std::unique_ptr<IDirectInputDevice7, ComRelease> OpenJoystick(const char* name)
    {
        // The entry found points into this list, which therefore has to live until the device is
        // opened.
        const auto list = ListDevices(di_.get(), DIDEVTYPE_JOYSTICK);
        const DIDEVICEINSTANCEA* d = FindByName(list, name);
        EXPECT_NE(d, nullptr) << name;
        if (!d) return nullptr;
        std::unique_ptr<IDirectInputDevice7, ComRelease> dev(OpenDevice(di_.get(), d->guidInstance));
        // The format has to come before Acquire: acquiring without one answers DIERR_INVALIDPARAM,
        // and setting one afterwards DIERR_ACQUIRED.
        const auto objects = JoyObjects(16);
        const DIDATAFORMAT f = Format(objects, sizeof(JoyState));
        EXPECT_EQ(dev->SetDataFormat(&f), DI_OK);
        EXPECT_EQ(dev->SetCooperativeLevel(window_, DISCL_EXCLUSIVE | DISCL_BACKGROUND), DI_OK);
        EXPECT_EQ(dev->Acquire(), DI_OK);
        return dev;
    }

    // Polls first because a virtual stick shows newly set values only at its next poll. Failures
    // are recorded without stopping, so the caller gets a state in any case, zeros if nothing was
    // written.
    static JoyState Read(IDirectInputDevice7* dev)
    {
        JoyState s{};
        EXPECT_EQ(dev->Poll(), DI_OK);
        EXPECT_EQ(dev->GetDeviceState(sizeof s, &s), DI_OK);
        return s;
    }

    HWND window_ = nullptr;
    std::unique_ptr<IDirectInput7, ComRelease> di_;
};

TEST_F(DInputDevices, KeyboardReadsInjectedKeysAndThePumpStillTranslatesThem)
{
    const auto keyboards = ListDevices(di_.get(), DIDEVTYPE_KEYBOARD);
    ASSERT_EQ(keyboards.size(), 1u);
    EXPECT_TRUE(IsEqualGUID(keyboards[0].guidInstance, GUID_SysKeyboard));
    std::unique_ptr<IDirectInputDevice7, ComRelease> kb(OpenDevice(di_.get(), GUID_SysKeyboard));
    ASSERT_NE(kb, nullptr);

    // Every key object reports its key code as its offset, ascending.
    const auto keys = ListObjects(kb.get());
    ASSERT_GT(keys.size(), 100u);
    // One required entry per listed key, at the key's own code. Since any instance is accepted,
    // the ascending order of the list is what pairs each entry with its key.
    std::vector<DIOBJECTDATAFORMAT> objects;
    for (const auto& k : keys) {
        EXPECT_TRUE(IsEqualGUID(k.guidType, GUID_Key));
        objects.push_back({&GUID_Key, k.dwOfs, DIDFT_BUTTON | DIDFT_ANYINSTANCE, 0});
    }
    const DIDATAFORMAT f = Format(objects, 256);
    ASSERT_EQ(kb->SetDataFormat(&f), DI_OK);
    // Exclusive use of the keyboard is granted in the foreground only; the second call sets the
    // level that holds.
    EXPECT_EQ(kb->SetCooperativeLevel(window_, DISCL_EXCLUSIVE | DISCL_BACKGROUND), DIERR_UNSUPPORTED);
    ASSERT_EQ(kb->SetCooperativeLevel(window_, DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    BYTE state[256];
    EXPECT_EQ(kb->GetDeviceState(sizeof state, state), DIERR_NOTACQUIRED);
    ASSERT_EQ(kb->Acquire(), DI_OK);

    MSG msg;
    // Empties the queue, so that the key-down message looked for below comes from the keys pushed
    // here.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    dinputtest::PushKey(DIK_A, true);
    dinputtest::PushKey(DIK_RCONTROL, true);
    // The keyboard has no need of polling, hence DI_NOEFFECT where a joystick answers DI_OK.
    EXPECT_EQ(kb->Poll(), DI_NOEFFECT);
    ASSERT_EQ(kb->GetDeviceState(sizeof state, state), DI_OK);
    // Scans the whole buffer, so a key stored at a wrong offset shows up twice: missing in one
    // place and extra in another.
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(state[c], c == DIK_A || c == DIK_RCONTROL ? 0x80 : 0) << "key " << c;
    // Reading the device must not swallow the window's messages. A was pushed first, so its
    // message is found first, and it carries the virtual key 'A', not the DirectInput code.
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
    EXPECT_EQ(msg.wParam, WPARAM('A'));

    // Right Ctrl stays held while A goes up, which shows that a release clears its own key and no
    // other.
    dinputtest::PushKey(DIK_A, false);
    kb->Poll();
    ASSERT_EQ(kb->GetDeviceState(sizeof state, state), DI_OK);
    EXPECT_EQ(state[DIK_A], 0);
    EXPECT_EQ(state[DIK_RCONTROL], 0x80);
    // Leaves no pushed key down at the end.
    dinputtest::PushKey(DIK_RCONTROL, false);
    kb->Poll();
}

// Another program takes the focus while Up and a mouse button are held: their
// releases go to that program, so both read as released from then on.
TEST_F(DInputDevices, KeysAndButtonsHeldWhenTheWindowLosesTheFocusAreReleased)
{
    std::unique_ptr<IDirectInputDevice7, ComRelease> kb(OpenDevice(di_.get(), GUID_SysKeyboard));
    std::unique_ptr<IDirectInputDevice7, ComRelease> mouse(OpenDevice(di_.get(), GUID_SysMouse));
    ASSERT_TRUE(kb && mouse);
    // The key entry names one particular key by its instance number, while the mouse entry accepts
    // any button and so gets the first, the left one.
    const std::vector<DIOBJECTDATAFORMAT> up = {{&GUID_Key, DIK_UP, DIDFT_BUTTON | DIDFT_MAKEINSTANCE(DIK_UP), 0}};
    const std::vector<DIOBJECTDATAFORMAT> left = {{nullptr, 0, DIDFT_BUTTON | DIDFT_ANYINSTANCE, 0}};
    const DIDATAFORMAT keyFormat = Format(up, 256, 0);
    const DIDATAFORMAT buttonFormat = Format(left, 4, DIDF_RELAXIS);
    ASSERT_EQ(kb->SetDataFormat(&keyFormat), DI_OK);
    ASSERT_EQ(mouse->SetDataFormat(&buttonFormat), DI_OK);
    ASSERT_EQ(kb->Acquire(), DI_OK);
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    BYTE keys[256], buttons[4];
    // An ASSERT inside the lambda leaves only the lambda, not the test.
    const auto read = [&] {
        kb->Poll();
        ASSERT_EQ(kb->GetDeviceState(sizeof keys, keys), DI_OK);
        ASSERT_EQ(mouse->GetDeviceState(sizeof buttons, buttons), DI_OK);
    };
    dinputtest::PushKey(DIK_UP, true);
    dinputtest::PushMouseButton(0, true);
    read();
    EXPECT_EQ(keys[DIK_UP], 0x80);
    EXPECT_EQ(buttons[0], 0x80);

    // No release is pushed, so the change from 0x80 to 0 has to come from the focus loss alone.
    dinputtest::PushFocusLost();
    read();
    EXPECT_EQ(keys[DIK_UP], 0);
    EXPECT_EQ(buttons[0], 0);
}

TEST_F(DInputDevices, MouseReportsMotionSinceTheLastRead)
{
    std::unique_ptr<IDirectInputDevice7, ComRelease> mouse(OpenDevice(di_.get(), GUID_SysMouse));
    ASSERT_NE(mouse, nullptr);
    DIDEVCAPS caps{};
    caps.dwSize = DIDEVCAPS_SIZE;
    ASSERT_EQ(mouse->GetCapabilities(&caps), DI_OK);
    EXPECT_EQ(caps.dwAxes, 3u);
    EXPECT_EQ(caps.dwButtons, 5u);
    // The unnamed buttons are given out in order, left at 12 and right at 13. Bytes 14 and 15 only
    // round the data up to 16, as its size has to be a multiple of four.
    const DIOBJECTDATAFORMAT objects[] = {
        {&GUID_XAxis, 0, DIDFT_AXIS | DIDFT_ANYINSTANCE, 0},
        {&GUID_YAxis, 4, DIDFT_AXIS | DIDFT_ANYINSTANCE, 0},
        {&GUID_ZAxis, 8, DIDFT_AXIS | DIDFT_ANYINSTANCE, 0},
        {nullptr, 12, DIDFT_BUTTON | DIDFT_ANYINSTANCE, 0},
        {nullptr, 13, DIDFT_BUTTON | DIDFT_ANYINSTANCE, 0},
    };
    const DIDATAFORMAT f{DIDATAFORMAT_SIZE, DIOBJECTDATAFORMAT_SIZE, DIDF_RELAXIS, 16, 5, objects};
    ASSERT_EQ(mouse->SetDataFormat(&f), DI_OK);
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    struct {
        LONG x, y, z;
        BYTE buttons[4];
    } s;
    dinputtest::PushMouseMotion(5, -3);
    dinputtest::PushMouseMotion(2, 1);
    dinputtest::PushMouseWheel(-1);
    dinputtest::PushMouseButton(1, true);
    mouse->Poll();
    ASSERT_EQ(mouse->GetDeviceState(sizeof s, &s), DI_OK);
    // Motion adds up between reads: 5 + 2 = 7 and -3 + 1 = -2. A wheel notch counts 120, so -1
    // notch reads -120.
    EXPECT_EQ(s.x, 7);
    EXPECT_EQ(s.y, -2);
    EXPECT_EQ(s.z, -120);
    EXPECT_EQ(s.buttons[0], 0);
    EXPECT_EQ(s.buttons[1], 0x80);
    mouse->Poll();
    ASSERT_EQ(mouse->GetDeviceState(sizeof s, &s), DI_OK);
    // The previous read used up the motion, so the relative axes are back at zero, whereas a
    // button reports its present level and stays at 0x80 until released.
    EXPECT_EQ(s.x, 0);
    EXPECT_EQ(s.z, 0);
    EXPECT_EQ(s.buttons[1], 0x80);
    dinputtest::PushMouseButton(1, false);
    mouse->Poll();
}

TEST_F(DInputDevices, JoystickListsItsObjectsAndReadsAxesInTheRangeAndDeadZoneSet)
{
    VirtualJoystick stick(6, 12, 1, false, "Test Stick");
    ASSERT_TRUE(stick.attached());
    const auto list = ListDevices(di_.get(), DIDEVTYPE_JOYSTICK);
    const DIDEVICEINSTANCEA* d = FindByName(list, "Test Stick");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(GET_DIDEVICE_TYPE(d->dwDevType), DIDEVTYPE_JOYSTICK);
    EXPECT_STREQ(d->tszProductName, "Test Stick");
    // The instance GUID stands for this one stick and the product GUID for its model, so the two
    // have to differ.
    EXPECT_FALSE(IsEqualGUID(d->guidInstance, d->guidProduct));
    EXPECT_TRUE(IsEqualGUID(d->guidFFDriver, GUID{}));  // no force feedback

    auto dev = OpenJoystick("Test Stick");
    ASSERT_NE(dev, nullptr);
    DIDEVCAPS caps{};
    caps.dwSize = DIDEVCAPS_SIZE;
    ASSERT_EQ(dev->GetCapabilities(&caps), DI_OK);
    EXPECT_EQ(caps.dwAxes, 6u);
    EXPECT_EQ(caps.dwButtons, 12u);
    EXPECT_EQ(caps.dwPOVs, 1u);
    // Compared for equality, so an additional flag, such as one for force feedback, would fail
    // too.
    EXPECT_EQ(caps.dwFlags, DIDC_ATTACHED | DIDC_POLLEDDEVICE);
    const auto objects = ListObjects(dev.get());
    // 6 axes + 1 hat + 12 buttons = 19, listed in that order.
    ASSERT_EQ(objects.size(), 19u);
    const GUID* types[] = {&GUID_XAxis, &GUID_YAxis, &GUID_ZAxis, &GUID_RxAxis, &GUID_RyAxis, &GUID_RzAxis, &GUID_POV};
    for (size_t i = 0; i < 7; ++i) EXPECT_TRUE(IsEqualGUID(objects[i].guidType, *types[i])) << i;
    EXPECT_TRUE(IsEqualGUID(objects[7].guidType, GUID_Button));

    // The device's own range is SDL's.
    DIPROPRANGE range = Range(0, 0);
    ASSERT_EQ(dev->GetProperty(DIPROP_RANGE, &range.diph), DI_OK);
    EXPECT_EQ(range.lMin, -32768);
    EXPECT_EQ(range.lMax, 32767);
    stick.SetAxis(0, 1234);
    EXPECT_EQ(Read(dev.get()).axes[0], 1234);

    // The game's settings: -128..128 and a dead zone of 64.
    range = Range(-128, 128);
    ASSERT_EQ(dev->SetProperty(DIPROP_RANGE, &range.diph), DI_OK);
    DIPROPDWORD deadZone = Dword(64);
    ASSERT_EQ(dev->SetProperty(DIPROP_DEADZONE, &deadZone.diph), DI_OK);
    // Several values crowd the edge of the dead zone, which lies at 0.0064 * 32767.5 = 209.7 raw
    // steps: 200 is inside, 210 just outside.
    const int raws[] = {-32768, -32767, -16384, -1000, -210, -200, -1, 0, 1, 200, 210, 300, 1000, 16384, 32766, 32767};
    for (int raw : raws) {
        // Odd axes get the mirror image: for -1 - raw the half-step value raw + 0.5 just changes
        // sign. Neighbouring axes thus differ, and a mix-up between them would show.
        for (int axis = 0; axis < 6; ++axis) stick.SetAxis(axis, axis % 2 ? -1 - raw : raw);
        const JoyState s = Read(dev.get());
        for (int axis = 0; axis < 6; ++axis)
            EXPECT_EQ(s.axes[axis], Expected(axis % 2 ? -1 - raw : raw, -128, 128, 64)) << "raw " << raw << " axis " << axis;
    }
    // Fixed numbers pin down Expected itself, so that the helper and the layer cannot be wrong
    // together unnoticed. For raw 16384, t = (0.50002 - 0.0064) / 0.9936 = 0.4968, giving 63.59
    // and so 64.
    EXPECT_EQ(Expected(-32768, -128, 128, 64), -128);
    EXPECT_EQ(Expected(32767, -128, 128, 64), 128);
    EXPECT_EQ(Expected(200, -128, 128, 64), 0);
    EXPECT_EQ(Expected(16384, -128, 128, 64), 64);

    const struct {
        BYTE hat;
        DWORD pov;
    } hats[] = {
        {dinputtest::kHatCentred, 0xFFFFFFFF}, {dinputtest::kHatUp, 0}, {dinputtest::kHatUp | dinputtest::kHatRight, 4500},
        {dinputtest::kHatRight, 9000}, {dinputtest::kHatDown | dinputtest::kHatRight, 13500},
        {dinputtest::kHatDown, 18000}, {dinputtest::kHatDown | dinputtest::kHatLeft, 22500},
        {dinputtest::kHatLeft, 27000}, {dinputtest::kHatUp | dinputtest::kHatLeft, 31500},
    };
    // Angles run clockwise from up in hundredths of a degree. A centred hat reads all ones, since
    // 0 already means up.
    for (const auto& h : hats) {
        stick.SetHat(0, h.hat);
        EXPECT_EQ(Read(dev.get()).pov, h.pov) << int(h.hat);
    }
    stick.SetButton(0, true);
    stick.SetButton(11, true);
    JoyState s = Read(dev.get());
    // Button 11 is the stick's last; entries 12 to 15 match no object and have to read 0.
    for (int b = 0; b < 16; ++b) EXPECT_EQ(s.buttons[b], b == 0 || b == 11 ? 0x80 : 0) << b;
    stick.SetButton(0, false);
    EXPECT_EQ(Read(dev.get()).buttons[0], 0);

    // Unplugged: the read reports the loss, and the device cannot be taken again.
    stick.Detach();
    // The poll still succeeds after the unplugging; it is the state read that reports the loss.
    EXPECT_EQ(dev->Poll(), DI_OK);
    EXPECT_EQ(dev->GetDeviceState(sizeof s, &s), DIERR_INPUTLOST);
    EXPECT_EQ(dev->Acquire(), DIERR_UNPLUGGED);
}

TEST_F(DInputDevices, GameControllersReadThroughTheirStandardMapping)
{
    VirtualJoystick pad(6, 15, 0, true, "Test Pad");
    ASSERT_TRUE(pad.attached());
    const auto list = ListDevices(di_.get(), DIDEVTYPE_JOYSTICK);
    const DIDEVICEINSTANCEA* d = FindByName(list, "Test Pad");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(GET_DIDEVICE_SUBTYPE(d->dwDevType), DIDEVTYPEJOYSTICK_GAMEPAD);
    auto dev = OpenJoystick("Test Pad");
    ASSERT_NE(dev, nullptr);
    DIDEVCAPS caps{};
    caps.dwSize = DIDEVCAPS_SIZE;
    ASSERT_EQ(dev->GetCapabilities(&caps), DI_OK);
    EXPECT_EQ(caps.dwAxes, 6u);
    EXPECT_EQ(caps.dwPOVs, 1u);  // the pad's four direction buttons
    // 15 virtual buttons less the four directions that became the hat.
    EXPECT_EQ(caps.dwButtons, 11u);

    // Virtual axes: left X, left Y, right X, right Y, left trigger, right trigger.
    const int raws[] = {-32768, 100, 32767, -5000, 20000, 32767};
    for (int a = 0; a < 6; ++a) pad.SetAxis(a, raws[a]);
    pad.SetButton(9, true);   // left shoulder
    pad.SetButton(11, true);  // pad up
    pad.SetButton(14, true);  // pad right
    const JoyState s = Read(dev.get());
    // X, Y, Z = left trigger, Rx, Ry, Rz; SDL gives triggers 0..32767 from their whole travel.
    const int expected[] = {-32768, 100, 26383, 32767, -5000, 32767};
    // The left trigger's 20000 lies (20000 + 32768) / 65535 along its travel; times 32767 that is
    // 26383.6, cut to 26383.
    for (int a = 0; a < 6; ++a) EXPECT_EQ(s.axes[a], expected[a]) << a;
    EXPECT_EQ(s.pov, 4500u);
    // The layer numbers the buttons in its own order: the left shoulder is 9 on the virtual pad
    // but 4 here.
    for (int b = 0; b < 11; ++b) EXPECT_EQ(s.buttons[b], b == 4 ? 0x80 : 0) << b;  // A B X Y LB RB ...
}

TEST_F(DInputDevices, FormatsAndPropertiesAreChecked)
{
    VirtualJoystick stick(2, 2, 0, false, "Small Stick");
    ASSERT_TRUE(stick.attached());
    const auto list = ListDevices(di_.get(), DIDEVTYPE_JOYSTICK);
    const DIDEVICEINSTANCEA* d = FindByName(list, "Small Stick");
    ASSERT_NE(d, nullptr);
    std::unique_ptr<IDirectInputDevice7, ComRelease> dev(OpenDevice(di_.get(), d->guidInstance));
    EXPECT_EQ(dev->Acquire(), DIERR_INVALIDPARAM);  // no format yet

    // These entries are required, so a device without the object must refuse them: this stick has
    // X, Y and two buttons, hence no Z and no third button.
    const DIOBJECTDATAFORMAT zAxis[] = {{&GUID_ZAxis, 0, DIDFT_AXIS | DIDFT_ANYINSTANCE, 0}};
    // An axis takes 4 bytes, so in 8 bytes of data it can start at 4 at the latest, and at a
    // multiple of four; offset 2 breaks the second rule.
    const DIOBJECTDATAFORMAT pastEnd[] = {{&GUID_XAxis, 8, DIDFT_AXIS | DIDFT_ANYINSTANCE, 0}};
    const DIOBJECTDATAFORMAT misaligned[] = {{&GUID_XAxis, 2, DIDFT_AXIS | DIDFT_ANYINSTANCE, 0}};
    const DIOBJECTDATAFORMAT threeButtons[] = {{nullptr, 0, DIDFT_BUTTON | DIDFT_ANYINSTANCE, 0},
                                               {nullptr, 1, DIDFT_BUTTON | DIDFT_ANYINSTANCE, 0},
                                               {nullptr, 2, DIDFT_BUTTON | DIDFT_ANYINSTANCE, 0}};
    const DIDATAFORMAT bad[] = {
        {DIDATAFORMAT_SIZE, DIOBJECTDATAFORMAT_SIZE, DIDF_ABSAXIS, 8, 1, zAxis},
        {DIDATAFORMAT_SIZE, DIOBJECTDATAFORMAT_SIZE, DIDF_ABSAXIS, 8, 1, pastEnd},
        {DIDATAFORMAT_SIZE, DIOBJECTDATAFORMAT_SIZE, DIDF_ABSAXIS, 8, 1, misaligned},
        {DIDATAFORMAT_SIZE, DIOBJECTDATAFORMAT_SIZE, DIDF_ABSAXIS, 4, 3, threeButtons},
        {DIDATAFORMAT_SIZE, 24, DIDF_ABSAXIS, 8, 1, pastEnd},
        {DIDATAFORMAT_SIZE, DIOBJECTDATAFORMAT_SIZE, DIDF_ABSAXIS, 6, 0, nullptr},
    };
    for (const DIDATAFORMAT& f : bad) EXPECT_EQ(dev->SetDataFormat(&f), DIERR_INVALIDPARAM) << &f - bad;

    const DIOBJECTDATAFORMAT good[] = {{&GUID_XAxis, 0, DIDFT_AXIS | DIDFT_ANYINSTANCE, 0},
                                       {&GUID_YAxis, 4, DIDFT_AXIS | DIDFT_MAKEINSTANCE(1), 0}};
    const DIDATAFORMAT f{DIDATAFORMAT_SIZE, DIOBJECTDATAFORMAT_SIZE, DIDF_ABSAXIS, 8, 2, good};
    ASSERT_EQ(dev->SetDataFormat(&f), DI_OK);
    ASSERT_EQ(dev->Acquire(), DI_OK);
    EXPECT_EQ(dev->Acquire(), DI_NOEFFECT);
    EXPECT_EQ(dev->SetDataFormat(&f), DIERR_ACQUIRED);
    LONG state[2];
    // The size passed has to be that of the format, 8 here; 4 bytes would hold X alone.
    EXPECT_EQ(dev->GetDeviceState(4, state), DIERR_INVALIDPARAM);

    DIPROPRANGE range = Range(10, 10);
    EXPECT_EQ(dev->SetProperty(DIPROP_RANGE, &range.diph), DIERR_INVALIDPARAM);
    range = Range(0, 100);
    range.diph.dwObj = 4;
    EXPECT_EQ(dev->SetProperty(DIPROP_RANGE, &range.diph), DIERR_INVALIDPARAM);  // device-wide names no object
    // By offset, dwObj is a position in the data format set above, so 4 now means Y.
    range.diph.dwHow = DIPH_BYOFFSET;
    ASSERT_EQ(dev->SetProperty(DIPROP_RANGE, &range.diph), DI_OK);  // Y only
    stick.SetAxis(0, 32767);
    stick.SetAxis(1, 32767);
    dev->Poll();
    ASSERT_EQ(dev->GetDeviceState(sizeof state, state), DI_OK);
    // X keeps the device's own range and Y has the new one, so the same full travel reads 32767
    // and 100.
    EXPECT_EQ(state[0], 32767);
    EXPECT_EQ(state[1], 100);
    range.diph.dwObj = 8;
    EXPECT_EQ(dev->SetProperty(DIPROP_RANGE, &range.diph), DIERR_OBJECTNOTFOUND);
    // Dead zones are in ten-thousandths, so 10000 covers the whole half travel and 10001 is out of
    // range.
    DIPROPDWORD deadZone = Dword(10001);
    EXPECT_EQ(dev->SetProperty(DIPROP_DEADZONE, &deadZone.diph), DIERR_INVALIDPARAM);
    DIPROPDWORD center = Dword(DIPROPAUTOCENTER_OFF);
    EXPECT_EQ(dev->SetProperty(DIPROP_AUTOCENTER, &center.diph), DIERR_UNSUPPORTED);  // no force feedback
    IDirectInputEffect* effect = nullptr;
    EXPECT_EQ(dev->CreateEffect(GUID_Spring, nullptr, &effect, nullptr), DIERR_UNSUPPORTED);
    EXPECT_EQ(effect, nullptr);

    std::unique_ptr<IDirectInputDevice7, ComRelease> kb(OpenDevice(di_.get(), GUID_SysKeyboard));
    range = Range(-128, 128);
    EXPECT_EQ(kb->SetProperty(DIPROP_RANGE, &range.diph), DIERR_UNSUPPORTED);
}

TEST(DInputCreation, BadArgumentsAndStagedFailuresAreReported)
{
    // Starts non-null, so that the check for null shows the failed call clearing it.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(DirectInputCreateEx(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput7A, &out, nullptr), DIERR_INVALIDPARAM);
    EXPECT_EQ(out, nullptr);
    HINSTANCE self = GetModuleHandleA(nullptr);
    EXPECT_EQ(DirectInputCreateEx(self, 0x0500, IID_IDirectInput7A, &out, nullptr), DIERR_OLDDIRECTINPUTVERSION);
    EXPECT_EQ(DirectInputCreateEx(self, 0x0800, IID_IDirectInput7A, &out, nullptr), DIERR_BETADIRECTINPUTVERSION);
    EXPECT_EQ(DirectInputCreateEx(self, DIRECTINPUT_VERSION, IID_IDirectInputDevice7A, &out, nullptr),
              DIERR_NOINTERFACE);
    // No fixture calls reset for this test, so the staged counts are used up exactly: one call
    // here, two for CreateDeviceEx below, whose third call succeeds.
    dinputtest::failNext("DirectInputCreateEx", DIERR_OUTOFMEMORY);
    EXPECT_EQ(DirectInputCreateEx(self, DIRECTINPUT_VERSION, IID_IDirectInput7A, &out, nullptr), DIERR_OUTOFMEMORY);

    std::unique_ptr<IDirectInput7, ComRelease> di(CreateDirectInput());
    ASSERT_NE(di, nullptr);
    EXPECT_EQ(di->CreateDeviceEx(GUID_XAxis, IID_IDirectInputDevice7A, &out, nullptr), DIERR_DEVICENOTREG);
    dinputtest::failNext("CreateDeviceEx", DIERR_GENERIC, 2);
    EXPECT_EQ(di->CreateDeviceEx(GUID_SysMouse, IID_IDirectInputDevice7A, &out, nullptr), DIERR_GENERIC);
    EXPECT_EQ(di->CreateDeviceEx(GUID_SysMouse, IID_IDirectInputDevice7A, &out, nullptr), DIERR_GENERIC);
    ASSERT_EQ(di->CreateDeviceEx(GUID_SysMouse, IID_IDirectInputDevice7A, &out, nullptr), DI_OK);
    static_cast<IDirectInputDevice7*>(out)->Release();
    // Joysticks first, then the mouse, then the keyboard.
    const auto all = ListDevices(di.get(), 0);
    // Counted from the end, because real joysticks on the machine may come first in any number.
    ASSERT_GE(all.size(), 2u);
    EXPECT_TRUE(IsEqualGUID(all[all.size() - 2].guidInstance, GUID_SysMouse));
    EXPECT_TRUE(IsEqualGUID(all.back().guidInstance, GUID_SysKeyboard));
}

} // namespace
