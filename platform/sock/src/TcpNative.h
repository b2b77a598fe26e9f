#pragma once
// The POSIX calls under the stream sockets and the socket waits, beside those of
// NativeSocket.h and with the same rules: addresses and ports in network order,
// failures as -errno, nothing blocks but the poll.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "NativeSocket.h"

namespace platsock::native {

int OpenStream();
// 0 once connected, -EINPROGRESS while under way.
int Connect(int fd, uint32_t address, uint16_t port);
int Listen(int fd, int backlog);
// The new descriptor (non-blocking) and the peer's address.
int Accept(int fd, uint32_t* address, uint16_t* port);
long Send(int fd, const void* data, size_t size);
long Receive(int fd, void* data, size_t size);
// The error a connection under way ended with (0 when it is connected), taken
// from the socket; -errno when it cannot be read.
int TakeSocketError(int fd);

// Waits up to timeoutMs (-1 without limit) and fills in the entries' results;
// the number of ready entries, or -errno.
int PollFor(std::vector<PollEntry>& entries, int timeoutMs);

// The WinSock code of an errno value from a stream call.
int ToStreamError(int errnoValue);

}  // namespace platsock::native
