#pragma once
// The base of the cluster's distributed algorithms. Every cluster message
// begins with the key of the algorithm it belongs to; the base gives each
// algorithm the same tools (building messages, sending to the primary, to one
// node or to all, waiting for answers) and the hooks of the cluster's events.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>

#include "Network/Message.h"
#include "Utility/CountedTrace.h"
#include "Utility/CriticalSection.h"
#include "Utility/EventHandler.h"

namespace netkit {

class Cluster;
class PeerNode;

constexpr uint32_t ALGO_UNKNOWN = 0x10000;
constexpr uint32_t ALGO_CLUSTER_SETUP = 0x20000;
constexpr uint32_t ALGO_ID_GENERATION = 0x30000;
constexpr uint32_t ALGO_FAULT_RECOVERY = 0x40000;
constexpr uint32_t ALGO_BARRIER = 0x50000;
constexpr uint32_t ALGO_TIMESYNC = 0x70000;
constexpr uint32_t ALGO_USER_COMMUNICATIONS = 0x80000;

constexpr uint32_t INFINITE_WAIT = 0xFFFFFFFF;

class DCAlgorithm {
public:
    // Answers that arrive together are kept up to this count for their waiter.
    static constexpr size_t MAX_PENDING_RESPONSES = 16;

    DCAlgorithm();
    virtual ~DCAlgorithm();
    DCAlgorithm(const DCAlgorithm&) = delete;
    DCAlgorithm& operator=(const DCAlgorithm&) = delete;

    virtual void Initialize() {}
    // True when the message is finished, false when it was kept as an answer.
    virtual bool ProcessMessage(Message* pMessage) = 0;
    virtual void InitAsPrimary() {}
    virtual void InitAsSecondary() {}
    virtual void BecomePrimary() {}
    virtual void NewNode(uint32_t) {}
    virtual void NodeFailure(uint32_t) {}
    virtual void NodeLeaving(uint32_t) {}
    virtual void NewPrimary(PeerNode*) {}

    void Register(Cluster* pCluster, uint32_t ulKey);
    // The cluster's node events no longer reach the algorithm; one being
    // handled on another thread is waited for. Done before the owner destroys
    // it, while the whole object still exists, and again by the destructor.
    void DetachFromNodeEvents();
    uint32_t GetKey() const { return m_ulKey; }
    Cluster* GetCluster() const { return m_pCluster; }
    // A message that already holds the algorithm's key.
    Message* CreateMessage();

    // The answers of a request: a thread opens a request before it sends, waits
    // for as many answers as it needs and closes the request. Answers that come
    // while no request is open are late or unasked for, and are dropped. One
    // request of an algorithm is open at a time; other requesters wait.
    void BeginRequest();
    void EndRequest();
    // False with "Timeout occured" when nothing came in time; true with a null
    // answer when the cluster is leaving.
    bool WaitForResponse(Message*& rpResponse, uint32_t ulTimeoutMs);
    // On the dispatching thread: true when the message was kept for the open
    // request, false when it was dropped (the message is then finished).
    bool SignalResponse(Message* pMessage);
    void ReleaseResponse(Message* pMessage);
    // Wakes every waiter with an empty answer, now and from now on.
    void ReleaseWaiters();

    bool SendToPeer(Message* pMessage, PeerNode* pPeer, bool bReportFailure, bool bDelete, bool bReliable);
    bool SendToNode(Message* pMessage, uint32_t ulNodeID, bool bReportFailure, bool bDelete, bool bReliable);
    bool SendToPrimary(Message* pMessage, bool bReportFailure, bool bDelete, bool bReliable);
    bool Broadcast(Message* pMessage, bool bStopOnFailure, bool bReportFailure, bool bDelete, bool bReliable);

    void LockPromotions();
    void UnlockPromotions();
    // Always unlocks promotions afterwards.
    bool Dispatch(Message* pMessage);

    static const char* GetKeyName(uint32_t ulKey);

protected:
    // Refuses a message that is short or does not hold together: counted,
    // and traced once a second with the algorithm's name (each with what it
    // was under the cluster's trace category); "A packet received was
    // invalid" as last error.
    void Refuse(const char* szWhat);
    // The local node's ID, 0 before the cluster is set.
    uint32_t LocalID() const;

private:
    static uint32_t OnNewNode(void* pPeer, void* pContext);
    static uint32_t OnNodeFailure(void* pPeer, void* pContext);
    static uint32_t OnNodeLeaving(void* pPeer, void* pContext);

    uint32_t m_ulKey = ALGO_UNKNOWN;
    Cluster* m_pCluster = nullptr;
    std::atomic<bool> m_bWaitingForResponse{false};
    std::unique_ptr<EventHandler> m_pEvents;
    Event* m_pResponseEvent = nullptr;
    std::deque<Message*> m_oResponses;
    bool m_bRequestOpen = false;
    bool m_bReleased = false;
    uint32_t m_aulCallbackIds[3] = {};
    bool m_bHearsNodeEvents = false;
    bool m_bPromotionsLocked = false;
    CriticalSection m_csWait;
    CriticalSection m_csResponse;
    std::atomic<uint32_t> m_ulWaiters{0};
    // Made when the algorithm registers and so has its name.
    std::unique_ptr<CountedTrace> m_pRefused;
    std::unique_ptr<CountedTrace> m_pUnawaited;
};

// Reads each field in order; false as soon as one runs past the message.
template <WireValue... T>
bool ReadFields(Message& oMessage, T&... fields)
{
    return (oMessage.ExtractData(&fields, sizeof fields) && ...);
}

}  // namespace netkit
