// The end of a network race: every station sends its player's results, the
// winner's station waits for the others' and ranks the race and the game.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>

#include "game/core/Timer.h"
#include "game/core/Trace.h"
#include "game/main/RaceLog.h"
#include "netplay/NetGameObjects.h"
#include "netplay/NetRaceGame.h"
#include "netplay/NetRanking.h"
#include "netplay/TNetGameController.h"
#include "netplay/TNetworkManager.h"

namespace netplay {
namespace {

constexpr uint32_t kResultsWaitMs = 15000;

uint32_t Stations() { return TNetworkManager::getNbStations() & 0xFF; }
uint32_t StationsAtStart() { return std::min<uint32_t>(TNetworkManager::race.stationsAtStart, kMaxPlayers); }
bool FlagGame() { return TNetworkManager::gameType == kGameTypeFlag || TNetworkManager::gameType == kGameTypeFox; }
// The local player's record in the station table: a station that leaves
// moves the last record into its place, so after a leave the local record is
// no longer the one of the local player number; it is found by the station.
// Without the kit (the host's leaving ended network play) the station is the
// one the race started with: the manager's answer then, 1, is the host's.
int LocalIndex()
{
    const uint32_t station = TNetworkManager::controller ? TNetworkManager::getLocalStationID() & 0xFF
                                                         : TNetworkManager::race.localStation;
    std::lock_guard lock(NetLock());
    for (int i = 0; i < kMaxPlayers && station != 0; ++i)
        if (gStationTable.stationIDs[i] == station) return i;
    return int(TNetworkManager::localPlayerNumber) - 1;
}

void Broadcast(const char* text, size_t length)
{
    if (TNetGameController* c = TNetworkManager::controller) c->BroadcastUserMessage(uint32_t(length + 1), text);
}

// The records whose results of this race are in: the local one's always.
uint32_t ResultsIn(int n, int local)
{
    uint32_t in = local >= 0 && local < kMaxPlayers ? 1u << local : 0;
    if (const TNetGameController* c = TNetworkManager::controller)
        for (int i = 0; i < n; ++i)
            if (c->hasResults(uint32_t(i) + 1)) in |= 1u << i;
    return in;
}

// How this station saw each player end the race, taken while the race's pods
// are still there: the local player's pod and the copies of the others'.
void NoteStandings(int local, int n)
{
    struct Seen {
        int32_t finished = 0, place = 0;
    } seen[kMaxPlayers + 1], own;
    TNetRaceGame& game = *NetRaceGame();
    auto look = [&game](const char* name, Seen* into) {
        if (TNetRaceGame::Entity pod = game.FindPod(name)) *into = {game.PodFinished(pod) ? 1 : 0, game.PodPlace(pod)};
    };
    look(TNetworkManager::race.localEntityName, &own);
    for (int k = 1; k <= kMaxPlayers; ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "POD_NET%d", k);
        look(name, &seen[k]);
    }
    std::lock_guard lock(NetLock());
    for (int i = 0; i < n; ++i) {
        TNetPlayerInfo& record = gStationTable.players[i];
        const int32_t player = record.player ? record.player : i + 1;
        const Seen& s = i == local ? own : player >= 1 && player <= kMaxPlayers ? seen[player] : Seen{};
        record.finished = s.finished;
        record.place = s.place;
    }
}

}  // namespace

void TNetworkManager::sendRaceResults()
{
    TNetRaceState& r = race;
    const int local = LocalIndex();
    NoteStandings(local, int(StationsAtStart()));
    r.lastPodTime = NetRaceGame()->LocalPodRaceTime();
    r.lastNetTime = r.raceClock.Elapsed();
    r.lastFrags = r.fragCount;
    r.totalPodTime += r.lastPodTime;
    r.totalNetTime += r.lastNetTime;
    r.totalFrags += r.lastFrags;
    r.standInPending = 0;
    if (local >= 0 && local < kMaxPlayers) {
        std::lock_guard lock(NetLock());
        // The totals sent count the pod's own time, as every station's do:
        // the race's stand-in replaces it once the others' results are in.
        r.standInPending = !FlagGame() && !gStationTable.players[local].finished;
        int32_t* results = gStationTable.players[local].results;
        results[kResultFrags] = int32_t(r.lastFrags);
        results[kResultPodTime] = int32_t(r.lastPodTime);
        results[kResultNetTime] = int32_t(r.lastNetTime);
        results[kResultTotalFrags] = int32_t(r.totalFrags);
        results[kResultTotalPodTime] = int32_t(r.totalPodTime);
        results[kResultTotalNetTime] = int32_t(r.totalNetTime);
    }
    r.raceClock.elapsed = 0;
    r.raceClock.paused = 1;
    char text[96];
    const int length = std::snprintf(text, sizeof text, "#%d %d %d %d %d %d", int32_t(r.lastPodTime),
                                     int32_t(r.lastNetTime), int32_t(r.lastFrags), int32_t(r.totalPodTime),
                                     int32_t(r.totalNetTime), int32_t(r.totalFrags));
    Broadcast(text, size_t(length));
    TraceInfo("local player results: %s", text + 1);
    if (!r.won || !controller) return;
    // The others' results, or their leaving: a station that sent its results
    // may have left before this one ranks, and the last one's may still be on
    // its way.
    const uint32_t localPlayer = uint32_t(local + 1);
    const auto start = GetTimeMs();
    while (controller->awaitsResults(StationsAtStart(), localPlayer) && GetTimeMs() - start < kResultsWaitMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void TNetworkManager::sendRaceStopped()
{
    Broadcast("[", 1);
    if (controller) {
        const uint32_t local = getLocalStationID();
        controller->recordRaceStop(local);
        RaceLogStation(local, "stopped", localPlayerNumber, 0, 0);
        controller->sendKillPod();
    }
}

void endGame()
{
    TraceInfo("endGame()");
    TNetRaceState& r = TNetworkManager::race;
    if (!r.won && TNetworkManager::localPlayerObject)
        TNetworkManager::localPlayerObject->sendUpdate(TNetworkManager::localPlayerNumber, kEventDeath, 0);
    TNetRaceGame& game = *NetRaceGame();
    game.ResetChat();
    r.buffers.Reset();
    TNetworkManager::localStationState = 0;
    r.localHasFlag = 0;
    r.flagHolder = 0;
    r.fragCount = 0;
    r.totalRankingDone = 0;
    r.trackStarting = 0;
    std::fill(std::begin(r.remotePods), std::end(r.remotePods), TNetRaceState::RemotePod{});
    TNetGameController* c = TNetworkManager::controller;
    if (c) c->resetRaceCounters();
    TNetworkManager::localStationState = isGameMaster() ? kStationHosting : kStationJoined;
    if (NetStationDO* station = TNetworkManager::localStationObject) {
        station->setAttributes(TNetworkManager::getLocalStationID() & 0xFF,
                               StationNameOf(TNetworkManager::localPlayerName),
                               TNetworkManager::localStationState, TNetworkManager::localTeam);
    }
    TNetworkManager::updateLocalPlayer();
}

void TNetworkManager::settleStandIn(bool now)
{
    if (!race.standInPending) return;
    const int local = LocalIndex();
    const int n = int(StationsAtStart());
    if (!now && controller && controller->awaitsResults(uint32_t(n), uint32_t(local + 1))) return;
    const uint32_t in = ResultsIn(n, local);
    std::lock_guard lock(NetLock());
    race.standInPending = 0;
    if (local < 0 || local >= n) return;
    TNetPlayerInfo& record = gStationTable.players[local];
    CountStandIn(record, true, RaceStandIn(gStationTable.players, n, in));
    race.totalPodTime = uint32_t(record.results[kResultTotalPodTime]);
}

void TNetworkManager::computeRaceRanking()
{
    const int local = LocalIndex();
    if (!race.won) {
        TraceInfo("pas de classement à calculer");
        settleStandIn(false);
        std::lock_guard lock(NetLock());
        race.rankTable[0] = local;
        return;
    }
    const int n = int(StationsAtStart());
    const uint32_t in = ResultsIn(n, local);
    std::lock_guard lock(NetLock());
    TNetPlayerInfo* records = gStationTable.players;
    if (!records[0].rank) {
        RankRace(records, n, FlagGame(), in, race.rankTable, local, &race.totalPodTime);
        race.standInPending = 0;
    }
    for (int i = 0; i < n; ++i) records[i].out = 0;
}

void TNetworkManager::computeTotalRanking()
{
    if (!race.won) {
        settleStandIn(false);
        const int local = LocalIndex();
        std::lock_guard lock(NetLock());
        race.rankTable[0] = local;
        return;
    }
    if (race.totalRankingDone) return;
    race.totalRankingDone = 1;
    std::lock_guard lock(NetLock());
    RankTotal(gStationTable.players, int(StationsAtStart()), FlagGame(), race.rankTable);
}

int TNetworkManager::getResultAt(int index)
{
    const int n = int(StationsAtStart());
    if (index < 0 || index >= n || (!race.won && index != 0)) return 0;
    // The page reads its results again while the local total waits for the others'.
    if (!race.won) settleStandIn(false);
    const int local = LocalIndex();
    // A leave moves records, and their indices in the rank table, under the lock.
    std::lock_guard lock(NetLock());
    const int32_t record = race.rankTable[index];
    if (record < 0 || record >= n) {
        TraceError("erreur dans _nRanks[%d]", index);
        return 0;
    }
    const TNetPlayerInfo& p = gStationTable.players[record];
    auto& out = race.currentResult;
    out.podTime = uint32_t(p.results[kResultPodTime]);
    out.netTime = uint32_t(p.results[kResultNetTime]);
    out.frags = uint32_t(p.results[kResultFrags]);
    out.totalPodTime = uint32_t(p.results[kResultTotalPodTime]);
    out.totalNetTime = uint32_t(p.results[kResultTotalNetTime]);
    out.totalFrags = uint32_t(p.results[kResultTotalFrags]);
    out.team = p.team;
    std::memcpy(out.name, p.name, kPlayerNameSize);
    out.name[kPlayerNameSize - 1] = 0;
    out.finished = FlagGame() || p.finished;
    out.totalPending = record == local && race.standInPending;
    return 1;
}

int TNetworkManager::getPlayerAt(int index)
{
    if (index < 0 || uint32_t(index) >= Stations()) return 0;
    // Index 0 is this station's own object, index i the i-th of the others'.
    auto& out = race.currentPlayer;
    char name[kStationNameSize] = {};
    uint32_t stationID = 0;
    const bool found = WithObjectAt(
        kNetStationClassID, index == 0 ? netkit::ROLE_DUPLICATION_MASTER : netkit::ROLE_DUPLICA,
        index == 0 ? 0 : index - 1, [&](netkit::DuplicatedObject* object) {
            const auto* station = static_cast<const NetStationDO*>(object);
            std::memcpy(name, station->name, sizeof name - 1);
            stationID = station->station;
            out.state = int32_t(station->state);
            out.team = int32_t(station->team);
        });
    if (!found) return 0;
    // As the race will name it: two players named alike are told apart.
    std::lock_guard lock(NetLock());
    CopyText(out.name, sizeof out.name, gPlayerList.DistinctName(stationID, name).c_str());
    return 1;
}

}  // namespace netplay
