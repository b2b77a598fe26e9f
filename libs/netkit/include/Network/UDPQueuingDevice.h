#pragma once
// The queues between a UDP socket and its endpoints. Outgoing packets are
// serialised, encoded and queued until the socket sends them; received
// datagrams are queued until the socket takes them, then decoded and parsed.
// With network emulation on, the chains also emulate a slow, distant link.
//
//   out: output side -> output socket (bandwidth) -> output latency -> socket
//   in:  socket -> input latency -> router (bounded) -> input socket -> input side
#include <cstdint>
#include <memory>

#include "Network/Buffer.h"
#include "Network/InetAddress.h"
#include "Network/Packet.h"
#include "Network/VirtualQueuingDevice.h"

namespace netkit {

class UDPQueuingDevice {
public:
    static constexpr int32_t LATE_OUTPUT_MS = 50;
    // Bytes after a serialised packet's header and payload: its checksum.
    static constexpr uint32_t DATAGRAM_TRAILER = 1;

    // Emulates when the network settings say so at construction.
    UDPQueuingDevice();
    ~UDPQueuingDevice();
    UDPQueuingDevice(const UDPQueuingDevice&) = delete;
    UDPQueuingDevice& operator=(const UDPQueuingDevice&) = delete;

    // Builds the packet's datagram, stamped with the time the caller has just
    // read, and queues it.
    void Send(PacketOut* pPacket, Time tNow);
    // The next datagram due for sending, with a reference for the caller, and
    // its destination; false with no buffer when none is due.
    bool GetDatagramToSend(Buffer** ppBuffer, InetAddress& oAddress);
    void DatagramReceived(Buffer* pBuffer, const InetAddress& oAddress);
    // The next received packet, with a reference for the caller, or null
    // once no datagram is due; those that do not decode on the way are
    // dropped and counted.
    PacketIn* GetReceivedPacket();
    // The datagrams dropped since the last call because they did not decode.
    uint32_t TakeUndecodableCount();
    uint32_t GetOutputCount() const { return m_oOutputSide.GetCount(); }
    // Anything on the way out, also what an emulated link still delays.
    bool HasOutput() const;
    // Zero when the output side is empty.
    Time GetFirstOutputDueTime() const { return m_oOutputSide.GetFirstDueTime(); }
    static bool IsCongested();
    bool IsOutputLate() const;

private:
    VirtualQueuingDevice m_oOutputSide;
    VirtualQueuingDevice m_oInputSide;
    std::unique_ptr<VirtualSocket> m_pOutputSocket;
    std::unique_ptr<VirtualLatency> m_pOutputLatency;
    std::unique_ptr<VirtualLatency> m_pInputLatency;
    std::unique_ptr<VirtualRouter> m_pInputRouter;
    std::unique_ptr<VirtualSocket> m_pInputSocket;
    VirtualQueuingDevice* m_pOutputTail;
    VirtualQueuingDevice* m_pInputHead;
    uint32_t m_ulUndecodable = 0;
};

}  // namespace netkit
