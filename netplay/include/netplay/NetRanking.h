#pragma once
// The rankings of a network race and of the whole game over the first n
// records of the station table. Ties go to the later record.
#include <cstdint>

#include "netplay/TNetGameController.h"
#include "netplay/TNetPlayerInfo.h"

namespace netplay {

// Pod times above this are no finish.
constexpr int32_t kMaxFinishTimeMs = 1410065408;

// Gives ranks 1.. to the unranked records and fills the rank table (record
// index per rank, -1 where no record took the rank). Flag games rank by the
// greatest network race time; the others rank the finishers by the smallest
// pod time, then the records that are out by the greatest pod time, each of
// these taking the last finisher's time into its total pod time (and into
// *localTotal when it is the record `local`), then the rest in record order.
// A pod time below 1 ms (no results received) is no finish.
void RankRace(TNetPlayerInfo* records, int n, bool flagGame, int32_t rankTable[kMaxPlayers], int local,
              uint32_t* localTotal);
// Ranks the first n records by the game totals: the greatest total network
// time in flag games, else the smallest total pod time; records without a
// finishing total (none, or above the limit) go last in record order.
void RankTotal(TNetPlayerInfo* records, int n, bool flagGame, int32_t rankTable[kMaxPlayers]);

}  // namespace netplay
