#pragma once
// Stream sockets and the waits on sockets, with the WinSock 2 call shapes:
// connecting, listening with a backlog, accepting, sending and receiving;
// select, and WSAEventSelect, which ties an event to a socket's network events.
//
// A socket is blocking until ioctlsocket(FIONBIO) makes it non-blocking, as in
// WinSock; underneath every socket is non-blocking and the layer waits itself.
// A non-blocking connect answers WSAEWOULDBLOCK while it is under way; select
// then reports the socket writable once it is connected and in the exception
// set when it failed. connect and send also serve a datagram socket (a fixed
// peer, and sending to it).
#include "platsock/WinSockEvent.h"
#include "platsock/WinSockSocket.h"

namespace platsock {

constexpr int SOMAXCONN = 0x7FFFFFFF;

int connect(SOCKET s, const SOCKADDR* name, int nameLength);
int listen(SOCKET s, int backlog);
// The new socket is blocking, whatever the listening socket is.
SOCKET accept(SOCKET s, SOCKADDR* address, int* addressLength);
// flags must be 0. A blocking socket sends everything before it returns.
int send(SOCKET s, const char* data, int length, int flags);
// flags must be 0. 0 when the peer has closed the connection.
int recv(SOCKET s, char* data, int length, int flags);

// select's socket sets: a count and up to 64 sockets, as WinSock has them. The
// system headers own the FD_ macro names, so the set operations are functions.
constexpr unsigned SOCKET_SET_SIZE = 64;
struct fd_set {
    unsigned fd_count;
    SOCKET fd_array[SOCKET_SET_SIZE];
};
struct timeval {
    long tv_sec;
    long tv_usec;
};
void FdZero(fd_set* set);
// A socket already in the set, or a full set, is left as it is.
void FdSet(SOCKET s, fd_set* set);
BOOL FdIsSet(SOCKET s, const fd_set* set);

// nfds is ignored. The sets are rewritten to the sockets that are ready, and
// the count of those is returned: 0 on time-out (a null time-out waits without
// limit), SOCKET_ERROR on failure. A socket closed by the peer or reset reads
// as readable (recv then tells which).
int select(int nfds, fd_set* readSet, fd_set* writeSet, fd_set* exceptSet, const timeval* timeout);
// select that also ends, with 0 and empty sets, when the event is set (it is
// not reset): a thread waiting on sockets can be woken from another thread.
// A null event makes it a plain select.
int SelectWithEvent(fd_set* readSet, fd_set* writeSet, fd_set* exceptSet, const timeval* timeout, WSAEVENT event);

// Network events for WSAEventSelect.
constexpr long FD_READ = 0x01;
constexpr long FD_WRITE = 0x02;
constexpr long FD_OOB = 0x04;
constexpr long FD_ACCEPT = 0x08;
constexpr long FD_CONNECT = 0x10;
constexpr long FD_CLOSE = 0x20;

// Ties the event to the socket (replacing an earlier tie; 0 events unties it)
// and makes the socket non-blocking. A wait on the event then also sets it when
// one of the chosen events happens: FD_READ, FD_ACCEPT and FD_CLOSE while there
// is something to read, accept or learn; FD_WRITE once when the tie is made on
// a socket that can send, and again once a send that would have blocked can go
// on; FD_CONNECT when a connection under way completes or fails.
int WSAEventSelect(SOCKET s, WSAEVENT event, long networkEvents);

}  // namespace platsock
