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
#include <atomic>
#include <thread>

#include "ObjDup/DOGroup.h"
#include "ObjDup/DuplicatedObjectStore.h"
#include "ObjDup/Operation.h"
#include "ObjDup/ScopedDORef.h"
#include "Session/SystemClasses.h"
#include "Utility/ControlInterface.h"
#include "Utility/UtilitySubsystem.h"

using namespace netkit;

namespace {

// The registration hook is a plain function without arguments, so its count has to live outside
// the test, which resets it before use.
int g_iRegistrations = 0;
void CountRegistration() { ++g_iRegistrations; }

TEST(Facade, ProductTexts)
{
    NetKitProduct oProduct;
    EXPECT_STREQ(oProduct.GetName(), "NetKit");
    EXPECT_STREQ(oProduct.GetVersionText(), "Version 1.5");
    EXPECT_STREQ(oProduct.GetVersionAndBuildText(), "Version 1.5 (Build 415)");
    EXPECT_STREQ(oProduct.GetFullText(), "Version 1.5 (Build 415, Release, Ansi)");
    // The high half holds the 1 and the low half the 5 of "Version 1.5".
    EXPECT_EQ(oProduct.GetVersion(), 0x00010005u);
    // The high half, 0x019F, is the 415 shown in the texts.
    EXPECT_EQ(oProduct.GetBuildNumber(), 0x019F0001u);
}

// Outside a facade's life no kind is registered and the scheduler's lookup
// throws the kit's error.
void ExpectNothingRegistered()
{
    for (uint32_t ulKind = INSTANCE_PRODUCT_FACADE; ulKind <= INSTANCE_LOAD_BALANCING_ACTIVITY; ++ulKind)
        EXPECT_EQ(ControlInterface::GetInstance(ulKind), nullptr) << ulKind;
    try {
        UtilitySubsystem::GetTaskScheduler();
        // Reached only when the lookup returns normally, which would otherwise pass unnoticed.
        ADD_FAILURE() << "no exception";
    } catch (const SystemError& error) {
        EXPECT_EQ(error.GetCode(), SYSTEMERROR_FACADE_NOT_INITIALIZED);
    }
}

// The table is checked before, during and after a facade's life. The inner block matters: the
// facade must be destroyed before the last check.
TEST(Facade, EachSingletonIsFoundByItsKind)
{
    ExpectNothingRegistered();
    {
        NetKitObject oKit;
        ASSERT_TRUE(oKit.IsValid());
        // Addresses are kept as const void* so that objects of unrelated types fit in one table.
        const std::pair<uint32_t, const void*> expected[] = {
            {INSTANCE_PRODUCT_FACADE, &oKit},
            {INSTANCE_APPLICATION_CTRL_INTERFACE, oKit.GetApplicationCtrlInterface()},
            {INSTANCE_USER_DO_CTRL_INTERFACE, oKit.GetUserDOCtrlInterface()},
            {INSTANCE_CORE_DO_CTRL_INTERFACE, oKit.GetStore()->GetCoreControl()},
            {INSTANCE_DUPLICATED_OBJECT_STORE, oKit.GetStore()},
            {INSTANCE_LOAD_BALANCING_ACTIVITY, oKit.GetLoadBalancingActivity()},
        };
        for (const auto& [ulKind, pObject] : expected) {
            // Without this check, a missing object and an unregistered kind would both be null and
            // compare equal.
            EXPECT_NE(pObject, nullptr) << ulKind;
            EXPECT_EQ(ControlInterface::GetInstance(ulKind), pObject) << ulKind;
        }
        EXPECT_EQ(DuplicatedObjectStore::LocateDOSContext(), oKit.GetStore());
        // The upper bound is not itself a kind, so asking for it gives null.
        EXPECT_EQ(ControlInterface::GetInstance(MAX_INSTANCE_TYPES), nullptr);
        EXPECT_NE(UtilitySubsystem::GetTaskScheduler(), nullptr);
        // A second user interface stays out of the table.
        UserDOCtrlInterface oSecond;
        EXPECT_FALSE(oSecond.IsRegistered());
        // The lookup must still lead to the facade's own interface, not to the later one.
        EXPECT_EQ(UserDOCtrlInterface::GetInstance(), oKit.GetUserDOCtrlInterface());
    }
    ExpectNothingRegistered();
}

// Each round builds a facade, tries to add others beside it, then runs a session from creation to
// its end. The facade is destroyed as the round closes, so the second round proves that a new one
// can follow.
TEST(Facade, OneValidFacadeAtATimeAndAgainAfterTheLast)
{
    // The hook has to be installed before the facade is built, because the count is checked right
    // after construction.
    NetKitObject::SetRegisterNetGameClasses(&CountRegistration);
    g_iRegistrations = 0;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto pKit = std::make_unique<NetKitObject>();
        ASSERT_TRUE(pKit->IsValid());
        // One call per valid facade. The count of 2 in the second round also shows that the
        // refused facades of the first round registered nothing.
        EXPECT_EQ(g_iRegistrations, round + 1);
        {
            // The refused facade is destroyed at the end of this block while the first lives on;
            // everything below then relies on the first still working.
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

        // One byte over the limit is refused, while exactly the limit is accepted below.
        std::vector<uint8_t> block(ApplicationCtrlInterface::MAX_AUTHENTICATION_DATA + 1);
        EXPECT_FALSE(pApplication->SetAuthenticationData(1, static_cast<uint32_t>(block.size()), block.data()));
        EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_NET_BUFFER_TOO_LARGE);
        EXPECT_TRUE(pApplication->SetAuthenticationData(1, ApplicationCtrlInterface::MAX_AUTHENTICATION_DATA, block.data()));
        // Null arguments are refused with a general parameter error while no session exists yet.
        EXPECT_FALSE(pApplication->JoinApplicationBySignature(nullptr));
        EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_GEN_INVALID_PARAMETER);
        NetworkSignature oFound;
        EXPECT_FALSE(pApplication->FindApplicationOnLAN(nullptr, &oFound, 1));
        EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_GEN_INVALID_PARAMETER);

        // From here on the station is in a session, alone, so it is station 1 and its own primary.
        // Calls that belong before a session now fail with a different error.
        ASSERT_TRUE(pApplication->CreateApplication(clustertest::NextPort()));
        EXPECT_EQ(pApplication->GetNbStations(), 1u);
        EXPECT_EQ(pApplication->GetStationID(), 1u);
        EXPECT_EQ(pApplication->GetPrimaryStationID(), 1u);
        EXPECT_TRUE(pApplication->IsPrimary());
        // Four bytes are well within the size limit, so only the running session can be the reason
        // for the refusal.
        EXPECT_FALSE(pApplication->SetAuthenticationData(1, 4, "abcd"));
        EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_DC_ALREADY_INITIALIZED);
        EXPECT_FALSE(pApplication->FindApplicationOnLAN("Race", &oFound, 1));
        EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_DC_ALREADY_INITIALIZED);
        // No station observes here: the distance is unknown.
        EXPECT_EQ(pApplication->GetDistance(2, 0), -1.0);

        // The state goes from 0 to 1 on start and to 3 on end. Resuming from 0 is refused, and so
        // is repeating a start or an end; a refused call leaves the state as it was.
        EXPECT_EQ(pApplication->GetApplicationState(), 0u);
        EXPECT_FALSE(pApplication->ResumeApplication());
        EXPECT_EQ(SystemError::GetLast(), SYSTEMERROR_DC_INVALID_STATE_TRANSITION);
        EXPECT_TRUE(pApplication->StartApplication());
        EXPECT_FALSE(pApplication->StartApplication());
        EXPECT_EQ(pApplication->GetApplicationState(), 1u);
        // The static copy must follow the state without going through the application object.
        EXPECT_EQ(Application::GetStateCopy(), 1u);
        // The user's state is kept apart from the application's, which still reads 3 after the end
        // below.
        pApplication->SetUserDefinedState(77);
        EXPECT_EQ(pApplication->GetUserDefinedState(), 77u);
        EXPECT_TRUE(pApplication->EndApplication());
        EXPECT_FALSE(pApplication->EndApplication());
        EXPECT_EQ(pApplication->GetApplicationState(), 3u);
    }
    // The hook outlives the facades, so it is cleared to keep later tests in this process from
    // counting.
    NetKitObject::SetRegisterNetGameClasses(nullptr);
}

// A station's removal reads the duplication sets: it waits while an update
// of them is under way and then takes the station out of the root group.
TEST(Facade, RemovingAStationWaitsForADuplicationSetUpdate)
{
    NetKitObject oKit;
    ASSERT_TRUE(oKit.IsValid());
    ASSERT_TRUE(oKit.GetApplicationCtrlInterface()->CreateApplication(clustertest::NextPort()));
    DuplicatedObjectStore* pStore = oKit.GetStore();
    RefTemplate<Application> refApplication(pStore, Application::GetWKHandle());
    ASSERT_NE(refApplication.GetDOPtr(), nullptr);
    RefTemplate<DOGroup> refGroup(pStore, refApplication->GetRootStationGroup());
    ASSERT_NE(refGroup.GetDOPtr(), nullptr);
    // The session's only station is the single member. Its handle is taken now because the group
    // will be empty after the removal.
    ASSERT_EQ(refGroup->GetNbMembers(), 1u);
    const DOHandle hStation = refGroup->GetMember(0);

    // Written by the remover thread and read by this one, hence atomic.
    std::atomic<bool> bRemoved{false};
    // Declared outside the block so that it can be joined after the update has ended. Joining
    // inside would deadlock: the removal waits for the update, and the update would wait for the
    // join.
    std::thread remover;
    {
        DuplicationSetUpdate oUpdate;
        remover = std::thread([&] {
            refApplication->RemoveStation(hStation, hStation.GetObjectID());
            bRemoved = true;
        });
        // Gives the remover time to reach its wait, so that a removal which did not wait would
        // show in the checks below.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(bRemoved);
        EXPECT_EQ(refGroup->GetNbMembers(), 1u);
    }
    // The update ended with the block, so the removal can finish; joining first means the group is
    // read only after the change is complete.
    remover.join();
    EXPECT_TRUE(bRemoved);
    EXPECT_EQ(refGroup->GetNbMembers(), 0u);
}

}  // namespace
