#pragma once
// A stranger on the network: it sends datagrams that do not decode (random
// bytes, cut packets, packets whose checksum is wrong) to every UDP port a
// process has bound, from an address of its own.
#include <netinet/in.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace junk {

// The UDP sockets the process has bound, as the system lists them; a socket
// bound to every address is reached on the loop-back address.
std::vector<sockaddr_in> BoundUdpPorts(pid_t pid);

// Sends uCount datagrams to each target from a socket bound to the address
// (port chosen by the system), the three kinds in turn; the number sent.
size_t SendJunk(const std::vector<sockaddr_in>& targets, unsigned uCount, const std::string& from, unsigned uSeed);

// "address:port" of each target, for messages.
std::string Describe(const std::vector<sockaddr_in>& targets);

}  // namespace junk
