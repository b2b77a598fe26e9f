// The player controls: the default keyboard configuration, the controls'
// rules, the repeat and one-frame behaviour, a joystick bound as the
// secondary binding, a menu key held on from the page before, and a
// configuration kept in a player save.
#include <filesystem>
#include <functional>

#include "ControlsFixture.h"
#include "game/backup/TBackupPC.h"
#include "game/pack/PackFileFunctions.h"
#include "game/pack/TPackFileSystem.h"
#include "input/InputEx.h"
#include "physics/calls/Presentation.h"
#include "script/calls/Presentation.h"

namespace {

TEST_F(ControlsTest, TheDefaultKeysDriveTheirControlsOnTheFirstFrame)
{
    Make();
    ASSERT_NE(input->input, nullptr);
    ASSERT_GE(input->mainKeyboard, 0);
    EXPECT_STREQ(input->GetConfigControl(0, 7), "UP");
    const struct {
        BYTE key;
        std::set<int> controls;
    } cases[] = {
        {DIK_UP, {6, 20, 35}},       {DIK_DOWN, {21, 33, 34}},    {DIK_LEFT, {2, 22}},   {DIK_RIGHT, {3, 23}},
        {DIK_ESCAPE, {24, 37}},      {DIK_RETURN, {7, 25}},       {DIK_TAB, {26}},       {DIK_C, {27}},
        {DIK_LCONTROL, {28}},        {DIK_RCONTROL, {36}},        {DIK_LSHIFT, {9}},     {DIK_DELETE, {8}},
        {DIK_Q, {29}},               {DIK_D, {30}},               {DIK_S, {31}},         {DIK_SPACE, {32}},
        {DIK_F1, {11}},              {DIK_F2, {12}},              {DIK_F3, {}},          {DIK_NUMPAD4, {}},
    };
    for (const auto& c : cases) {
        Key(c.key, true);
        Frame();
        EXPECT_EQ(Active(), c.controls) << "key " << int(c.key);
        Key(c.key, false);
        Frame();
        EXPECT_TRUE(Active().empty()) << "key " << int(c.key);
    }
}

// What the pods read of the controls: the held keys until another program
// takes the focus (their releases then never come), and 0 for any index
// outside the table.
TEST_F(ControlsTest, ThePodsReadTheHeldKeysUntilTheWindowLosesTheFocus)
{
    EXPECT_EQ(PlayerControlsExist(), 0u);
    Make();
    EXPECT_EQ(PlayerControlsExist(), 1u);
    Key(DIK_UP, true);
    Key(DIK_LEFT, true);
    Frame();
    EXPECT_EQ(PlayerControlValue(6), 255) << "accelerate";
    EXPECT_EQ(PlayerControlValue(2), 255) << "strafe left";

    dinputtest::PushFocusLost();
    Frame();
    EXPECT_TRUE(Active().empty());
    EXPECT_EQ(PlayerControlValue(6), 0);

    for (TControl& control : input->controls) control.state = 255;
    for (int32_t outside : {-1, kControlCount, kControlCount + 1, INT32_MIN, INT32_MAX})
        EXPECT_EQ(PlayerControlValue(outside), 0) << outside;
    EXPECT_EQ(PlayerControlValue(kControlCount - 1), 255);
}

TEST_F(ControlsTest, TheAirBrakeKeyBrakesBothSidesUnlessAStrafeKeyIsHeld)
{
    Make();
    Key(DIK_LCONTROL, true);
    Frame();
    EXPECT_EQ(Active(), (std::set<int>{28}));
    Key(DIK_LEFT, true);
    Frame();
    EXPECT_EQ(Active(), (std::set<int>{2, 4, kControlMenuLeft}));
    Frame();
    EXPECT_EQ(Active(), (std::set<int>{2, 4})) << "the menu key pulses once";
    Key(DIK_LEFT, false);
    Key(DIK_RIGHT, true);
    Frame();
    EXPECT_EQ(Active(), (std::set<int>{3, 5, kControlMenuRight}));
}

TEST_F(ControlsTest, RepeatControlsPulseWhileHeldAndOthersStayOn)
{
    Make();
    Key(DIK_DOWN, true);
    int menuPulses = 0, heldFrames = 0, frames = 0;
    const uint32_t start = static_cast<uint32_t>(GetTimeMs());
    while (static_cast<uint32_t>(GetTimeMs()) - start < 1000) {
        Frame();
        ++frames;
        menuPulses += input->GetState(kControlMenuDown) != 0;
        heldFrames += input->GetState(34) != 0;
    }
    EXPECT_EQ(heldFrames, frames) << "control 34 does not repeat";
    EXPECT_GE(menuPulses, 4);
    EXPECT_LE(menuPulses, 6);
    Key(DIK_DOWN, false);

    // A menu key down for one frame reads 255 on exactly that frame.
    Frame();
    Key(DIK_RETURN, true);
    Frame();
    EXPECT_EQ(input->GetState(kControlMenuEnter), 255);
    Key(DIK_RETURN, false);
    Frame();
    EXPECT_EQ(input->GetState(kControlMenuEnter), 0);

    // Stopping a control clears it for the rest of the frame only.
    Key(DIK_UP, true);
    Frame();
    input->ResetControl(kControlMenuUp);
    EXPECT_EQ(input->GetState(kControlMenuUp), 0);
    EXPECT_EQ(input->GetState(6), 255);
}

// The menus reset the controls as a page or popup comes: a menu key held on
// from the page before (a key, the pad's button or stick) reads 0 on the new
// one, past the repeat's 200 ms, until it is let go; pressed again it acts
// at once. What the race reads of the same key goes on.
TEST_F(ControlsTest, AMenuKeyHeldOnFromThePageBeforeWaitsForItsRelease)
{
    Make(true);
    ASSERT_TRUE(joystick->attached());
    const struct {
        const char* what;
        std::function<void(bool)> hold;
        int control;
        int raceControl;  // -1: none
    } cases[] = {
        {"Enter", [this](bool down) { Key(DIK_RETURN, down); }, kControlMenuEnter, -1},
        {"Up", [this](bool down) { Key(DIK_UP, down); }, kControlMenuUp, 6},
        {"Esc", [this](bool down) { Key(DIK_ESCAPE, down); }, kControlMenuEsc, -1},
        {"the pad's A", [this](bool down) { joystick->SetButton(0, down); }, kControlMenuEnter, -1},
        {"the pad's stick down", [this](bool down) { joystick->SetAxis(1, down ? 32767 : 0); }, kControlMenuDown, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.hold(true);
        Frame();
        EXPECT_GT(input->GetState(c.control), 64) << "the old page takes it";
        input->ResetControls();
        int read = 0, raced = 0;
        for (int frame = 0; frame < 20; ++frame) {
            Frame();
            read += input->GetState(c.control) != 0;
            raced += c.raceControl >= 0 && input->GetState(c.raceControl) != 0;
        }
        EXPECT_EQ(read, 0) << "20 frames of 20 ms and more";
        EXPECT_EQ(raced, c.raceControl >= 0 ? 20 : 0);
        c.hold(false);
        Frame();
        EXPECT_EQ(input->GetState(c.control), 0);
        c.hold(true);
        Frame();
        EXPECT_GT(input->GetState(c.control), 64) << "pressed again";
        c.hold(false);
        Frame();
    }
    // A key pressed after the reset, before the next update, is the new
    // page's.
    input->ResetControls();
    Key(DIK_RETURN, true);
    Frame();
    EXPECT_EQ(input->GetState(kControlMenuEnter), 255);
    Key(DIK_RETURN, false);
    Frame();
    // The pause key held as the race's popup opens does not open it again
    // once the popup has gone.
    Key(DIK_ESCAPE, true);
    Frame();
    EXPECT_EQ(input->GetState(kControlEscape), 255);
    input->ResetControls();
    Frame();
    EXPECT_EQ(input->GetState(kControlEscape), 0);
    Key(DIK_ESCAPE, false);
    Frame();
}

TEST_F(ControlsTest, AJoystickAxisBoundAsSecondaryReadsTwiceItsDeflection)
{
    Make(true);
    ASSERT_TRUE(joystick->attached());
    ASSERT_GE(input->mainJoystick, 0);
    const int pad = input->mainJoystick;
    ASSERT_NE(controlsOf(20).secondary, nullptr);
    EXPECT_EQ(controlsOf(20).secondary->key, kKeyAxisYNegative) << "the stick pushed forward";
    EXPECT_EQ(controlsOf(20).secondary->analog, 1);

    // Each deflection after a centred frame, so that the repeat pulses.
    for (int raw : {32767, 16384, -16384, -32768}) {
        joystick->SetAxis(1, 0);
        Frame();
        joystick->SetAxis(1, raw);
        Frame();
        const LONG y = input->input->GetAxisY(pad);
        EXPECT_EQ(input->GetControlValue(kControlMenuDown, 0, 1), y > 0 ? 2 * y : 0) << raw;
        EXPECT_EQ(input->GetControlValue(kControlMenuUp, 0, 1), y < 0 ? -2 * y : 0) << raw;
        EXPECT_EQ(input->GetState(raw > 0 ? kControlMenuDown : kControlMenuUp), std::min(255, 2 * std::abs(int(y))))
            << raw;
    }
    EXPECT_EQ(input->input->GetAxisY(pad), -128);
    EXPECT_EQ(input->GetState(kControlMenuUp), 255) << "256 held to 255";
    joystick->SetAxis(1, 0);
    Frame();
    joystick->SetAxis(1, 0);
    joystick->SetButton(0, true);
    Frame();
    EXPECT_EQ(Active(), (std::set<int>{kControlMenuEnter}));
    joystick->SetButton(0, false);
}

TEST_F(ControlsTest, AConfigurationKeptInAPlayerSaveComesBackWithItsBindings)
{
    TestDir dir;
    std::filesystem::create_directory("SAVE");
    RwFileFunctions files{};
    gTPackFileSystem = new TPackFileSystem;
    PackInstallFileFunctions(&files);
    gFileInterface = &files;
    Make(true);
    // Devices are listed joysticks first here: the pad's configuration comes first.
    int pad = 0;
    while (input->configs.At(pad) && input->configs.At(pad)->device != input->mainJoystick) ++pad;
    TKeyConfig* padConfig = input->configs.At(pad);
    ASSERT_NE(padConfig, nullptr);
    ASSERT_EQ(padConfig->device, input->mainJoystick);
    padConfig->keys[7] = 2;                  // accelerate on button 2
    padConfig->keys[15] = kKeyAxisXPositive;  // bonus on the stick pushed right

    TBackupPC backup(PresentationBackupLinks());
    gTBackup = &backup;
    EXPECT_EQ(InputAssignConfigToPlayer(input, pad, 1), 1) << "player 2 takes it without saving";
    input->player2Second = nullptr;
    ASSERT_EQ(InputAssignConfigToPlayer(input, pad, 0), 1);
    EXPECT_EQ(input->player1Second, padConfig);
    EXPECT_EQ(InputAssignConfigToPlayer(input, input->player1DefaultIndex, 1), 0) << "player 1's own keyboard";
    ASSERT_EQ(input->AddPlayersControls(), 1);
    ASSERT_EQ(backup.WritePlayerSave("3"), 1);
    const TControlBinding saved = *controlsOf(6).secondary;

    // The configuration changes, then the save is read back.
    padConfig->keys[7] = 5;
    input->player1Second = nullptr;
    input->AddPlayersControls();
    EXPECT_EQ(controlsOf(6).secondary, nullptr);
    ASSERT_EQ(backup.LoadPlayerSave("3"), 1);
    EXPECT_EQ(input->player1Second, padConfig);
    ASSERT_NE(controlsOf(6).secondary, nullptr);
    EXPECT_EQ(controlsOf(6).secondary->key, saved.key);
    EXPECT_EQ(controlsOf(6).secondary->device, saved.device);
    EXPECT_EQ(controlsOf(33).secondary->key, kKeyAxisXPositive);
    EXPECT_EQ(controlsOf(33).secondary->analog, 1);

    // Codes a save cannot hold read as none.
    backup.playerGame.inputDevice.keyConfig[7] = 4000;
    backup.playerGame.inputDevice.keyConfig[8] = -9;
    ASSERT_EQ(input->RestoreConfigFromBackup(), 1);
    EXPECT_EQ(padConfig->keys[7], -1);
    EXPECT_EQ(padConfig->keys[8], -1);
    EXPECT_EQ(controlsOf(6).secondary, nullptr);
    gTBackup = nullptr;
    gFileInterface = nullptr;
    delete gTPackFileSystem;
    gTPackFileSystem = nullptr;
}

}  // namespace
