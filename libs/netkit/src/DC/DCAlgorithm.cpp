/*
 * Gives the cluster algorithms their common base: registration, node events, sending, and a way
 * for one thread to wait for answers that other threads receive. A request runs from BeginRequest
 * through WaitForResponse to EndRequest, while message handlers pass answers in through
 * SignalResponse; the queue and its flags are shared under m_csResponse. An answer that was queued
 * belongs to the waiter and goes back through the dispatcher, which counts it. Dispatch wraps each
 * handler so that a promotion lock is released when it ends.
 */
#include "DC/DCAlgorithm.h"

#include "DC/Cluster.h"
#include "DC/ClusterDispatcher.h"
#include "DC/DCTrace.h"
#include "DC/Fault.h"
#include "DC/Node.h"
#include "DC/PeerNode.h"
#include "Network/Connection.h"
#include "Network/NetworkErrors.h"
#include "Utility/LocalClock.h"
#include "Utility/Platform.h"
#include "Utility/Trace.h"

namespace netkit {

namespace {
constexpr uint32_t kRefusalTraces = 1;
}

DCAlgorithm::DCAlgorithm() : m_pEvents(std::make_unique<EventHandler>(1))
{
    m_pResponseEvent = m_pEvents->AddEvent(0);
}

DCAlgorithm::~DCAlgorithm()
{
    // Does nothing if the dispatcher has already detached the algorithm. That earlier call
    // matters, because by now the derived part is gone and an event could no longer reach its
    // overrides.
    DetachFromNodeEvents();
    // Answers nobody took are the dispatcher's to count and delete.
    ScopedCS lock(m_csResponse, "~DCAlgorithm");
    for (Message* pMessage : m_oResponses) {
        if (m_pCluster && m_pCluster->GetDispatcher())
            m_pCluster->GetDispatcher()->ReleaseMessage(pMessage);
        else
            delete pMessage;
    }
    m_oResponses.clear();
}

// Meant to run once per object, as the two checks show. The cluster and key are stored before the
// callbacks are added, since an event may arrive as soon as they are, and Initialize comes last so
// that it finds everything in place.
void DCAlgorithm::Register(Cluster* pCluster, uint32_t ulKey)
{
    NK_CHECK(m_pCluster == NULL);
    NK_CHECK(m_ulKey == ALGO_UNKNOWN);
    m_pCluster = pCluster;
    m_ulKey = ulKey;
    m_pRefused = std::make_unique<CountedTrace>(kRefusalTraces, std::string(GetKeyName(ulKey)) + " refused malformed messages");
    m_pUnawaited =
        std::make_unique<CountedTrace>(kRefusalTraces, std::string(GetKeyName(ulKey)) + " dropped answers nobody waits for");
    m_aulCallbackIds[0] = pCluster->AddNewNodeCallback(&DCAlgorithm::OnNewNode, this);
    m_aulCallbackIds[1] = pCluster->AddNodeFailureCallback(&DCAlgorithm::OnNodeFailure, this);
    m_aulCallbackIds[2] = pCluster->AddNodeLeavingCallback(&DCAlgorithm::OnNodeLeaving, this);
    m_bHearsNodeEvents = true;
    Initialize();
}

// The flag makes a second call harmless: the dispatcher calls this when unregistering and the
// destructor calls it again.
void DCAlgorithm::DetachFromNodeEvents()
{
    if (!m_pCluster || !m_bHearsNodeEvents) return;
    m_bHearsNodeEvents = false;
    m_pCluster->RemoveNewNodeCallback(m_aulCallbackIds[0]);
    m_pCluster->RemoveNodeFailureCallback(m_aulCallbackIds[1]);
    m_pCluster->RemoveNodeLeavingCallback(m_aulCallbackIds[2]);
}

// A static function, as the cluster takes plain callbacks; the context is the pointer to the
// algorithm that Register passed in.
uint32_t DCAlgorithm::OnNewNode(void* pPeer, void* pContext)
{
    static_cast<DCAlgorithm*>(pContext)->NewNode(static_cast<PeerNode*>(pPeer)->GetID());
    return 0;
}

uint32_t DCAlgorithm::OnNodeFailure(void* pPeer, void* pContext)
{
    static_cast<DCAlgorithm*>(pContext)->NodeFailure(static_cast<PeerNode*>(pPeer)->GetID());
    return 0;
}

uint32_t DCAlgorithm::OnNodeLeaving(void* pPeer, void* pContext)
{
    static_cast<DCAlgorithm*>(pContext)->NodeLeaving(static_cast<PeerNode*>(pPeer)->GetID());
    return 0;
}

uint32_t DCAlgorithm::LocalID() const
{
    return m_pCluster ? m_pCluster->GetLocalID() : NODE_ID_UNDEFINED;
}

// Puts the key first because the dispatcher extracts it to find the receiving algorithm. The
// caller owns the message until it deletes it or sends it with bDelete set.
Message* DCAlgorithm::CreateMessage()
{
    NK_CHECK(m_pCluster != NULL);
    NK_CHECK(m_ulKey != ALGO_UNKNOWN);
    auto* pMessage = new Message;
    *pMessage << m_ulKey;
    return pMessage;
}

void DCAlgorithm::Refuse(const char* szWhat)
{
    NK_TRACE(DC_TRACE_CLUSTER, "%s refused a malformed %s message", GetKeyName(m_ulKey), szWhat);
    if (m_pRefused) m_pRefused->Count();
    SystemError::SetLast(0, 0, SYSTEMERROR_NET_INVALID_PACKET, 0);
}

// Enters m_csWait and keeps it until EndRequest, so an algorithm has one open request at a time
// and both calls must come from the same thread. The waiter count goes up first and so includes
// threads still blocked here.
void DCAlgorithm::BeginRequest()
{
    ++m_ulWaiters;
    m_csWait.Enter();
    ScopedCS lock(m_csResponse, "DCAlgorithm::BeginRequest");
    m_bRequestOpen = true;
}

// Closes the request and takes the leftover answers in one step under the lock, so nothing can be
// queued in between. They are released outside m_csResponse, but before m_csWait is left, so the
// next request starts with an empty queue.
void DCAlgorithm::EndRequest()
{
    std::deque<Message*> oLeft;
    {
        ScopedCS lock(m_csResponse, "DCAlgorithm::EndRequest");
        m_bRequestOpen = false;
        oLeft.swap(m_oResponses);
    }
    for (Message* pMessage : oLeft) ReleaseResponse(pMessage);
    m_csWait.Leave();
    --m_ulWaiters;
}

// True with a message is an answer, true with null means the waiters were released, and false is a
// timeout. The queue is tested first, so an answer that is already there is delivered even after a
// release or with a timeout of 0.
bool DCAlgorithm::WaitForResponse(Message*& rpResponse, uint32_t ulTimeoutMs)
{
    rpResponse = nullptr;
    NK_CHECK(!m_bWaitingForResponse);
    m_bWaitingForResponse = true;
    const Time tStart = LocalClock::Now();
    bool bResult = false;
    for (;;) {
        {
            ScopedCS lock(m_csResponse, "DCAlgorithm::WaitForResponse");
            if (!m_oResponses.empty()) {
                rpResponse = m_oResponses.front();
                m_oResponses.pop_front();
                bResult = true;
                break;
            }
            if (m_bReleased) {
                bResult = true;
                break;
            }
        }
        uint32_t ulLeft = INFINITE_WAIT;
        if (ulTimeoutMs != INFINITE_WAIT) {
            const int64_t i64Elapsed = LocalClock::Now() - tStart;
            if (i64Elapsed >= ulTimeoutMs) {
                SystemError::SetLast(0, 0, SYSTEMERROR_GEN_TIMEOUT, 0);
                break;
            }
            // Each pass waits only for what is left of the whole period: with a timeout of 5000
            // and a wake-up after 1200, the next wait lasts 3800. Wake-ups that bring no answer
            // therefore do not extend it.
            ulLeft = ulTimeoutMs - static_cast<uint32_t>(i64Elapsed);
        }
        Event* pEvent = nullptr;
        m_pEvents->Wait(ulLeft, &pEvent);
    }
    m_bWaitingForResponse = false;
    return bResult;
}

// True passes the message to the waiter. False leaves it with the caller, which happens when no
// request is open, the waiters have been released or the queue is full.
bool DCAlgorithm::SignalResponse(Message* pMessage)
{
    {
        ScopedCS lock(m_csResponse, "DCAlgorithm::SignalResponse");
        if (pMessage && m_bRequestOpen && !m_bReleased && m_oResponses.size() < MAX_PENDING_RESPONSES) {
            m_oResponses.push_back(pMessage);
            m_pResponseEvent->Set();
            return true;
        }
    }
    if (m_pUnawaited) m_pUnawaited->Count();
    return false;
}

void DCAlgorithm::ReleaseResponse(Message* pMessage)
{
    if (!pMessage) return;
    if (m_pCluster && m_pCluster->GetDispatcher())
        m_pCluster->GetDispatcher()->ReleaseMessage(pMessage);
    else
        delete pMessage;
}

// Sets a flag besides waking the thread, so a wait that begins later also returns instead of
// blocking.
void DCAlgorithm::ReleaseWaiters()
{
    ScopedCS lock(m_csResponse, "DCAlgorithm::ReleaseWaiters");
    m_bReleased = true;
    m_pResponseEvent->Set();
}

bool DCAlgorithm::SendToPeer(Message* pMessage, PeerNode* pPeer, bool bReportFailure, bool bDelete, bool bReliable)
{
    Connection* pConnection = pPeer ? pPeer->GetConnection() : nullptr;
    bool bSent = false;
    if (pConnection) {
        bSent = pConnection->Send(pMessage, bReliable);
    } else {
        SystemError::SetLast(0, 0, SYSTEMERROR_NET_NOT_CONNECTED, 0);
    }
    // Signalling the fault and deleting the message may change the last error, so the send's own
    // error is saved here and set again below.
    const uint32_t ulError = SystemError::GetLast();
    if (!bSent && pPeer) Fault::SignalOnPeer(m_pCluster, pPeer, FAULT_COMMUNICATION_PROBLEM);
    if (bDelete) delete pMessage;
    if (!bSent) SystemError::SetLast(0, 0, ulError, 0);
    // A failure shows in the result only if bReportFailure is set; otherwise the caller gets true
    // although nothing was sent.
    return bSent || !bReportFailure;
}

bool DCAlgorithm::SendToNode(Message* pMessage, uint32_t ulNodeID, bool bReportFailure, bool bDelete, bool bReliable)
{
    PeerNode* pPeer = nullptr;
    ScopedPeerNode oRef(m_pCluster, ulNodeID, &pPeer);
    // A node that is no longer known counts as success, even with bReportFailure set, but the
    // message is still deleted if asked.
    if (!pPeer) {
        if (bDelete) delete pMessage;
        return true;
    }
    return SendToPeer(pMessage, pPeer, bReportFailure, bDelete, bReliable);
}

bool DCAlgorithm::SendToPrimary(Message* pMessage, bool bReportFailure, bool bDelete, bool bReliable)
{
    return SendToNode(pMessage, m_pCluster->GetPrimaryID(), bReportFailure, bDelete, bReliable);
}

// With bDelete the message is gone on return, whatever the result.
bool DCAlgorithm::Broadcast(Message* pMessage, bool bStopOnFailure, bool bReportFailure, bool bDelete, bool bReliable)
{
    const bool bResult = m_pCluster->Broadcast(pMessage, bStopOnFailure, bReliable);
    if (bDelete) delete pMessage;
    return bReportFailure ? bResult : true;
}

void DCAlgorithm::LockPromotions()
{
    NK_CHECK(!m_bPromotionsLocked);
    m_pCluster->LockPromotions();
    m_bPromotionsLocked = true;
}

void DCAlgorithm::UnlockPromotions()
{
    if (!m_bPromotionsLocked) return;
    // Cleared while the lock is still held; clearing it afterwards could wipe out the flag of the
    // next thread to take the lock.
    m_bPromotionsLocked = false;
    m_pCluster->UnlockPromotions();
}

// Unlocks on a normal return and on an exception alike, so a handler may call LockPromotions and
// then return from anywhere.
bool DCAlgorithm::Dispatch(Message* pMessage)
{
    try {
        const bool bFinished = ProcessMessage(pMessage);
        UnlockPromotions();
        return bFinished;
    } catch (...) {
        UnlockPromotions();
        throw;
    }
}

const char* DCAlgorithm::GetKeyName(uint32_t ulKey)
{
    switch (ulKey) {
    case ALGO_UNKNOWN: return "ALGO_UNKNOWN";
    case ALGO_CLUSTER_SETUP: return "ALGO_CLUSTER_SETUP";
    case ALGO_ID_GENERATION: return "ALGO_ID_GENERATION";
    case ALGO_FAULT_RECOVERY: return "ALGO_FAULT_RECOVERY";
    case ALGO_BARRIER: return "ALGO_BARRIER";
    case ALGO_TIMESYNC: return "ALGO_TIMESYNC";
    case ALGO_USER_COMMUNICATIONS: return "ALGO_USER_COMMUNICATIONS";
    default:
        NK_CHECK(false);
        return "Problem.  Invalid algo key";
    }
}

}  // namespace netkit
