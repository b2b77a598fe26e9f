// Key acquisition into a configuration slot, the key that started a capture,
// text grabbing with its typing repeat, and the five chat lines.
#include <cstring>
#include <functional>
#include <string>

#include "ControlsFixture.h"

namespace {

int KeyboardConfig(const TInputPC& input) { return input.player1DefaultIndex; }

TEST_F(ControlsTest, AnAcquiredKeyMovesOutOfTheSlotThatHeldIt)
{
    Make(true);
    const int config = KeyboardConfig(*input);
    TKeyConfig* keys = input->configs.At(config);
    ASSERT_EQ(keys->keys[7], DIK_UP);
    ASSERT_EQ(input->SetConfigControl(config, 15, 2000), 1);
    EXPECT_EQ(input->acquiring, 1);
    Frame();
    EXPECT_EQ(input->acquiring, 1) << "nothing pressed yet";
    Key(DIK_UP, true);
    Frame();
    EXPECT_EQ(input->acquiring, 0);
    EXPECT_EQ(keys->keys[15], DIK_UP);
    EXPECT_EQ(keys->keys[7], -1);
    EXPECT_TRUE(Active().empty()) << "the key fires no control while it is acquired";
    Key(DIK_UP, false);
    Frame();

    // A button of another device ends the acquisition and changes nothing.
    ASSERT_EQ(input->SetConfigControl(config, 2, 2000), 1);
    joystick->SetButton(3, true);
    Frame();
    joystick->SetButton(3, false);
    EXPECT_EQ(input->acquiring, 0);
    EXPECT_EQ(keys->keys[2], DIK_LEFT);

    // A joystick configuration takes stick directions; the time-out ends a wait.
    int pad = 0;
    while (input->configs.At(pad)->device != input->mainJoystick) ++pad;
    ASSERT_EQ(input->SetConfigControl(pad, 3, 2000), 1);
    joystick->SetAxis(0, 32767);
    Frame();
    joystick->SetAxis(0, 0);
    EXPECT_EQ(input->configs.At(pad)->keys[3], kKeyAxisXPositive);
    EXPECT_STREQ(input->GetConfigControl(pad, 3), "JRG");
    // The Y axis grows as the stick is pulled back: that half is down.
    ASSERT_EQ(input->SetConfigControl(pad, 7, 2000), 1);
    joystick->SetAxis(1, 32767);
    Frame();
    joystick->SetAxis(1, 0);
    EXPECT_EQ(input->configs.At(pad)->keys[7], kKeyAxisYPositive);
    EXPECT_STREQ(input->GetConfigControl(pad, 7), "JDN");
    ASSERT_EQ(input->SetConfigControl(pad, 4, 30), 1);
    Frame(40);
    EXPECT_EQ(input->acquiring, 0);
    EXPECT_EQ(input->configs.At(pad)->keys[4], -1);

    EXPECT_EQ(input->SetConfigControl(config, 18, 100), 0);
    EXPECT_EQ(input->SetConfigControl(9, 0, 100), 0);
    EXPECT_EQ(input->GetConfigControl(config, -1), nullptr);
}

// The key or pad button that started a capture, held on past the repeat's
// 200 ms, is not taken: the capture waits for its release and takes the next
// key; and that key, Enter itself, does not act on the page while it stays
// held. Another key pressed while the first is held is taken at once.
TEST_F(ControlsTest, ACaptureWaitsForTheKeyThatStartedItToBeLetGo)
{
    Make(true);
    const int config = KeyboardConfig(*input);
    TKeyConfig* keys = input->configs.At(config);
    const struct {
        const char* what;
        std::function<void(bool)> hold;
    } starters[] = {
        {"Enter", [this](bool down) { Key(DIK_RETURN, down); }},
        {"the pad's A", [this](bool down) { joystick->SetButton(0, down); }},
    };
    for (const auto& s : starters) {
        SCOPED_TRACE(s.what);
        const int32_t before = keys->keys[10];
        s.hold(true);
        Frame();
        ASSERT_EQ(input->SetConfigControl(config, 10, 5000), 1);
        for (int frame = 0; frame < 15; ++frame) Frame();
        EXPECT_EQ(input->acquiring, 1) << "still waiting";
        EXPECT_EQ(keys->keys[10], before);
        s.hold(false);
        Frame();
        EXPECT_EQ(input->acquiring, 1);
        Key(DIK_Q, true);
        Frame();
        Key(DIK_Q, false);
        EXPECT_EQ(input->acquiring, 0);
        EXPECT_EQ(keys->keys[10], DIK_Q);
        Frame();
    }

    // Enter taken as the key: held on, it starts nothing on the page.
    Key(DIK_RETURN, true);
    Frame();
    ASSERT_EQ(input->SetConfigControl(config, 10, 5000), 1);
    Key(DIK_RETURN, false);
    Frame();
    Key(DIK_RETURN, true);
    Frame();
    EXPECT_EQ(keys->keys[10], DIK_RETURN);
    int enters = 0;
    for (int frame = 0; frame < 15; ++frame) {
        Frame();
        enters += input->GetState(kControlMenuEnter) != 0;
    }
    EXPECT_EQ(enters, 0);
    Key(DIK_RETURN, false);
    Frame();

    // Held Enter, a lower key pressed meanwhile is taken.
    Key(DIK_RETURN, true);
    Frame();
    ASSERT_EQ(input->SetConfigControl(config, 10, 5000), 1);
    Key(DIK_W, true);
    Frame();
    Key(DIK_W, false);
    Key(DIK_RETURN, false);
    EXPECT_EQ(input->acquiring, 0);
    EXPECT_EQ(keys->keys[10], DIK_W);
    Frame();

    // A name entry started by Enter does not end on it either.
    Key(DIK_RETURN, true);
    Frame();
    ASSERT_EQ(input->StartTextGrab(input->mainKeyboard, 20, 1), 1);
    for (int frame = 0; frame < 15; ++frame) Frame();
    EXPECT_EQ(input->grabbing, 1);
    Key(DIK_RETURN, false);
    Frame();
    Key(DIK_A, true);
    Frame();
    Key(DIK_A, false);
    Frame();
    EXPECT_STREQ(input->grabText, "a");
    Key(DIK_RETURN, true);
    Frame();
    Key(DIK_RETURN, false);
    EXPECT_EQ(input->grabbing, 0);
    EXPECT_EQ(input->grabResult, 0);
    Frame();
}

TEST_F(ControlsTest, TypedKeysFillTheGrabBufferWithTheirRepeatDelay)
{
    Make(true);
    const int keyboard = input->mainKeyboard;
    ASSERT_EQ(input->StartTextGrab(keyboard, 20, 1), 1);
    auto type = [&](BYTE key) {
        Key(key, true);
        Frame();
        Key(key, false);
        Frame();
    };
    type(DIK_A);
    type(DIK_B);
    EXPECT_STREQ(input->grabText, "ab");
    type(DIK_B);
    EXPECT_STREQ(input->grabText, "ab") << "the same key again waits for the repeat delay";
    Key(DIK_B, true);
    Frame(200);
    Frame(100);
    EXPECT_STREQ(input->grabText, "abb");
    Key(DIK_B, false);
    Key(DIK_LSHIFT, true);
    type(DIK_C);
    Key(DIK_LSHIFT, false);
    type(DIK_SPACE);
    EXPECT_STREQ(input->grabText, "abbC ");
    type(DIK_BACK);
    EXPECT_STREQ(input->grabText, "abbC");

    // Other devices and joystick directions type nothing; Tab types nothing here.
    joystick->SetButton(1, true);
    Frame();
    joystick->SetButton(1, false);
    joystick->SetAxis(0, -32768);
    Frame();
    joystick->SetAxis(0, 0);
    type(DIK_TAB);
    EXPECT_STREQ(input->grabText, "abbC");
    EXPECT_EQ(input->grabbing, 1);
    type(DIK_RETURN);
    EXPECT_EQ(input->grabbing, 0);
    EXPECT_EQ(input->grabResult, 0);

    // Without the Tab flag, Tab ends the grab with result 2; Escape with 1.
    ASSERT_EQ(input->StartTextGrab(keyboard, 20, 0), 1);
    EXPECT_STREQ(input->grabText, "");
    type(DIK_TAB);
    EXPECT_EQ(input->grabResult, 2);
    ASSERT_EQ(input->StartTextGrab(keyboard, 20, 0), 1);
    type(DIK_ESCAPE);
    EXPECT_EQ(input->grabResult, 1);
    EXPECT_EQ(input->StartTextGrab(-1, 20, 0), 0);
}

TEST_F(ControlsTest, TheGrabLengthIsHeldTo128)
{
    Make();
    for (int maximum : {0, 500, 128}) {
        ASSERT_EQ(input->StartTextGrab(input->mainKeyboard, maximum, 1), 1);
        EXPECT_EQ(input->grabMaximum, 128);
        int accepted = 0;
        for (int i = 0; i < 140; ++i) accepted += input->AppendGrabChar('x');
        EXPECT_EQ(accepted, 128);
        EXPECT_EQ(std::strlen(input->grabText), 128u);
        EXPECT_EQ(input->DeleteGrabChar(127), 1);
        EXPECT_EQ(input->DeleteGrabChar(127), 0);
        input->StopTextGrab(1, 0);
    }
    ASSERT_EQ(input->StartTextGrab(input->mainKeyboard, 3, 1), 1);
    EXPECT_EQ(input->grabMaximum, 3);
}

TEST_F(ControlsTest, ASixthChatLineReplacesTheOldest)
{
    Make();
    ASSERT_NE(gChatLineHook, nullptr);
    EXPECT_EQ(input->GetLastChatLine(), -1);
    const char* lines[] = {"one", "two", "three", "four", "five", "six"};
    for (int i = 0; i < 6; ++i) gChatLineHook(lines[i], i % 2);
    EXPECT_EQ(input->GetLastChatLine(), 4);
    EXPECT_STREQ(input->GetChatLineAt(0)->text, "two");
    EXPECT_STREQ(input->GetChatLineAt(4)->text, "six");
    EXPECT_EQ(input->GetChatLineAt(4)->local, 1);
    EXPECT_EQ(input->GetChatLineAt(5), nullptr);
    const std::string longLine(300, 'z');
    input->AddChatLine(longLine.c_str(), 0);
    EXPECT_EQ(std::strlen(input->GetChatLineAt(4)->text), 255u);
    input->ResetChat();
    EXPECT_EQ(input->GetLastChatLine(), -1);
}

}  // namespace
