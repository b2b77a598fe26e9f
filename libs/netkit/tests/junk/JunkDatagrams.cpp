// The kit's headers come before the system's socket headers, whose macros
// would otherwise rewrite the names of the kit's own socket layer.
#include "Network/Buffer.h"
#include "Network/Encoders.h"
#include "Network/Packet.h"

#include "JunkDatagrams.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>

namespace junk {

namespace {

// Kinds of junk in turn, a few of each.
constexpr unsigned kPoolSize = 3 * 32;

// The inodes of the process's sockets.
std::set<unsigned long> SocketInodes(pid_t pid)
{
    std::set<unsigned long> inodes;
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = opendir(folder.c_str());
    if (!dir) return inodes;
    while (dirent* entry = readdir(dir)) {
        char target[64] = {};
        const std::string link = folder + "/" + entry->d_name;
        if (readlink(link.c_str(), target, sizeof target - 1) <= 0) continue;
        unsigned long inode = 0;
        if (std::sscanf(target, "socket:[%lu]", &inode) == 1) inodes.insert(inode);
    }
    closedir(dir);
    return inodes;
}

// A packet of the kit as a station would send it with the default key:
// compressed and encrypted, its checksum spoilt first when asked.
std::vector<uint8_t> KitDatagram(std::mt19937& random, bool bSpoilChecksum)
{
    auto* pPayload = new netkit::Buffer(64);
    for (int i = 0; i < 40; ++i) {
        const auto ucByte = static_cast<uint8_t>(random());
        pPayload->Write(&ucByte, 1);
    }
    netkit::PacketOut* pPacket = netkit::PacketOut::CreateData(pPayload, random() % 2 == 0);
    pPayload->Release();
    pPacket->SetSeqId(2 + random() % 50);
    netkit::Buffer oDatagram(netkit::Packet::MAX_TOTAL_LENGTH + 1);
    pPacket->Serialise(oDatagram);
    pPacket->Release();
    if (bSpoilChecksum) oDatagram.GetData()[oDatagram.GetContentSize() - 1] ^= static_cast<uint8_t>(1 + random() % 255);
    static const netkit::EncryptionKey oKey;
    static const std::unique_ptr<netkit::PacketEncoder> pEncoder = netkit::PacketEncoder::Create(netkit::PacketEncoder::LZSS);
    netkit::EncryptingEncoder oCipher(&oKey);
    pEncoder->EncodeInPlace(oDatagram);
    oCipher.EncryptInPlace(oDatagram);
    return {oDatagram.GetData(), oDatagram.GetData() + oDatagram.GetContentSize()};
}

std::vector<uint8_t> Junk(std::mt19937& random, unsigned uKind)
{
    switch (uKind % 3) {
    case 0: {
        std::vector<uint8_t> bytes(1 + random() % 120);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
        return bytes;
    }
    case 1: {
        std::vector<uint8_t> bytes = KitDatagram(random, false);
        bytes.resize(1 + random() % (bytes.size() - 1));
        return bytes;
    }
    default:
        return KitDatagram(random, true);
    }
}

}  // namespace

std::vector<sockaddr_in> BoundUdpPorts(pid_t pid)
{
    const std::set<unsigned long> inodes = SocketInodes(pid);
    std::vector<sockaddr_in> ports;
    std::ifstream table("/proc/" + std::to_string(pid) + "/net/udp");
    std::string line;
    std::getline(table, line);  // the column names
    while (std::getline(table, line)) {
        unsigned address = 0, port = 0;
        unsigned long inode = 0;
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        if (!inodes.count(inode) || std::sscanf(local.c_str(), "%X:%X", &address, &port) != 2) continue;
        sockaddr_in target{};
        target.sin_family = AF_INET;
        // The table shows the address as the machine holds it: in network order.
        target.sin_addr.s_addr = address != 0 ? address : htonl(INADDR_LOOPBACK);
        target.sin_port = htons(static_cast<uint16_t>(port));
        ports.push_back(target);
    }
    return ports;
}

size_t SendJunk(const std::vector<sockaddr_in>& targets, unsigned uCount, const std::string& from, unsigned uSeed)
{
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) return 0;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    size_t sent = 0;
    if (bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0) {
        // Made beforehand, so that they come as fast as the socket sends.
        std::mt19937 random(uSeed);
        std::vector<std::vector<uint8_t>> pool;
        for (unsigned k = 0; k < kPoolSize; ++k) pool.push_back(Junk(random, k));
        for (unsigned i = 0; i < uCount; ++i)
            for (const sockaddr_in& target : targets) {
                const std::vector<uint8_t>& bytes = pool[(i + sent) % kPoolSize];
                // A full socket buffer on the way drops it, as a network would.
                if (sendto(s, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&target), sizeof target) > 0)
                    ++sent;
            }
    }
    close(s);
    return sent;
}

std::string Describe(const std::vector<sockaddr_in>& targets)
{
    std::string text;
    for (const sockaddr_in& target : targets) {
        char address[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &target.sin_addr, address, sizeof address);
        text += (text.empty() ? "" : " ") + std::string(address) + ":" + std::to_string(ntohs(target.sin_port));
    }
    return text;
}

}  // namespace junk
