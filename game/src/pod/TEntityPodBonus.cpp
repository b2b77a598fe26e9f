// The pod's bonus store, its running bonuses and its malus.
#include "game/calls/NetPlay.h"
#include "game/calls/Presentation.h"
#include "game/calls/Scripting.h"
#include "game/entity/TEntityBonus.h"
#include "game/entity/TEntityManager.h"
#include "game/pod/TEntityPod.h"
#include "game/pod/TPodModule.h"

void TEntityPod::AddBonus(TEntity* bonus)
{
    if (!bonus || bonusTop >= kPodBonusSlots - 1) return;
    bonusStore[++bonusTop] = bonus;
    if (IsInterfacePod()) InterfaceGameSetBonusDirty(gTInterfaceGame, 1);
}

void TEntityPod::RemoveFirstBonus()
{
    if (bonusTop < 0) return;
    bonusStore[0] = bonusStore[1];
    bonusStore[1] = bonusStore[2];
    bonusStore[2] = nullptr;
    --bonusTop;
}

void TEntityPod::RunRecord(TPodBonusRecord& record, void (*hook)(TScriptObject*))
{
    // The bonus's script may delete or re-create any entity: the bonus and
    // the entity that was CURRENT stay in memory while it runs.
    TEntityManager* race = manager ? manager : gTEntityManager;
    TEntityManager::CurrentScope scope(race, record.bonus);
    // Its script acts for the pod user (GetPodUserName): this pod, not the
    // last pod that used a bonus, whose mines would be laid in its stead.
    if (race) race->bonusUser = this;
    currentRecord = &record;
    if (record.bonus && record.bonus->script) hook(record.bonus->script);
}

void TEntityPod::UseBonus()
{
    if (bonusTop < 0 || historyCount >= kPodBonusHistory) return;
    TEntity* bonus = bonusStore[0];
    TPodBonusRecord& record = bonusHistory[historyCount];
    record = TPodBonusRecord{};
    record.bonus = bonus;
    record.clock.Start();
    gNetEventArgs[0] = gNetEventArgs[1] = 0;
    gCurrentModule = CurrentModule();
    // Its script may delete this pod, or the bonus, which then leaves the
    // store and the records by itself and is used no further.
    const TEntityManager::Held self(this), used(bonus);
    RunRecord(record, ScriptObjectFnc1);
    currentRecord = nullptr;
    if (self.Gone()) return;
    auto* counted = bonus && bonus->type == kEntityBonus ? dynamic_cast<TEntityBonus*>(bonus) : nullptr;
    if (used.Gone()) {
        record = TPodBonusRecord{};
    } else {
        ++historyCount;
        RemoveFirstBonus();
    }
    if (counted && counted->useEvent) notify(kPodBonusUsed, 0, 0);
    if (IsInterfacePod()) InterfaceGameSetBonusDirty(gTInterfaceGame, 1);
    if (InNetworkGame() && !remote) {
        TNetGameEvent event{};
        event.type = kNetEventBonusUse;
        event.words[0] = NetworkGetLocalPlayer();
        event.words[2] = gNetEventArgs[0];
        event.words[3] = gNetEventArgs[1];
        NetworkAddEvent(&event);
    }
}

int TEntityPod::SetMalus(TEntity* next)
{
    // The old malus's script may delete this pod or the new malus.
    const TEntityManager::Held self(this), coming(next);
    if (malus.bonus) RunRecord(malus, ScriptObjectFnc3);
    if (self.Gone() || coming.Gone()) return 0;
    malus = TPodBonusRecord{};
    malus.bonus = next;
    malus.clock.Start();
    if (next) RunRecord(malus, ScriptObjectFnc1);
    currentRecord = nullptr;
    return 1;
}

void TEntityPod::UpdateBonusEffects()
{
    // The scripts lay mines and fire missiles for the current module's pod:
    // that is this pod, not whichever pod ran its module last.
    gCurrentModule = CurrentModule();
    for (int i = 0; i < historyCount;) {
        TPodBonusRecord& record = bonusHistory[i];
        if (record.clock.Elapsed() <= record.duration) {
            RunRecord(record, ScriptObjectFnc2);
            if (retired) return;
            ++i;
            continue;
        }
        RunRecord(record, ScriptObjectFnc3);
        if (retired) return;
        // The history closes up, in order.
        for (int j = i; j + 1 < historyCount; ++j) bonusHistory[j] = bonusHistory[j + 1];
        bonusHistory[--historyCount] = TPodBonusRecord{};
    }
    if (malus.bonus) {
        if (malus.clock.Elapsed() <= malus.duration) {
            RunRecord(malus, ScriptObjectFnc2);
        } else {
            RunRecord(malus, ScriptObjectFnc3);
            malus = TPodBonusRecord{};
        }
    }
    currentRecord = nullptr;
}

void TEntityPod::ForgetEntity(const TEntity* entity)
{
    if (lastAttacker == entity) lastAttacker = nullptr;
    for (int i = 0; i <= bonusTop;) {
        if (bonusStore[i] != entity) {
            ++i;
            continue;
        }
        for (int j = i; j + 1 < kPodBonusSlots; ++j) bonusStore[j] = bonusStore[j + 1];
        bonusStore[kPodBonusSlots - 1] = nullptr;
        --bonusTop;
    }
    for (int i = 0; i < historyCount;) {
        if (bonusHistory[i].bonus != entity) {
            ++i;
            continue;
        }
        for (int j = i; j + 1 < historyCount; ++j) bonusHistory[j] = bonusHistory[j + 1];
        bonusHistory[--historyCount] = TPodBonusRecord{};
    }
    if (malus.bonus == entity) malus = TPodBonusRecord{};
}
