/*
 * Receives ICMP port-unreachable reports and extracts the peer and the local UDP port they
 * concern. Bind prepares the socket, StartReceive begins one asynchronous read, and OnReceive
 * collects and parses it. Each further report needs another StartReceive.
 */
#include "Network/ICMPSocket.h"

#include <cstring>

#include "Utility/Platform.h"

namespace netkit {

ICMPSocket::ICMPSocket() : Socket(PROTOCOL_ICMP), m_pBuffer(new Buffer(RECEIVE_BUFFER_SIZE)) {}

ICMPSocket::~ICMPSocket()
{
    // The buffer may be the target of a pending receive until the socket closes.
    Close();
    m_pBuffer->Release();
}

bool ICMPSocket::Bind()
{
    if (!SetBuffers() || !SetNonBlocking(true)) return false;
    InetAddress oAny;
    return Socket::Bind(oAny);
}

// The pending read writes to the buffer, source address and context after this returns, so they
// are members and only one read may be pending at a time.
bool ICMPSocket::StartReceive()
{
    m_bRecvPending = true;
    m_oAsyncIOContext.Reset();
    uint32_t ulBytes = 0;
    if (RecvFrom(*m_pBuffer, m_oSourceAddress, ulBytes, m_oAsyncIOContext) != 0) {
        m_bRecvPending = false;
        return false;
    }
    return true;
}

// Zero means that bytes arrived, not that they held a matching report: otherwise both outputs keep
// the caller's values.
uint32_t ICMPSocket::OnReceive(InetAddress& oUnreachable, uint16_t& usSourcePort)
{
    uint32_t ulTransferred = 0;
    const uint32_t ulResult = GetResult(m_oAsyncIOContext, ulTransferred);
    m_bRecvPending = false;
    if (ulResult != 0) return ulResult;
    m_pBuffer->SetContentSize(ulTransferred);
    ParseReport(m_pBuffer->GetData(), ulTransferred, oUnreachable, usSourcePort);
    return 0;
}

// The outer IP header takes bytes 0 to 19, the ICMP header 20 to 27, the quoted IP header 28 to
// 47, and the quoted UDP header starts at 48. So 44 is the quoted destination address, and 48 and
// 50 are the source and destination ports.
bool ICMPSocket::ParseReport(const uint8_t* pucReport, uint32_t ulSize, InetAddress& oUnreachable,
                             uint16_t& usSourcePort)
{
    // Reports come from the network: only a whole one, whose two IP headers have
    // no options, is read.
    if (ulSize < MIN_REPORT_SIZE || pucReport[0] != 0x45 || pucReport[28] != 0x45) return false;
    if (pucReport[20] != TYPE_UNREACHABLE || pucReport[21] != CODE_PORT_UNREACHABLE) return false;
    if (pucReport[28 + 9] != PROTOCOL_QUOTED_UDP) return false;
    uint32_t ulAddress;
    uint16_t usSource, usPort;
    std::memcpy(&ulAddress, pucReport + 44, sizeof ulAddress);
    std::memcpy(&usSource, pucReport + 48, sizeof usSource);
    std::memcpy(&usPort, pucReport + 50, sizeof usPort);
    oUnreachable.SetRawAddress(ulAddress);
    oUnreachable.GetSockAddr()->sin_port = usPort;
    usSourcePort = platsock::ntohs(usSource);
    return true;
}

}  // namespace netkit
