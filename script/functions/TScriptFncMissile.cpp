/*
 * Takes a free missile from the pool of its type, sets it up and launches it for a shooter, and
 * also lays mines and switches effects on a pod. The launching functions differ in how they find
 * the shooter and which settings they hand to Launch, where the shared work happens. Launch leaves
 * the missile's name key in gLastMissileKey, which StartMine clears beforehand and reads
 * afterwards to report the mine over the network. InitMines fills the pod's mine record, and later
 * StartMine calls advance it.
 */
#include "script/functions/TScriptFncMissile.h"

#include <cstring>

#include "game/calls/NetPlay.h"
#include "game/calls/Scripting.h"
#include "game/core/NameKey.h"
#include "game/core/TPtrList.h"
#include "game/core/WholeNumber.h"
#include "game/pod/TPodModule.h"
#include "script/calls/GameCore.h"
#include "script/calls/Physics.h"
#include "script/calls/Pods.h"
#include "script/calls/Presentation.h"
#include "script/functions/EntityLookup.h"

// Name key of the last missile launched here. A failed launch leaves it unchanged, so a caller
// that must notice failure sets it to 0 first.
uint64_t gLastMissileKey = 0;
// When not 0, the next successful launch in a network game is recorded under this key, then the
// key is cleared so that a later launch can't claim it too.
uint64_t gPendingNetMissileKey = 0;
// Maps a pending network key to the local missile's name key, stored as two 32-bit halves, low
// half first.
TKeyPairList gNetMissileMap;

namespace {

constexpr uint8_t kNetEventMineLaid = 'A';

// The race's plain pod lookup, where special names are ordinary names.
TEntity* RacePod(const char* name)
{
    TKeyList* pods = gTEntityManager && name ? EntityManagerGetList(gTEntityManager, TEntityList::Pods) : nullptr;
    TKeyListNode* node = pods ? pods->Find(NameKey(0, name)) : nullptr;
    return node ? static_cast<TEntity*>(node->value) : nullptr;
}

TEntity* RaceEntity(const char* name)
{
    TKeyList* all = gTEntityManager && name ? EntityManagerGetList(gTEntityManager, TEntityList::All) : nullptr;
    TKeyListNode* node = all ? all->Find(NameKey(0, name)) : nullptr;
    return node ? static_cast<TEntity*>(node->value) : nullptr;
}

TEntity* FirstFree(const char* type)
{
    // An unknown or null type gives no pool and so no missile. Otherwise the first free missile in
    // list order wins.
    TPtrList* pool = type ? TrackGetMissilePool(NameKey(0, type)) : nullptr;
    for (TPtrListNode* node = pool ? pool->head : nullptr; node; node = node->next)
        if (PhyMissileIsFree(static_cast<TEntity*>(node->value))) return static_cast<TEntity*>(node->value);
    return nullptr;
}

// The launch every missile function shares; `settings` gives the missile its
// own values before it leaves.
template <class Settings>
void Launch(const char* type, TEntity* shooter, float lifetime, const char* atomic, Settings settings)
{
    TEntity* missile = FirstFree(type);
    // Leaving before anything is written means a failed launch also keeps the pending network key
    // for a later one.
    if (!missile || !shooter) return;
    PhyMissileSetLifetime(missile, lifetime);
    const uint64_t key = NameKey(0, EntityGetName(missile));
    gLastMissileKey = key;
    if (NetworkIsInitialized() && gPendingNetMissileKey) {
        // The 64-bit key is split to fit two int32_t fields: 0x0000000100000002 gives low 2 and
        // high 1.
        const auto low = static_cast<int32_t>(key), high = static_cast<int32_t>(key >> 32);
        // A key already in the map has its halves overwritten, so a reused network key points at
        // the newest missile without a second entry.
        if (TKeyPairListNode* entry = gNetMissileMap.Find(gPendingNetMissileKey)) {
            entry->value = low;
            entry->secondValue = high;
        } else {
            gNetMissileMap.Add(gPendingNetMissileKey, low, high);
        }
        gPendingNetMissileKey = 0;
    }
    settings(missile);
    MissileLaunch(missile, shooter, atomic);
    // The missile is made the current entity while its script updates in this same call. The scope
    // must be handed back afterwards so that the caller's current entity returns.
    TCurrentScope* scope = EntityManagerEnterCurrent(gTEntityManager, missile);
    if (TScriptObject* script = EntityGetScriptObject(missile)) ScriptObjectUpdate(script);
    EntityManagerLeaveCurrent(scope);
}

TEntity* ModulePod()
{
    TPodModule* module = PodModuleGetCurrent();
    return module ? module->owner : nullptr;
}

}  // namespace

void CreateTrackMissile(const char* missileType, float lifetime, const char* launcherAtomic)
{
    // May be null when no module is current; Launch then refuses, so the lambda doesn't run with a
    // null shooter.
    TEntity* shooter = ModulePod();
    Launch(missileType, shooter, lifetime, launcherAtomic,
           [shooter](TEntity* missile) { MissileTakeTrackFollowing(missile, shooter); });
}

namespace ScriptFnc {

void StartMissile(const char* missileType, float lifetime, const char* launcherAtomic)
{
    TPodModule* module = PodModuleGetCurrent();
    // Unlike CreateTrackMissile, this reads the module itself for its damage, so it can't leave
    // the null check to Launch.
    if (!module) return;
    const int32_t damage = module->valTir;
    Launch(missileType, module->owner, lifetime, launcherAtomic,
           [damage](TEntity* missile) { EntitySetDamage(missile, damage); });
}

void EntityStartMissile(const char* shooter, const char* missileType, float lifetime, float damage,
                        const char* launcherAtomic)
{
    const int32_t value = WholeNumber(damage);
    Launch(missileType, GetEntityByName(shooter), lifetime, launcherAtomic,
           [value](TEntity* missile) { EntitySetDamage(missile, value); });
}

void StartBonusMissile(const char* bonusName, const char* shooter, const char* missileType, float lifetime,
                       const char*)
{
    // The unnamed last parameter is ignored and no launcher atomic is passed on. Damage is set to
    // 0, so the bonus name is what sets this missile apart.
    Launch(missileType, RaceEntity(shooter), lifetime, nullptr, [bonusName](TEntity* missile) {
        MissileSetBonusName(missile, bonusName);
        EntitySetDamage(missile, 0);
    });
}

const char* GetMissileBonusName(const char* missile)
{
    TEntity* found = GetMissileByName(missile);
    return found ? MissileGetBonusName(found) : nullptr;
}

const char* GetNameParentMissile(const char* missile)
{
    TEntity* found = GetMissileByName(missile);
    TEntity* shooter = found ? PhyMissileGetShooter(found) : nullptr;
    return shooter ? EntityGetName(shooter) : nullptr;
}

void SetMissileType(const char* missile, int floatFlag, int lockFlag)
{
    // Bit 0 is the float flag and bit 1 the lock flag; any nonzero argument counts as set, so (5,
    // 1) gives 3.
    if (TEntity* found = GetMissileByName(missile))
        PhyMissileSetTypeBits(found, static_cast<uint16_t>((lockFlag ? 2 : 0) | (floatFlag ? 1 : 0)));
}

void InitMines(const char* pod, float mineLifetime, int mineCount, int intervalInMs)
{
    TEntity* found = RacePod(pod);
    TPodMines mines{};
    if (!found || !PodGetMines(found, &mines)) return;
    mines.count = static_cast<uint8_t>(mineCount);
    mines.laid = 0;
    mines.lifetime = mineLifetime;
    mines.interval = static_cast<uint16_t>(intervalInMs);
    // Computed from the full arguments, while count and interval above are narrowed to 8 and 16
    // bits. 5 mines at 200 give 10000.
    mines.duration = static_cast<uint32_t>(mineCount) * static_cast<uint32_t>(intervalInMs) * 10u;
    PodSetMines(found, mines, true);
}

void StartMine(const char* pod)
{
    TEntity* found = RacePod(pod);
    TPodMines mines{};
    // A pod driven over the network lays nothing here.
    if (!found || EntityIsNetworkDriven(found) || !PodGetMines(found, &mines)) return;
    // A mine every interval: an interval of 0 lays none.
    if (mines.interval == 0) return;
    uint32_t due = mines.elapsed / mines.interval;
    // Limits a call to one mine however far behind it is: elapsed 1600, interval 500 and laid 1
    // give 3, which is cut to 2.
    if (due > mines.laid) due = mines.laid + 1u;
    while (mines.laid < due && mines.laid < mines.count) {
        // If no missile is free, the key stays 0 and the event below carries 0 instead of the
        // previous mine's key.
        gLastMissileKey = 0;
        CreateTrackMissile("MineMissile", mines.lifetime, nullptr);
        if (NetworkIsInitialized()) {
            TNetGameEvent event{};
            event.player = static_cast<uint8_t>(NetworkGetLocalStation());
            event.type = kNetEventMineLaid;
            // Sent as a whole number of thousandths, so a lifetime of 2.5 goes out as 2500.
            event.words[0] = WholeNumber(mines.lifetime * 1000.0f);
            event.words[2] = static_cast<int32_t>(gLastMissileKey);
            event.words[3] = static_cast<int32_t>(gLastMissileKey >> 32);
            NetworkAddEvent(&event);
        }
        ++mines.laid;
    }
    // Reaching the count ends the run by zeroing the duration. The record is a local copy, so the
    // write below is what keeps the progress.
    if (mines.laid == mines.count) mines.duration = 0;
    PodSetMines(found, mines, false);
}

void SetBlind(const char* pod, int flag)
{
    TEntity* found = RacePod(pod);
    // Blindness belongs to the game interface, not the pod, so only player 1's pod has an effect.
    if (!found || !gTInterfaceGame || found != EntityManagerGetPlayer1(gTEntityManager)) return;
    InterfaceGameSetBlind(gTInterfaceGame, flag);
}

void SetInvcmd(const char* pod, int flag)
{
    if (TEntity* found = RacePod(pod)) PhySetInvertedCommands(found, static_cast<uint32_t>(flag));
}

void SetInvisibility(const char* pod, int flag)
{
    if (TEntity* found = RacePod(pod)) PodSetInvisible(found, flag ? 1 : 0);
}

}  // namespace ScriptFnc
