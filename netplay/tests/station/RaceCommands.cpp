// The race's commands: a stand-in race (pods that record the states they are
// given, a log of what the other stations' events did), the start and
// readiness handshakes, events, frames, results and rankings.
#include <algorithm>
#include <memory>
#include <string>

#include "../race/RaceGameStandIn.h"
#include "Station.h"
#include "netplay/TNetGameController.h"
#include "netplay/TNetworkManager.h"

using namespace netplay;
using station::CommandRegistration;
using station::Say;

namespace {

std::unique_ptr<test::RaceGameStandIn> gRace;

uint32_t Stations() { return TNetworkManager::getNbStations() & 0xFF; }

// The pods of every player, local and remote.
CommandRegistration race("race", [](std::istringstream&) {
    gRace.reset();
    gRace = std::make_unique<test::RaceGameStandIn>();
    for (int k = 1; k <= kMaxPlayers; ++k) {
        gRace->AddPod("Player" + std::to_string(k));
        gRace->AddPod("POD_NET" + std::to_string(k));
    }
    Say("RACE");
});

CommandRegistration clientReady("clientready", [](std::istringstream&) {
    clientReadyToPlay();
    Say("CLIENTREADY");
});

// racewait start MS: until the host's start message arrived.
CommandRegistration raceWait("racewait", [](std::istringstream& in) {
    std::string what;
    int ms = 0;
    in >> what >> ms;
    const bool ok = station::WaitFor([] { return masterReadyToRegister() != 0; }, ms);
    Say("RACEWAITED %s ok=%d", what.c_str(), ok ? 1 : 0);
});

// The players' start positions as the station table holds them.
CommandRegistration gameInit("gameinit", [](std::istringstream&) {
    TNetworkManager::gameInit();
    std::string positions;
    {
        std::lock_guard lock(NetLock());
        for (uint32_t i = 0; i < Stations() && i < kMaxPlayers; ++i)
            positions += (i ? "," : "") + std::to_string(gStationTable.players[i].startPosition);
    }
    Say("GAMEINIT player=%u stations=%u positions=%s", TNetworkManager::localPlayerNumber.load(), Stations(),
        positions.c_str());
});

CommandRegistration ready("ready", [](std::istringstream& in) {
    int burst = 0;
    in >> burst;
    TNetworkManager::readyToPlay(burst);
    Say("READY running=%u stations=%u", TNetworkManager::race.raceRunning.load(), TNetworkManager::race.stationsAtStart);
});

// event TYPE W1 W2 W3 W4
CommandRegistration event("event", [](std::istringstream& in) {
    unsigned type = 0;
    NetGameEvent e{};
    in >> type >> e.words[0] >> e.words[1] >> e.words[2] >> e.words[3];
    e.type = uint8_t(type);
    Say("EVENT queued=%d", TNetworkManager::addEvent(&e));
});

// The local pod dies: out of the race here, and the others are told.
CommandRegistration die("die", [](std::istringstream&) {
    const uint32_t local = TNetworkManager::localPlayerNumber;
    if (local >= 1 && local <= kMaxPlayers) {
        std::lock_guard lock(NetLock());
        gStationTable.players[local - 1].out = 1;
    }
    NetGameEvent e{0, kEventDeath, {local, 0, 0, 0}};
    TNetworkManager::addEvent(&e);
    Say("DIED");
});

// The out flags of the station table's players.
CommandRegistration outs("outs", [](std::istringstream&) {
    std::string list;
    {
        std::lock_guard lock(NetLock());
        for (uint32_t i = 0; i < Stations() && i < kMaxPlayers; ++i)
            list += (i ? "," : "") + std::to_string(gStationTable.players[i].out);
    }
    Say("OUTS list=%s", list.c_str());
});

// podstate TAG [HELD]: the local pod's next states carry the tag in their
// first word and a speed; HELD 1: the player has paused its race.
CommandRegistration podState("podstate", [](std::istringstream& in) {
    uint32_t tag = 0;
    int held = 0;
    in >> tag >> held;
    if (gRace) {
        auto* pod = static_cast<test::FakeEntity*>(gRace->FindPod(TNetworkManager::race.localEntityName));
        if (pod) {
            pod->state[0] = tag;
            std::fill(pod->state + kNetStateVelocity, pod->state + kNetStateVelocity + 3, 0x41f00000u);  // 30.0f
        }
        gRace->held = held != 0;
    }
    Say("PODSTATE %u", tag);
});

// frames N MS: N race frames MS apart.
CommandRegistration frames("frames", [](std::istringstream& in) {
    int n = 0, ms = 0;
    in >> n >> ms;
    for (int i = 0; i < n; ++i) {
        TNetworkManager::processEvents();
        station::WaitFor([] { return false; }, ms);
    }
    Say("FRAMES %d", n);
});

// What the other stations' events did, '|' between calls and '_' within.
CommandRegistration log("log", [](std::istringstream&) {
    std::string text;
    int n = 0;
    if (gRace)
        for (std::string line : gRace->TakeLog())
            if (line.rfind("ApplyNetState", 0) != 0) {
                std::replace(line.begin(), line.end(), ' ', '_');
                text += (n++ ? "|" : "") + line;
            }
    Say("LOG n=%d list=%s", n, text.c_str());
});

// applied K: the tags, intervals (ms) and whether moving (a speed) of the
// states POD_NETk was given.
CommandRegistration applied("applied", [](std::istringstream& in) {
    int k = 0;
    in >> k;
    std::string tags, intervals, moving;
    size_t n = 0;
    if (gRace)
        if (auto* pod = static_cast<test::FakeEntity*>(gRace->FindPod(("POD_NET" + std::to_string(k)).c_str()))) {
            n = pod->applied.size();
            for (size_t i = 0; i < n; ++i) {
                const std::vector<uint32_t>& words = pod->applied[i];
                tags += (i ? "," : "") + std::to_string(words[0]);
                intervals += (i ? "," : "") + std::to_string(int(pod->intervals[i] * 1000.0f + 0.5f));
                const bool speed = std::any_of(words.begin() + kNetStateVelocity,
                                               words.begin() + kNetStateVelocity + 3, [](uint32_t w) { return w; });
                moving += (i ? "," : "") + std::string(speed ? "1" : "0");
            }
        }
    Say("APPLIED n=%zu tags=%s intervals=%s moving=%s", n, tags.c_str(), intervals.c_str(), moving.c_str());
});

// standing K FINISHED PLACE: how this station sees player K's pod end the
// race (its own pod or its copy of the other's).
CommandRegistration standing("standing", [](std::istringstream& in) {
    int k = 0, finished = 0, place = 0;
    in >> k >> finished >> place;
    for (const char* name : {"Player", "POD_NET"})
        if (auto* pod = gRace ? static_cast<test::FakeEntity*>(gRace->FindPod((name + std::to_string(k)).c_str()))
                              : nullptr) {
            pod->finished = finished != 0;
            pod->place = place;
        }
    Say("STANDING %d", k);
});

// finish PODMS NETMS FRAGS WON: the race's end as the track ends it.
CommandRegistration finish("finish", [](std::istringstream& in) {
    uint32_t pod = 1, net = 0, frags = 0, won = 0;
    in >> pod >> net >> frags >> won;
    TNetRaceState& r = TNetworkManager::race;
    if (gRace) gRace->podRaceTime = pod;
    r.raceClock.elapsed = net;
    r.raceClock.paused = 1;
    r.fragCount = frags;
    r.won = won;
    TNetworkManager::sendRaceResults();
    TNetGameController* c = TNetworkManager::controller;
    Say("FINISHED results=%u", c ? unsigned(c->resultsCount.load()) : 0u);
});

// The ranking as the result screens read it: name:pod:net:frags per rank.
std::string Ranking()
{
    std::string list;
    for (int i = 0; i < kMaxPlayers; ++i) {
        if (!TNetworkManager::getResultAt(i)) break;
        const auto& r = TNetworkManager::race.currentResult;
        list += (i ? "," : "") + std::string(r.name) + ":" + std::to_string(r.podTime) + ":" +
                std::to_string(r.netTime) + ":" + std::to_string(r.totalPodTime) + ":" +
                std::to_string(r.totalNetTime);
    }
    return list;
}

CommandRegistration rank("rank", [](std::istringstream&) {
    TNetworkManager::computeRaceRanking();
    Say("RANK list=%s", Ranking().c_str());
});

CommandRegistration totals("totals", [](std::istringstream&) {
    TNetworkManager::computeTotalRanking();
    Say("TOTALS list=%s", Ranking().c_str());
});

// The session's players as the network menus list them: name:state:team.
CommandRegistration playerAt("playerat", [](std::istringstream&) {
    std::string list;
    for (int i = 0; TNetworkManager::getPlayerAt(i); ++i) {
        const auto& p = TNetworkManager::race.currentPlayer;
        list += (i ? "," : "") + std::string(p.name) + ":" + std::to_string(p.state) + ":" + std::to_string(p.team);
    }
    Say("PLAYERAT list=%s", list.c_str());
});

CommandRegistration endRace("endgame", [](std::istringstream&) {
    endGame();
    Say("ENDGAME");
});

}  // namespace
