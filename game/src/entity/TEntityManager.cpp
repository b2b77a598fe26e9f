/*
 * Owns the entities and runs them step by step. CreateEntity files each one under its name key in
 * the list of all and, if its type has one, in a type list; the getters search these lists. Update
 * steps missiles, pods, bonuses, triggers and objects in that order, with current set to the
 * entity at work. Scripts run by a step may delete entities, so DeleteEntity unlists at once but
 * frees a pinned entity only at its last Unpin. CurrentScope does such pinning while it changes
 * current. ForgetEntity clears the pointers that others hold to an entity on its way out.
 */
#include "game/entity/TEntityManager.h"

#include <algorithm>
#include <new>

#include "game/calls/Physics.h"
#include "game/calls/Presentation.h"
#include "game/calls/Scripting.h"
#include "game/core/NameKey.h"
#include "game/core/Trace.h"
#include "game/engine/TEngine.h"
#include "game/entity/TEntity.h"
#include "game/entity/TEntityBonus.h"
#include "game/entity/TEntityMissile.h"
#include "game/entity/TEntityObjet.h"
#include "game/entity/TEntityTrigger.h"
#include "game/pod/TEntityPod.h"
#include "game/track/TTrack.h"

namespace {

TEntity* ValueOf(const TKeyListNode* node) { return node ? static_cast<TEntity*>(node->value) : nullptr; }

}  // namespace

TEntityManager::~TEntityManager()
{
    while (all.head) DeleteEntity(ValueOf(all.head)->name);
    // These were still pinned when they were unlisted. They are freed whatever their pin count, so
    // no scope may outlive its manager.
    for (TEntity* entity : retired_) {
        entity->manager = nullptr;
        delete entity;
    }
}

TKeyList* TEntityManager::TypeList(uint8_t type)
{
    // Track and interface objects share one list. Other types get null and are filed in the list
    // of all alone.
    switch (type) {
    case kEntityPod: return &pods;
    case kEntityTrigger: return &triggers;
    case kEntityBonus: return &bonuses;
    case kEntityMissile: return &missiles;
    case kEntityTrackObject:
    case kEntityInterfaceObject: return &objects;
    default: return nullptr;
    }
}

TEntity* TEntityManager::CreateEntity(uint8_t type, const char* name, const char* modelFile, const char* scriptName,
                                      uint16_t flags)
{
    if (!name) return nullptr;
    const uint64_t key = NameKey(0, name);
    // Names are unique across types: a bonus cannot take the name of a pod. The keys are compared,
    // not the text.
    if (all.Find(key)) {
        TraceError("Erreur TEntityManager::CreateEntity(%s) , l'entitée existe déja", name);
        return nullptr;
    }
    TEntity* entity = nullptr;
    switch (type) {
    case kEntityPod: entity = new (std::nothrow) TEntityPod(type, name, modelFile, scriptName, flags); break;
    // A trigger takes no model, so modelFile is dropped here.
    case kEntityTrigger: entity = new (std::nothrow) TEntityTrigger(type, name, nullptr, scriptName, flags); break;
    case kEntityMissile: entity = new (std::nothrow) TEntityMissile(type, name, modelFile, scriptName, flags); break;
    case kEntityBonus: entity = new (std::nothrow) TEntityBonus(type, name, modelFile, scriptName, flags); break;
    case kEntityTrackObject:
    case kEntityInterfaceObject:
        entity = new (std::nothrow) TEntityObjet(type, name, modelFile, scriptName, flags);
        break;
    default: entity = new (std::nothrow) TEntity(type, name, modelFile, scriptName, flags); break;
    }
    if (!entity) return nullptr;
    // Set only after construction, so a constructor cannot count on its manager or on being
    // listed.
    entity->manager = this;
    if (TKeyList* list = TypeList(type)) list->Add(key, entity);
    all.Add(key, entity);
    if (type == kEntityMissile) {
        // A missile takes its place at creation and keeps it, so one shown later is still filed by
        // age and not by when it appeared. A place other than 0 also tells Unlist to take the
        // missile out of the shown list.
        entity->listOrder = shownMissiles_.NextPlace();
        if (entity->visible) MissileShown(entity);
    }
    return entity;
}

bool TEntityManager::IsShown(const TEntity* entity) { return entity->visible != 0; }

void TEntityManager::MissileShown(TEntity* missile)
{
    shownMissiles_.Add(missile->listOrder, missile);
}

int TEntityManager::DeleteEntity(const char* name)
{
    const uint64_t key = name ? NameKey(0, name) : 0;
    TEntity* entity = name ? ValueOf(all.Find(key)) : nullptr;
    if (!entity) {
        TraceError("Erreur TEntityManager::DeleteEntity(%s) , l'entitée n'existe pas", name ? name : "");
        return 0;
    }
    Unlist(entity, key);
    // The entity is unlisted in both cases, so lookups fail and its name can be used again at
    // once. While pins remain, the object itself stays readable, with retired set to warn its
    // holders.
    if (entity->pins) {
        entity->retired = 1;
        retired_.push_back(entity);
        if (entity->phys) PhyObjectReleaseNames(entity->phys);
    } else {
        delete entity;
    }
    return 1;
}

void TEntityManager::Unlist(TEntity* entity, uint64_t key)
{
    // What the destructor drops goes now, for an entity freed later: its
    // clocks never fire, it is no longer selected, its texts go.
    if (gTScriptHost) ScriptHostRemoveClocks(gTScriptHost, entity);
    ForgetSelectedEntity(entity);
    if (gTText) TextRemoveEntityTexts(gTText, entity);
    ForgetEntity(entity);
    if (entity->listOrder) {
        shownMissiles_.Remove(entity);
        entity->listOrder = 0;
    }
    // The type list may be null, and each list has its own node for the entity, so the cursors are
    // checked for both.
    for (TKeyList* list : {TypeList(entity->type), &all}) {
        TKeyListNode* node = list ? list->Find(key) : nullptr;
        if (!node) continue;
        // A walk that was about to visit this node goes on to the next one: with A, B, C and a
        // cursor on B, deleting B leaves it on C. This must come before Remove, as node->next is
        // read here.
        for (TKeyListNode** cursor : cursors_)
            if (*cursor == node) *cursor = node->next;
        list->Remove(key);
    }
}

void TEntityManager::Pin(TEntity* entity) { ++entity->pins; }

void TEntityManager::Unpin(TEntity* entity)
{
    // Frees only when the last pin goes and the entity was deleted meanwhile. The pin of a living
    // entity just counts down.
    if (--entity->pins > 0 || !entity->retired) return;
    if (TEntityManager* owner = entity->manager) {
        // Taken off the retired list before the delete, or the manager's destructor would free it
        // a second time.
        std::erase(owner->retired_, entity);
        // What took it up again meanwhile (a CURRENT put back) lets go.
        owner->ForgetEntity(entity);
    }
    delete entity;
}

bool TEntityManager::Held::Gone() const { return entity_ && entity_->retired; }

// Uses the entity's own manager if it has one, and the global one for a null or unmanaged entity.
TEntityManager::CurrentScope::CurrentScope(TEntity* entity)
    : CurrentScope(entity && entity->manager ? entity->manager : gTEntityManager, entity)
{
}

TEntityManager::CurrentScope::CurrentScope(TEntityManager* manager, TEntity* entity)
    : manager_(manager), entity_(entity)
{
    // Without a manager the scope does nothing, and in that case it pins nothing either.
    if (!manager_) return;
    ++manager_->scopes_;
    previous_ = manager_->current;
    // Both entities are pinned, so the destructor can still read them after a script deletes one.
    // If they are the same entity, it is pinned twice and unpinned twice.
    if (previous_) Pin(previous_);
    if (entity_) Pin(entity_);
    manager_->current = entity_;
}

TEntityManager::CurrentScope::~CurrentScope()
{
    if (!manager_) return;
    // A previous entity deleted during the scope is not put back. This comes before the Unpin
    // calls, which may free it.
    manager_->current = previous_ && !previous_->retired ? previous_ : nullptr;
    --manager_->scopes_;
    if (entity_) Unpin(entity_);
    if (previous_) Unpin(previous_);
}

void TEntityManager::ForgetEntity(TEntity* entity)
{
    // ComputeRanks reads this list after the walk over the pods, so a pod deleted during that walk
    // must leave it now.
    std::erase_if(rankList_, [entity](const TRankEntry& e) { return e.pod == entity; });
    if (current == entity) current = nullptr;
    if (player1 == entity) player1 = nullptr;
    if (localPlayer2 == entity) localPlayer2 = nullptr;
    if (bonusUser == entity) bonusUser = nullptr;
    // Each listed entity drops its own pointers to this one. The entity is still listed when
    // Unlist calls this, so it visits itself too.
    for (TKeyListNode* node = all.head; node; node = node->next) {
        TEntity* other = ValueOf(node);
        if (other->lastAttacker == entity) other->lastAttacker = nullptr;
        if (other->hitEntity == entity) other->hitEntity = nullptr;
        if (other->other == entity) other->other = nullptr;
        if (other->linkedTo == entity) other->Unlink();
        if (TEntityPod* pod = AsPod(other)) pod->ForgetEntity(entity);
    }
    if (gTEngine)
        for (TCamera* camera : {gTEngine->raceCamera, gTEngine->interfaceCamera})
            if (camera) CameraForgetEntity(camera, entity);
    if (gTSoundManager) SoundManagerForgetEntity(gTSoundManager, entity);
    if (gTInterfaceGame) InterfaceGameForgetEntity(gTInterfaceGame, entity);
    if (gTInterfaceMenu) InterfaceMenuForgetEntity(gTInterfaceMenu, entity);
    if (gTSFXManager) SFXManagerForgetEntity(gTSFXManager, entity);
    PhysicsForgetEntity(entity);
    ForgetEventEntity(entity);
    // The track is told only by the global manager; other managers leave it alone.
    if (gTrack && this == gTEntityManager) gTrack->ForgetEntity(entity);
}

void TEntityManager::Clear()
{
    // The scripts all end before the first deletion, so an end script can still find the other
    // entities.
    Walk(all, [](TEntity* entity) {
        if (entity->script) ScriptObjectEnd(entity->script);
    });
    while (all.head) DeleteEntity(ValueOf(all.head)->name);
    all.Clear();
    pods.Clear();
    objects.Clear();
    triggers.Clear();
    bonuses.Clear();
    missiles.Clear();
}

TEntity* TEntityManager::GetEntity(const char* name) const { return name ? ValueOf(all.Find(NameKey(0, name))) : nullptr; }
TEntity* TEntityManager::GetEntityByKey(uint64_t key) const { return ValueOf(all.Find(key)); }
// Searches the pods alone: the name of a bonus gives null here, although GetEntity finds it.
TEntity* TEntityManager::GetPod(const char* name) const { return name ? ValueOf(pods.Find(NameKey(0, name))) : nullptr; }
TEntity* TEntityManager::GetPodByKey(uint64_t key) const { return ValueOf(pods.Find(key)); }
TEntity* TEntityManager::GetBonusByKey(uint64_t key) const { return ValueOf(bonuses.Find(key)); }
TEntity* TEntityManager::GetMissileByKey(uint64_t key) const { return ValueOf(missiles.Find(key)); }
TEntity* TEntityManager::GetTriggerByKey(uint64_t key) const { return ValueOf(triggers.Find(key)); }
TEntity* TEntityManager::GetObjet(const char* name) const
{
    return name ? ValueOf(objects.Find(NameKey(0, name))) : nullptr;
}
TEntity* TEntityManager::GetObjetByKey(uint64_t key) const { return ValueOf(objects.Find(key)); }

// The steps of triggers and objects: physics, animation, position, script.
// A step that ran a script may have deleted the entity: the others are left.
void TEntityManager::UpdateMovingEntity(TEntity* entity)
{
    current = entity;
    const bool physical = entity->flags & kEntityPhysical;
    const bool animated = entity->flags & kEntityAnimated;
    if (physical) entity->SyncFromPhysics();
    if (animated) entity->UpdateAnimation();
    if (entity->retired) return;
    // A static entity with neither physics nor animation keeps its position, but its script still
    // runs.
    if (!entity->isStatic || physical || animated) entity->UpdatePosition();
    entity->UpdateScript();
}

int TEntityManager::Update(float)
{
    // Only shown missiles are stepped. Their own Update comes last, so it works from the position
    // just taken from physics.
    WalkShownMissiles([this](TEntity* missile) {
        current = missile;
        missile->SyncFromPhysics();
        missile->UpdatePosition();
        if (TEntityMissile* flying = missile->MissileObject()) flying->Update();
    });
    rankList_.clear();
    Walk(pods, [this](TEntity* entity) {
        TEntityPod* pod = AsPod(entity);
        if (!pod) return;
        if (pod->dead) {
            // A dead pod is not stepped but keeps its place in the ranking with its last score.
            rankList_.push_back({pod->raceScore, pod});
            return;
        }
        current = pod;
        // The score is taken before the pod's own step, so the ranks reflect where the last step
        // left it.
        ComputeRankScore(pod, rankList_);
        if (!pod->raceStopped) pod->UpdateStatPerFrame();
        pod->Update();
        if (pod->retired) return;
        pod->SyncFromPhysics();
        if (pod->flags & kEntityAnimated) pod->UpdateAnimation();
        if (pod->retired) return;
        pod->UpdatePosition();
        pod->UpdateScript();
    });
    // Ranks need the scores of the whole field, so they wait for the end of the walk.
    ComputeRanks(rankList_, 1);
    Walk(bonuses, [this](TEntity* entity) {
        auto* bonus = static_cast<TEntityBonus*>(entity);
        current = bonus;
        if (!bonus->isStatic) bonus->UpdatePosition();
        // Bonuses come after pods, so CheckPodIn tests the moves made in this same step. A hidden
        // bonus only works on its return.
        if (bonus->visible)
            bonus->CheckPodIn();
        else
            bonus->UpdateRespawn();
    });
    Walk(triggers, [this](TEntity* trigger) { UpdateMovingEntity(trigger); });
    Walk(objects, [this](TEntity* object) {
        // Dead objects are skipped, while triggers are stepped without this test.
        if (!object->dead) UpdateMovingEntity(object);
    });
    current = nullptr;
    ++steps_;
    return 1;
}

int TEntityManager::InitScripts()
{
    Walk(all, [this](TEntity* entity) {
        // Each script's init step runs with its own entity as the current one.
        current = entity;
        if (entity->script) ScriptObjectInit(entity->script);
    });
    return 1;
}

int TEntityManager::SetListVisible(TKeyList* list, int32_t flag)
{
    for (TKeyListNode* node = list ? list->head : nullptr; node; node = node->next) {
        TEntity* entity = ValueOf(node);
        // Pair each call with RestoreListVisible: a second call without a restore between them
        // saves the state set by the first, and the real one is lost. The loop has no registered
        // cursor, so SetVisible must not delete entities of this list.
        entity->savedVisible = entity->visible;
        entity->SetVisible(flag);
    }
    return 1;
}

int TEntityManager::RestoreListVisible(TKeyList* list)
{
    for (TKeyListNode* node = list ? list->head : nullptr; node; node = node->next) {
        TEntity* entity = ValueOf(node);
        entity->SetVisible(entity->savedVisible);
    }
    return 1;
}
