#pragma once
// The rankings of a network race and of the whole game over the first n
// records of the station table. Ties go to the later record.
#include <cstdint>

#include "netplay/TNetGameController.h"
#include "netplay/TNetPlayerInfo.h"

namespace netplay {

// Pod times above this are no finish.
constexpr int32_t kMaxFinishTimeMs = 1410065408;

// What the race counts for a player who did not finish it (gave it up, left,
// was cut off or was still racing when it ended): a millisecond more than the
// longest pod time any player's results gave for it, so that it is never
// better than a finisher's. The records with results of this race are the
// bits of `resultsIn` (bit i for record i). Every station works it out alike
// from the same results: the non-finisher's own station too, which cannot
// tell who else finished. 0 without results.
int32_t RaceStandIn(const TNetPlayerInfo* records, int n, uint32_t resultsIn);
// Counts the stand-in in place of the record's own pod time in its total pod
// time: a record with results carries its sender's own count, which holds that
// time; one without holds the totals of the races before.
void CountStandIn(TNetPlayerInfo& record, bool resultsIn, int32_t standIn);

// Gives ranks 1.. to the unranked records and fills the rank table (record
// index per rank, -1 where no record took the rank). Flag games rank by the
// greatest network race time. The others rank first the players who finished
// (their results in and their pods seen to run the laps: `finished`), in the
// order of their places, as this station saw them cross the line; then the
// others by their places (those without one last, in record order). Each
// record's `finished` says afterwards whether it finished; one that did not
// counts the race's stand-in in its total, and *localTotal follows the record
// `local`.
void RankRace(TNetPlayerInfo* records, int n, bool flagGame, uint32_t resultsIn, int32_t rankTable[kMaxPlayers],
              int local, uint32_t* localTotal);
// Ranks the first n records by the game totals: the greatest total network
// time in flag games, else the smallest total pod time; records without a
// finishing total (none, or above the limit) go last in record order.
void RankTotal(TNetPlayerInfo* records, int n, bool flagGame, int32_t rankTable[kMaxPlayers]);

}  // namespace netplay
