// Feeds a channel the payloads of two peers, interleaved, as its transport
// would. Record flags: bit 0 the peer; bit 1 reliable; bit 2 the peer's stream
// ends before the payload.
#include <cstddef>
#include <cstdint>

#include "FuzzRecords.h"
#include "Network/Channel.h"
#include "Network/NetworkSubsystem.h"
#include "Utility/CounterManager.h"
#include "Utility/TaskScheduler.h"
#include "Utility/Trace.h"

using namespace netkit;

namespace {

// Every delivered message must be whole as declared.
class Checker : public MessageHandler {
public:
    bool HandleMessage(Message* pMessage) override
    {
        if (pMessage->GetDeclaredLength() != pMessage->GetBodyLength()) __builtin_trap();
        if (pMessage->GetDeclaredLength() > Channel::MAX_MESSAGE_LENGTH) __builtin_trap();
        return true;
    }
};

struct Kit {
    Kit()
    {
        Trace::GetInstance()->DisableCategories(0xFFFFFFFF);
        CounterManager::CreateInstance(scheduler);
        subsystem = new NetworkSubsystem;
        channel = new Channel(nullptr, 1, &checker, false);
    }
    TaskScheduler scheduler;
    NetworkSubsystem* subsystem;
    Checker checker;
    Channel* channel;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Kit kit;
    Channel& channel = *kit.channel;
    const InetAddress aPeers[2] = {InetAddress(0x7F000001, 5001), InetAddress(0x7F000002, 5002)};
    // Each input starts with nothing under reassembly.
    for (const InetAddress& oPeer : aPeers) channel.OnPeerEnded(oPeer);
    for (const fuzz::Record& record : fuzz::SplitRecords(data, size)) {
        const InetAddress& oPeer = aPeers[record.ucFlags & 1];
        if (record.ucFlags & 4) channel.OnPeerEnded(oPeer);
        auto* pPayload = new Buffer(Buffer::MESSAGE_CAPACITY);
        pPayload->Write(record.pucBytes, record.ulSize);
        channel.Dispatch(*pPayload, &oPeer, Time(), (record.ucFlags & 2) != 0);
        pPayload->Release();
    }
    return 0;
}
