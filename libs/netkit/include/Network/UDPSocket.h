#pragma once
// The transport's datagram socket: one overlapped send and one overlapped
// receive outstanding at most, completed through the transport's dispatcher
// events, with a queuing device between the endpoints and the system socket.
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

    UDPSocket();
    ~UDPSocket() override;

    void SetEvents(Event* pRecvEvent, Event* pSendEvent);
    // Binds to the port on every interface (0 lets the system choose) and
    // reports the port bound, in host order.
    bool Bind(uint16_t usPort, uint16_t& usBoundPort);
    using Socket::Bind;

    void QueuePacket(PacketOut* pPacket);
    void StartSend();
    void OnSendComplete();
    // Sends what is queued, completing each send itself, until nothing is left
    // or the time is up; false then. Only for a socket nothing else drives.
    bool Flush(uint32_t ulTimeoutMs);
    void StartReceive();
    void OnReceiveComplete();
    // Files a datagram as received from the source.
    void DatagramReceived(Buffer* pBuffer, const InetAddress& oSource) { m_pDevice->DatagramReceived(pBuffer, oSource); }
    // The next received packet, with a reference for the caller, or null.
    PacketIn* TakeReceived() { return m_pDevice->GetReceivedPacket(); }
    // These two may be asked from any thread: they read what the socket's
    // thread last published of its output side.
    uint32_t GetOutputCount() const { return m_ulOutputCount.load(std::memory_order_relaxed); }
    bool IsOutputLate() const;
    static bool IsCongested() { return UDPQueuingDevice::IsCongested(); }

private:
    struct IOContext {
        explicit IOContext(UDPSocket* pOwner) : pSocket(pOwner) {}
        UDPSocket* pSocket;
        Buffer* pBuffer = nullptr;
        uint32_t ulBytes = 0;
        // The destination of a send, the source of a receive.
        InetAddress oAddress;
        AsyncIOContext oAsyncIOContext;
    };

    bool IsUsable() const { return m_eState == OPEN || m_eState == BOUND; }
    void PublishOutput();

    std::unique_ptr<UDPQueuingDevice> m_pDevice;
    std::unique_ptr<IOContext> m_pRecvIOContext;
    std::unique_ptr<IOContext> m_pSendIOContext;
    bool m_bSendPending = false;
    bool m_bRecvPending = false;
    std::atomic<uint32_t> m_ulOutputCount{0};
    std::atomic<uint64_t> m_ui64FirstOutputDue{0};
};

}  // namespace netkit
