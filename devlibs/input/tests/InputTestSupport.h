#pragma once
// A window and an initialised CInputEx for the input library's tests, and
// lookups in the enumerated device list.
#include "dinput/DInputTesting.h"
#include "dinput/KeyboardLayout.h"
#include "input/InputEx.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace inputtest {

class InputFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        window_ = WinCreateWindow("input", 64, 64, 0);
        ASSERT_NE(window_, nullptr);
        input_ = std::make_unique<CInputEx>();
        ASSERT_TRUE(input_->CheckVersion(kInputLibraryVersion));
        ASSERT_TRUE(input_->Init(GetModuleHandleA(nullptr), window_));
    }
    void TearDown() override
    {
        input_.reset();
        dinputtest::reset();
        DestroyWindow(window_);
    }

    // The id of the last listed device named name (virtual joysticks come
    // after the real ones), or -1.
    int IdOf(const char* name) const
    {
        int found = -1;
        for (int id = 0; id < input_->GetNbEnumeratedDevices(); ++id) {
            const char* instanceName = nullptr;
            input_->GetDeviceInfo(id, nullptr, nullptr, nullptr, &instanceName, nullptr);
            if (std::strcmp(instanceName, name) == 0) found = id;
        }
        return found;
    }

    int KeyboardId() const
    {
        for (int id = 0; id < input_->GetNbEnumeratedDevices(); ++id)
            if (input_->GetDeviceType(id) == kInputKindKeyboard) return id;
        return -1;
    }

    // Enumerates and creates a joystick as the game's player controls do.
    int CreateGameJoystick(const char* name)
    {
        input_->CountDevices();
        const int id = IdOf(name);
        EXPECT_GE(id, 0) << name;
        EXPECT_EQ(input_->CreateDevice(id, 1, 1, 0, 1), id);
        return id;
    }

    HWND window_ = nullptr;
    std::unique_ptr<CInputEx> input_;
};

} // namespace inputtest
