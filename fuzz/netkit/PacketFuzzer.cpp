// Parses received datagrams through the decryption, decompression and packet
// checks the transport applies, with each encoder kind.
#include <cstddef>
#include <cstdint>

#include "Network/Datagram.h"
#include "Network/NetworkSubsystem.h"
#include "Utility/CounterManager.h"
#include "Utility/TaskScheduler.h"
#include "Utility/Trace.h"

using namespace netkit;

namespace {

struct Kit {
    Kit()
    {
        Trace::GetInstance()->DisableCategories(0xFFFFFFFF);
        CounterManager::CreateInstance(scheduler);
        subsystem = new NetworkSubsystem;
    }
    TaskScheduler scheduler;
    NetworkSubsystem* subsystem;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Kit kit;
    Buffer datagram(4096);
    datagram.Write(data, static_cast<uint32_t>(size));
    if (PacketIn* packet = ParseDatagram(datagram, InetAddress(0x7F000001, 9103), 0)) {
        if (packet->GetPayload()->GetContentSize() + Packet::HEADER_SIZE != packet->GetTotalLength()) __builtin_trap();
        packet->Release();
    }
    // The same bytes taken as an already decoded datagram.
    Buffer plain(4096);
    plain.Write(data, static_cast<uint32_t>(size));
    PacketIn raw;
    raw.Parse(plain);
    return 0;
}
