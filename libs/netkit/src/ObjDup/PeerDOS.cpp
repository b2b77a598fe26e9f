/*
 * Manages this station's link to the store on one peer node: it opens a connection on the update
 * channel, sends messages over it and turns connection trouble into cluster faults. Init must
 * succeed before anything can be sent, and it registers the object itself as the context of the
 * disconnect callback, so teardown has to undo that before the object goes. Waiting for the peer
 * is done by polling, either for an atomic end-of-stream flag or for the connection to drop. A
 * helper caches the distance from the peer's observer object to a target.
 */
#include "ObjDup/PeerDOS.h"

#include "DC/Cluster.h"
#include "DC/Fault.h"
#include "DC/PeerNode.h"
#include "Network/Channel.h"
#include "Network/Connection.h"
#include "Network/EndPoint.h"
#include "Network/UDPEndPoint.h"
#include "ObjDup/DuplicatedObjectStore.h"
#include "ObjDup/ScopedDORef.h"
#include "Utility/LocalClock.h"
#include "Utility/Platform.h"
#include "Utility/SpinTest.h"
#include "Utility/Trace.h"

namespace netkit {

void PeerObserver::Bind(DuplicatedObjectStore* pStore, Observer* pLocalObserver)
{
    m_pStore = pStore;
    m_oObserver.Bind(pStore);
    m_pLocalObserver = pLocalObserver;
}

// The cached distance holds for one target, one observer and a limited age. A change of target or
// observer resets it to UNKNOWN_DISTANCE, which forces a new computation below; an age of exactly
// DISTANCE_MAX_AGE_MS is still accepted.
double PeerObserver::GetDistance(DOHandle hTarget)
{
    ScopedCS lock(m_cs, "PeerObserver::GetDistance");
    if (hTarget != m_hTarget) {
        m_dDistance = UNKNOWN_DISTANCE;
        m_hTarget = hTarget;
    }
    uint32_t ulObserver = 0;
    if (!m_oObserver.GetObserver(&ulObserver)) return UNKNOWN_DISTANCE;
    if (ulObserver != m_ulObserverUsed) {
        m_dDistance = UNKNOWN_DISTANCE;
        m_ulObserverUsed = ulObserver;
    }
    const Time tNow = LocalClock::Now();
    if (m_dDistance == UNKNOWN_DISTANCE || tNow - m_tComputed > static_cast<int64_t>(DISTANCE_MAX_AGE_MS)) {
        ScopedDORef oObserver(m_pStore, DOHandle(ulObserver));
        ScopedDORef oTarget(m_pStore, hTarget);
        // Leaves m_tComputed alone, so the next call tries again instead of treating the failed
        // lookup as a fresh result.
        if (!oObserver.GetDOPtr() || !oTarget.GetDOPtr()) return UNKNOWN_DISTANCE;
        // Runs with m_cs held and both references taken, so a slow implementation delays other
        // callers of GetDistance on this peer.
        m_dDistance = oObserver->InvokeGetDistance(hTarget);
        m_tComputed = tNow;
    }
    return m_dDistance;
}

PeerDOS::~PeerDOS()
{
    Flush();
    if (m_poConnection) {
        // Goes before the disconnect, so that closing the connection cannot call OnConnectionFault
        // on an object being destroyed. The peer node is released last because that callback reads
        // it.
        m_poConnection->RemoveDisconnectCallback();
        DuplicatedObjectStore* pStore = DuplicatedObjectStore::GetInstance();
        Channel* pChannel = pStore ? pStore->GetUpdateChannel() : nullptr;
        if (pChannel)
            pChannel->Disconnect(m_poConnection);
        else
            Connection::Abandon(m_poConnection);
    }
    if (m_pPeerNode) m_pPeerNode->Release();
}

bool PeerDOS::Init(PeerNode* pPeerNode)
{
    DuplicatedObjectStore* pStore = DuplicatedObjectStore::GetInstance();
    NK_CHECK(pPeerNode!=NULL && pStore!=NULL);
    if (!pPeerNode || !pStore) return false;
    // Balanced by the Release in the destructor, also when Init fails further down, because
    // m_pPeerNode is set before the connection is tried.
    pPeerNode->AddRef();
    m_oObserver.Bind(pStore, &pStore->GetObserver());
    m_pPeerNode = pPeerNode;
    m_hStation = StationHandle(pPeerNode->GetID());
    const NetworkRef oRef = pPeerNode->GetNetworkRef();
    NK_CHECK(oRef.GetPort(UPDATE_CHANNEL_NUMBER)!=0);
    m_oUpdateAddress = InetAddress(oRef.GetAddress(), oRef.GetPort(UPDATE_CHANNEL_NUMBER));
    Channel* pChannel = pStore->GetUpdateChannel();
    m_poConnection = pChannel ? pChannel->Connect(oRef) : nullptr;
    if (!m_poConnection) {
        // Only a missing channel sets an error here; after a failed Connect the last error is left
        // as it stands.
        if (!pChannel) SystemError::SetLast(0, 0, SYSTEMERROR_GEN_NOT_INITIALIZED, 0);
        return false;
    }
    m_poConnection->SetDisconnectCallback(&PeerDOS::OnConnectionFault, this);
    m_oQualityFactor.SetAssociation(m_poConnection, pPeerNode->GetID());
    NK_TRACE(0x10, "An unreliable connection has been established from PeerDOS %d to its DOS", pPeerNode->GetID());
    return true;
}

uint32_t PeerDOS::OnConnectionFault(void*, void* pContext)
{
    auto* pPeer = static_cast<PeerDOS*>(pContext);
    PeerNode* pNode = pPeer->m_pPeerNode;
    if (pNode && pNode->GetCluster()) Fault::SignalOnPeer(pNode->GetCluster(), pNode, FAULT_COMMUNICATION_PROBLEM);
    return 0;
}

Connection* PeerDOS::GetConnection() const
{
    NK_CHECK(m_poConnection!=NULL);
    return m_poConnection;
}

// Failure reaches the caller in two ways: false for a null message, a missing or closed connection
// or a refused send, and an exception, which is traced and passed on. Only a refused send signals
// a fault against the peer.
bool PeerDOS::Send(Message* pMsg, bool bReliable)
{
    NK_CHECK(pMsg!=NULL);
    if (!pMsg || !m_poConnection) return false;
    DuplicatedObjectStore* pStore = DuplicatedObjectStore::GetInstance();
    if (pStore) pStore->UpdateQualityFactors();
    if (!m_poConnection->IsConnected()) return false;
    try {
        if (m_poConnection->Send(pMsg, bReliable)) return true;
        SystemError::SignalLast(0x80);
        if (m_pPeerNode && m_pPeerNode->GetCluster())
            Fault::Signal(m_pPeerNode->GetCluster(), m_pPeerNode->GetID(), FAULT_COMMUNICATION_PROBLEM);
        return false;
    } catch (...) {
        NK_TRACE(1, "Send returned an exception");
        throw;
    }
}

void PeerDOS::SetEOS()
{
    // The exchange sets the flag and reads its old value in one step, so of two racing calls just
    // one sees false. WaitEOS polls this flag.
    const bool bWasAtEOS = m_bAtEOS.exchange(true);
    NK_CHECK(!bWasAtEOS);
}

// True means that the store was leaving when the wait ended; a peer that merely disconnected, or a
// missing connection or store, gives false.
bool PeerDOS::WaitDisconnection()
{
    DuplicatedObjectStore* pStore = DuplicatedObjectStore::GetInstance();
    if (!m_poConnection || !pStore) return false;
    SpinTest oSpin(100, 20000);
    NK_SPIN_WHILE(oSpin, GetConnection()->IsConnected() && !DuplicatedObjectStore::LocateDOSContext(this)->IsLeaving());
    if (pStore->IsLeaving()) return true;
    return false;
}

void PeerDOS::WaitEOS()
{
    SpinTest oSpin(100, 20000);
    NK_SPIN_WHILE(oSpin, !m_bAtEOS && !DuplicatedObjectStore::LocateDOSContext(this)->IsLeaving());
}

// Waits in steps of 100 ms until sent data is acknowledged, the connection drops or the limit is
// reached; a limit of 1000 would allow ten sleeps.
void PeerDOS::Flush()
{
    if (!m_poConnection) return;
    // Bounded: a peer that died with data unacknowledged would hold it forever.
    for (uint32_t ulWaited = 0; ulWaited < FLUSH_LIMIT_MS && m_poConnection->IsConnected() &&
                                !m_poConnection->IsSendWindowEmpty();
         ulWaited += 100)
        Platform::Sleep(100);
}

}  // namespace netkit
