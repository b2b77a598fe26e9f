#pragma once
// A barrier across the session: each node announces its arrival to the primary,
// which releases every node once all have arrived. Nodes that join, fail or
// leave are counted in or out, and pending arrivals go again to a new primary.
#include <cstdint>
#include <memory>

#include "DC/Barrier.h"
#include "DC/DCAlgorithm.h"
#include "Utility/EventHandler.h"

namespace netkit {

class BarrierAlgo : public DCAlgorithm {
public:
    enum MessageType : uint32_t { ARRIVAL = 1, RELEASE = 2, ABORT = 3 };
    enum EventId : uint32_t { EVENT_RELEASED = 0, EVENT_ABORTED = 1 };

    BarrierAlgo();

    void Initialize() override;
    bool ProcessMessage(Message* pMessage) override;
    void BecomePrimary() override { Resignal(); }
    void NewNode(uint32_t ulNodeID) override;
    void NodeFailure(uint32_t ulNodeID) override;
    void NodeLeaving(uint32_t ulNodeID) override;
    void NewPrimary(PeerNode*) override { Resignal(); }

    // False with 0x60020004 on time-out (the arrival stays pending) or with the
    // abort's error.
    bool EnterAndWait(uint32_t ulBarrierID, uint32_t ulTimeoutMs);
    uint32_t GetNbNodes() { return m_oBarrier.NbNodes(); }
    Barrier& GetBarrier() { return m_oBarrier; }

private:
    bool Enter(uint32_t ulBarrierID);
    void SendArrival(uint32_t ulBarrierID, uint32_t ulPrimaryID);
    void Arrive(uint32_t ulNodeID, uint32_t ulBarrierID);
    void Resignal();
    void Released();
    void Aborted(uint32_t ulError);
    static uint32_t OnRelease(void* pNodeID, void* pContext);

    Barrier m_oBarrier;
    std::unique_ptr<EventHandler> m_pEvents;
    Event* m_pReleased = nullptr;
    Event* m_pAborted = nullptr;
    uint32_t m_ulAbortError = 0;
    CriticalSection m_cs;
    uint32_t m_ulPending = BARRIER_ID_NONE;
    uint32_t m_ulPendingPrimary = 0;
    bool m_bIdle = true;
};

}  // namespace netkit
