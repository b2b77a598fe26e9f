// The game records of the list: [0] and a session signature as a probe answer
// carries it (its extra information is the record), or [1] and a packet of the
// meta server's list entries.
#include <cstring>

#include "Network/Buffer.h"
#include "Network/Message.h"
#include "Network/NetworkSignature.h"
#include "Utility/Trace.h"
#include "inetplay/Packets.h"
#include "netplay/NetListeners.h"
#include "netplay/TNetGameController.h"
#include "netplay/TNetworkManager.h"

using namespace netplay;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = (netkit::Trace::GetInstance()->DisableCategories(0xFFFFFFFF), true);
    (void)quiet;
    static TNetGameController controller;
    TNetworkManager::controller = &controller;
    if (size < 1 || size > 4000) return 0;
    controller.clearGameList();
    if (data[0] == 0) {
        auto* buffer = new netkit::Buffer(4096);
        const uint32_t length = static_cast<uint32_t>(size - 1);
        buffer->Write(&length, 4);
        buffer->Write(data + 1, length);
        {
            netkit::Message message(*buffer);
            netkit::NetworkSignature signature;
            if (signature.Read(message)) TNetGameController::addDiscoveredGame(nullptr, &signature);
        }
        buffer->Release();
    } else {
        quro_ipd::PacketBuffer packet{};
        std::memcpy(packet.data(), data + 1, size - 1 < packet.size() ? size - 1 : packet.size());
        std::vector<std::unique_ptr<quro_ipd::GameEntry>> entries;
        if (quro_ipd::ReadListEntries(packet, &entries))
            for (const auto& entry : entries) controller.addListedGame(ListedGameRecord(*entry));
    }
    // Listed records are whole: at most twenty, every text ended in its field.
    if (gGameList.count > kMaxListedGames) __builtin_trap();
    for (int i = 0; i < gGameList.count; ++i) {
        const TNetGameInfo& record = gGameList.records[i];
        for (const char* text : {record.gameName, record.hostName, record.hostAddress})
            if (strnlen(text, kGameRecordTextSize) >= kGameRecordTextSize) __builtin_trap();
        uint8_t bytes[kGameRecordSize];
        WriteGameRecord(record, bytes);
        TNetGameInfo again;
        if (!ReadGameRecord(bytes, sizeof bytes, again)) __builtin_trap();
    }
    TNetworkManager::controller = nullptr;
    return 0;
}
