#pragma once
// What a network test stands on: the counter manager on its scheduler and the
// network subsystem, started with the settings the test chose; every setting is
// back to its default afterwards.
#include <gtest/gtest.h>

#include <memory>

#include "Network/NetworkSubsystem.h"
#include "Utility/CounterManager.h"
#include "Utility/TaskScheduler.h"

namespace netkit::test {

class NetworkFixture : public testing::Test {
protected:
    NetworkFixture() { CounterManager::CreateInstance(m_oScheduler); }
    ~NetworkFixture() override
    {
        m_pSubsystem.reset();
        NetworkSubsystem::ResetSettings();
        NetworkSubsystem::EnableEncoding();
        NetworkSubsystem::EnableEncryption();
        NetworkSubsystem::SetEncoderKind(PacketEncoder::LZSS);
        CounterManager::DeleteInstance();
    }
    // Settings are made before, emulation records after.
    void Start(bool bEmulate = false)
    {
        if (bEmulate) {
            ASSERT_TRUE(NetworkSubsystem::EnableEmulation());
        }
        m_pSubsystem = std::make_unique<NetworkSubsystem>();
    }

    TaskScheduler m_oScheduler;
    std::unique_ptr<NetworkSubsystem> m_pSubsystem;
};

}  // namespace netkit::test
