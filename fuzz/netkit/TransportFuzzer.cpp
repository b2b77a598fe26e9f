// Hands datagrams from four peers to a live transport, as its socket would:
// endpoints are made, connect, acknowledge, deliver and end across inputs.
// Record flags: bits 0-1 the peer; bit 2 asks the harness to set the packet's
// length field and checksum, so that mutations reach past the packet checks.
#include <cstddef>
#include <cstdint>

#include "FuzzRecords.h"
#include "Network/Channel.h"
#include "Network/NetworkRef.h"
#include "Network/NetworkSubsystem.h"
#include "Utility/CounterManager.h"
#include "Utility/TaskScheduler.h"
#include "Utility/Trace.h"

using namespace netkit;

namespace {

// Reads what a cluster node reads first from a message.
class Reader : public MessageHandler {
public:
    bool HandleMessage(Message* pMessage) override
    {
        NetworkRef oRef;
        oRef.Read(*pMessage);
        return true;
    }
};

struct Kit {
    Kit()
    {
        Trace::GetInstance()->DisableCategories(0xFFFFFFFF);
        NetworkSubsystem::DisableEncryption();
        NetworkSubsystem::DisableEncoding();
        NetworkSubsystem::SetUseICMPSocket(false);
        CounterManager::CreateInstance(scheduler);
        subsystem = new NetworkSubsystem;
        channel = new Channel(nullptr, 0, &reader, false);
        channel->Listen(0, Channel::LISTEN_OWN_PORT);
    }
    TaskScheduler scheduler;
    NetworkSubsystem* subsystem;
    Reader reader;
    Channel* channel;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Kit kit;
    for (const fuzz::Record& record : fuzz::SplitRecords(data, size)) {
        auto* pDatagram = new Buffer(Buffer::MESSAGE_CAPACITY);
        pDatagram->Write(record.pucBytes, record.ulSize);
        if ((record.ucFlags & 4) && record.ulSize >= Packet::HEADER_SIZE) {
            const uint16_t usLength = static_cast<uint16_t>(record.ulSize);
            pDatagram->Write(&usLength, 2, 2);
            pDatagram->AppendChecksum();
        }
        const InetAddress oPeer(0x7F000001, static_cast<uint16_t>(40001 + (record.ucFlags & 3)));
        kit.channel->GetTransport()->HandleDatagram(0, pDatagram, oPeer);
        pDatagram->Release();
    }
    return 0;
}
