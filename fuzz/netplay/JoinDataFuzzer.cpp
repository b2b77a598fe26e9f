// The host's check of a joining station: [type byte][password-set byte] and
// the joiner's data block.
#include <cstring>

#include "netplay/TNetGameController.h"

using namespace netplay;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TNetGameController controller;
    if (size < 2) return 0;
    TNetGameInfo record{};
    record.nbPlayers = 1;
    record.maxPlayers = 4;
    gCurrentGameRecord = &record;
    CopyText(gStationTable.players[0].password, kPasswordSize, data[1] & 1 ? "Secret" : "");
    const uint8_t* block = data + 2;
    const size_t length = size - 2;
    const bool accepted = controller.Authenticate(1, 0, nullptr, data[0], static_cast<uint32_t>(length), block);
    if (accepted) {
        // Only a whole block with both texts ended, and the right password.
        if (data[0] != kJoinDataType || length != kJoinDataSize) __builtin_trap();
        if (!std::memchr(block, 0, kPlayerNameSize) || !std::memchr(block + kPlayerNameSize, 0, kPasswordSize))
            __builtin_trap();
        if ((data[1] & 1) && std::strcmp(reinterpret_cast<const char*>(block + kPlayerNameSize), "Secret") != 0)
            __builtin_trap();
        if (record.nbPlayers != 2) __builtin_trap();
    } else if (record.nbPlayers != 1) {
        __builtin_trap();
    }
    gCurrentGameRecord = nullptr;
    return 0;
}
