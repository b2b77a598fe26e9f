// The settings that place a station on a machine shared with others: its
// bind address, its discovery probe address and the emulated loss it starts
// with.
#include <gtest/gtest.h>

#include "Network/NetworkErrors.h"
#include "Network/NetworkSubsystem.h"
#include "Utility/CounterManager.h"
#include "Utility/TaskScheduler.h"

using namespace netkit;

// Follows the three settings through a whole cycle: defaults, changes before the start, refusals
// while started, and defaults again after the reset.
TEST(StationSettings, TakeEffectAtTheStartAndAreFixedWhileStarted)
{
    // Declared first and so destroyed last; the counter manager runs on it and is deleted by hand
    // at the end.
    TaskScheduler scheduler;
    CounterManager::CreateInstance(scheduler);
    EXPECT_EQ(NetworkSubsystem::GetBindAddress(), 0u);
    EXPECT_EQ(NetworkSubsystem::GetProbeAddress(), 0u);
    // A probability cannot exceed 1, so this is refused even before the start.
    EXPECT_FALSE(NetworkSubsystem::SetEmulatedLoss(1.5));
    EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_GEN_INVALID_PARAMETER);
    EXPECT_TRUE(NetworkSubsystem::SetBindAddress(0x7F000002));
    EXPECT_TRUE(NetworkSubsystem::SetProbeAddress(0x7F000001));
    EXPECT_TRUE(NetworkSubsystem::SetEmulatedLoss(0.05));
    // Without this the start would create no emulation settings to carry the loss of 0.05.
    EXPECT_TRUE(NetworkSubsystem::EnableEmulation());
    {
        NetworkSubsystem subsystem;
        ASSERT_NE(NetworkSubsystem::GetEmulationSettings1(), nullptr);
        EXPECT_DOUBLE_EQ(NetworkSubsystem::GetEmulationSettings1()->GetLossProbability(), 0.05);
        // Zero is the default and a valid value, so only the running subsystem can be the reason
        // for the refusal.
        EXPECT_FALSE(NetworkSubsystem::SetBindAddress(0));
        EXPECT_FALSE(NetworkSubsystem::SetProbeAddress(0));
        EXPECT_FALSE(NetworkSubsystem::SetEmulatedLoss(0));
        EXPECT_EQ(NetworkSubsystem::GetBindAddress(), 0x7F000002u);
    }
    // Has to come after the block, and keeps these static settings from reaching later tests.
    EXPECT_TRUE(NetworkSubsystem::ResetSettings());
    EXPECT_EQ(NetworkSubsystem::GetBindAddress(), 0u);
    EXPECT_EQ(NetworkSubsystem::GetProbeAddress(), 0u);
    EXPECT_DOUBLE_EQ(NetworkSubsystem::GetEmulatedLoss(), 0.0);
    CounterManager::DeleteInstance();
}
