#pragma once
// The player controls on the input library: a window, the keyboard fed with
// key events pushed through SDL and, when the test asks, a virtual joystick
// attached before the devices are enumerated.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "TestDir.h"
#include "dinput/DInputKeys.h"
#include "dinput/DInputTesting.h"
#include "game/calls/Presentation.h"
#include "game/main/Startup.h"
#include "platwin/WinTime.h"
#include "platwin/WinWindow.h"
#include "presentation/input/TInputPC.h"

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window_ = WinCreateWindow("controls", 64, 64, 0);
        ASSERT_NE(window_, nullptr);
        gMainWindow = window_;
    }
    void TearDown() override
    {
        for (BYTE key : held_) dinputtest::PushKey(key, false);
        if (input) input->Update();
        delete input;
        input = nullptr;
        gTInput = nullptr;
        joystick.reset();
        dinputtest::reset();
        DestroyWindow(window_);
        gMainWindow = nullptr;
    }
    // The player controls, with a virtual joystick of 2 axes and 8 buttons first when asked.
    TInputPC& Make(bool withJoystick = false)
    {
        if (withJoystick) joystick = std::make_unique<dinputtest::VirtualJoystick>(2, 8, 1, false, "kv pad");
        input = new TInputPC;
        gTInput = input;
        return *input;
    }
    void Key(BYTE key, bool down)
    {
        dinputtest::PushKey(key, down);
        if (down) held_.insert(key);
        else held_.erase(key);
    }
    // One frame of `ms` milliseconds.
    void Frame(int ms = 20)
    {
        Sleep(static_cast<DWORD>(ms));
        input->Update();
    }
    // The controls whose state is not 0.
    std::set<int> Active() const
    {
        std::set<int> active;
        for (int c = 0; c < kControlCount; ++c)
            if (input->GetState(c)) active.insert(c);
        return active;
    }

    TControl& controlsOf(int control) { return input->controls[control]; }

    TInputPC* input = nullptr;
    std::unique_ptr<dinputtest::VirtualJoystick> joystick;

private:
    HWND window_ = nullptr;
    std::set<BYTE> held_;
};
