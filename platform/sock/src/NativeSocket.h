#pragma once
// The POSIX calls under the WinSock layer, with names of our own: the system
// headers define many WinSock names as macros with other values, so only
// NativeSocket.cpp includes them. Addresses and ports are in network order;
// failures return -errno.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace platsock::native {

int OpenDatagram();
// A counter descriptor that polls readable while it is not zero.
int OpenCounter();
void RaiseCounter(int fd);
void ClearCounter(int fd);
int Close(int fd);

int Bind(int fd, uint32_t address, uint16_t port);
int LocalName(int fd, uint32_t* address, uint16_t* port);

enum class Option { SendBuffer, ReceiveBuffer, Broadcast, ReuseAddress, Debug, NoDelay };
int SetOption(int fd, Option option, int value);
// how: 0 receive, 1 send, 2 both.
int Shutdown(int fd, int how);

// Bytes sent or -errno; never blocks.
long SendTo(int fd, const void* data, size_t size, uint32_t address, uint16_t port);
// Bytes received or -errno; never blocks. `whole` is the datagram's full size,
// larger than `size` when it was cut.
long ReceiveFrom(int fd, void* data, size_t size, uint32_t* address, uint16_t* port, size_t* whole);

// One ICMP report from the socket's error queue, in the form of a raw ICMP read.
using ReportSink = std::function<void(const uint8_t* report, size_t size, uint32_t offender)>;
// Reads the socket's error queue to the end, handing each ICMP report on.
void DrainErrors(int fd, const ReportSink& sink);

struct PollEntry {
    int fd;
    bool wantRead;
    bool wantWrite;
    bool readable = false;
    bool writable = false;
    bool failed = false;
};
// Waits without limit; false when interrupted.
bool Poll(std::vector<PollEntry>& entries);

struct Interface {
    uint32_t address;
    uint32_t mask;
    uint32_t broadcast;
    bool up, canBroadcast, loopback, pointToPoint, multicast;
};
int ListInterfaces(std::vector<Interface>& list);

// The WinSock code of an errno value.
int ToWinSockError(int errnoValue);

}  // namespace platsock::native
