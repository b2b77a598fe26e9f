// The race objects of the game as a network race drives them.
#include "netplay/NetRaceGame.h"

#include <cstring>

#include "RpRandom.h"
#include "game/calls/Presentation.h"
#include "game/core/NameKey.h"
#include "game/entity/TEntityManager.h"
#include "game/entity/TEntityMissile.h"
#include "game/main/GameTick.h"
#include "game/pod/TEntityPod.h"
#include "game/track/TTrack.h"
#include "physics/missile/TPhyMissile.h"
#include "physics/objects/TPhyManager.h"
#include "physics/objects/TPhyObject.h"
#include "physics/pod/TPhyPod.h"
#include "presentation/input/TInputPC.h"
#include "presentation/interface/TInterfaceMenu.h"
#include "script/functions/EntityLookup.h"
#include "script/functions/TScriptFncGame.h"
#include "script/functions/TScriptFncGeneral.h"
#include "script/functions/TScriptFncInterface.h"
#include "script/functions/TScriptFncMissile.h"
#include "script/functions/TScriptFncEntity.h"
#include "script/calls/Pods.h"
#include "game/calls/Scripting.h"

extern TInputPC* gTInput;

namespace netplay {
namespace {

TEntity* E(TNetRaceGame::Entity e) { return static_cast<TEntity*>(e); }
TPhyMissile* PhysicsOf(TNetRaceGame::Entity missile)
{
    TEntity* e = E(missile);
    return e && e->phys && e->phys->IsMissile() ? static_cast<TPhyMissile*>(e->phys) : nullptr;
}

uint32_t Bits(float f)
{
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}
float Float(uint32_t w)
{
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

class RealRaceGame final : public TNetRaceGame {
public:
    bool HasRace() override { return gTEntityManager != nullptr; }
    uint8_t GameState() override { return gGameState; }
    float FrameTime() override { return gFrameTime; }

    Entity FindPod(const char* name) override { return gTEntityManager ? gTEntityManager->GetPod(name) : nullptr; }
    Entity FindBonus(uint64_t key) override { return gTEntityManager ? gTEntityManager->GetBonusByKey(key) : nullptr; }
    Entity FindMissile(uint64_t key) override
    {
        return gTEntityManager ? gTEntityManager->GetMissileByKey(key) : nullptr;
    }
    uint64_t LocalMissileKey(uint64_t remoteKey) override
    {
        const TKeyPairListNode* n = gNetMissileMap.Find(remoteKey);
        return n ? uint64_t(uint32_t(n->value)) | uint64_t(uint32_t(n->secondValue)) << 32 : 0;
    }
    int SyncedMissiles(uint64_t* keys, int capacity) override
    {
        int n = 0;
        for (TKeyPairListNode* node = gLaunchedMissiles.head; node && n < capacity; node = node->next)
            keys[n++] = node->key;
        return n;
    }
    const char* Name(Entity e) override { return E(e)->name; }
    bool IsDead(Entity e) override { return E(e)->dead != 0; }
    bool PodFinished(Entity e) override
    {
        const TEntityPod* pod = AsPod(E(e));
        return pod && gTrack && gTrack->lapCount > 0 && pod->lap >= int32_t(gTrack->lapCount);
    }
    bool PodRaceStopped(Entity e) override
    {
        const TEntityPod* pod = AsPod(E(e));
        return pod && pod->raceStopped;
    }
    int32_t PodPlace(Entity e) override
    {
        const TEntityPod* pod = AsPod(E(e));
        return pod ? pod->rank : 0;
    }
    bool LocalRaceHeld() override { return gTInterfaceMenu && gTInterfaceMenu->popup; }
    bool MissileExploded(Entity missile) override
    {
        const TPhyMissile* m = PhysicsOf(missile);
        return !m || m->state == TPhyMissile::kIdle;
    }

    bool GetNetState(Entity e, uint32_t words[kNetStateWords]) override
    {
        TPhyNetState s;
        if (!E(e)->phys || !E(e)->phys->GetNetState(&s)) return false;
        const float* f[4] = {s.position, s.velocity, s.orientation, &s.time};
        const int n[4] = {3, 3, 4, 1};
        int w = 0;
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < n[k]; ++i) words[w++] = Bits(f[k][i]);
        return true;
    }
    // The physics age a state by their own clock against its time word, which
    // the sender wrote on its own physics clock: the clocks of two stations
    // start at their own countdowns' ends and run on smoothed frame times, so
    // they differ by anything up to seconds, and a pose aged by that
    // difference is carried that far along its velocity (or not at all). The
    // time word is restamped on this station's clock from the state's age
    // here: the time since it arrived. (How long it was on its way cannot be
    // told apart from the sender's own clock falling behind while its frames
    // stall, when its pod falls behind too.) The interval is of no use to the
    // physics.
    void ApplyNetState(Entity e, const uint32_t words[kNetStateWords], float, float age) override
    {
        if (!E(e)->phys) return;
        TPhyNetState s;
        float* f[4] = {s.position, s.velocity, s.orientation, &s.time};
        const int n[4] = {3, 3, 4, 1};
        int w = 0;
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < n[k]; ++i) f[k][i] = Float(words[w++]);
        if (gTPhyManager) s.time = gTPhyManager->GetTime() - age;
        E(e)->phys->ApplyNetworkState(&s);
    }

    void TakeOutPod(Entity pod) override
    {
        TEntity* e = E(pod);
        if (e->phys && e->phys->IsPod()) static_cast<TPhyPod*>(e->phys)->HoldNetworkPose();
        if (e->phys) e->phys->SetSimulationActive(0);
        e->dead = 1;
    }
    void BringBackPod(Entity pod) override
    {
        ScriptFnc::ResurectEntity(E(pod)->name, 1, 1);
        PodRaceOn(E(pod));
    }
    void RemovePod(Entity pod) override
    {
        if (gTEntityManager) gTEntityManager->DeleteEntity(E(pod)->name);
    }
    void KillPod(Entity pod) override
    {
        E(pod)->notify(0, 0, 0);
        NotifyTrack(kTrackEntityDeath, E(pod)->name);
    }
    void ChangeModule(Entity pod, int32_t module) override
    {
        if (TEntityPod* p = AsPod(E(pod))) p->ChangeModule(module);
    }
    int32_t ModuleState(Entity pod) override
    {
        const TEntityPod* p = AsPod(E(pod));
        return p ? p->moduleState : 0;
    }
    void SetModuleState(Entity pod, int32_t state) override
    {
        if (TEntityPod* p = AsPod(E(pod))) p->moduleState = state;
    }
    void ActivateModule(Entity pod) override
    {
        if (TEntityPod* p = AsPod(E(pod))) p->ActivateModule();
    }
    void UpdatePod(Entity pod) override
    {
        if (TEntityPod* p = AsPod(E(pod))) p->Update();
    }
    void UseBonus(Entity pod) override
    {
        if (TEntityPod* p = AsPod(E(pod))) p->UseBonus();
    }
    void SetDamageWord(Entity pod, uint32_t word) override
    {
        if (TEntityPod* p = AsPod(E(pod))) p->damageWord = word;
    }
    void TakeBonus(Entity pod, Entity bonus) override
    {
        ClearSelection();
        SelectEntity(E(pod));
        if (!E(bonus)->script) return;
        TEntityManager::CurrentScope scope(gTEntityManager, E(bonus));
        ScriptObjectTake(E(bonus)->script);
    }
    void SetNextMissileKey(uint64_t key) override { gPendingNetMissileKey = key; }
    void ForgetMissileKeys() override
    {
        gNetMissileMap.Clear();
        gPendingNetMissileKey = 0;
    }
    void HitTarget(Entity missile, Entity target, int32_t hitValue) override
    {
        TEntity* m = E(missile);
        m->hitEntity = E(target);
        m->damage = hitValue;
        TPhyMissile* phys = PhysicsOf(missile);
        if (phys) phys->target = E(target);
        TEventObjects attacker;
        attacker.entity = phys ? phys->shooter : nullptr;
        // The target's scripts may delete it.
        const TEntityManager::Held held(E(target));
        E(target)->notify(kPodAttacker, 0, 0, &attacker);
        if (held.Gone()) return;
        E(target)->notify(kPodMissileHit, hitValue, 0);
    }
    void ExplodeMissile(Entity missile) override
    {
        TPhyMissile* phys = PhysicsOf(missile);
        if (!phys) return;
        phys->MustExplode();
        if (phys->state != TPhyMissile::kIdle) phys->Signal(3);
    }
    void LayMine(Entity owner, float delay) override
    {
        TEntityManager::CurrentScope scope(gTEntityManager, E(owner));
        CreateTrackMissile("MineMissile", delay, nullptr);
    }

    // The pod's race clock, stopped at its finish, its death or the race's
    // stop: a race that the host's leaving ends was never stopped, and the
    // pod's end-of-race statistics were never taken.
    uint32_t LocalPodRaceTime() override
    {
        const TEntityPod* p = gTEntityManager ? AsPod(gTEntityManager->player1) : nullptr;
        const uint32_t ms = p ? p->raceClock.Elapsed() : 0;
        return ms ? ms : 1;
    }
    int32_t GameModeState() override { return ScriptFnc::GetEtat(); }
    uint32_t Random() override { return RpRandomNext(); }
    void NotifyTrack(int32_t event, const char* name) override
    {
        if (!gTrack) return;
        const TTrackEventParams params{name, 0};
        gTrack->NotifyScript(event, name ? &params : nullptr);
    }
    void EndRace() override
    {
        if (gTrack) gTrack->EndRace();
    }
    void ShowServerDropped() override
    {
        ScriptFnc::SetGlobalVariable("ServerDropped", 1);
        ScriptFnc::LoadInterface("Menu_Multi");
    }
    void StopTextGrab() override
    {
        if (gTInput && gTInput->grabbing) gTInput->StopTextGrab(1, 0);
    }
    void ResetChat() override
    {
        if (gTInput) gTInput->ResetChat();
    }
};

RealRaceGame gRealRaceGame;
TNetRaceGame* gRaceGame = &gRealRaceGame;

}  // namespace

TNetRaceGame* NetRaceGame() { return gRaceGame; }

TNetRaceGame* SetNetRaceGame(TNetRaceGame* game)
{
    TNetRaceGame* previous = gRaceGame == &gRealRaceGame ? nullptr : gRaceGame;
    gRaceGame = game ? game : &gRealRaceGame;
    return previous;
}

}  // namespace netplay
