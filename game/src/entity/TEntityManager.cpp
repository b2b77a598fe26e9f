#include "game/entity/TEntityManager.h"

#include <new>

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
}

TKeyList* TEntityManager::TypeList(uint8_t type)
{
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
    if (all.Find(key)) {
        TraceError("Erreur TEntityManager::CreateEntity(%s) , l'entitée existe déja", name);
        return nullptr;
    }
    TEntity* entity = nullptr;
    switch (type) {
    case kEntityPod: entity = new (std::nothrow) TEntityPod(type, name, modelFile, scriptName, flags); break;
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
    entity->manager = this;
    if (TKeyList* list = TypeList(type)) list->Add(key, entity);
    all.Add(key, entity);
    return entity;
}

int TEntityManager::DeleteEntity(const char* name)
{
    const uint64_t key = name ? NameKey(0, name) : 0;
    TEntity* entity = name ? ValueOf(all.Find(key)) : nullptr;
    if (!entity) {
        TraceError("Erreur TEntityManager::DeleteEntity(%s) , l'entitée n'existe pas", name ? name : "");
        return 0;
    }
    ForgetEntity(entity);
    const uint8_t type = entity->type;
    delete entity;
    if (TKeyList* list = TypeList(type)) list->Remove(key);
    all.Remove(key);
    return 1;
}

void TEntityManager::ForgetEntity(TEntity* entity)
{
    std::erase_if(rankList_, [entity](const TRankEntry& e) { return e.pod == entity; });
    if (current == entity) current = nullptr;
    if (player1 == entity) player1 = nullptr;
    if (localPlayer2 == entity) localPlayer2 = nullptr;
    if (bonusUser == entity) bonusUser = nullptr;
    for (TKeyListNode* node = all.head; node; node = node->next) {
        TEntity* other = ValueOf(node);
        if (other->lastAttacker == entity) other->lastAttacker = nullptr;
        if (other->hitEntity == entity) other->hitEntity = nullptr;
        if (TEntityPod* pod = AsPod(other)) pod->ForgetEntity(entity);
    }
    if (gTEngine && gTEngine->raceCamera && CameraGetEntity(gTEngine->raceCamera) == entity)
        CameraDetachEntity(gTEngine->raceCamera);
    if (gTrack && this == gTEntityManager) gTrack->ForgetEntity(entity);
}

void TEntityManager::Clear()
{
    for (TKeyListNode* node = all.head; node; node = node->next)
        if (TScriptObject* script = ValueOf(node)->script) ScriptObjectEnd(script);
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
void TEntityManager::UpdateMovingEntity(TEntity* entity)
{
    current = entity;
    const bool physical = entity->flags & kEntityPhysical;
    const bool animated = entity->flags & kEntityAnimated;
    if (physical) entity->SyncFromPhysics();
    if (animated) entity->UpdateAnimation();
    if (!entity->isStatic || physical || animated) entity->UpdatePosition();
    entity->UpdateScript();
}

int TEntityManager::Update(float)
{
    // Each walk takes the next node first, so that an entity whose script
    // deletes it does not end the walk.
    walking = true;
    for (TKeyListNode *node = missiles.head, *next; node; node = next) {
        next = node->next;
        TEntity* missile = ValueOf(node);
        if (!missile->visible) continue;
        current = missile;
        missile->SyncFromPhysics();
        missile->UpdatePosition();
        if (auto* flying = dynamic_cast<TEntityMissile*>(missile)) flying->Update();
    }
    rankList_.clear();
    for (TKeyListNode *node = pods.head, *next; node; node = next) {
        next = node->next;
        TEntityPod* pod = AsPod(ValueOf(node));
        if (!pod) continue;
        if (pod->dead) {
            rankList_.push_back({pod->raceScore, pod});
            continue;
        }
        current = pod;
        ComputeRankScore(pod, rankList_);
        if (!pod->raceStopped) pod->UpdateStatPerFrame();
        pod->Update();
        pod->SyncFromPhysics();
        if (pod->flags & kEntityAnimated) pod->UpdateAnimation();
        pod->UpdatePosition();
        pod->UpdateScript();
    }
    ComputeRanks(rankList_, 1);
    for (TKeyListNode *node = bonuses.head, *next; node; node = next) {
        next = node->next;
        auto* bonus = static_cast<TEntityBonus*>(ValueOf(node));
        current = bonus;
        if (!bonus->isStatic) bonus->UpdatePosition();
        if (bonus->visible)
            bonus->CheckPodIn();
        else
            bonus->UpdateRespawn();
    }
    for (TKeyListNode *node = triggers.head, *next; node; node = next) {
        next = node->next;
        UpdateMovingEntity(ValueOf(node));
    }
    for (TKeyListNode *node = objects.head, *next; node; node = next) {
        next = node->next;
        if (!ValueOf(node)->dead) UpdateMovingEntity(ValueOf(node));
    }
    current = nullptr;
    walking = false;
    return 1;
}

int TEntityManager::InitScripts()
{
    for (TKeyListNode* node = all.head; node; node = node->next) {
        current = ValueOf(node);
        if (current->script) ScriptObjectInit(current->script);
    }
    return 1;
}

int TEntityManager::SetListVisible(TKeyList* list, int32_t flag)
{
    for (TKeyListNode* node = list ? list->head : nullptr; node; node = node->next) {
        TEntity* entity = ValueOf(node);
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
