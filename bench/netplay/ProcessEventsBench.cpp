// The per-frame cost of a network race with eight stations: the seven other
// stations' game events and pod and missile states arriving, and the frame
// that applies them (processEvents) on a race whose objects do nothing.
#include <benchmark/benchmark.h>

#include <string>

#include "game/core/NameKey.h"
#include "netplay/NetRaceEvents.h"
#include "netplay/NetRaceGame.h"
#include "netplay/TNetGameController.h"
#include "netplay/TNetworkManager.h"

using namespace netplay;

namespace {

// What an Entity points to in this benchmark. The counter gives applying a state a small visible
// effect.
struct Thing {
    std::string name;
    uint32_t applied = 0;
};

// Answers lookups with fixed objects and leaves the game actions empty, so the measured time is
// that of the network code and not of a game behind it.
class QuietRace final : public TNetRaceGame {
public:
    QuietRace()
    {
        // Player numbers start at 1 and the arrays at 0: player 1 has "POD_NET1" and "Player1" at
        // index 0.
        for (int k = 1; k <= kMaxPlayers; ++k) {
            pods[k - 1].name = "POD_NET" + std::to_string(k);
            local[k - 1].name = "Player" + std::to_string(k);
        }
    }
    // Their addresses are handed out as entities, so the race must stay in place while the network
    // code uses it.
    Thing pods[kMaxPlayers], local[kMaxPlayers], missile{"missile"};

    bool HasRace() override { return true; }
    uint8_t GameState() override { return 2; }
    float FrameTime() override { return 0.016f; }
    // Compares names one by one, pods first and then the local names, so its string comparisons
    // are part of the measured frame. An unknown name gives null.
    Entity FindPod(const char* name) override
    {
        for (Thing* set : {pods, local})
            for (int k = 0; k < kMaxPlayers; ++k)
                if (set[k].name == name) return &set[k];
        return nullptr;
    }
    Entity FindBonus(uint64_t) override { return nullptr; }
    // One object answers for all keys, so a missile state always finds a target.
    Entity FindMissile(uint64_t) override { return &missile; }
    uint64_t LocalMissileKey(uint64_t remote) override { return remote; }
    int SyncedMissiles(uint64_t*, int) override { return 0; }
    const char* Name(Entity e) override { return static_cast<Thing*>(e)->name.c_str(); }
    bool IsDead(Entity) override { return false; }
    bool PodFinished(Entity) override { return false; }
    bool PodRaceStopped(Entity) override { return false; }
    int32_t PodPlace(Entity) override { return 0; }
    bool LocalRaceHeld() override { return false; }
    bool MissileExploded(Entity) override { return false; }
    bool GetNetState(Entity, uint32_t*) override { return false; }
    void ApplyNetState(Entity e, const uint32_t*, float, float) override { ++static_cast<Thing*>(e)->applied; }
    void TakeOutPod(Entity) override {}
    void BringBackPod(Entity) override {}
    void KillPod(Entity) override {}
    void RemovePod(Entity) override {}
    void ChangeModule(Entity, int32_t) override {}
    int32_t ModuleState(Entity) override { return 6; }
    void SetModuleState(Entity, int32_t) override {}
    void ActivateModule(Entity) override {}
    void UpdatePod(Entity) override {}
    void UseBonus(Entity) override {}
    void SetDamageWord(Entity, uint32_t) override {}
    void TakeBonus(Entity, Entity) override {}
    void SetNextMissileKey(uint64_t) override {}
    void ForgetMissileKeys() override {}
    void HitTarget(Entity, Entity, int32_t) override {}
    void ExplodeMissile(Entity) override {}
    void LayMine(Entity, float) override {}
    uint32_t LocalPodRaceTime() override { return 1; }
    int32_t GameModeState() override { return 0; }
    // A constant keeps any choice based on it the same from run to run.
    uint32_t Random() override { return 0; }
    void NotifyTrack(int32_t, const char*) override {}
    void EndRace() override {}
    void ShowServerDropped() override {}
    void StopTextGrab() override {}
    void ResetChat() override {}
};

// Per frame each other station sends its pod's state, two missiles' states
// and three events (module change, activation, damage level).
void ProcessEventsEightStations(benchmark::State& state)
{
    QuietRace race;
    SetNetRaceGame(&race);
    TNetworkManager::initialised = 1;
    // This station is player 1, so the loop below plays the others, from 2 to kMaxPlayers.
    TNetworkManager::localPlayerNumber = 1;
    TNetRaceBuffers& buffers = TNetworkManager::race.buffers;
    // The same zero words are sent each time; from frame to frame only the time stamp changes.
    const uint32_t words[kNetStateWords] = {};
    uint64_t now = 1000;
    for (auto _ : state) {
        // One frame is 16 ms, in step with the 0.016 s that FrameTime returns; the first frame is
        // stamped 1016.
        now += 16;
        for (uint8_t p = 2; p <= kMaxPlayers; ++p) {
            // Key 0 marks the pod's state, while the two missiles use keys made from the station
            // number and a name, which keeps the three states apart.
            buffers.ReceiveState({p, 0}, words, now);
            buffers.ReceiveState({p, NameKey(p, "m1")}, words, now);
            buffers.ReceiveState({p, NameKey(p, "m2")}, words, now);
            ReceiveGameEvent(p, kEventChangeModule, p, 1);
            ReceiveGameEvent(p, kEventActivateModule, p, 0);
            ReceiveGameEvent(p, kEventDamageLevel, 0, 5);
        }
        // Runs after all stations have delivered, inside the same timed pass, so the result covers
        // both receiving and applying.
        TNetworkManager::processEvents();
    }
    // Seven stations with three states and three events each make 42 items a frame. The factors
    // are written out, so they must follow any change to the loop or to kMaxPlayers.
    state.SetItemsProcessed(state.iterations() * 7 * 6);
    // These are static and outlive the function, while the race is a local object; its pointer has
    // to be withdrawn before it is destroyed.
    TNetworkManager::initialised = 0;
    SetNetRaceGame(nullptr);
}
BENCHMARK(ProcessEventsEightStations);

}  // namespace
