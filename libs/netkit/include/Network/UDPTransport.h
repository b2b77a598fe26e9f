#pragma once
// The kit's one transport: listening UDP sockets, an optional ICMP socket, one
// reliable endpoint per peer address, and one thread, its CallbackDispatcher,
// that does all network work. The owner's calls are posted to that thread and
// wait for it; received payloads reach the owner on it.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "Network/ICMPSocket.h"
#include "Network/Message.h"
#include "Network/Transport.h"
#include "Network/UDPEndPoint.h"
#include "Network/UDPSocket.h"
#include "Network/UDPTimeout.h"
#include "Utility/CallbackDispatcher.h"
#include "Utility/CriticalSection.h"

namespace netkit {

class UDPTransport : public Transport {
public:
    static constexpr uint8_t MAX_SOCKETS = 2;
    static constexpr uint32_t CONNECT_TIMEOUT_MS = 30000;
    static constexpr uint32_t CONNECT_STEP_MS = 5;
    static constexpr uint32_t DISCONNECT_TIMEOUT_MS = 30000;
    static constexpr uint32_t DISCONNECT_STEP_MS = 200;
    static constexpr uint32_t STOP_TIMEOUT_MS = 5000;
    // How long each listening socket may take to send what is left at the end.
    static constexpr uint32_t FLUSH_TIMEOUT_MS = 500;
    static constexpr int DISPATCHER_PRIORITY = 2;

    explicit UDPTransport(TransportOwner* pOwner);
    ~UDPTransport() override;

    // None of these may be called on the transport's own thread. Send hands
    // the payload over without waiting: the transport's thread sends it before
    // it runs anything posted later.
    bool Send(EndPoint* pEndPoint, Buffer* pPayload, bool bReliable) override;
    bool Listen(uint16_t usPort, uint16_t& usActualPort) override;
    Connection* CreateConnection(const InetAddress& oAddress) override;
    void DeleteConnection(Connection* pConnection) override;
    uint32_t GetConnectedCount();
    // Handles a datagram as though the listening socket had just received it
    // from the source; false without such a socket.
    bool HandleDatagram(uint8_t ucSocketIndex, Buffer* pDatagram, const InetAddress& oSource);

    // Used by the endpoints, on the transport's thread.
    void ScheduleTimeout(UDPTimeout* pTimeout);
    void CancelTimeout(UDPTimeout* pTimeout);
    void SendPacket(uint8_t ucSocketIndex, PacketOut* pPacket);
    void CountRetransmission() { m_ui64Retransmissions.fetch_add(1, std::memory_order_relaxed); }
    // The sizes of the endpoints' send windows, added up: a window widens
    // only while they stay within UDPEndPoint::MAX_GROWN_WINDOW, so that the
    // acknowledgements of everything in flight fit the socket's buffer.
    void AddWindowSize(int32_t lPackets) { m_lWindowSizes.fetch_add(lPackets, std::memory_order_relaxed); }
    int32_t GetWindowSizes() const { return m_lWindowSizes.load(std::memory_order_relaxed); }

    // Any thread.
    uint32_t GetOutputCount(uint8_t ucSocketIndex) const;
    bool IsOutputLate(uint8_t ucSocketIndex) const;
    uint64_t GetRetransmissionCount() const { return m_ui64Retransmissions.load(std::memory_order_relaxed); }

private:
    static uint32_t OnTick(void* pTransport, void* pContext);
    static uint32_t OnSocketReady(void* pTransport, void* pContext);
    static uint32_t OnICMPReceive(void* pTransport, void* pContext);
    static uint32_t OnSendsQueued(void* pTransport, void* pContext);

    // Runs the function on the transport's thread and waits; false, with
    // "Invalid operation", when called on that thread or after the stop.
    template <class F>
    bool Post(F&& function);
    bool IsDispatcherThread() const;

    void Tick();
    // Gives the packets handed over by Send to their endpoints.
    // Sends what the endpoints queued while the dispatcher's call ran: the
    // datagrams of one call leave together.
    void SendQueued();
    void TakeQueuedSends();
    // One packet from the socket; false when none was ready.
    bool ProcessReceived(uint8_t ucSocketIndex);
    void AnswerProbe(uint8_t ucSocketIndex, const InetAddress& oProber);
    void OpenICMPSocket();
    bool IsListeningPort(uint16_t usPort) const;
    UDPEndPoint* FindEndPoint(const InetAddress& oAddress) const;
    UDPEndPoint* AddEndPoint(uint8_t ucSocketIndex, const InetAddress& oAddress);
    void DeleteEndPoint(UDPEndPoint* pEndPoint);
    // Endpoints no connection holds, never opened or ended, and silent longer
    // than the silence time-out.
    void ExpireUnusedEndPoints();

    uint8_t m_ucSocketCount = 0;
    std::unique_ptr<UDPSocket> m_apSocket[MAX_SOCKETS];
    InetAddress m_aoListenAddress[MAX_SOCKETS];
    Event* m_apReadyEvent[MAX_SOCKETS] = {};
    std::unique_ptr<ICMPSocket> m_pICMPSocket;
    // The ICMP socket is tried once, at the first Listen.
    bool m_bICMPTried = false;
    Event* m_pICMPEvent = nullptr;
    std::unique_ptr<CallbackDispatcher> m_pDispatcher;
    UDPTimeoutList m_oTimeouts;
    CriticalSection m_csTimeouts;
    std::map<uint64_t, UDPEndPoint*> m_mapEndPoints;
    // Connections made and not yet deleted; a transport that goes first
    // detaches them from their endpoints.
    std::set<Connection*> m_setConnections;
    CriticalSection m_cs;
    // Packets from Send, each with its endpoint recorded, waiting for the
    // transport's thread; the event tells it that the list filled.
    std::vector<PacketOut*> m_vQueuedSends;
    CriticalSection m_csQueuedSends;
    Event* m_pSendsEvent = nullptr;
    std::atomic<uint64_t> m_ui64Retransmissions{0};
    std::atomic<int32_t> m_lWindowSizes{0};
};

}  // namespace netkit
