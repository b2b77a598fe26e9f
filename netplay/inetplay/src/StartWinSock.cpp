/*
 * Starts Winsock and accepts only the exact version asked for.
 */
#include "inetplay/StartWinSock.h"

#include "platsock/WinSockStartup.h"

namespace quro_ipd {

bool StartWinSock(unsigned major, unsigned minor)
{
    using namespace platsock;
    const WORD version = MAKEWORD(static_cast<BYTE>(major), static_cast<BYTE>(minor));
    WSADATA data;
    if (WSAStartup(version, &data) != 0) return false;
    // WSAStartup can succeed with a lower version; that start is undone here.
    if (data.wVersion != version) {
        WSACleanup();
        return false;
    }
    return true;
}

}  // namespace quro_ipd
