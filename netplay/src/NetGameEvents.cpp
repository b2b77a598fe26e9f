// The game events and physics states of a network race: the local queue, the
// states and events received from the other stations, and the per-frame step
// that applies theirs and sends ours.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "DC/ClusterClock.h"
#include "game/core/NameKey.h"
#include "game/core/Trace.h"
#include "netplay/NetGameObjects.h"
#include "netplay/NetRaceEvents.h"
#include "netplay/NetRaceGame.h"
#include "netplay/TNetGameController.h"
#include "netplay/TNetworkManager.h"

namespace netplay {
namespace {

using Entity = TNetRaceGame::Entity;
TNetRaceState& Race() { return TNetworkManager::race; }

bool ValidPlayer(uint32_t player) { return player >= 1 && player <= kMaxPlayers; }

// The key under which this station knows a missile that player's station
// announced under `seed`.
uint64_t RemoteMissileKey(uint8_t player, uint64_t seed)
{
    const char name[3] = {'P', char('0' + player), 0};
    return NameKey(seed, name);
}

Entity RemotePod(TNetRaceGame& game, uint32_t player)
{
    char name[16];
    std::snprintf(name, sizeof name, "POD_NET%u", player);
    return game.FindPod(name);
}

bool GameRecordFlag(uint32_t TNetGameInfo::*flag)
{
    std::lock_guard lock(NetLock());
    return gCurrentGameRecord && gCurrentGameRecord->*flag;
}

// -1 when no record holds the player.
int32_t TeamOf(uint32_t player)
{
    std::lock_guard lock(NetLock());
    const int record = PlayerRecord(player);
    return record >= 0 ? gStationTable.players[record].team : -1;
}

// Names the next missile created after the one the sender announced.
void NameNextMissile(TNetRaceGame& game, const NetGameEvent& e, const char* what)
{
    const uint64_t key = EventKey(e, 3);
    if (!key) return;
    if (Entity missile = game.FindMissile(key))
        TraceInfo("%s %s starté chez le client", what, game.Name(missile));
    else
        TraceInfo("%s id:%u n'existe pas chez le client", what, e.words[2]);
    game.SetNextMissileKey(RemoteMissileKey(e.player, key));
}

void MissileHit(TNetRaceGame& game, const NetGameEvent& e)
{
    const uint64_t local = game.LocalMissileKey(RemoteMissileKey(e.player, EventKey(e, 1)));
    Entity missile = local ? game.FindMissile(local) : nullptr;
    if (!missile) return;
    const uint64_t hit = EventKey(e, 3);
    if (!hit) {
        TraceInfo("missile %s explosed in space", game.Name(missile));
    } else {
        const uint32_t target = e.words[2] & 15;
        const auto value = static_cast<int32_t>(static_cast<int64_t>(hit) >> 4);
        const int32_t team = ValidPlayer(target) ? TeamOf(target) : -1;
        const bool protectedMate =
            team >= 0 && GameRecordFlag(&TNetGameInfo::teamProtection) && team == TeamOf(e.player);
        char name[16];
        if (target == TNetworkManager::localPlayerNumber)
            std::snprintf(name, sizeof name, "Player%u", target);
        else
            std::snprintf(name, sizeof name, "POD_NET%u", target);
        Entity pod = protectedMate ? nullptr : game.FindPod(name);
        if (pod) {
            TraceInfo("FF activated but players are ennemies");
            game.HitTarget(missile, pod, value);
            TraceInfo("missile %s hit entity %s", game.Name(missile), name);
        }
    }
    game.ExplodeMissile(missile);
}

void FlagTaken(const NetGameEvent& e)
{
    TNetRaceState& race = Race();
    const uint32_t taker = e.words[0];
    TraceInfo("Station %d : GETFLAG packet received with value %u", e.player, taker);
    if (taker == TNetworkManager::localPlayerNumber) {
        race.localHasFlag = 1;
        race.raceClock.Resume();
        race.flagGraceTime = 1.0f;
        TraceInfo("I've got the flag");
    } else {
        TraceInfo("Player %u got the flag", taker);
    }
    race.flagHolder = taker;
}

}  // namespace

static_assert(sizeof TNetRaceState::remotePods / sizeof(TNetRaceState::RemotePod) == kMaxPlayers);

// One event of another station. Events that need an entity this station lacks
// are skipped.
void ApplyGameEvent(const NetGameEvent& e)
{
    if (!ValidPlayer(e.player)) return;
    TNetRaceGame& game = *NetRaceGame();
    Entity pod = RemotePod(game, e.player);
    switch (e.type) {
    case kEventDeath: {
        TraceInfo("NetPlayer %d is dead.", e.player);
        // A resurrection that came first has already answered this death.
        if (--Race().remotePods[e.player - 1].lives >= 0) break;
        // The death a station sends at its race's end follows its results,
        // which rank the player: it is out only without them. The results
        // travel apart and may come after it; by then, though, the pod has
        // driven its laps here (that station heard this one stop, and this
        // one stops once every pod has), and a pod that finished is ranked
        // by its results, not out. Its record is where the leaves since the
        // start have moved it.
        if (!(pod && game.PodFinished(pod))) {
            std::lock_guard lock(NetLock());
            const int record = PlayerRecord(e.player);
            TNetGameController* c = TNetworkManager::controller;
            if (record >= 0 && !(c && c->hasResults(uint32_t(record) + 1))) gStationTable.players[record].out = 1;
        }
        if (pod) {
            game.TakeOutPod(pod);
            game.KillPod(pod);
        }
        break;
    }
    case kEventChangeModule:
        if (!pod) break;
        TraceInfo("Player %d : change_module.", e.player);
        if (e.words[2] <= 2) game.ChangeModule(pod, int32_t(e.words[2]));
        break;
    case kEventActivateModule:
        if (!pod) break;
        TraceInfo("POD_NET%d : active_module.", e.player);
        if (game.ModuleState(pod) == 6) game.ActivateModule(pod);
        break;
    case kEventBonusTaken: {
        if (!GameRecordFlag(&TNetGameInfo::bonus)) break;
        Entity bonus = game.FindBonus(EventKey(e, 3));
        if (!pod || !bonus) break;
        TraceInfo("Player %d took bonus %s", e.player, game.Name(bonus));
        game.TakeBonus(pod, bonus);
        break;
    }
    case kEventBonusMissile:
        if (!GameRecordFlag(&TNetGameInfo::bonus) || !pod) break;
        NameNextMissile(game, e, "Bonus Missile");
        game.UseBonus(pod);
        break;
    case kEventModuleFired:
        if (!pod) break;
        TraceInfo("POD_NET%d : active_module part2.", e.player);
        game.SetModuleState(pod, 3);
        NameNextMissile(game, e, "Missile");
        game.UpdatePod(pod);
        break;
    case kEventFlagTaken:
        FlagTaken(e);
        break;
    case kEventDamageLevel:
        if (!pod) break;
        TraceInfo("Player %d has damages level %u.", e.player, e.words[2]);
        game.SetDamageWord(pod, e.words[2]);
        break;
    case kEventMissileHit:
        MissileHit(game, e);
        break;
    case kEventMine:
        if (!pod) break;
        game.SetNextMissileKey(RemoteMissileKey(e.player, EventKey(e, 3)));
        game.LayMine(pod, float(e.words[0]) * 0.001f);
        break;
    default:
        TraceInfo("Unknwon event received from player %d.", e.player);
        break;
    }
}

int TNetworkManager::addEvent(NetGameEvent* event)
{
    event->player = static_cast<uint8_t>(localPlayerNumber);
    if (!race.buffers.Queue(*event)) {
        TraceInfo("TNetworkManager::addEvent() : event lost !");
        return 0;
    }
    return 1;
}

void ReceiveGameEvent(uint8_t player, uint8_t type, uint64_t words12, uint64_t words34)
{
    const NetGameEvent e{player, type, {uint32_t(words12), uint32_t(words12 >> 32), uint32_t(words34),
                                        uint32_t(words34 >> 32)}};
    TNetworkManager::race.buffers.Receive(e);
}

void ReceivePodState(NetPodDO& object, const uint32_t words[kNetStateWords])
{
    if (!ValidPlayer(object.player)) return;
    // A pending missile key names this one state only.
    const NetStateSource source{object.player, object.pendingMissileKey};
    object.pendingMissileKey = 0;
    const uint64_t now = netkit::ClusterClock::GetClusterTime().GetValue();
    TNetworkManager::race.buffers.ReceiveState(source, words, now);
    object.lastUpdate = netkit::Time(now);
    if (source.missileKey) return;
    std::lock_guard lock(NetLock());
    gStationTable.lastUpdateTime[source.player - 1] = uint32_t(now);
}

namespace {

// A state sent this much before the newest one applied (s) was sent on a
// clock started again since.
constexpr float kClockRestart = 5;

// The time word of a state, on its sender's physics clock.
float StateTime(const uint32_t words[kNetStateWords])
{
    float t;
    std::memcpy(&t, &words[kNetStateWords - 1], sizeof t);
    return t;
}

// Applies the latest state of each pod and missile received since the last
// frame; in the menus they are dropped.
void ApplyPendingStates(TNetRaceGame& game)
{
    int count = 0;
    NetPendingState* kept = TNetworkManager::race.buffers.TakePending(&count);
    if (game.GameState() == 1) return;
    const int n = TNetRaceBuffers::KeepLatest(kept, count);
    const uint64_t now = netkit::ClusterClock::GetClusterTime().GetValue();
    for (int i = 0; i < n; ++i) {
        const NetStateSource& s = kept[i].source;
        Entity entity;
        if (s.missileKey) {
            const uint64_t local = game.LocalMissileKey(RemoteMissileKey(s.player, s.missileKey));
            entity = local ? game.FindMissile(local) : nullptr;
            if (entity && game.MissileExploded(entity)) continue;
        } else {
            if (!ValidPlayer(s.player)) continue;
            entity = RemotePod(game, s.player);
            // A state older than the copy's newest comes too late to apply; one
            // far older is the sender's clock started again.
            float& newest = Race().remotePods[s.player - 1].newestState;
            const float sent = StateTime(kept[i].words);
            if (sent < newest && sent > newest - kClockRestart) continue;
            if (std::isfinite(sent)) newest = sent;
        }
        if (entity && !game.IsDead(entity)) {
            const float age = float(double(int64_t(now - kept[i].received)) * 0.001);
            game.ApplyNetState(entity, kept[i].words, kept[i].interval, std::max(age, 0.0f));
        }
    }
}

void SendLocalStates(TNetRaceGame& game)
{
    TNetRaceState& race = Race();
    NetPodDO* pod = TNetworkManager::localPodObject;
    Entity local = game.FindPod(race.localEntityName);
    if (!local) return;
    NetStateWords words{};
    if (pod && game.GetNetState(local, words.data())) {
        // A player who paused stands in the others' race (the physics keep the
        // pod's speed for the pause's end): a copy carried on along it would
        // run ahead of where the pod stands, and cross the line before it.
        if (game.LocalRaceHeld())
            std::fill(words.begin() + kNetStateVelocity, words.begin() + kNetStateVelocity + 3, 0u);
        pod->sendUpdate(words);
    }
    uint64_t keys[TNetRaceBuffers::kCapacity];
    const int n = game.SyncedMissiles(keys, TNetRaceBuffers::kCapacity);
    for (int i = 0; i < n && pod; ++i) {
        Entity missile = game.FindMissile(keys[i]);
        if (!missile || game.MissileExploded(missile) || !game.GetNetState(missile, words.data())) continue;
        pod->sendSetMissile(keys[i]);
        pod->sendUpdate(words);
    }
    NetPlayerDO* player = TNetworkManager::localPlayerObject;
    TNetRaceBuffers& buffers = race.buffers;
    for (int i = 0; i < buffers.LocalCount() && player; ++i) {
        const NetGameEvent& e = buffers.LocalEvents()[i];
        player->sendUpdate(uint64_t(e.words[0]) | uint64_t(e.words[1]) << 32, e.type,
                           uint64_t(e.words[2]) | uint64_t(e.words[3]) << 32);
    }
    buffers.ClearLocal();
}

}  // namespace

void TNetworkManager::processEvents()
{
    if (!isInitialized()) return;
    // Chat lines and resurrections received since the last frame, in the
    // menus as in a race.
    if (controller) controller->runDeferredCalls();
    TNetRaceGame& game = *NetRaceGame();
    if (controller && controller->mustLeave() && race.raceRunning) {
        game.EndRace();
        race.raceRunning = 0;
        terminateGame();
        terminate();
        game.ShowServerDropped();
        return;
    }
    int count = 0;
    if (!game.HasRace()) {
        // An event with no race to apply it to belongs to the race before:
        // the death a losing station sends once its race has ended reaches
        // the winner after the winner's end has emptied the buffers, and
        // held to the next race it would take that station's pod out there.
        // The race's missile keys go with it: the next race's missiles take
        // the same names.
        race.buffers.TakeReceived(&count);
        game.ForgetMissileKeys();
        return;
    }
    if (race.flagGraceTime > 0) race.flagGraceTime -= game.FrameTime();

    const NetGameEvent* received = race.buffers.TakeReceived(&count);
    for (int i = 0; i < count; ++i) ApplyGameEvent(received[i]);
    ApplyPendingStates(game);
    SendLocalStates(game);
}

}  // namespace netplay
