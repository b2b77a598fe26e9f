#pragma once
// One station's store on a live node, alone in its session, with the test
// classes registered: the fixture of the protocol's tests and fuzz target.
#include <functional>
#include <memory>
#include <vector>

#include "../objdup/TestWorld.h"
#include "DC/Cluster.h"
#include "DC/ClusterDispatcher.h"
#include "DC/DCSubsystem.h"
#include "DC/IDGenerationAlgo.h"
#include "DC/Node.h"
#include "DC/PeerNode.h"
#include "Network/Channel.h"
#include "Network/NetworkSubsystem.h"
#include "ObjDup/DOCtrlInterface.h"
#include "ObjDup/DiscoveryMecanism.h"
#include "ObjDup/DuplicatedObjectStore.h"
#include "Utility/UtilitySubsystem.h"

namespace netkit::test {

// A store's application seam with no application object and no station
// objects: a test says only what the stations do with a peer store that goes.
struct NoApplicationSeam : DOSApplicationSeam {
    bool HasApplication() override { return false; }
    uint32_t GetApplicationState() override { return 0; }
    bool IsApplicationMaster() override { return false; }
    bool TakeInStation(DOHandle) override { return false; }
    int SendToStation(DOHandle, Message*) override { return STATION_ABSENT; }
};

class LiveStore {
public:
    // The store on a node that is primary of its own session, its update
    // channel open, and the test classes with space 0 over every station.
    // A test may have a store of its own kind made, once the kit is up.
    using StoreMaker = std::function<std::unique_ptr<DuplicatedObjectStore>()>;
    explicit LiveStore(uint16_t usPort, const StoreMaker& makeStore = nullptr)
    {
        RegisterTestClasses();
        m_oSpaces.Register(0, &m_oSpace);
        m_pNode = std::make_unique<Node>(true);
        m_pStore = makeStore ? makeStore() : std::make_unique<DuplicatedObjectStore>();
        m_pStore->Start(m_pNode.get(), false);
        m_oControl.SetDOS(m_pStore.get());
        m_oDiscovery.Attach(m_pStore.get());
        m_oRecovery.Attach(m_pStore.get());
        m_bStarted = m_pStore->OpenUpdateChannel() && m_pNode->InitAsPrimary(usPort);
    }
    ~LiveStore()
    {
        for (auto& pPeer : m_peers) m_pStore->RemovePeer(StationHandle(pPeer->oNode.GetID()), false);
        m_oRecovery.Detach();
        m_oDiscovery.Detach();
        m_pStore->PrepareToLeave();
        m_pStore->Leave();
        m_pNode->GetCluster()->Leave();
        m_pStore.reset();
        m_pNode.reset();
        m_oSpaces.Unregister(0);
        UnregisterTestClasses();
    }
    LiveStore(const LiveStore&) = delete;
    LiveStore& operator=(const LiveStore&) = delete;

    bool Started() const { return m_bStarted; }
    DuplicatedObjectStore& Store() { return *m_pStore; }
    ObjDupProtocol& Protocol() { return *m_pStore->GetProtocol(); }
    UserDOCtrlInterface& Control() { return m_oControl; }

    // Hands a received copy of the message to the protocol, as from the
    // given source (none: dispatched locally).
    void Receive(const Message& oMsg, const InetAddress* pSource = nullptr)
    {
        Message* pCopy = Copy(oMsg);
        if (pSource) pCopy->SetSourceAddress(pSource);
        Protocol().ReceiveMessage(pCopy);
        delete pCopy;
    }
    void ReceiveBytes(const std::vector<uint8_t>& body, const InetAddress* pSource = nullptr)
    {
        Message* pMsg = Received(body);
        if (pSource) pMsg->SetSourceAddress(pSource);
        Protocol().ReceiveMessage(pMsg);
        delete pMsg;
    }

    // A peer store for the station, whose update channel listens on a port
    // of its own: a message received from the address answered is that
    // station's. Null when the peer store could not be made.
    const InetAddress* AddPeerStation(DOHandle hStation)
    {
        return ListenAs(hStation) && JoinStation(hStation) ? &m_peers.back()->oAddress : nullptr;
    }
    // The same in two steps: the station's update address, where it sends
    // from before the store knows it; then the station joins.
    const InetAddress* ListenAs(DOHandle hStation)
    {
        auto pPeer = std::make_unique<Peer>();
        NetworkRef oRef;
        if (!pPeer->oChannel.Listen(0, Channel::LISTEN_OWN_PORT) || !oRef.SetHost("127.0.0.1")) return nullptr;
        oRef.SetPort(UPDATE_CHANNEL_NUMBER, pPeer->oChannel.GetPort());
        pPeer->oNode.SetID(hStation.GetObjectID());
        pPeer->oNode.SetNetworkRef(oRef);
        pPeer->oAddress = InetAddress(oRef.GetAddress(), oRef.GetPort(UPDATE_CHANNEL_NUMBER));
        m_peers.push_back(std::move(pPeer));
        return &m_peers.back()->oAddress;
    }
    bool JoinStation(DOHandle hStation)
    {
        for (auto& pPeer : m_peers)
            if (StationHandle(pPeer->oNode.GetID()) == hStation) return m_pStore->AddPeer(&pPeer->oNode) != nullptr;
        return false;
    }

    // The station asks this store's node, the primary, for an object ID at a
    // time, as it does before it creates an object, until it is given ulLast:
    // it may claim the IDs it was given.
    void GrantIDs(DOHandle hStation, uint32_t ulLast)
    {
        IDGenerationAlgo& oIDs = m_pNode->GetCluster()->GetDispatcher()->GetIDAlgo();
        const uint32_t aulRequest[] = {hStation.GetObjectID(), ID_CATEGORY_OBJECT, 1};
        const std::vector<uint8_t> request(reinterpret_cast<const uint8_t*>(aulRequest),
                                           reinterpret_cast<const uint8_t*>(aulRequest + 3));
        while (oIDs.GrantedTo(ID_CATEGORY_OBJECT, ulLast) == IDGenerationAlgo::ID_NOT_GIVEN) {
            std::unique_ptr<Message> pRequest(Received(request));
            oIDs.ProcessMessage(pRequest.get());
        }
    }

    // The discovery message of a pod mastered by the given station.
    static Message* Discovery(DOHandle hDO, DOHandle hMaster, int32_t lBoost = 0)
    {
        DuplicatedObject* pDO = DOFactory::CreateDO(hDO.GetClassID(), nullptr);
        TestPod* pPod = TestPod::FromDO(pDO);
        pPod->m_oMotion.fX = 1.5f;
        pPod->m_oScores.ulBest = static_cast<uint32_t>(lBoost);
        Message* pMsg = DOProtocolBase::CreateDiscoveryMessage(hDO, hMaster);
        pDO->GetDOClass()->PackDataSets(pDO, pMsg, nullptr);
        DOFactory::DeleteDO(pDO);
        return pMsg;
    }

private:
    struct Peer {
        Channel oChannel{nullptr, UPDATE_CHANNEL_NUMBER, nullptr, false};
        PeerNode oNode;
        InetAddress oAddress;
    };

    // The platform object and the scheduler the store's time limits run on.
    UtilitySubsystem m_oUtility;
    NetworkSubsystem m_oNetwork;
    DCSubsystem m_oDC;
    DuplicationSpaceTable m_oSpaces;
    GroupDuplicationSpace m_oSpace;
    std::unique_ptr<Node> m_pNode;
    std::unique_ptr<DuplicatedObjectStore> m_pStore;
    UserDOCtrlInterface m_oControl;
    FullGraphDiscoveryMecanism m_oDiscovery;
    FailureRecoveryMecanism m_oRecovery;
    bool m_bStarted = false;
    std::vector<std::unique_ptr<Peer>> m_peers;
};

}  // namespace netkit::test
