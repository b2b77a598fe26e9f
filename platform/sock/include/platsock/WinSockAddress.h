#pragma once
// IPv4 socket addresses and name resolution in the WinSock layout and shapes.
// Addresses and ports in these records are in network byte order.
#include <cstdint>

namespace platsock {

constexpr uint16_t AF_INET = 2;
constexpr uint32_t INADDR_ANY = 0x00000000;
constexpr uint32_t INADDR_NONE = 0xFFFFFFFF;
constexpr uint32_t INADDR_LOOPBACK = 0x7F000001;
constexpr uint32_t INADDR_BROADCAST = 0xFFFFFFFF;

struct IN_ADDR {
    uint32_t s_addr;
};

// 16 bytes: family, port, address, 8 bytes of padding.
struct SOCKADDR_IN {
    int16_t sin_family;
    uint16_t sin_port;
    IN_ADDR sin_addr;
    char sin_zero[8];
};
static_assert(sizeof(SOCKADDR_IN) == 16);

struct HOSTENT {
    char* h_name;
    char** h_aliases;
    int16_t h_addrtype;
    int16_t h_length;
    char** h_addr_list;
};

uint16_t htons(uint16_t value);
uint16_t ntohs(uint16_t value);
uint32_t htonl(uint32_t value);
uint32_t ntohl(uint32_t value);

// The dotted address in network order, INADDR_NONE when the text is not one.
uint32_t inet_addr(const char* text);
// The dotted form, in a per-thread buffer valid until the thread's next call.
const char* inet_ntoa(IN_ADDR address);
// IPv4 addresses of a name, in a per-thread record valid until the thread's
// next call; null with the error in WSAGetLastError when it does not resolve.
HOSTENT* gethostbyname(const char* name);
int gethostname(char* name, int size);

}  // namespace platsock
