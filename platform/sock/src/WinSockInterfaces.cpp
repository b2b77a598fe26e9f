/*
 * Answers one control code by turning the native interface list into an array of INTERFACE_INFO in
 * the caller's buffer. The socket handle is only checked against the table, under its lock, and
 * that lock is dropped before the interfaces are listed. The size needed is reported before the
 * room is checked, so a caller can fail once, read the size and come back with a larger buffer.
 */
#include "platsock/WinSockInterfaces.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "NativeSocket.h"
#include "SocketTable.h"
#include "platsock/WinSockStartup.h"

namespace platsock {

namespace {

sockaddr_gen MakeAddress(uint32_t networkAddress)
{
    sockaddr_gen address;
    // Clears the whole union, so the port and the padding don't carry stack bytes to the caller.
    std::memset(&address, 0, sizeof address);
    address.AddressIn.sin_family = AF_INET;
    address.AddressIn.sin_addr.s_addr = networkAddress;
    return address;
}

}  // namespace

int WSAIoctl(SOCKET s, DWORD code, void*, DWORD, void* output, DWORD outputLength, DWORD* bytesReturned,
             WSAOVERLAPPED* overlapped, LPWSAOVERLAPPED_COMPLETION_ROUTINE completion)
{
    if (code != SIO_GET_INTERFACE_LIST || overlapped || completion) {
        WSASetLastError(WSAEINVAL);
        return SOCKET_ERROR;
    }
    {
        detail::SocketTable& table = detail::SocketTable::Get();
        std::lock_guard lock(table.GetMutex());
        if (!table.Find(s)) {
            WSASetLastError(WSAENOTSOCK);
            return SOCKET_ERROR;
        }
    }
    std::vector<native::Interface> list;
    if (const int result = native::ListInterfaces(list); result < 0) {
        WSASetLastError(native::ToWinSockError(-result));
        return SOCKET_ERROR;
    }
    const DWORD needed = static_cast<DWORD>(list.size() * sizeof(INTERFACE_INFO));
    if (bytesReturned) *bytesReturned = needed;
    // Nothing is written unless the whole list fits: with three interfaces and room for two, the
    // call fails and the buffer stays untouched.
    if (!output || outputLength < needed) {
        WSASetLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    auto* entries = static_cast<INTERFACE_INFO*>(output);
    for (size_t i = 0; i < list.size(); ++i) {
        const native::Interface& item = list[i];
        INTERFACE_INFO info;
        info.iiFlags = (item.up ? IFF_UP : 0) | (item.canBroadcast ? IFF_BROADCAST : 0) |
                       (item.loopback ? IFF_LOOPBACK : 0) | (item.pointToPoint ? IFF_POINTTOPOINT : 0) |
                       (item.multicast ? IFF_MULTICAST : 0);
        info.iiAddress = MakeAddress(item.address);
        info.iiBroadcastAddress = MakeAddress(item.broadcast);
        info.iiNetmask = MakeAddress(item.mask);
        // Copying by bytes puts no alignment demand on the caller's buffer.
        std::memcpy(&entries[i], &info, sizeof info);
    }
    return 0;
}

}  // namespace platsock
