// Station text messages from the stations of a game of four, the host on
// station 1: each message is [sender station][length][bytes].
#include <cstring>

#include "netplay/TNetGameController.h"
#include "netplay/TNetworkManager.h"

using namespace netplay;

namespace {

// Delivers arbitrary messages to a controller whose host is fixed as station 1, in a game whose
// table lists stations 1 to 4. The controller is static and the table and player list are global,
// so they are reset before the messages are played, and their shape is checked once all have been
// received.
class FuzzController : public TNetGameController {
protected:
    uint32_t hostStationID() const override { return 1; }
};

// strnlen returns size when it finds no zero, so a field filled to its last byte fails.
bool Ends(const char* field, size_t size) { return strnlen(field, size) < size; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzController controller;
    TNetworkManager::controller = &controller;
    gPlayerList.Clear();
    std::memset(&gStationTable, 0, sizeof gStationTable);
    for (uint32_t i = 0; i < 4; ++i) gStationTable.stationIDs[i] = i + 1;
    controller.playerCount = 4;

    size_t at = 0;
    while (at + 2 <= size) {
        // Any byte value is possible, so messages also come from stations outside the game.
        const uint32_t sender = data[at];
        const size_t length = data[at + 1];
        at += 2;
        // A length beyond the input is cut to what is left: 9 with 5 bytes remaining delivers 5.
        const size_t available = length < size - at ? length : size - at;
        controller.ReceiveMessages(sender, static_cast<uint32_t>(available), data + at);
        at += available;
    }

    // Whatever arrived, the table keeps its shape and every text its end.
    if (controller.playerCount != 4) __builtin_trap();
    const uint32_t local = TNetworkManager::localPlayerNumber.load();
    if (local > kMaxPlayers) __builtin_trap();
    for (const TNetPlayerInfo& player : gStationTable.players)
        if (!Ends(player.name, sizeof player.name) || !Ends(player.podDesign, sizeof player.podDesign))
            __builtin_trap();
    // Station numbers arrive as single bytes, so a larger ID means a damaged table.
    for (uint32_t id : gStationTable.stationIDs)
        if (id > 0xFF) __builtin_trap();
    for (TNetPlayerNode* node = gPlayerList.head; node; node = node->next)
        if (!Ends(node->info.podDesign, sizeof node->info.podDesign) || node->key > 0xFF) __builtin_trap();
    return 0;
}
