// Other stations' game events and pod and missile states, as the game
// objects' remote methods bring them, applied by race frames on a stand-in
// race.
#include <memory>

#include "../../netplay/tests/race/RaceGameStandIn.h"
#include "RaceFuzz.h"

using racefuzz::Get32;
#include "game/core/NameKey.h"
#include "netplay/NetRaceEvents.h"
#include "netplay/TNetGameController.h"
#include "netplay/TNetworkManager.h"

using namespace netplay;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    test::RaceGameStandIn game;
    for (int k = 1; k <= kMaxPlayers; ++k) {
        game.AddPod("POD_NET" + std::to_string(k));
        game.AddPod("Player" + std::to_string(k));
    }
    game.AddBonus(NameKey(0, "bonus"), "bonus");
    for (uint32_t m = 1; m < 4; ++m) {
        game.AddMissile(m, "missile" + std::to_string(m));
        // Each missile is reachable under eight keys, its number combined with the names "P1" to
        // "P8".
        for (char p = '1'; p <= '8'; ++p) {
            const char name[3] = {'P', p, 0};
            game.MapMissile(NameKey(m, name), m);
        }
    }
    TNetGameInfo record{};
    record.bonus = data[0] & 1;
    record.teamProtection = data[0] >> 1 & 1;
    // The global points at a local record, so it must be cleared before this function returns.
    gCurrentGameRecord = &record;
    gStationTable = {};
    for (int i = 0; i < kMaxPlayers; ++i) gStationTable.players[i].team = i & 1;
    TNetworkManager::initialised = 1;
    // Bits 2 to 4 give 0 to 7, so the player is 1 to 8; a settings byte of 0x03 gives player 1.
    TNetworkManager::localPlayerNumber = 1 + (data[0] >> 2 & 7);
    TNetRaceBuffers& buffers = TNetworkManager::race.buffers;
    buffers.Reset();

    uint64_t now = 1000;
    size_t at = 1;
    while (at < size) {
        const uint8_t kind = data[at++];
        // An entry needs 18 bytes after its letter: player, type and four 32-bit words. If fewer
        // remain, or the letter is unknown, only that one byte is skipped and reading resumes at
        // the next.
        if (kind == 'E' && size - at >= 18) {
            ReceiveGameEvent(data[at], data[at + 1], Get32(data + at + 2) | uint64_t(Get32(data + at + 6)) << 32,
                             Get32(data + at + 10) | uint64_t(Get32(data + at + 14)) << 32);
            at += 18;
        } else if (kind == 'S' && size - at >= 8) {
            // Only the first state word comes from the input; the others are zero.
            uint32_t words[kNetStateWords] = {racefuzz::Get32(data + at + 4)};
            // Steps are unsigned, so the arrival time never runs backwards.
            now += data[at + 2] | data[at + 3] << 8;
            buffers.ReceiveState({data[at], data[at + 1]}, words, now);
            at += 8;
        } else if (kind == 'F') {
            TNetworkManager::processEvents();
        }
    }
    // Applies whatever arrived after the last frame entry.
    TNetworkManager::processEvents();

    // Whatever arrived, only the players of the game were marked out.
    for (const TNetPlayerInfo& p : gStationTable.players)
        if (p.out != 0 && p.out != 1) __builtin_trap();
    gCurrentGameRecord = nullptr;
    TNetworkManager::initialised = 0;
    return 0;
}
