#pragma once
// Sockets with the WinSock 2 call shapes: creation, binding, options, shutdown,
// and overlapped datagram sends and receives whose completion sets the event of
// the overlapped record. Stream sockets and the waits on sockets are declared in
// WinSockTcp.h, over the same sockets.
//
// Every socket is non-blocking underneath. An overlapped call completes at once
// when it can; otherwise it stays pending and the layer's I/O thread completes it
// (moves the bytes, stores status and count in the record, sets the event) as
// soon as the socket is ready. Closing a socket aborts what is pending on it.
//
// A raw ICMP socket needs rights a game does not have. SOCK_RAW with IPPROTO_ICMP
// therefore opens a report socket: it receives the ICMP reports that the
// process's datagram sockets are handed by the system (destination unreachable
// and the like), each in the form a raw socket reads them: a 20-byte IP header,
// the ICMP message and the IP and UDP headers of the datagram it answers.
#include <cstdint>

#include "platsock/WinSockAddress.h"
#include "platwin/WinHandle.h"
#include "platwin/WinTypes.h"

namespace platsock {

using SOCKET = uintptr_t;
constexpr SOCKET INVALID_SOCKET = ~SOCKET{0};
constexpr int SOCKET_ERROR = -1;

constexpr int SOCK_STREAM = 1;
constexpr int SOCK_DGRAM = 2;
constexpr int SOCK_RAW = 3;
constexpr int IPPROTO_IP = 0;
constexpr int IPPROTO_ICMP = 1;
constexpr int IPPROTO_TCP = 6;
constexpr int IPPROTO_UDP = 17;
constexpr DWORD WSA_FLAG_OVERLAPPED = 0x01;

// Option levels and names.
constexpr int SOL_SOCKET = 0xFFFF;
constexpr int SO_DEBUG = 0x0001;
constexpr int SO_REUSEADDR = 0x0004;
constexpr int SO_BROADCAST = 0x0020;
constexpr int SO_SNDBUF = 0x1001;
constexpr int SO_RCVBUF = 0x1002;
constexpr int TCP_NODELAY = 0x0001;

constexpr long FIONBIO = static_cast<long>(0x8004667E);

constexpr int SD_RECEIVE = 0;
constexpr int SD_SEND = 1;
constexpr int SD_BOTH = 2;

// Error codes as WSAGetLastError and the overlapped record report them.
constexpr int WSA_IO_PENDING = 997;
constexpr int WSA_IO_INCOMPLETE = 996;
constexpr int WSA_OPERATION_ABORTED = 995;
constexpr int WSA_INVALID_HANDLE = 6;
constexpr int WSA_INVALID_PARAMETER = 87;
constexpr int WSAEINTR = 10004;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAEALREADY = 10037;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEDESTADDRREQ = 10039;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAEPROTOTYPE = 10041;
constexpr int WSAENOPROTOOPT = 10042;
constexpr int WSAEPROTONOSUPPORT = 10043;
constexpr int WSAESOCKTNOSUPPORT = 10044;
constexpr int WSAEOPNOTSUPP = 10045;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAEISCONN = 10056;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAESHUTDOWN = 10058;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAEHOSTUNREACH = 10065;

struct SOCKADDR {
    uint16_t sa_family;
    char sa_data[14];
};
static_assert(sizeof(SOCKADDR) == sizeof(SOCKADDR_IN));

struct WSABUF {
    ULONG len;
    char* buf;
};

// Internal holds the status (WSA_IO_PENDING while pending, else 0 or the error)
// and InternalHigh the bytes moved; hEvent is set when the operation completes.
struct WSAOVERLAPPED {
    uintptr_t Internal;
    uintptr_t InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
};

// Completion routines are not supported: pass null.
using LPWSAOVERLAPPED_COMPLETION_ROUTINE = void (*)(DWORD error, DWORD bytes, WSAOVERLAPPED* overlapped,
                                                    DWORD flags);

// Only AF_INET. The protocol info and group must be null and 0.
SOCKET WSASocketA(int family, int type, int protocol, void* protocolInfo, unsigned group, DWORD flags);
SOCKET socket(int family, int type, int protocol);
int bind(SOCKET s, const SOCKADDR* name, int nameLength);
int getsockname(SOCKET s, SOCKADDR* name, int* nameLength);
int setsockopt(SOCKET s, int level, int name, const char* value, int valueLength);
int ioctlsocket(SOCKET s, long command, ULONG* argument);
int shutdown(SOCKET s, int how);
int closesocket(SOCKET s);

// The buffers are gathered (send) or filled in order (receive). A datagram larger
// than the receive buffers fails with WSAEMSGSIZE after filling them.
int WSASendTo(SOCKET s, WSABUF* buffers, DWORD bufferCount, DWORD* bytesSent, DWORD flags, const SOCKADDR* to,
              int toLength, WSAOVERLAPPED* overlapped, LPWSAOVERLAPPED_COMPLETION_ROUTINE completion);
int WSARecvFrom(SOCKET s, WSABUF* buffers, DWORD bufferCount, DWORD* bytesReceived, DWORD* flags, SOCKADDR* from,
                int* fromLength, WSAOVERLAPPED* overlapped, LPWSAOVERLAPPED_COMPLETION_ROUTINE completion);
BOOL WSAGetOverlappedResult(SOCKET s, WSAOVERLAPPED* overlapped, DWORD* transferred, BOOL wait, DWORD* flags);

// The plain calls, which never wait: WSAEWOULDBLOCK when the datagram cannot
// go, or none has come. flags must be 0. The bytes moved otherwise.
int sendto(SOCKET s, const char* data, int length, int flags, const SOCKADDR* to, int toLength);
int recvfrom(SOCKET s, char* data, int length, int flags, SOCKADDR* from, int* fromLength);

// Not WinSock: up to `count` datagrams of a datagram socket at once, never
// waiting. Returns how many came, or SOCKET_ERROR (WSAEWOULDBLOCK when none
// had). A datagram larger than its buffer is cut and its status is WSAEMSGSIZE.
struct DatagramBuffer {
    char* data;
    int size;
    int received;
    int status;
    SOCKADDR_IN from;
};
int recvbatch(SOCKET s, DatagramBuffer* datagrams, int count);
// Not WinSock: sends the datagrams in order to their `from` addresses (`size`
// bytes each), never waiting. Returns how many went, or SOCKET_ERROR when the
// first could not (WSAEWOULDBLOCK when the socket has no room).
int sendbatch(SOCKET s, const DatagramBuffer* datagrams, int count);

// Not WinSock: a wait handle (platwin/WinHandle.h) that is signalled while the
// socket has something to read, or, with SetDescriptorInterest, room to send;
// for a thread that waits on its sockets and its events at once. Close it
// before the socket.
HANDLE CreateSocketWaitHandle(SOCKET s);

}  // namespace platsock
