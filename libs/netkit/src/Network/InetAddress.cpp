/*
 * Wraps an IPv4 address and port kept in network byte order, converting to and from host order at
 * its setters and getters. SetHost fills the address from dotted text or a name lookup and reports
 * failure through SystemError. Comparison and GetKey use the stored form directly.
 */
#include "Network/InetAddress.h"

#include <cstdio>
#include <cstring>

#include "Network/NetworkErrors.h"
#include "Utility/Trace.h"
#include "platsock/WinSockStartup.h"

namespace netkit {

using namespace platsock;

namespace {
constexpr uint32_t kNetworkTraces = 8;
}  // namespace

InetAddress::InetAddress() { m_oSockAddr.sin_family = AF_INET; }

InetAddress::InetAddress(uint32_t ulHostAddress, uint16_t usHostPort) : InetAddress()
{
    SetAddress(ulHostAddress);
    SetPort(usHostPort);
}

bool InetAddress::SetHost(const char* szHost)
{
    m_oSockAddr.sin_family = AF_INET;
    if (!szHost) {
        SystemError::SetLast(0, 0, SYSTEMERROR_NET_COULD_NOT_CONNECT, 0);
        return false;
    }
    // Dotted text is tried first, as it needs no name lookup, which may block. The port is not
    // touched here.
    const uint32_t ulAddress = inet_addr(szHost);
    if (ulAddress != INADDR_NONE) {
        m_oSockAddr.sin_addr.s_addr = ulAddress;
        NK_TRACE(kNetworkTraces, "Address IP %s", szHost);
        return true;
    }
    if (HOSTENT* pHost = gethostbyname(szHost); pHost && pHost->h_addr_list[0]) {
        // Only the host's first address is used. It is already in network order, so it is copied
        // without conversion.
        std::memcpy(&m_oSockAddr.sin_addr.s_addr, pHost->h_addr_list[0], 4);
        return true;
    }
    // A failed lookup leaves the former address in place.
    SystemError::SetLast(0, 0, SYSTEMERROR_NET_COULD_NOT_CONNECT, static_cast<uint32_t>(WSAGetLastError()));
    return false;
}

void InetAddress::SetAddress(uint32_t ulHostAddress) { m_oSockAddr.sin_addr.s_addr = htonl(ulHostAddress); }

uint32_t InetAddress::GetAddress() const { return ntohl(m_oSockAddr.sin_addr.s_addr); }

// For an address already in network order, such as one copied out of a packet; SetAddress would
// swap it on a little-endian machine.
void InetAddress::SetRawAddress(uint32_t ulNetworkAddress) { m_oSockAddr.sin_addr.s_addr = ulNetworkAddress; }

void InetAddress::SetPort(uint16_t usHostPort) { m_oSockAddr.sin_port = htons(usHostPort); }

uint16_t InetAddress::GetPort() const { return ntohs(m_oSockAddr.sin_port); }

// The address fills the upper 32 bits and the port the lowest 16, so two keys are equal exactly
// when operator== holds.
uint64_t InetAddress::GetKey() const
{
    return static_cast<uint64_t>(m_oSockAddr.sin_addr.s_addr) << 32 | m_oSockAddr.sin_port;
}

void InetAddress::ToText(char* szDest) const
{
    const char* szDotted = inet_ntoa(m_oSockAddr.sin_addr);
    std::snprintf(szDest, 22, "%s:%d", szDotted ? szDotted : "", static_cast<int>(GetPort()));
}

void InetAddress::Trace(uint32_t ulCategory) const
{
    char szText[22];
    ToText(szText);
    NK_TRACE(ulCategory, "%s", szText);
}

bool InetAddress::operator==(const InetAddress& other) const
{
    return m_oSockAddr.sin_addr.s_addr == other.m_oSockAddr.sin_addr.s_addr &&
           m_oSockAddr.sin_port == other.m_oSockAddr.sin_port;
}

}  // namespace netkit
