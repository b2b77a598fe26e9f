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
int OpenStream();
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

// 0 once connected, -EINPROGRESS while a stream connection is under way.
int Connect(int fd, uint32_t address, uint16_t port);
int Listen(int fd, int backlog);
// The new descriptor (non-blocking) and the peer's address.
int Accept(int fd, uint32_t* address, uint16_t* port);
// The error a connection under way ended with (0 when it is connected), taken
// from the socket; -errno when it cannot be read.
int TakeSocketError(int fd);
// On a connected socket: bytes moved or -errno; never blocks.
long Send(int fd, const void* data, size_t size);
long Receive(int fd, void* data, size_t size);

// Bytes sent or -errno; never blocks.
long SendTo(int fd, const void* data, size_t size, uint32_t address, uint16_t port);
// Bytes received or -errno; never blocks. `whole` is the datagram's full size,
// larger than `size` when it was cut.
long ReceiveFrom(int fd, void* data, size_t size, uint32_t* address, uint16_t* port, size_t* whole);

// Up to `count` datagrams at once into the slots, without waiting: how many
// came, or -errno when none did. A slot's `whole` beyond its size means the
// datagram was cut.
struct DatagramSlot {
    void* data;
    size_t size;
    size_t whole;
    uint32_t address;
    uint16_t port;
};
long ReceiveBatch(int fd, DatagramSlot* slots, size_t count);
// Sends the slots' datagrams in order, without waiting: how many went, or
// -errno when the first could not.
long SendBatch(int fd, const DatagramSlot* slots, size_t count);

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
// Waits up to timeoutMs (-1 without limit) and fills in the entries' results;
// the number of ready entries, or -errno.
int Poll(std::vector<PollEntry>& entries, int timeoutMs);

struct Interface {
    uint32_t address;
    uint32_t mask;
    uint32_t broadcast;
    bool up, canBroadcast, loopback, pointToPoint, multicast;
};
int ListInterfaces(std::vector<Interface>& list);

// The WinSock code of an errno value. A datagram socket learns of an
// unreachable port on a later call: WinSock reports that as a reset, where a
// stream connection is refused.
int ToWinSockError(int errnoValue, bool datagram = false);

}  // namespace platsock::native
