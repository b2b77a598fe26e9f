/*
 * Turns a problem seen with a peer into an object that does its work on a thread of its own and
 * then deletes itself. Signal finds the peer by ID, SignalOnPeer drops repeats and shutdown cases,
 * Launch starts the thread, and Process either has the cluster clean up after the node or keeps
 * reporting a communication problem to other nodes. The cluster counts faults from constructor to
 * destructor and fault threads from Launch to the end of Process. A problem that too few nodes can
 * be told about comes back through Signal as a node failure.
 */
#include "DC/Fault.h"

#include <memory>

#include "DC/Cluster.h"
#include "DC/ClusterDispatcher.h"
#include "DC/PeerNode.h"
#include "DCTrace.h"
#include "Utility/ObjectThreadRoot.h"
#include "Utility/Platform.h"
#include "Utility/SpinTest.h"

namespace netkit {

namespace {

// The thread of one fault. Its launcher deletes the thread object as soon as
// the thread has started, so the work touches nothing of it.
class FaultThread : public ObjectThreadRoot {
public:
    explicit FaultThread(Fault* pFault) : ObjectThreadRoot("Fault Processing"), m_pFault(pFault) {}

protected:
    void Run() override
    {
        // Copied before InitThread, because from then on the launcher may already have deleted
        // this thread object.
        Fault* pFault = m_pFault;
        InitThread();
        pFault->Process();
    }

private:
    Fault* m_pFault;
};

}  // namespace

Fault::Fault(Cluster* pCluster, uint32_t ulNodeID, uint32_t ulType)
    : m_pCluster(pCluster), m_ulNodeID(ulNodeID), m_ulType(ulType)
{
    m_pCluster->IncrementFaults();
    NK_TRACE(DC_TRACE_FAULT, "[Node %d] A fault with %d of type <%s> has been signaled",
             static_cast<int>(m_pCluster->GetLocalID()), static_cast<int>(ulNodeID), GetTypeName(ulType));
}

Fault::~Fault() { m_pCluster->DecrementFaults(); }

const char* Fault::GetTypeName(uint32_t ulType)
{
    switch (ulType) {
    case FAULT_NODE_FAILURE: return "Node failure";
    case FAULT_COMMUNICATION_PROBLEM: return "Communication problem";
    case FAULT_NODE_LEAVING: return "Node leaving";
    default:
        NK_CHECK(false);
        return "Unknown";
    }
}

void Fault::Signal(Cluster* pCluster, uint32_t ulNodeID, uint32_t ulType)
{
    PeerNode* pPeer = nullptr;
    // Holds a reference to the peer until this method returns, so the peer cannot be deleted while
    // SignalOnPeer works on it.
    ScopedPeerNode oRef(pCluster, ulNodeID, &pPeer);
    if (!pPeer) {
        NK_TRACE(DC_TRACE_FAULT, "Fault with %d detected - but already fixed", static_cast<int>(ulNodeID));
        return;
    }
    SignalOnPeer(pCluster, pPeer, ulType);
}

void Fault::SignalOnPeer(Cluster* pCluster, PeerNode* pPeer, uint32_t ulType)
{
    NK_CHECK(pPeer != NULL);
    if (!pPeer) return;
    NK_CHECK(pPeer->GetCluster() == pCluster);
    // Set ahead of the early returns below, so the peer counts as leaving even when no fault is
    // launched; a communication problem waiting in its spin test then sees it and stops.
    if (ulType == FAULT_NODE_LEAVING) pPeer->SetLeaving();
    const int iLocal = static_cast<int>(pCluster->GetLocalID());
    const int iNode = static_cast<int>(pPeer->GetID());
    if (pCluster->GetApplicationState() == APPLICATION_STATE_TERMINATING) {
        NK_TRACE(DC_TRACE_FAULT, "GetState says Terminating!!!!");
        NK_TRACE(DC_TRACE_FAULT, "[Node %d] Fault with %d detected, but the system is terminating anyway...", iLocal,
                 iNode);
        return;
    }
    if (pCluster->IsLeaving()) {
        NK_TRACE(DC_TRACE_FAULT, "[Node %d] Fault with %d detected, but the cluster is leaving anyway...", iLocal, iNode);
        return;
    }
    bool bSignalled;
    // The two flags let a problem grow worse but not repeat. A communication problem is dropped if
    // the peer already has a fault or the same problem; a failure or leaving tests only the fault
    // flag, so it still gets through after a communication problem.
    if (ulType == FAULT_COMMUNICATION_PROBLEM)
        bSignalled = pPeer->HasFault() || pPeer->TestAndSetCommunicationProblem();
    else
        bSignalled = pPeer->TestAndSetFault();
    if (bSignalled) {
        NK_TRACE(DC_TRACE_FAULT, "[Node %d] Fault with %d redetected", iLocal, iNode);
        return;
    }
    // The fault keeps the node ID and not the peer pointer, since the peer may be deleted before
    // the thread runs; Process looks it up again.
    Launch(new Fault(pCluster, pPeer->GetID(), ulType));
}

void Fault::Launch(Fault* pFault)
{
    // Counted before the thread exists, so that Process, which ends by lowering the count, cannot
    // run ahead of it.
    pFault->m_pCluster->IncrementFaultThreads();
    auto pThread = std::make_unique<FaultThread>(pFault);
    if (pThread->Launch()) return;
    // Without a thread of its own the fault is processed here, so that it is
    // neither lost nor left counted.
    NK_CHECK(false);
    pFault->Process();
}

// Consumes the object: every way out deletes it, so a caller must not touch the fault afterwards.
void Fault::Process()
{
    const int iLocal = static_cast<int>(m_pCluster->GetLocalID());
    NK_TRACE(DC_TRACE_THREADS, "%d is processing a fault of type <%s> on node %d", iLocal, GetTypeName(),
             static_cast<int>(m_ulNodeID));
    NK_TRACE(DC_TRACE_FAULT, "[Node %d] Processing a fault of type <%s> on node %d", iLocal, GetTypeName(),
             static_cast<int>(m_ulNodeID));
    // Copied because the thread count is lowered after "delete this". That order lets the
    // destructor use the cluster while this thread is still counted.
    Cluster* pCluster = m_pCluster;
    try {
        if (pCluster->GetApplicationState() == APPLICATION_STATE_TERMINATING) {
            NK_TRACE(DC_TRACE_FAULT, "[Node %d] Fault with %d detected, but the system is terminating anyway...",
                     iLocal, static_cast<int>(m_ulNodeID));
        } else if (m_ulType == FAULT_NODE_FAILURE || m_ulType == FAULT_NODE_LEAVING) {
            PeerNode* pPeer = nullptr;
            ScopedPeerNode oRef(pCluster, m_ulNodeID, &pPeer);
            // A peer that is no longer found has already been dealt with, so there is nothing to
            // clean up.
            if (pPeer) pCluster->CleanupNodeFailure(pPeer, m_ulType);
        } else if (m_ulType == FAULT_COMMUNICATION_PROBLEM) {
            ProcessCommunicationProblem();
        }
    } catch (const SystemError&) {
        NK_TRACE(DC_TRACE_ERRORS, "Unexpected NetKit exception occured while processing a fault");
        delete this;
        pCluster->DecrementFaultThreads();
        throw;
    } catch (...) {
        NK_TRACE(DC_TRACE_ERRORS, "Unexpected system exception occured while processing a fault");
        delete this;
        pCluster->DecrementFaultThreads();
        throw;
    }
    delete this;
    pCluster->DecrementFaultThreads();
}

void Fault::ProcessCommunicationProblem()
{
    {
        PeerNode* pPeer = nullptr;
        ScopedPeerNode oRef(m_pCluster, m_ulNodeID, &pPeer);
        if (!pPeer) return;
        NK_TRACE(DC_TRACE_SPIN, "SpinTest to see if %x is in instance of death", TraceWord(pPeer));
        // A lost connection is often just the first sign of a node that is leaving or failing, so
        // the peer gets up to DEATH_WAIT_MS to show it before anyone is told.
        SpinTest oSpin(DEATH_STEP_MS, DEATH_WAIT_MS);
        oSpin.SetModeGiveUp();
        NK_SPIN_WHILE(oSpin, !pPeer->InInstanceOfDeath());
        // Read again because the spin in give-up mode can also end with the condition unmet.
        const bool bDead = pPeer->InInstanceOfDeath();
        NK_TRACE(DC_TRACE_SPIN, "Is %x in instance of death? %d", TraceWord(pPeer), bDead ? 1 : 0);
        if (bDead) return;
    }
    // The block above has released its reference, so this long loop does not keep the peer alive;
    // each round looks it up by ID, and its disappearance ends the loop.
    FaultRecoveryAlgo& oRecovery = m_pCluster->GetDispatcher()->GetFaultRecoveryAlgo();
    uint32_t ulAttempt = 0;
    uint32_t ulSeconds = 0;
    for (;;) {
        ++ulAttempt;
        if (!m_pCluster->FindPeerNode(m_ulNodeID)) return;
        // Round n asks for n successful sends, so the demand rises until it is more than the
        // reachable nodes can meet.
        if (!oRecovery.ReportCommunicationProblem(m_ulNodeID, ulAttempt)) {
            NK_TRACE(DC_TRACE_FAULT, "The message wasn't sent");
            // This starts a separate fault that removes the node, while this loop goes on until
            // the peer is gone. Signals from later rounds are dropped as redetected.
            Signal(m_pCluster, m_ulNodeID, FAULT_NODE_FAILURE);
        }
        Platform::Sleep(REPORT_PERIOD_MS);
        ++ulSeconds;
        if (!m_pCluster->FindPeerNode(m_ulNodeID)) return;
        NK_TRACE(DC_TRACE_FAULT, "Communication problem with node %d not solved after %d second",
                 static_cast<int>(m_ulNodeID), static_cast<int>(ulSeconds));
        NK_TRACE(DC_TRACE_FAULT, "Cluster id: %d and size: %d", static_cast<int>(m_pCluster->GetLocalID()),
                 static_cast<int>(m_pCluster->GetNbNodes()));
        if (m_pCluster->IsLeaving()) return;
    }
}

}  // namespace netkit
