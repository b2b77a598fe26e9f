// The results the other stations sent, as the station table holds them,
// ranked for the race and the game and read back by the result screens.
#include <cstring>

#include "RaceFuzz.h"
#include "netplay/TNetGameController.h"
#include "netplay/TNetworkManager.h"

using namespace netplay;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) return 0;
    gStationTable = {};
    const uint32_t n = data[0] % (kMaxPlayers + 2);  // also more than the table holds
    TNetworkManager::gameType = data[1] % 5;
    TNetworkManager::race.won = data[2] & 1;
    TNetworkManager::localPlayerNumber = data[3] % (kMaxPlayers + 1);
    TNetworkManager::race.stationsAtStart = n;
    TNetworkManager::race.totalRankingDone = 0;
    size_t at = 4;
    for (int i = 0; i < kMaxPlayers && size - at >= racefuzz::kResultRecordBytes; ++i) {
        gStationTable.players[i].out = data[at] & 1;
        for (int r = 0; r < 6; ++r) gStationTable.players[i].results[r] = int32_t(racefuzz::Get32(data + at + 1 + 4 * r));
        at += racefuzz::kResultRecordBytes;
    }
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 0) TNetworkManager::computeRaceRanking();
        else TNetworkManager::computeTotalRanking();
        // Each rank read back names a distinct record of the race.
        bool seen[kMaxPlayers] = {};
        for (int i = 0; i < kMaxPlayers + 1; ++i) {
            if (!TNetworkManager::getResultAt(i)) continue;
            const int32_t record = TNetworkManager::race.rankTable[i];
            if (record < 0 || record >= kMaxPlayers || seen[record]) __builtin_trap();
            if (TNetworkManager::race.won) seen[record] = true;
        }
    }
    return 0;
}
