// What the pod and player objects' remote methods bring in on the kit's
// dispatch thread: other stations' pod and missile states and game events,
// queued under NetLock() for the main thread's next frame.
#include <cstdio>
#include <cstring>

#include "DC/ClusterClock.h"
#include "game/entity/TEntityManager.h"
#include "netplay/NetGameObjects.h"
#include "netplay/TNetGameController.h"
#include "netplay/TNetworkManager.h"

namespace netplay {

namespace {

void* TimeValue(uint64_t ms) { return reinterpret_cast<void*>(static_cast<uintptr_t>(ms)); }
uint64_t TimeOf(const TKeyListNode* node) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(node->value)); }
uint64_t EntityKey(const TEntity* entity) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(entity)); }

}  // namespace

void NetPodDO::update(NetStateWords words)
{
    TNetRaceState& race = TNetworkManager::race;
    TEntity* entity = nullptr;
    bool missile = false;
    std::lock_guard lock(NetLock());
    if (!gTEntityManager) return;
    if (pendingMissileKey != 0) {
        const TKeyListNode* mapped = race.missileKeyMap.Find(pendingMissileKey);
        const uint64_t localKey = mapped ? static_cast<uint64_t>(reinterpret_cast<uintptr_t>(mapped->value)) : 0;
        entity = localKey ? gTEntityManager->GetMissileByKey(localKey) : nullptr;
        if (entity) pendingMissileKey = 0;
        missile = true;
    } else if (player >= 1 && player <= kMaxPlayers) {
        char name[16];
        std::snprintf(name, sizeof name, "POD_NET%d", static_cast<int>(player));
        entity = gTEntityManager->GetEntity(name);
    }
    if (!entity) return;

    const uint64_t now = netkit::ClusterClock::GetClusterTime().GetValue();
    TKeyList& lastUpdates = missile ? race.missileLastUpdate : race.podLastUpdate;
    TKeyListNode* last = lastUpdates.Find(EntityKey(entity));
    // An entity's first state follows nothing: its interval is zero.
    const float interval = last ? static_cast<float>(now - TimeOf(last)) * 0.001f : 0.0f;
    if (race.pendingCount < kMaxPendingStates) {
        TNetPendingState& pending = race.pendingStates[race.pendingCount++];
        std::memcpy(pending.state, words.data(), sizeof pending.state);
        pending.interval = interval;
        pending.entity = entity;
    }
    if (last) last->value = TimeValue(now);
    else lastUpdates.Add(EntityKey(entity), TimeValue(now));
    lastUpdate = netkit::Time(now);
    if (!missile && player >= 1 && player <= kMaxPlayers)
        gStationTable.lastUpdateTime[player - 1] = static_cast<uint32_t>(now);
}

void NetPlayerDO::update(uint64_t words12, uint8_t type, uint64_t words34)
{
    TNetRaceState& race = TNetworkManager::race;
    std::lock_guard lock(NetLock());
    uint32_t& count = race.receiveCounts[race.fillingBuffer];
    if (count >= kMaxEvents) return;
    NetGameEvent& event = race.receiveBuffers[race.fillingBuffer][count++];
    event.player = player;
    event.type = type;
    event.words[0] = static_cast<uint32_t>(words12);
    event.words[1] = static_cast<uint32_t>(words12 >> 32);
    event.words[2] = static_cast<uint32_t>(words34);
    event.words[3] = static_cast<uint32_t>(words34 >> 32);
}

}  // namespace netplay
