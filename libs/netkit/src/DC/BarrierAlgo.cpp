/*
 * Lets a node enter a barrier and wait until the other nodes of the cluster have entered it too.
 * Enter records the pending barrier and sends an arrival to the primary, whose Barrier object does
 * the counting. The primary answers with a release or an abort, which clears the pending barrier
 * and sets the event that EnterAndWait sleeps on. When the primary changes, Resignal repeats the
 * arrival to the new one. m_cs guards the pending barrier, its primary and the abort error.
 */
#include "DC/BarrierAlgo.h"

#include "DC/Cluster.h"
#include "DC/DCErrors.h"
#include "DCTrace.h"
#include "Utility/Platform.h"

namespace netkit {

namespace {
int Id(uint32_t ulID) { return static_cast<int>(ulID); }
}  // namespace

BarrierAlgo::BarrierAlgo() : m_pEvents(std::make_unique<EventHandler>(2))
{
    m_pReleased = m_pEvents->AddEvent(EVENT_RELEASED);
    m_pAborted = m_pEvents->AddEvent(EVENT_ABORTED);
}

void BarrierAlgo::Initialize()
{
    // Must run before the local node has been given its ID. The placeholder entry still works for
    // counting, because Barrier::Arrive does not look the arriving ID up in the node list.
    NK_CHECK(LocalID() == NODE_ID_UNDEFINED);
    // The local node stands in the list as 0; it arrives under its own ID.
    m_oBarrier.AddNode(LocalID());
    m_oBarrier.SetReleaseCallback(&BarrierAlgo::OnRelease, this);
}

void BarrierAlgo::NewNode(uint32_t ulNodeID)
{
    NK_TRACE(DC_TRACE_BARRIER, "Cluster %d.  %d is a new node", Id(LocalID()), Id(ulNodeID));
    m_oBarrier.AddNode(ulNodeID);
}

// A failed node may have been the one the others waited for, so removing it can release the
// barrier at once. NodeLeaving works the same way.
void BarrierAlgo::NodeFailure(uint32_t ulNodeID)
{
    NK_TRACE(DC_TRACE_BARRIER, "Cluster %d.  %d failed", Id(LocalID()), Id(ulNodeID));
    m_oBarrier.RemoveNode(ulNodeID);
}

void BarrierAlgo::NodeLeaving(uint32_t ulNodeID)
{
    NK_TRACE(DC_TRACE_BARRIER, "Cluster %d.  %d is leaving", Id(LocalID()), Id(ulNodeID));
    m_oBarrier.RemoveNode(ulNodeID);
}

// Returns true on every path, including refused messages and unknown types.
bool BarrierAlgo::ProcessMessage(Message* pMessage)
{
    NK_TRACE(DC_TRACE_BARRIER, "Received a Barrier message");
    uint32_t ulType = 0;
    if (!ReadFields(*pMessage, ulType)) {
        Refuse("barrier");
        return true;
    }
    switch (ulType) {
    // GetSenderID answers NODE_ID_UNDEFINED for an unknown source, so that value is rejected
    // separately; otherwise an arrival claiming it would match an unknown sender.
    case ARRIVAL: {
        uint32_t ulNodeID = 0, ulBarrierID = 0;
        // A node arrives for itself.
        if (!ReadFields(*pMessage, ulNodeID, ulBarrierID) || ulNodeID == NODE_ID_UNDEFINED ||
            GetCluster()->GetSenderID(*pMessage) != ulNodeID) {
            Refuse("barrier arrival");
            return true;
        }
        Arrive(ulNodeID, ulBarrierID);
        return true;
    }
    case RELEASE: Released(); return true;
    case ABORT: {
        uint32_t ulError = 0;
        if (!ReadFields(*pMessage, ulError)) {
            Refuse("barrier abort");
            return true;
        }
        Aborted(ulError);
        return true;
    }
    default: return true;
    }
}

// Does the primary's part of an arrival, whether it came by message or from SendArrival on the
// primary itself. A remote node whose barrier ID conflicts gets an abort carrying the error.
void BarrierAlgo::Arrive(uint32_t ulNodeID, uint32_t ulBarrierID)
{
    NK_TRACE(DC_TRACE_BARRIER, "Cluster %d.  %d arrives at barrier %d", Id(LocalID()), Id(ulNodeID), Id(ulBarrierID));
    if (m_oBarrier.Arrive(ulNodeID, ulBarrierID)) return;
    // Read at once, before another call can replace the last error.
    const uint32_t ulError = SystemError::GetLast();
    NK_CHECK(ulError == SYSTEMERROR_DC_MISMATCHED_BARRIER_ID);
    if (ulNodeID == LocalID()) {
        // The primary's own wait ends by its time-out.
        SystemError::SetLast(0, 0, ulError, 0);
        return;
    }
    Message* pAbort = CreateMessage();
    *pAbort << static_cast<uint32_t>(ABORT) << ulError;
    SendToNode(pAbort, ulNodeID, false, true, true);
}

// Called by Barrier::Release once for each waiting node, with the barrier's lock held. The local
// node is released directly, the others by message.
uint32_t BarrierAlgo::OnRelease(void* pNodeID, void* pContext)
{
    auto* pThis = static_cast<BarrierAlgo*>(pContext);
    const uint32_t ulNodeID = *static_cast<uint32_t*>(pNodeID);
    NK_CHECK(pThis->GetCluster()->GetRole() == CLUSTER_ROLE_PRIMARY);
    if (ulNodeID == pThis->LocalID()) {
        pThis->Released();
        return 0;
    }
    Message* pRelease = pThis->CreateMessage();
    *pRelease << static_cast<uint32_t>(RELEASE);
    pThis->SendToNode(pRelease, ulNodeID, false, true, true);
    return 0;
}

bool BarrierAlgo::Enter(uint32_t ulBarrierID)
{
    m_bIdle = false;
    // Read before m_cs is taken, so that the cluster's lock is not acquired inside this one.
    const uint32_t ulPrimary = GetCluster()->GetPrimaryID();
    {
        ScopedCS lock(m_cs, "BarrierAlgo::Enter");
        if (m_ulPending != BARRIER_ID_NONE) {
            SystemError::SetLast(0, 0, SYSTEMERROR_DC_MISMATCHED_BARRIER_ID, 0);
            return false;
        }
        // Recorded before the arrival goes out, so that a quick release finds it and clears it.
        m_ulPending = ulBarrierID;
        m_ulPendingPrimary = ulPrimary;
    }
    // Sent outside the lock: the primary's own arrival may release at once.
    SendArrival(ulBarrierID, ulPrimary);
    return true;
}

void BarrierAlgo::SendArrival(uint32_t ulBarrierID, uint32_t ulPrimaryID)
{
    if (ulPrimaryID == LocalID()) {
        Arrive(LocalID(), ulBarrierID);
        return;
    }
    Message* pArrival = CreateMessage();
    *pArrival << static_cast<uint32_t>(ARRIVAL) << LocalID() << ulBarrierID;
    SendToNode(pArrival, ulPrimaryID, false, true, true);
}

// Sends the arrival again only if a barrier is pending and the primary has changed since it was
// sent. If barrier 7 went to node 1 and node 2 is now primary, it goes to node 2; a second call
// finds the two equal and sends nothing.
void BarrierAlgo::Resignal()
{
    const uint32_t ulPrimary = GetCluster()->GetPrimaryID();
    uint32_t ulPending;
    bool bResend;
    {
        ScopedCS lock(m_cs, "BarrierAlgo::Resignal");
        ulPending = m_ulPending;
        bResend = m_ulPending != BARRIER_ID_NONE && m_ulPendingPrimary != ulPrimary;
        if (bResend) m_ulPendingPrimary = ulPrimary;
        NK_TRACE(DC_TRACE_BARRIER, "Cluster %d.  Resignal(%d,%d)? %d", Id(LocalID()), Id(m_ulPending), Id(ulPrimary),
                 bResend ? 1 : 0);
    }
    if (bResend) SendArrival(ulPending, ulPrimary);
}

void BarrierAlgo::Released()
{
    ScopedCS lock(m_cs, "BarrierAlgo::Released");
    NK_TRACE(DC_TRACE_BARRIER, "Cluster %d.  Barrier %d is released", Id(LocalID()), Id(m_ulPending));
    m_ulPending = BARRIER_ID_NONE;
    m_pReleased->Set();
}

void BarrierAlgo::Aborted(uint32_t ulError)
{
    ScopedCS lock(m_cs, "BarrierAlgo::Aborted");
    // Stored before the event is set, so the woken waiter reads the error of this abort.
    m_ulAbortError = ulError;
    m_ulPending = BARRIER_ID_NONE;
    m_pAborted->Set();
}

// After a time-out m_bIdle stays false, so a further call with the same ID goes on waiting without
// a second arrival. Once Released or Aborted has cleared the pending ID, the test below passes and
// the wait picks up the event.
bool BarrierAlgo::EnterAndWait(uint32_t ulBarrierID, uint32_t ulTimeoutMs)
{
    if (m_bIdle) {
        if (!Enter(ulBarrierID)) return false;
    } else {
        ScopedCS lock(m_cs, "BarrierAlgo::EnterAndWait");
        if (m_ulPending != BARRIER_ID_NONE && m_ulPending != ulBarrierID) {
            SystemError::SetLast(0, 0, SYSTEMERROR_DC_MISMATCHED_BARRIER_ID, 0);
            return false;
        }
    }
    Event* pEvent = nullptr;
    if (!m_pEvents->Wait(ulTimeoutMs, &pEvent) || !pEvent) {
        SystemError::SetLast(0, 0, SYSTEMERROR_DC_BARRIER_TIMEOUT, 0);
        return false;
    }
    m_bIdle = true;
    if (pEvent->GetId() == EVENT_RELEASED) return true;
    uint32_t ulError;
    {
        ScopedCS lock(m_cs, "BarrierAlgo::EnterAndWait");
        ulError = m_ulAbortError;
    }
    SystemError::SetLast(0, 0, ulError, 0);
    return false;
}

}  // namespace netkit
