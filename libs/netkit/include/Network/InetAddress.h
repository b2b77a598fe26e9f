#pragma once
// The kit's IPv4 socket address: a 16-byte socket address in the WinSock layout,
// with address and port stored in network byte order.
#include <cstdint>

#include "platsock/WinSockAddress.h"

namespace netkit {

class InetAddress {
public:
    InetAddress();
    InetAddress(uint32_t ulHostAddress, uint16_t usHostPort);

    // A dotted address or a host name; false with "Could not connect" when the
    // text neither parses nor resolves.
    bool SetHost(const char* szHost);
    void SetAddress(uint32_t ulHostAddress);
    uint32_t GetAddress() const;
    void SetRawAddress(uint32_t ulNetworkAddress);
    void SetPort(uint16_t usHostPort);
    uint16_t GetPort() const;
    const platsock::SOCKADDR_IN* GetSockAddr() const { return &m_oSockAddr; }
    platsock::SOCKADDR_IN* GetSockAddr() { return &m_oSockAddr; }
    uint64_t GetKey() const;

    // "%s:%d": the dotted address and the port; the destination holds 22 bytes.
    void ToText(char* szDest) const;
    void Trace(uint32_t ulCategory) const;

    bool operator==(const InetAddress& other) const;
    bool operator<(const InetAddress& other) const { return GetKey() < other.GetKey(); }

private:
    // Held in place: packets, datagrams and messages each carry an address.
    platsock::SOCKADDR_IN m_oSockAddr{};
};

}  // namespace netkit
