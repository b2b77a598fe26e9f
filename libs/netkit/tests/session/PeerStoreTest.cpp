// A peer store is removed on a kit thread when its station leaves or fails,
// while other threads may be sending through it: whoever took it keeps it
// until done, and two removals of one station delete it once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "DC/PeerNode.h"
#include "LiveStore.h"
#include "Network/Channel.h"
#include "NodeProcess.h"

using namespace netkit;
using namespace netkit::test;

namespace {

const DOHandle kRemote = StationHandle(5);
const DOHandle kPod{POD_CLASSID, 900};

void WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto tEnd = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < tEnd) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Runs a hook once, on the thread that takes a peer store, right after it
// took it: the moment a kit thread may start removing it.
class HookedStore : public DuplicatedObjectStore {
public:
    PeerDOS* GetPeer(DOHandle hStation) override
    {
        PeerDOS* pPeer = DuplicatedObjectStore::GetPeer(hStation);
        if (pPeer && m_onTaken) {
            auto onTaken = std::move(m_onTaken);
            m_onTaken = nullptr;
            onTaken();
        }
        return pPeer;
    }
    std::function<void()> m_onTaken;
};

// Records which peer stores the stations were told to let go of.
struct StationsSeam : NoApplicationSeam {
    std::atomic<int> iLetGo{0};
    std::atomic<PeerDOS*> pLetGo{nullptr};
    void DisconnectStation(PeerDOS* pPeer) override
    {
        pLetGo = pPeer;
        ++iLetGo;
    }
};

class PeerStores : public testing::Test {
protected:
    void SetUp() override
    {
        m_pLive = std::make_unique<LiveStore>(clustertest::NextPort(), [this] {
            auto pStore = std::make_unique<HookedStore>();
            m_pHooked = pStore.get();
            return pStore;
        });
        ASSERT_TRUE(m_pLive->Started());
        Store().SetApplicationSeam(&m_oSeam);
        // Station 5's update channel, which its peer store connects to.
        ASSERT_TRUE(m_pRemoteChannel->Listen(0, Channel::LISTEN_OWN_PORT));
        NetworkRef oRef;
        ASSERT_TRUE(oRef.SetHost("127.0.0.1"));
        oRef.SetPort(UPDATE_CHANNEL_NUMBER, m_pRemoteChannel->GetPort());
        m_oRemoteNode.SetID(kRemote.GetObjectID());
        m_oRemoteNode.SetNetworkRef(oRef);
        m_pPeer = Store().AddPeer(&m_oRemoteNode);
        ASSERT_NE(m_pPeer, nullptr);
        m_pLive->GrantIDs(kRemote, kPod.GetObjectID());
    }
    void TearDown() override
    {
        if (m_pLive) Store().SetApplicationSeam(nullptr);
        // Its transport's thread reads the kit's clock, which the live store's
        // platform deletes.
        m_pRemoteChannel.reset();
        m_pLive.reset();
    }

    DuplicatedObjectStore& Store() { return m_pLive->Store(); }

    std::unique_ptr<Channel> m_pRemoteChannel = std::make_unique<Channel>(nullptr, UPDATE_CHANNEL_NUMBER, nullptr, false);
    PeerNode m_oRemoteNode;
    StationsSeam m_oSeam;
    std::unique_ptr<LiveStore> m_pLive;
    HookedStore* m_pHooked = nullptr;
    PeerDOS* m_pPeer = nullptr;
};

// A duplica's call goes to its master's peer store; the master's station
// leaving between the lookup and the send removes that store on a kit thread.
// The call still sends through it, and it is deleted after the call.
TEST_F(PeerStores, ACallToTheMasterKeepsItsPeerStoreWhileTheStationIsRemoved)
{
    std::unique_ptr<Message> pDiscovery(LiveStore::Discovery(kPod, kRemote));
    const InetAddress oFromRemote = m_pPeer->GetUpdateAddress();
    m_pLive->Receive(*pDiscovery, &oFromRemote);
    DuplicatedObject* pPod = Store().Lookup(kPod);
    ASSERT_NE(pPod, nullptr);
    ASSERT_TRUE(pPod->IsADuplica());

    std::thread remover;
    std::atomic<bool> bRemoved{false}, bDone{false};
    m_pHooked->m_onTaken = [&] {
        remover = std::thread([&] {
            bRemoved = Store().RemovePeer(kRemote, false);
            bDone = true;
        });
        // Out of the table and let go of by the stations: all of the removal
        // but the deletion, which waits for the call.
        WaitUntil([&] { return m_oSeam.iLetGo == 1; });
        WaitUntil([&] { return bDone.load(); }, std::chrono::milliseconds(200));
        EXPECT_FALSE(bDone) << "the removal ended while the call held the peer store";
    };
    EXPECT_TRUE(pPod->SendCallMessage(false, pPod->CreateCallMessage(1)));
    remover.join();

    EXPECT_TRUE(bRemoved);
    EXPECT_EQ(m_oSeam.pLetGo, m_pPeer);
    EXPECT_EQ(Store().FindPeer(kRemote), nullptr);
    EXPECT_FALSE(pPod->SendCallMessage(false, pPod->CreateCallMessage(1)));
}

// A removal that waits for the station's end of stream holds the peer store
// across its waits; a second removal of that station meanwhile takes it out
// of the table and deletes it once the first has done with it. Exactly one
// of them reports the removal.
TEST_F(PeerStores, TwoRemovalsOfOneStationDeleteItsPeerStoreOnce)
{
    std::atomic<int> iWaiting{-1}, iAtOnce{-1};
    std::thread waiting([&] { iWaiting = Store().RemovePeer(kRemote, true); });
    // The waiting removal holds it beside the table: its connection is up, so
    // it waits for the disconnection.
    WaitUntil([&] { return m_pPeer->GetRefCountObject().GetRefCount() == 2; });
    std::thread atOnce([&] { iAtOnce = Store().RemovePeer(kRemote, false); });
    WaitUntil([&] { return m_oSeam.iLetGo == 1; });
    EXPECT_EQ(Store().FindPeer(kRemote), nullptr);
    EXPECT_EQ(iAtOnce, -1) << "deleted while the waiting removal still held it";

    // Leaving ends the waits.
    Store().PrepareToLeave();
    waiting.join();
    atOnce.join();
    EXPECT_EQ(iWaiting, 0);
    EXPECT_EQ(iAtOnce, 1);
    EXPECT_EQ(m_oSeam.iLetGo, 1);
    EXPECT_EQ(m_oSeam.pLetGo, m_pPeer);
}

}  // namespace

// A peer store let go after the store and its update channel went (the last
// reference may end on a thread the store's destruction waits for) still
// frees its connection: LeakSanitizer reports it otherwise.
TEST_F(PeerStores, APeerStoreLetGoAfterItsUpdateChannelFreesItsConnection)
{
    // In place of the store's own, which the station's endpoint serves.
    ASSERT_TRUE(Store().RemovePeer(kRemote, false));
    auto pLate = std::make_unique<PeerDOS>();
    ASSERT_TRUE(pLate->Init(&m_oRemoteNode));
    ASSERT_TRUE(pLate->HasConnection());
    TearDown();
    EXPECT_FALSE(pLate->GetConnection()->IsConnected());
    pLate.reset();
}
