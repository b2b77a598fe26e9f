#pragma once
// The state of a network race: the local event queue, the receive buffers and
// pending states that the kit's dispatch thread fills, the flag, the network
// race clock, and the results and rankings of the race and of the game.
#include <atomic>
#include <cstdint>
#include <limits>

#include "game/core/TClock.h"
#include "netplay/NetRaceBuffers.h"
#include "netplay/TNetPlayerInfo.h"

namespace netplay {

struct TNetRaceState {
    // The local event queue, and the events and states received from the
    // other stations (the kit's dispatch thread appends them under the
    // buffers' own lock).
    TNetRaceBuffers buffers;

    // The missile key map and the synchronised missiles are the game's own
    // lists (gNetMissileMap, gLaunchedMissiles).

    // Runs while the local player holds the flag in flag games: its elapsed
    // time is the network race time.
    TClock raceClock;
    std::atomic<uint32_t> raceRunning{0};
    uint32_t stationsAtStart = 0;
    // This station's ID when the race started. The host leaving ends the
    // others' races and their network play, and their results are shown after
    // that: the local record is still found by it.
    uint32_t localStation = 0;
    uint8_t raceGameState = 0;
    char localEntityName[16] = {};
    // Set when a network race's track starts, cleared by its first rendered
    // frame and by endGame: that frame is not presented.
    uint32_t trackStarting = 0;

    // What each other player's pod copy has had, by player number - 1; main
    // thread only.
    struct RemotePod {
        // The resurrections ("+") received less the deaths. The two travel on
        // different channels and either may arrive first: the copy is out of
        // the race while this is below 0.
        int32_t lives = 0;
        // The time word of the newest state applied, on its sender's clock.
        float newestState = -std::numeric_limits<float>::infinity();
    };
    RemotePod remotePods[8];

    std::atomic<uint32_t> localHasFlag{0};
    std::atomic<uint32_t> flagHolder{0};  // player number, 0 on the ground
    float flagGraceTime = 0;

    // Results (the won flag is set by the scripts when the local race is won).
    std::atomic<uint32_t> won{0};
    std::atomic<uint32_t> fragCount{0};
    uint32_t lastPodTime = 0, lastNetTime = 0, lastFrags = 0;
    uint32_t totalPodTime = 0, totalNetTime = 0, totalFrags = 0;
    // The local player did not finish the last race, and its total pod time
    // still counts its own pod time for it, not the race's stand-in.
    uint32_t standInPending = 0;
    int32_t rankTable[8] = {};
    uint32_t totalRankingDone = 0;
    struct {
        uint32_t podTime, netTime, frags, totalPodTime, totalNetTime, totalFrags;
        int32_t team;
        char name[kPlayerNameSize];
        int32_t finished;
        int32_t totalPending;  // the total does not count the race yet (settleStandIn)
    } currentResult = {};
    struct {
        char name[kPlayerNameSize];
        int32_t state;
        int32_t team;
    } currentPlayer = {};
};

}  // namespace netplay
