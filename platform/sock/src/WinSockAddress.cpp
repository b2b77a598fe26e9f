/*
 * Converts between IPv4 addresses, their text and host names by way of the system's own calls. The
 * text from inet_ntoa and the record from gethostbyname live in storage kept per thread: the
 * caller must not free them, and the next call of the same function on that thread overwrites
 * them.
 */
#include "platsock/WinSockAddress.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platsock/WinSockStartup.h"

namespace platsock {

uint32_t inet_addr(const char* text)
{
    if (!text) return INADDR_NONE;
    in_addr address{};
    // inet_aton takes the same short forms ("127.1", hexadecimal parts) as WinSock.
    if (::inet_aton(text, &address) == 0) return INADDR_NONE;
    return address.s_addr;
}

const char* inet_ntoa(IN_ADDR address)
{
    thread_local char text[INET_ADDRSTRLEN];
    in_addr native{};
    native.s_addr = address.s_addr;
    if (!::inet_ntop(AF_INET, &native, text, sizeof text)) return nullptr;
    return text;
}

HOSTENT* gethostbyname(const char* name)
{
    struct Record {
        std::vector<char> name;
        std::vector<uint32_t> addresses;
        std::vector<char*> list;
        char* aliases[1] = {nullptr};
        HOSTENT host{};
    };
    thread_local Record record;
    if (!name) {
        WSASetLastError(EINVAL);
        return nullptr;
    }
    // AF_INET is what makes the cast to sockaddr_in below valid; naming one socket type keeps an
    // address from being listed once per type.
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int result = ::getaddrinfo(name, nullptr, &hints, &found);
    if (result != 0 || !found) {
        // errno holds the cause only for EAI_SYSTEM; other resolver failures share one code.
        WSASetLastError(result == EAI_SYSTEM ? errno : EHOSTUNREACH);
        return nullptr;
    }
    record.addresses.clear();
    for (addrinfo* info = found; info; info = info->ai_next)
        record.addresses.push_back(reinterpret_cast<sockaddr_in*>(info->ai_addr)->sin_addr.s_addr);
    ::freeaddrinfo(found);
    record.name.assign(name, name + std::strlen(name) + 1);
    record.list.clear();
    // The pointers are taken only after the last push_back, since a growing vector moves its
    // elements.
    for (uint32_t& address : record.addresses) record.list.push_back(reinterpret_cast<char*>(&address));
    record.list.push_back(nullptr);
    record.host.h_name = record.name.data();
    record.host.h_aliases = record.aliases;
    record.host.h_addrtype = AF_INET;
    record.host.h_length = 4;
    record.host.h_addr_list = record.list.data();
    return &record.host;
}

int gethostname(char* name, int size)
{
    if (!name || size <= 0 || ::gethostname(name, static_cast<size_t>(size)) != 0) {
        // With bad arguments the system call was never made, so errno would be stale and EFAULT is
        // used.
        WSASetLastError(name && size > 0 ? errno : EFAULT);
        return -1;
    }
    return 0;
}

}  // namespace platsock
