#pragma once
// The loopback address at a port (0: the system chooses one on bind).
#include "platsock/WinSockAddress.h"

inline platsock::SOCKADDR_IN Loopback(uint16_t port)
{
    platsock::SOCKADDR_IN address{};
    address.sin_family = platsock::AF_INET;
    address.sin_port = platsock::htons(port);
    address.sin_addr.s_addr = platsock::htonl(platsock::INADDR_LOOPBACK);
    return address;
}
