#pragma once
// The sending side of a channel towards one peer: wraps the reliable endpoint,
// cuts large reliable messages into parts, and learns of the endpoint's faults.
#include <atomic>
#include <cstdint>
#include <memory>

#include "Network/Message.h"
#include "Utility/Callback.h"
#include "Utility/CriticalSection.h"

namespace netkit {

class RoundTripEstimator;
class UDPEndPoint;
class UDPTransport;

class Connection {
public:
    enum State : uint32_t { CONNECTED = 0, CLOSED = 1, FAILED = 2 };
    // Reliable messages longer than this travel in parts of this size.
    static constexpr uint32_t PART_SIZE = 3072;

    // Registers for the endpoint's faults.
    Connection(UDPTransport* pTransport, UDPEndPoint* pEndPoint);
    virtual ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool Send(Message* pMessage, bool bReliable);
    void Close();
    bool IsConnected() const { return m_ulState == CONNECTED; }
    State GetState() const { return static_cast<State>(m_ulState.load()); }

    // The call-back runs on the transport's thread with the connection as
    // argument; it must not delete the connection there.
    void SetDisconnectCallback(CallbackFunction pfCallback, void* pContext);
    void RemoveDisconnectCallback();
    void OnFault(uint32_t ulError);

    // Whether the loss ratio fell by more than `margin` since the last call;
    // each call is a new measurement.
    virtual bool IsLossFalling(double dMargin);
    // Datagrams waiting on the output side of the endpoint's socket.
    virtual uint32_t GetOutputQueueSize();
    // Nothing awaits acknowledgement.
    bool IsSendWindowEmpty();
    // Output late by more than 50 ms, or the peer flags congestion.
    virtual bool IsCongested();
    // Null without an endpoint.
    RoundTripEstimator* GetRoundTripEstimator();

    UDPEndPoint* GetEndPoint() const { return m_pEndPoint; }
    // The transport is going away first: the connection keeps no endpoint and
    // sends no more. True when its owner already let go of it (Abandon): the
    // transport deletes it then.
    bool DetachEndPoint();
    // The owner lets go of a connection whose channel went first, so that
    // Channel::Disconnect cannot delete it: it is deleted now when its
    // transport let go of it already, else when the transport goes.
    static void Abandon(Connection* pConnection);

private:
    static uint32_t FaultCallback(void* pArgument, void* pContext);
    bool CheckEndPoint() const;

    std::atomic<uint32_t> m_ulState{CONNECTED};
    // Who let go of a connection left behind by its channel: the second of
    // its owner and its transport deletes it.
    static constexpr uint32_t OWNER_LET_GO = 1;
    static constexpr uint32_t TRANSPORT_LET_GO = 2;
    std::atomic<uint32_t> m_ulLetGo{0};
    double m_dPreviousLossRatio = 0.0;
    double m_dCurrentLossRatio = 0.0;
    UDPTransport* m_pTransport;
    UDPEndPoint* m_pEndPoint;
    std::unique_ptr<Callback> m_pDisconnectCallback;
    // Serialises sends, so the parts of one message are handed over together.
    CriticalSection m_cs;
    // Guards the call-back, which the transport's thread runs.
    CriticalSection m_csCallback;
};

}  // namespace netkit
