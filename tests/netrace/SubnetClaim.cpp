#include "SubnetClaim.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace netrace {

namespace {

// Whether a UDP socket can be bound to the address and port now.
bool PortFree(int subnet, size_t station, uint16_t port)
{
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(0x7F000000u | uint32_t(subnet) << 8 | uint32_t(station));
    const bool bound = bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(s);
    return bound;
}

}  // namespace

SubnetClaim::SubnetClaim(int first, size_t stations, uint16_t port)
{
    for (int subnet = first < 1 ? 1 : first; subnet <= 254; ++subnet) {
        // Claims between races go through a lock file per subnet, so that two
        // races starting together do not both find the ports free.
        const std::string path =
            (std::filesystem::temp_directory_path() / ("kv-netrace-subnet-" + std::to_string(subnet) + ".lock"))
                .string();
        const int lock = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (lock < 0) continue;
        bool free = flock(lock, LOCK_EX | LOCK_NB) == 0;
        for (size_t k = 1; free && k <= stations; ++k) free = PortFree(subnet, k, port);
        if (!free) {
            close(lock);
            continue;
        }
        subnet_ = subnet;
        lock_ = lock;
        return;
    }
}

SubnetClaim::~SubnetClaim()
{
    if (lock_ >= 0) close(lock_);
}

}  // namespace netrace
