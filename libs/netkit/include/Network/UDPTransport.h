#pragma once
// The kit's one transport: listening UDP sockets, an optional ICMP socket, one
// reliable endpoint per peer address, and one thread, its CallbackDispatcher,
// that does the network work. The owner's calls are posted to that thread and
// wait for it; received payloads reach the owner on it. All network work holds
// the transport's work lock, so that a sending thread that finds the
// dispatcher idle sends its packets itself instead of waking it.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "Network/ICMPSocket.h"
#include "Network/Message.h"
#include "Network/Transport.h"
#include "Network/UDPEndPoint.h"
#include "Network/UDPSocket.h"
#include "Network/UDPTimeout.h"
#include "Utility/CallbackDispatcher.h"
#include "Utility/CountedTrace.h"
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
    // The category of the line that counts the datagrams that did not decode.
    static constexpr uint32_t UNDECODABLE_TRACES = 1;

    explicit UDPTransport(TransportOwner* pOwner);
    ~UDPTransport() override;

    // None of these may be called on the transport's own thread. Send hands
    // the payload over without waiting: it leaves before anything posted
    // later runs, on the sending thread when no other holds the work lock,
    // else with what the holder sends before it lets go.
    bool Send(EndPoint* pEndPoint, Buffer* pPayload, bool bReliable) override;
    // The calling thread's sends wait until it calls ReleaseSends, so that
    // the answers to a batch of messages leave together; should the thread
    // be held up, the dispatcher's next call (at the latest its tick) sends them.
    void HoldSends();
    void ReleaseSends();
    bool Listen(uint16_t usPort, uint16_t& usActualPort) override;
    Connection* CreateConnection(const InetAddress& oAddress) override;
    void DeleteConnection(Connection* pConnection) override;
    uint32_t GetConnectedCount();
    // Handles a datagram as though the listening socket had just received it
    // from the source; false without such a socket.
    bool HandleDatagram(uint8_t ucSocketIndex, Buffer* pDatagram, const InetAddress& oSource);

    // Used by the endpoints, on the transport's thread. The time is one the
    // caller has just read: a send reads the clock once.
    void ScheduleTimeout(UDPTimeout* pTimeout, Time tNow);
    void CancelTimeout(UDPTimeout* pTimeout);
    void SendPacket(uint8_t ucSocketIndex, PacketOut* pPacket, Time tNow);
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
    // The datagrams dropped so far because they did not decode.
    uint64_t GetUndecodableCount() const { return m_oUndecodable.GetTotal(); }

private:
    static uint32_t OnTick(void* pTransport, void* pContext);
    static uint32_t OnSocketReady(void* pTransport, void* pContext);
    static uint32_t OnICMPReceive(void* pTransport, void* pContext);
    static uint32_t OnSendsQueued(void* pTransport, void* pContext);
    void ReadICMPReport();

    // Runs the function on the transport's thread and waits; false, with
    // "Invalid operation", when called on that thread or after the stop.
    template <class F>
    bool Post(F&& function);
    bool IsDispatcherThread() const;

    void Tick();
    // Takes the work lock, waiting for it.
    void BeginWork();
    // Gives the packets handed over by Send to their endpoints, sends what
    // the endpoints queued (the datagrams of one piece of work leave
    // together) and lets go of the work lock; a sending thread that found it
    // taken meanwhile left its packets to us.
    void EndWork();
    // Does EndWork's sending when the work lock is free.
    void SendIfIdle();
    void SendQueued();
    void TakeQueuedSends();
    // Handles every packet the socket has filed; those that do not decode
    // are counted and dropped on the way.
    void DrainReceived(uint8_t ucSocketIndex);
    // One packet from the socket; false when none was left.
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
    // Held by the dispatcher's calls and by a thread that sends itself:
    // endpoints, sockets and the endpoint table are used only under it.
    std::mutex m_mtxWork;
    // Packets from Send, each with its endpoint recorded, waiting for the
    // holder of the work lock; the flag is set while the list has any.
    std::vector<PacketOut*> m_vQueuedSends;
    // The list being handed to the endpoints, under the work lock.
    std::vector<PacketOut*> m_vTakenSends;
    CriticalSection m_csQueuedSends;
    std::atomic<bool> m_bSendsQueued{false};
    // Wakes the dispatcher to watch a socket that a sending thread filled.
    Event* m_pSendsEvent = nullptr;
    std::atomic<uint64_t> m_ui64Retransmissions{0};
    std::atomic<int32_t> m_lWindowSizes{0};
    // The datagrams that did not decode, traced once a second with their count.
    CountedTrace m_oUndecodable{UNDECODABLE_TRACES, "Dropped datagrams that did not decode"};
};

}  // namespace netkit
