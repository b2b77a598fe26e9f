// Bringing the kit up and down in one process: one valid facade at a time,
// again after the last is gone; the product texts; the application control
// interface's errors and state machine on a station alone in its session.
#include <gtest/gtest.h>

#include "DC/ApplicationCtrlInterface.h"
#include "DC/DCErrors.h"
#include "Network/NetworkErrors.h"
#include "Network/NetworkSignature.h"
#include "NodeProcess.h"
#include "Session/NetKitObject.h"
#include "Session/SystemClasses.h"

using namespace netkit;

namespace {

int g_iRegistrations = 0;
void CountRegistration() { ++g_iRegistrations; }

TEST(Facade, ProductTexts)
{
    NetKitProduct oProduct;
    EXPECT_STREQ(oProduct.GetName(), "NetKit");
    EXPECT_STREQ(oProduct.GetVersionText(), "Version 1.5");
    EXPECT_STREQ(oProduct.GetVersionAndBuildText(), "Version 1.5 (Build 415)");
    EXPECT_STREQ(oProduct.GetFullText(), "Version 1.5 (Build 415, Release, Ansi)");
    EXPECT_EQ(oProduct.GetVersion(), 0x00010005u);
    EXPECT_EQ(oProduct.GetBuildNumber(), 0x019F0001u);
}

TEST(Facade, OneValidFacadeAtATimeAndAgainAfterTheLast)
{
    NetKitObject::SetRegisterNetGameClasses(&CountRegistration);
    g_iRegistrations = 0;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto pKit = std::make_unique<NetKitObject>();
        ASSERT_TRUE(pKit->IsValid());
        EXPECT_EQ(g_iRegistrations, round + 1);
        {
            NetKitObject oSecond;
            EXPECT_FALSE(oSecond.IsValid());
        }
        ApplicationCtrlInterface* pApplication = pKit->GetApplicationCtrlInterface();
        ASSERT_NE(pApplication, nullptr);
        // A second interface is inert.
        KitFacade oOther;
        EXPECT_FALSE(oOther.IsValid());
        EXPECT_EQ(oOther.GetStationID(), INVALID_STATION_ID);
        EXPECT_EQ(oOther.GetNbStations(), 0u);
        EXPECT_FALSE(oOther.SendUserMessage(1, 1, "x"));

        std::vector<uint8_t> block(ApplicationCtrlInterface::MAX_AUTHENTICATION_DATA + 1);
        EXPECT_FALSE(pApplication->SetAuthenticationData(1, static_cast<uint32_t>(block.size()), block.data()));
        EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_NET_BUFFER_TOO_LARGE);
        EXPECT_TRUE(pApplication->SetAuthenticationData(1, ApplicationCtrlInterface::MAX_AUTHENTICATION_DATA, block.data()));
        EXPECT_FALSE(pApplication->JoinApplicationBySignature(nullptr));
        EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_GEN_INVALID_PARAMETER);
        NetworkSignature oFound;
        EXPECT_FALSE(pApplication->FindApplicationOnLAN(nullptr, &oFound, 1));
        EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_GEN_INVALID_PARAMETER);

        ASSERT_TRUE(pApplication->CreateApplication(clustertest::NextPort()));
        EXPECT_EQ(pApplication->GetNbStations(), 1u);
        EXPECT_EQ(pApplication->GetStationID(), 1u);
        EXPECT_EQ(pApplication->GetPrimaryStationID(), 1u);
        EXPECT_TRUE(pApplication->IsPrimary());
        EXPECT_FALSE(pApplication->SetAuthenticationData(1, 4, "abcd"));
        EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_DC_ALREADY_INITIALIZED);
        EXPECT_FALSE(pApplication->FindApplicationOnLAN("Race", &oFound, 1));
        EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_DC_ALREADY_INITIALIZED);
        // No station observes here: the distance is unknown.
        EXPECT_EQ(pApplication->GetDistance(2, 0), -1.0);

        EXPECT_EQ(pApplication->GetApplicationState(), 0u);
        EXPECT_FALSE(pApplication->ResumeApplication());
        EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_DC_INVALID_STATE_TRANSITION);
        EXPECT_TRUE(pApplication->StartApplication());
        EXPECT_FALSE(pApplication->StartApplication());
        EXPECT_EQ(pApplication->GetApplicationState(), 1u);
        EXPECT_EQ(Application::GetStateCopy(), 1u);
        pApplication->SetUserDefinedState(77);
        EXPECT_EQ(pApplication->GetUserDefinedState(), 77u);
        EXPECT_TRUE(pApplication->EndApplication());
        EXPECT_FALSE(pApplication->EndApplication());
        EXPECT_EQ(pApplication->GetApplicationState(), 3u);
    }
    NetKitObject::SetRegisterNetGameClasses(nullptr);
}

}  // namespace
