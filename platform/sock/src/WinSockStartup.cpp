/*
 * Keeps the last socket error and answers startup and cleanup, which hold no state and so need no
 * pairing.
 */
#include "platsock/WinSockStartup.h"

#include <cerrno>
#include <cstdio>

namespace platsock {

namespace {
// One value per thread, so a failure on one thread can't overwrite the code another is about to
// read.
thread_local int tLastError = 0;
}

int WSAStartup(WORD versionRequested, WSADATA* data)
{
    if (!data) return EFAULT;
    *data = WSADATA{};
    // Whatever version is asked for is accepted and echoed back.
    data->wVersion = versionRequested;
    data->wHighVersion = MAKEWORD(2, 2);
    data->iMaxSockets = 0x7FFF;
    data->iMaxUdpDg = 0xFFFF;
    std::snprintf(data->szDescription, sizeof data->szDescription, "POSIX sockets");
    std::snprintf(data->szSystemStatus, sizeof data->szSystemStatus, "Running");
    return 0;
}

int WSACleanup() { return 0; }

int WSAGetLastError() { return tLastError; }

void WSASetLastError(int error) { tLastError = error; }

}  // namespace platsock
