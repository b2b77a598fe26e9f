#pragma once
// The meta server's side of the list protocol, built with the library's packet
// writer: what the tests' meta-server stand-in sends and the fuzz seeds hold.
#include <vector>

#include "inetplay/Packets.h"

namespace quro_ipd::test {

Packet WriteListGreeting();
// As many entries as fit in one packet.
Packet WriteListEntries(const std::vector<GameEntry>& entries);
Packet WriteListEnd();

}  // namespace quro_ipd::test
