#pragma once
// The state of a network race: the local event queue, the receive buffers and
// pending states that the kit's dispatch thread fills, the flag, the network
// race clock, and the results and rankings of the race and of the game.
#include <atomic>
#include <cstdint>

#include "game/core/TClock.h"
#include "game/core/TKeyList.h"
#include "netplay/TNetPlayerInfo.h"

class TEntity;

namespace netplay {

constexpr int kMaxEvents = 256;
constexpr int kMaxPendingStates = 256;
// The words of a physics network state (TPhyNetState): position, velocity,
// orientation and the physics time.
constexpr int kNetStateWords = 11;

// A game event: the player where it happened, its type and four words (words
// 1-2 and 3-4 often a 64-bit entity key, low word first).
struct NetGameEvent {
    uint8_t player;
    uint8_t type;
    uint32_t words[4];
};

// Event types.
enum : uint8_t {
    kEventDeath = 0,
    kEventChangeModule = 1,
    kEventActivateModule = 2,
    kEventBonusTaken = 3,
    kEventBonusMissile = 4,
    kEventModuleFired = 5,
    kEventFlagTaken = 6,
    kEventDamageLevel = 7,
    kEventMissileHit = 64,
    kEventMine = 65,
};

// A received physics state waiting for the frame that applies it.
struct TNetPendingState {
    uint32_t state[kNetStateWords];
    float interval;  // seconds since the entity's previous state
    TEntity* entity;
};

struct TNetRaceState {
    // Filled by addEvent on the main thread, sent by processEvents.
    NetGameEvent localEvents[kMaxEvents];
    uint32_t localEventCount = 0;
    // Filled by the player objects' update on the dispatch thread, under
    // NetLock(); processEvents swaps them under the same lock.
    NetGameEvent receiveBuffers[2][kMaxEvents];
    uint32_t receiveCounts[2] = {0, 0};
    uint32_t fillingBuffer = 0;
    // Filled by the pod objects' update on the dispatch thread, under NetLock().
    TNetPendingState pendingStates[kMaxPendingStates];
    uint32_t pendingCount = 0;

    // Remote missile key (as its sender knows it) -> local missile key.
    TKeyList missileKeyMap;
    // Keys of the local missiles whose states are sent each frame.
    TKeyList syncMissiles;
    // Cluster time (ms) of the last state received per pod and per missile
    // entity (values hold the time, keyed by the entity's address).
    TKeyList podLastUpdate;
    TKeyList missileLastUpdate;

    // Runs while the local player holds the flag in flag games: its elapsed
    // time is the network race time.
    TClock raceClock;
    std::atomic<uint32_t> raceRunning{0};
    uint32_t stationsAtStart = 0;
    uint8_t raceGameState = 0;
    char localEntityName[16] = {};

    std::atomic<uint32_t> localHasFlag{0};
    std::atomic<uint32_t> flagHolder{0};  // player number, 0 on the ground
    float flagGraceTime = 0;

    // Results (the won flag is set by the scripts when the local race is won).
    std::atomic<uint32_t> won{0};
    std::atomic<uint32_t> fragCount{0};
    uint32_t lastPodTime = 0, lastNetTime = 0, lastFrags = 0;
    uint32_t totalPodTime = 0, totalNetTime = 0, totalFrags = 0;
    int32_t rankTable[8] = {};
    uint32_t totalRankingDone = 0;
    struct {
        uint32_t podTime, netTime, frags, totalPodTime, totalNetTime, totalFrags;
        int32_t team;
        char name[kPlayerNameSize];
    } currentResult = {};
    struct {
        char name[kPlayerNameSize];
        int32_t state;
        int32_t team;
    } currentPlayer = {};
};

}  // namespace netplay
