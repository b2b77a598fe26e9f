#pragma once
// The base of the kit's transport, and what its owner (the channel layer)
// receives from it.
#include <atomic>
#include <cstdint>

#include "Network/Buffer.h"
#include "Network/InetAddress.h"
#include "Utility/Time.h"

namespace netkit {

class Connection;
class EndPoint;

class TransportOwner {
public:
    virtual ~TransportOwner() = default;
    // One payload from a peer, reliable ones in order; on the transport's thread.
    virtual void Dispatch(Buffer& oBuffer, const InetAddress* pSource, Time tTime, bool bReliable) = 0;
    // One packet of so many bytes arrived.
    virtual void CountReception(uint32_t ulBytes) = 0;
    // A peer opened a new stream, or its stream ended: whatever the owner keeps
    // of that peer's earlier payloads is stale.
    virtual void OnPeerStarted(const InetAddress& oPeer) = 0;
    virtual void OnPeerEnded(const InetAddress& oPeer) = 0;
    // The transport's thread handled what arrived at once: the payloads
    // dispatched since go on together.
    virtual void OnDispatchesEnded() {}
};

class Transport {
public:
    explicit Transport(TransportOwner* pOwner) : m_pOwner(pOwner) {}
    virtual ~Transport() = default;
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    virtual bool Send(EndPoint* pEndPoint, Buffer* pPayload, bool bReliable) = 0;
    // Reports the port actually listened on.
    virtual bool Listen(uint16_t usPort, uint16_t& usActualPort) = 0;
    virtual Connection* CreateConnection(const InetAddress& oAddress) = 0;
    virtual void DeleteConnection(Connection* pConnection) = 0;

    // Raised by the endpoints as their handshakes complete.
    void AddEstablishedConnection() { ++m_ulNbConnections; }
    uint32_t GetEstablishedConnections() const { return m_ulNbConnections; }

protected:
    TransportOwner* m_pOwner;
    std::atomic<uint32_t> m_ulNbConnections{0};
};

}  // namespace netkit
