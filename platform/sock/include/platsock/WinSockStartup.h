#pragma once
// WinSock start-up and clean-up. On Linux the sockets need no start-up, so both
// succeed without doing anything; the version asked for is reported back.
#include "platwin/WinTypes.h"

namespace platsock {

constexpr WORD MAKEWORD(BYTE low, BYTE high) { return static_cast<WORD>(low | (high << 8)); }
constexpr int WSADESCRIPTION_LEN = 256;
constexpr int WSASYS_STATUS_LEN = 128;

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
};

// 0 on success, else the error code.
int WSAStartup(WORD versionRequested, WSADATA* data);
int WSACleanup();
// The calling thread's last socket error: WinSock codes from the socket calls,
// errno values from name resolution.
int WSAGetLastError();
void WSASetLastError(int error);

}  // namespace platsock
