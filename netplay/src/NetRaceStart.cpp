// The start of a network race: the host hands out player numbers, start
// positions, pod designs and names, and every station waits for the others to
// be ready to start and then to play.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>

#include "game/core/Timer.h"
#include "game/core/Trace.h"
#include "netplay/NetGameObjects.h"
#include "netplay/NetRaceGame.h"
#include "netplay/TNetGameController.h"
#include "netplay/TNetworkManager.h"

namespace netplay {
namespace {

constexpr uint32_t kReadyWaitMs = 15000;
constexpr uint32_t kRepeatReadyMs = 1000;
constexpr uint32_t kFinalBurstMs = 500;
constexpr uint32_t kFinalBurstRepeatMs = 50;

uint32_t NowMs() { return static_cast<uint32_t>(GetTimeMs()); }
void Nap() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }

uint32_t Stations() { return TNetworkManager::getNbStations() & 0xFF; }

// Polls every 10 ms until `done` or `limitMs` have passed since the start.
template <class Done, class Tick>
void WaitFor(uint32_t limitMs, Done done, Tick tick)
{
    const uint32_t start = NowMs();
    while (!done() && NowMs() - start < limitMs) {
        tick(NowMs() - start);
        Nap();
    }
}

// The records among the first `stations` ones in that state.
uint32_t RecordsInState(int32_t state)
{
    const uint32_t n = std::min<uint32_t>(Stations(), kMaxPlayers);
    std::lock_guard lock(NetLock());
    uint32_t count = 0;
    for (uint32_t i = 0; i < n; ++i) count += gStationTable.players[i].state == state;
    return count;
}

void Broadcast(const std::string& text)
{
    if (TNetGameController* c = TNetworkManager::controller)
        c->BroadcastUserMessage(uint32_t(text.size() + 1), text.c_str());
}

void SendTo(uint32_t station, const std::string& text)
{
    if (TNetGameController* c = TNetworkManager::controller)
        c->SendUserMessage(station, uint32_t(text.size() + 1), text.c_str());
}

// Each player's start position 1..n, drawn from the engine's generator; a
// player without a node keeps none.
void DealStartPositions(uint32_t n)
{
    TNetRaceGame& game = *NetRaceGame();
    bool taken[kMaxPlayers] = {};
    for (uint32_t k = 1; k <= n; ++k) {
        const uint32_t station = TNetworkManager::controller->getPlayerStation(k);
        std::lock_guard lock(NetLock());
        TNetPlayerNode* node = gPlayerList.Find(station);
        if (!node) {
            TraceError("FATAL ERROR: player %u not found", k);
            continue;
        }
        auto index = uint32_t(double(game.Random()) * double(n - 1) * 2.3283064e-10);
        if (index >= n) index = n - 1;
        while (taken[index]) index = (index + 1) % n;
        taken[index] = true;
        node->info.startPosition = int32_t(index + 1);
    }
}

// The configuration of player k: to its station its number, start position
// and design; to everybody its design and its name, team and position.
void SendPlayerConfiguration(uint32_t k)
{
    const uint32_t station = TNetworkManager::controller->getPlayerStation(k);
    TNetPlayerInfo info;
    {
        std::lock_guard lock(NetLock());
        const TNetPlayerNode* node = gPlayerList.Find(station);
        if (!node) return;
        info = node->info;
        CopyText(info.name, sizeof info.name, gPlayerList.DistinctName(station, node->info.name).c_str());
    }
    info.podDesign[kPodDesignSize - 1] = 0;
    info.name[kPlayerNameSize - 1] = 0;
    const char number = char(k), position = char(info.startPosition);
    SendTo(station, std::string{'*', number, position} + info.podDesign);
    Broadcast(std::string{'=', number} + info.podDesign);
    Broadcast(std::string{':', number, char(station & 0xFF), char(info.team + 1), position} + info.name);
    std::lock_guard lock(NetLock());
    TNetPlayerInfo& record = gStationTable.players[k - 1];
    record.team = info.team;
    record.startPosition = info.startPosition;
    std::memcpy(record.name, info.name, kPlayerNameSize);
    std::memcpy(record.podDesign, info.podDesign, kPodDesignSize);
    record.rank = 0;
    record.out = 0;
    record.player = int32_t(k);
}

void HostRaceStart()
{
    TraceInfo("Waiting other players to be connected ...");
    WaitFor(kReadyWaitMs, [] { return playersReady() != 0; }, [](uint32_t) {});
    {
        std::lock_guard lock(NetLock());
        if (TNetPlayerNode* node = gPlayerList.Find(TNetworkManager::getLocalStationID()))
            node->info.team = int32_t(TNetworkManager::localTeam);
    }
    TraceInfo("All connected players are ready to play");
    const uint32_t n = std::min<uint32_t>(Stations(), kMaxPlayers);
    DealStartPositions(n);
    for (uint32_t k = 1; k <= n; ++k) SendPlayerConfiguration(k);
    Broadcast("!" + std::to_string(NetRaceGame()->GameModeState()));
    WaitFor(kReadyWaitMs, [n] { return RecordsInState(kPlayerReadyToStart) + 1 >= n; }, [](uint32_t) {});
    TraceInfo("Game started");
}

// A new object of the class, published with this station as its master.
template <class X>
X* CreateOwnObject(uint32_t player)
{
    X* object = X::Create();
    if (!object) return nullptr;
    SetOwnPlayer(object->dataSet, object->player, player);
    X::Publish(object);
    return object;
}

}  // namespace

int playersReady()
{
    uint32_t ready = 0;
    {
        std::lock_guard lock(NetLock());
        // A station's pod design and ready message can come before its station
        // object's attributes: until its name is known it is not counted, or
        // the race start would hand its record out to everybody without one.
        for (const TNetPlayerNode* node = gPlayerList.head; node; node = node->next)
            ready += node->info.name[0] != '\0' &&
                     (node->info.state == kStationReadyToLoad || node->info.state == kStationHosting);
    }
    return ready >= Stations() ? 1 : 0;
}

void clientReadyToPlay()
{
    Broadcast(std::string{'&', char(TNetworkManager::localTeam + 1)});
    TNetworkManager::localStationState = kStationReadyToLoad;
    TNetworkManager::updateLocalPlayer();
    TraceInfo("ready to load");
    if (TNetworkManager::controller) TNetworkManager::controller->notifyUpdate();
}

void TNetworkManager::gameInit()
{
    if (!isInitialized()) {
        TraceError("TNetworkManager::gameInit(): Network not initialized !");
        return;
    }
    TNetRaceGame& game = *NetRaceGame();
    game.StopTextGrab();
    const uint32_t local = localPlayerNumber;
    std::snprintf(race.localEntityName, sizeof race.localEntityName, "Player%u", local);
    race.raceClock.elapsed = 0;
    race.raceClock.paused = 1;
    if (local >= 1 && local <= kMaxPlayers) {
        std::lock_guard lock(NetLock());
        gStationTable.players[local - 1].team = int32_t(localTeam);
    }
    // A race the local player did not finish counts in its total before the
    // next one's results are taken.
    settleStandIn(true);
    race.won = 0;
    race.totalRankingDone = 0;
    std::fill(std::begin(race.remotePods), std::end(race.remotePods), TNetRaceState::RemotePod{});
    ++raceCounter;
    if (controller) {
        controller->resultsCount = 0;
        controller->resultsFrom = 0;
        controller->forgetLeavers();
    }
    TraceInfo("Network game initialization...");

    const bool primary = isGameMaster() != 0;
    if (primary && controller) HostRaceStart();

    if (!localObjectsCreated) {
        localPodObject = CreateOwnObject<NetPodDO>(localPlayerNumber);
        localPlayerObject = CreateOwnObject<NetPlayerDO>(localPlayerNumber);
        localObjectsCreated = localPodObject && localPlayerObject;
    }
    const uint32_t number = localPlayerNumber;
    if (localPodObject) {
        SetOwnPlayer(localPodObject->dataSet, localPodObject->player, number);
        localPodObject->sendSetPlayer(number);
    }
    if (localPlayerObject) {
        SetOwnPlayer(localPlayerObject->dataSet, localPlayerObject->player, number);
        localPlayerObject->sendSetPlayer(number);
    }

    if (!primary) {
        Broadcast(">");
    } else if (controller && controller->sessionSignature) {
        {
            std::lock_guard lock(NetLock());
            if (gCurrentGameRecord) gCurrentGameRecord->openState = kGameClosed;
        }
        controller->publishGameRecord();
    }
    race.raceGameState = game.GameState();
    race.stationsAtStart = Stations();
    race.localStation = controller ? getLocalStationID() & 0xFF : 0;
}

void TNetworkManager::readyToPlay(int finalBurst)
{
    if (!isInitialized()) return;
    Broadcast("?");
    TraceInfo("Waiting other players to be ready to play ...");
    const uint32_t n = Stations();
    uint32_t repeated = 0;
    WaitFor(
        kReadyWaitMs, [n] { return RecordsInState(kPlayerReadyToPlay) + 1 >= n; },
        [&repeated](uint32_t elapsed) {
            if (elapsed - repeated <= kRepeatReadyMs) return;
            Broadcast("?");
            repeated = elapsed;
        });
    if (finalBurst) {
        repeated = 0;
        WaitFor(
            kFinalBurstMs, [] { return false; },
            [&repeated](uint32_t elapsed) {
                if (elapsed - repeated <= kFinalBurstRepeatMs) return;
                Broadcast("?");
                repeated = elapsed;
            });
    }
    race.raceRunning = 1;
    race.stationsAtStart = Stations();
    if (controller) {
        controller->emergencyQuit = 0;
        // A stop of the race before (a station that stopped after this one had
        // given up waiting) is no stop of this one.
        controller->resetRaceStops();
    }
}

}  // namespace netplay
