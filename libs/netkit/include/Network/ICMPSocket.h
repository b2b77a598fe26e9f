#pragma once
// Reads the ICMP reports of unreachable ports, so that a vanished peer is
// noticed before its silence time-out.
#include <cstdint>

#include "Network/Socket.h"

namespace netkit {

class ICMPSocket : public Socket {
public:
    static constexpr uint32_t RECEIVE_BUFFER_SIZE = 4096;
    static constexpr uint32_t IP_HEADER_SIZE = 20;
    static constexpr uint8_t TYPE_UNREACHABLE = 3;
    static constexpr uint8_t CODE_PORT_UNREACHABLE = 3;
    static constexpr uint8_t PROTOCOL_QUOTED_UDP = 17;
    // IP header, ICMP header, the quoted IP header and the quoted ports.
    static constexpr uint32_t MIN_REPORT_SIZE = 20 + 8 + 20 + 4;

    ICMPSocket();
    ~ICMPSocket() override;

    void SetEvent(Event* pEvent) { m_oAsyncIOContext.SetEvent(pEvent); }
    // Binds to the any-address.
    bool Bind();
    bool StartReceive();
    // The result of the reception (0 on success). When the message reports an
    // unreachable port of a UDP datagram, the out address receives the
    // datagram's destination and the out port its source port; otherwise both
    // are left untouched.
    uint32_t OnReceive(InetAddress& oUnreachable, uint16_t& usSourcePort);
    // Reads one ICMP message as received (IP header first); true, with the
    // out values set, for a port-unreachable report on a UDP datagram.
    static bool ParseReport(const uint8_t* pucReport, uint32_t ulSize, InetAddress& oUnreachable,
                            uint16_t& usSourcePort);

private:
    InetAddress m_oSourceAddress;
    Buffer* m_pBuffer;
    AsyncIOContext m_oAsyncIOContext;
    bool m_bRecvPending = false;
};

}  // namespace netkit
