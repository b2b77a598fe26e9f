#pragma once
// The machine's IPv4 interfaces through WSAIoctl, as SIO_GET_INTERFACE_LIST
// reports them.
#include <cstdint>

#include "platsock/WinSockSocket.h"

namespace platsock {

constexpr DWORD SIO_GET_INTERFACE_LIST = 0x4004747F;

constexpr ULONG IFF_UP = 0x01;
constexpr ULONG IFF_BROADCAST = 0x02;
constexpr ULONG IFF_LOOPBACK = 0x04;
constexpr ULONG IFF_POINTTOPOINT = 0x08;
constexpr ULONG IFF_MULTICAST = 0x10;

// 24 bytes: room for the addresses of every family the record was made for.
union sockaddr_gen {
    SOCKADDR Address;
    SOCKADDR_IN AddressIn;
    char padding[24];
};

struct INTERFACE_INFO {
    ULONG iiFlags;
    sockaddr_gen iiAddress;
    sockaddr_gen iiBroadcastAddress;
    sockaddr_gen iiNetmask;
};

// Only SIO_GET_INTERFACE_LIST, without overlapped record. The entries fill the
// output buffer; when they do not all fit, the call fails with WSAEFAULT and
// bytesReturned gives the size they need.
int WSAIoctl(SOCKET s, DWORD code, void* input, DWORD inputLength, void* output, DWORD outputLength,
             DWORD* bytesReturned, WSAOVERLAPPED* overlapped, LPWSAOVERLAPPED_COMPLETION_ROUTINE completion);

}  // namespace platsock
