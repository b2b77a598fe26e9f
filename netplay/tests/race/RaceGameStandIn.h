/*
 * Implements the TNetRaceGame interface over in-memory maps, so that network race code can run
 * with no track behind it. Constructing the object installs it through SetNetRaceGame, and
 * destroying it puts the previous game back. A test fills the maps; the finders then hand out
 * pointers to the map entries as Entity values, which the other overrides cast back to read or
 * change a record. Many of the calls that act on the race also append a line to a mutex-guarded
 * log, which TakeLog empties.
 */
#pragma once
// A race without a track for the network race's tests: pods, bonuses and
// missiles are plain records, and every call the network race makes on them
// is written to a log ("ChangeModule POD_NET2 1").
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "netplay/NetRaceGame.h"

namespace netplay::test {

struct FakeEntity {
    std::string name;
    bool dead = false;
    bool finished = false;  // drove the race's laps
    bool stopped = false;   // its race stopped on the station
    int32_t place = 0;      // its rank on the station
    // SetModuleState overwrites this; ChangeModule and ActivateModule only log and leave it as it
    // is.
    int32_t moduleState = 6;
    bool exploded = false;
    uint32_t damageWord = 0;
    uint32_t state[kNetStateWords] = {};  // what GetNetState answers
    // The states the physics were given, with their intervals and ages.
    std::vector<std::vector<uint32_t>> applied;
    // ApplyNetState appends to applied, intervals and ages together, so index i means the same
    // call in all three.
    std::vector<float> intervals;
    std::vector<float> ages;
};

class RaceGameStandIn : public TNetRaceGame {
public:
    RaceGameStandIn() { previous = SetNetRaceGame(this); }
    ~RaceGameStandIn() override { SetNetRaceGame(previous); }

    FakeEntity& AddPod(const std::string& name) { return Add(pods, name); }
    FakeEntity& AddBonus(uint64_t key, const std::string& name) { return Named(bonuses[key], name); }
    FakeEntity& AddMissile(uint64_t key, const std::string& name) { return Named(missiles[key], name); }
    void MapMissile(uint64_t remoteKey, uint64_t localKey) { missileMap[remoteKey] = localKey; }

    // Swapping under the lock hands over the lines and empties the log in one step, so a second
    // call returns only what was logged since.
    std::vector<std::string> TakeLog()
    {
        std::lock_guard hold(lock);
        std::vector<std::string> taken;
        taken.swap(log);
        return taken;
    }

    bool race = true;
    uint8_t gameState = 2;
    float frameTime = 0.02f;
    uint32_t podRaceTime = 1;
    bool held = false;  // the local race's pause
    std::vector<uint64_t> synced;
    // State of Random(): from 0 the first two answers are 12345 and 1406932606.
    uint32_t random = 0;

    // TNetRaceGame
    bool HasRace() override { return race; }
    uint8_t GameState() override { return gameState; }
    float FrameTime() override { return frameTime; }
    // The pointer stays good while other pods are added, because map nodes do not move; RemovePod
    // ends its life.
    Entity FindPod(const char* name) override
    {
        auto it = pods.find(name);
        return it == pods.end() ? nullptr : &it->second;
    }
    Entity FindBonus(uint64_t key) override { return Find(bonuses, key); }
    Entity FindMissile(uint64_t key) override { return Find(missiles, key); }
    // An unmapped key answers 0, so a test should not map a missile to local key 0.
    uint64_t LocalMissileKey(uint64_t remoteKey) override
    {
        auto it = missileMap.find(remoteKey);
        return it == missileMap.end() ? 0 : it->second;
    }
    // Keys beyond capacity are dropped and the return value counts only those written: five synced
    // keys with room for three give 3.
    int SyncedMissiles(uint64_t* keys, int capacity) override
    {
        int n = 0;
        for (uint64_t k : synced)
            if (n < capacity) keys[n++] = k;
        return n;
    }
    const char* Name(Entity e) override { return F(e).name.c_str(); }
    bool IsDead(Entity e) override { return F(e).dead; }
    bool PodFinished(Entity e) override { return F(e).finished; }
    bool PodRaceStopped(Entity e) override { return F(e).stopped; }
    int32_t PodPlace(Entity e) override { return F(e).place; }
    bool LocalRaceHeld() override { return held; }
    bool MissileExploded(Entity e) override { return F(e).exploded; }
    bool GetNetState(Entity e, uint32_t words[kNetStateWords]) override
    {
        // The size is taken from the record's array, since the words parameter is really a pointer
        // and its sizeof would be a pointer's size.
        std::memcpy(words, F(e).state, sizeof F(e).state);
        return true;
    }
    void ApplyNetState(Entity e, const uint32_t words[kNetStateWords], float interval, float age) override
    {
        // Copies the words, so the record keeps them after the caller reuses its buffer.
        F(e).applied.emplace_back(words, words + kNetStateWords);
        F(e).intervals.push_back(interval);
        F(e).ages.push_back(age);
        Log("ApplyNetState " + F(e).name);
    }
    void TakeOutPod(Entity pod) override
    {
        F(pod).dead = true;
        Log("TakeOutPod " + F(pod).name);
    }
    void BringBackPod(Entity pod) override
    {
        F(pod).dead = false;
        Log("BringBackPod " + F(pod).name);
    }
    // Only logged: the dead flag changes in TakeOutPod and BringBackPod, not here.
    void KillPod(Entity pod) override { Log("KillPod " + F(pod).name); }
    void RemovePod(Entity pod) override
    {
        // The name is copied before the erase because the record holding it is destroyed there,
        // and the log line still needs it. Erasing by name works because AddPod uses the same
        // string as map key and record name.
        const std::string name = F(pod).name;
        pods.erase(name);
        Log("RemovePod " + name);
    }
    void ChangeModule(Entity pod, int32_t module) override
    {
        Log("ChangeModule " + F(pod).name + " " + std::to_string(module));
    }
    int32_t ModuleState(Entity pod) override { return F(pod).moduleState; }
    void SetModuleState(Entity pod, int32_t state) override
    {
        F(pod).moduleState = state;
        Log("SetModuleState " + F(pod).name + " " + std::to_string(state));
    }
    void ActivateModule(Entity pod) override { Log("ActivateModule " + F(pod).name); }
    void UpdatePod(Entity pod) override { Log("UpdatePod " + F(pod).name); }
    void UseBonus(Entity pod) override { Log("UseBonus " + F(pod).name); }
    void SetDamageWord(Entity pod, uint32_t word) override
    {
        F(pod).damageWord = word;
        Log("SetDamageWord " + F(pod).name + " " + std::to_string(word));
    }
    void TakeBonus(Entity pod, Entity bonus) override { Log("TakeBonus " + F(pod).name + " " + F(bonus).name); }
    void SetNextMissileKey(uint64_t key) override { Log("SetNextMissileKey " + std::to_string(key)); }
    // Drops the remote-to-local mapping only; the missile records can still be found by their
    // local keys. Nothing is logged.
    void ForgetMissileKeys() override { missileMap.clear(); }
    void HitTarget(Entity missile, Entity target, int32_t hitValue) override
    {
        Log("HitTarget " + F(missile).name + " " + F(target).name + " " + std::to_string(hitValue));
    }
    void ExplodeMissile(Entity missile) override
    {
        F(missile).exploded = true;
        Log("ExplodeMissile " + F(missile).name);
    }
    void LayMine(Entity owner, float delay) override
    {
        // Logs whole milliseconds, rounded: 0.7f is slightly below 0.7 and would be cut to 699
        // without the added half, but gives 700.
        Log("LayMine " + F(owner).name + " " + std::to_string(int64_t(double(delay) * 1000 + 0.5)));
    }
    uint32_t LocalPodRaceTime() override { return podRaceTime; }
    int32_t GameModeState() override { return 7; }
    // A fixed sequence, so that start positions can be told apart.
    uint32_t Random() override
    {
        random = random * 1103515245u + 12345u;
        return random & 0x7FFFFFFF;
    }
    void NotifyTrack(int32_t event, const char* name) override
    {
        Log("NotifyTrack " + std::to_string(event) + (name ? std::string(" ") + name : ""));
    }
    void EndRace() override { Log("EndRace"); }
    void ShowServerDropped() override { Log("ShowServerDropped"); }
    void StopTextGrab() override {}
    void ResetChat() override {}

private:
    // Unchecked cast: the Entity must be a non-null pointer from one of the finders, to a record
    // still in its map.
    static FakeEntity& F(Entity e) { return *static_cast<FakeEntity*>(e); }
    static FakeEntity& Named(FakeEntity& e, const std::string& name)
    {
        // Adding an existing name or key again resets the record in place, so earlier pointers to
        // it stay good but see default values.
        e = FakeEntity{};
        e.name = name;
        return e;
    }
    static FakeEntity& Add(std::map<std::string, FakeEntity>& m, const std::string& name) { return Named(m[name], name); }
    static Entity Find(std::map<uint64_t, FakeEntity>& m, uint64_t key)
    {
        auto it = m.find(key);
        return it == m.end() ? nullptr : &it->second;
    }
    void Log(std::string line)
    {
        // The mutex is not recursive, so Log must not be called by code that already holds it.
        std::lock_guard hold(lock);
        log.push_back(std::move(line));
    }

    TNetRaceGame* previous = nullptr;
    std::map<std::string, FakeEntity> pods;
    std::map<uint64_t, FakeEntity> bonuses, missiles;
    std::map<uint64_t, uint64_t> missileMap;
    std::mutex lock;
    std::vector<std::string> log;
};

}  // namespace netplay::test
