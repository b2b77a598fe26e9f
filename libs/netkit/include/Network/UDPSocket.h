#pragma once
// The transport's datagram socket, driven by readiness on the transport's
// dispatcher thread and used only under the transport's work lock: queued
// datagrams leave as fast as the system socket takes them, received ones are
// taken as they arrive. A queuing device sits between the endpoints and the
// system socket.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "Network/Packet.h"
#include "Network/Socket.h"
#include "Network/UDPQueuingDevice.h"

namespace netkit {

class UDPSocket : public Socket {
public:
    static constexpr uint32_t RECEIVE_BUFFER_SIZE = 4096;
    // Datagrams taken per readiness call at most, so that timers and posted
    // calls still get their turn under a flood.
    static constexpr uint32_t MAX_RECEIVES_PER_CALL = 64;
    // Datagrams taken with one system call.
    static constexpr uint32_t RECEIVE_BATCH = 16;

    UDPSocket();
    ~UDPSocket() override;

    // Binds to the port on every interface (0 lets the system choose) and
    // reports the port bound, in host order.
    bool Bind(uint16_t usPort, uint16_t& usBoundPort);
    using Socket::Bind;
    // Signalled while a datagram waits to be read, and while a datagram the
    // system refused for want of room can go; made by Bind.
    HANDLE GetWaitHandle() const { return m_hWait; }

    // Queues the packet's datagram, stamped with the time the caller has just
    // read; StartSend sends it.
    void QueuePacket(PacketOut* pPacket, Time tNow);
    // Sends the due datagrams, several with one system call, until none is
    // left or the system socket has no room; the wait handle then signals
    // when it has.
    void StartSend();
    // The wait handle was signalled: sends what waited for room, then files
    // the datagrams that arrived.
    void OnReady();
    // The system socket had no room for the next datagram: the wait handle
    // watches for room too.
    bool IsBlocked() const { return m_bBlocked; }
    // Sends what is queued until nothing is left or the time is up; false
    // then. Only for a socket nothing else drives.
    bool Flush(uint32_t ulTimeoutMs);
    // Files a datagram as received from the source.
    void DatagramReceived(Buffer* pBuffer, const InetAddress& oSource) { m_pDevice->DatagramReceived(pBuffer, oSource); }
    // The next received packet, with a reference for the caller, or null
    // once none is left; those that do not decode are dropped on the way.
    PacketIn* TakeReceived() { return m_pDevice->GetReceivedPacket(); }
    // The datagrams dropped since the last call because they did not decode.
    uint32_t TakeUndecodableCount() { return m_pDevice->TakeUndecodableCount(); }
    // These two may be asked from any thread: they read what the socket's
    // thread last published of its output side.
    uint32_t GetOutputCount() const { return m_ulOutputCount.load(std::memory_order_relaxed); }
    bool IsOutputLate() const;
    static bool IsCongested() { return UDPQueuingDevice::IsCongested(); }

private:
    bool IsUsable() const { return m_eState == OPEN || m_eState == BOUND; }
    void PublishOutput();

    std::unique_ptr<UDPQueuingDevice> m_pDevice;
    HANDLE m_hWait = nullptr;
    // Datagrams sent with one system call at most.
    static constexpr uint32_t SEND_BATCH = 16;
    // Datagrams taken from the device and not yet sent, in order, with their
    // destinations: the first had no room in the system socket when m_bBlocked.
    std::array<Buffer*, SEND_BATCH> m_apOutgoing{};
    std::array<InetAddress, SEND_BATCH> m_aoDestinations;
    uint32_t m_ulOutgoing = 0;
    bool m_bBlocked = false;
    // Kept for the next reception when nothing came.
    std::array<Buffer*, RECEIVE_BATCH> m_apReceiveBuffers{};
    std::array<InetAddress, RECEIVE_BATCH> m_aoSources;
    std::array<uint32_t, RECEIVE_BATCH> m_aulBytes{};
    std::atomic<uint32_t> m_ulOutputCount{0};
    std::atomic<uint64_t> m_ui64FirstOutputDue{0};
};

}  // namespace netkit
