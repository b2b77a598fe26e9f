#pragma once
// One side of a connection to a peer address: the peer, the call-back that
// learns of the connection's faults, and the four queries the connection layer
// asks of it.
#include <cstdint>
#include <memory>

#include "Network/InetAddress.h"
#include "Utility/Callback.h"

namespace netkit {

class RoundTripEstimator;

class EndPoint {
public:
    explicit EndPoint(const InetAddress& oPeer);
    virtual ~EndPoint();
    EndPoint(const EndPoint&) = delete;
    EndPoint& operator=(const EndPoint&) = delete;

    // Datagrams waiting on the output side of the endpoint's socket.
    virtual uint32_t GetOutputQueueLength() = 0;
    // Nothing awaits acknowledgement.
    virtual bool IsSendWindowEmpty() = 0;
    virtual RoundTripEstimator& GetRoundTripEstimator() = 0;
    // Output late by more than 50 ms, or the peer flags congestion.
    virtual bool IsCongested() = 0;

    // At most one at a time: a second registration replaces the first.
    void RegisterFaultCallback(CallbackFunction pfCallback, void* pContext);
    void UnregisterFaultCallback();
    bool HasFaultCallback() const { return m_pFaultCallback != nullptr; }
    void NotifyFault(uint32_t ulValue);
    const InetAddress& GetPeerAddress() const { return *m_pPeerAddress; }

protected:
    std::unique_ptr<InetAddress> m_pPeerAddress;
    std::unique_ptr<Callback> m_pFaultCallback;
};

}  // namespace netkit
