#pragma once
// The entities of one scene: the race's (gTEntityManager) or one interface
// page's or popup's. The manager creates them by type, owns and deletes them,
// finds them by name or key in six typed lists, keeps the CURRENT entity that
// script calls refer to, reads object lists, and updates its entities every
// frame in a fixed order.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "game/core/TKeyList.h"
#include "game/core/TListIndex.h"

class TEntity;
class TEntityPod;

// The race ranking's work list: scores with their pods in the order added.
struct TRankEntry {
    int64_t score;
    TEntityPod* pod;
};
using TRankList = std::vector<TRankEntry>;

class TEntityManager {
public:
    TEntityManager() = default;
    // Deletes what Clear has not.
    ~TEntityManager();
    TEntityManager(const TEntityManager&) = delete;
    TEntityManager& operator=(const TEntityManager&) = delete;

    // The new entity, or null when an entity of that name exists already.
    TEntity* CreateEntity(uint8_t type, const char* name, const char* modelFile, const char* scriptName,
                          uint16_t flags);
    // 1, or 0 when no entity has that name.
    int DeleteEntity(const char* name);
    // Runs every entity's script End, then deletes every entity.
    void Clear();

    TEntity* GetEntity(const char* name) const;
    TEntity* GetEntityByKey(uint64_t key) const;
    TEntity* GetPod(const char* name) const;
    TEntity* GetPodByKey(uint64_t key) const;
    TEntity* GetBonusByKey(uint64_t key) const;
    TEntity* GetMissileByKey(uint64_t key) const;
    TEntity* GetTriggerByKey(uint64_t key) const;
    TEntity* GetObjet(const char* name) const;
    TEntity* GetObjetByKey(uint64_t key) const;

    // Reads the object list "CIRCUITS\" (race manager) or "INTERFACES\" + name
    // + ".MGR": 1 when every record its count announces was processed.
    int LoadObj(const char* listName);
    // The per-frame update; 1. The steps take the tick's frame time.
    int Update(float elapsed);
    // Every entity's script Init, each made CURRENT in turn; 1.
    int InitScripts();
    // Hides (or shows) every entity of the list, keeping its visibility; and
    // gives each its kept visibility back. 1.
    int SetListVisible(TKeyList* list, int32_t flag);
    int RestoreListVisible(TKeyList* list);

    // The pod's race score from its laps, rank, next checkpoint and path
    // distance: stored in the pod and added to the list with it (the stored
    // score while it has no path node or is being put back on the track).
    void ComputeRankScore(TEntityPod* pod, TRankList& list);
    // Ranks the listed pods: those that finished first, in the order they
    // crossed the line; those whose race was stopped before they finished
    // keep their ranks; the others from 1 by decreasing score on the ranks
    // left, the pod added first winning a tie. Tells each pod whose rank
    // changed when `notify` is set, and empties the list.
    void ComputeRanks(TRankList& list, int notify);
    // The ranking of the pods of the pod list, as each race frame ranks them.
    void RankPods(int notify);
    // The pod crossed the line on its last lap, still racing: it takes the
    // next finishing place at once, and the pods racing on are ranked again
    // behind the finishers. Pods that cross in the same race step are placed
    // by how far past the line each is, the one further past first. Once per
    // pod.
    void Finish(TEntityPod* pod);

    // Visits the entities of one of the manager's lists in order. The visited
    // entity stays in memory while it is visited, even when a script deletes
    // it (it is then out of every list, told to its holders, and freed after
    // the visit); an entity deleted before its turn is not visited, and the
    // walk goes on either way.
    template <class Visit>
    void Walk(TKeyList& list, Visit visit)
    {
        TKeyListNode* next = list.head;
        cursors_.push_back(&next);
        while (TKeyListNode* node = next) {
            next = node->next;
            auto* entity = static_cast<TEntity*>(node->value);
            Pin(entity);
            visit(entity);
            Unpin(entity);
        }
        cursors_.pop_back();
    }
    // Visits the shown missiles as a walk of the missile list that passes
    // over the hidden ones would: in the list's order, one shown or hidden by
    // a visit counting from the next missile on. The few shown of the many
    // put away are kept by their place in the list (listOrder).
    template <class Visit>
    void WalkShownMissiles(Visit visit)
    {
        // A walk on: see Busy.
        TKeyListNode* none = nullptr;
        cursors_.push_back(&none);
        shownMissiles_.Walk(IsShown, [&visit](TEntity* missile) {
            Pin(missile);
            visit(missile);
            Unpin(missile);
        });
        cursors_.pop_back();
    }
    // From a missile of the list shown again.
    void MissileShown(TEntity* missile);
    // A pinned entity that is deleted leaves the lists and is told to its
    // holders at once, and is freed when its last pin goes.
    static void Pin(TEntity* entity);
    static void Unpin(TEntity* entity);
    // An entity pinned while a sequence of call-outs to scripts runs, any of
    // which may delete or re-create it: the sequence stops once it is Gone.
    class Held {
    public:
        explicit Held(TEntity* entity) : entity_(entity)
        {
            if (entity_) Pin(entity_);
        }
        ~Held()
        {
            if (entity_) Unpin(entity_);
        }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        bool Gone() const;

    private:
        TEntity* entity_;
    };
    // True while a walk or a CurrentScope is on: an owner that must let go of
    // the manager then (a script unloading its own page) defers the delete.
    bool Busy() const { return !cursors_.empty() || scopes_ > 0; }

    // Makes an entity CURRENT of its manager (of the race's for one of none)
    // while a call-out to scripts runs, and puts back the one it replaced
    // unless a script deleted it meanwhile (CURRENT is then none). Both stay
    // in memory until the scope ends, deleted or not.
    class CurrentScope {
    public:
        explicit CurrentScope(TEntity* entity);
        CurrentScope(TEntityManager* manager, TEntity* entity);
        ~CurrentScope();
        CurrentScope(const CurrentScope&) = delete;
        CurrentScope& operator=(const CurrentScope&) = delete;

    private:
        TEntityManager* manager_;
        TEntity* entity_;
        TEntity* previous_ = nullptr;
    };

    TKeyList all;
    TKeyList pods;
    TKeyList objects;
    TKeyList triggers;
    TKeyList bonuses;
    TKeyList missiles;
    TEntity* current = nullptr;
    TEntity* player1 = nullptr;
    TEntity* localPlayer2 = nullptr;
    TEntity* bonusUser = nullptr;

private:
    // The typed list of the entity type; null for types only in the all list.
    TKeyList* TypeList(uint8_t type);
    // Clears every pointer to the entity that the manager's entities, the
    // track and the race camera hold.
    void ForgetEntity(TEntity* entity);
    // Every holder lets go of the entity, the linked entities under it are
    // set free, and it leaves every list.
    void Unlist(TEntity* entity, uint64_t key);
    void UpdateMovingEntity(TEntity* entity);

    TRankList rankList_;
    // Updates run: the race steps, which tell finishes apart.
    uint32_t steps_ = 0;
    // The next node of each walk in progress, moved on when its node goes.
    std::vector<TKeyListNode**> cursors_;
    static bool IsShown(const TEntity* entity);
    // The missiles shown since they were last found hidden, by their place.
    TListIndex<TEntity> shownMissiles_;
    // Deleted while pinned: freed by their last Unpin.
    std::vector<TEntity*> retired_;
    int scopes_ = 0;
};

// The race's entities; null outside races.
extern TEntityManager* gTEntityManager;
