#pragma once

namespace quro_ipd {

// Starts the sockets library asking for version major.minor: true when it
// reports exactly that version, otherwise it is released again and false
// returned. The library's users ask for 2.0.
bool StartWinSock(unsigned major, unsigned minor);

}  // namespace quro_ipd
