#include "presentation/effects/TSFXManager.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "game/core/NameKey.h"
#include "game/core/Trace.h"
#include "presentation/calls/Camera.h"
#include "presentation/calls/GameCore.h"
#include "presentation/effects/TSFX.h"

RwMatrix* gSFXBillboardMatrix = nullptr;

namespace {

constexpr float kMenuDistance = 650.0f;
constexpr float kRaceDistance = 500.0f;

TSFX* EffectOf(const TKeyListNode* node) { return static_cast<TSFX*>(node->value); }

// Not beyond the clip distance: a distance equal to it is in reach.
bool WithinReach(const TSFX* effect) { return effect->cameraDistance <= effect->clipDistance; }

void DrawIfShown(TSFX* effect, RwFrame* cameraFrame)
{
    if (effect && effect->active && effect->visible && (!effect->clipping || WithinReach(effect)))
        effect->Render(cameraFrame);
}

RwFrame* SceneCameraFrame()
{
    TCamera* camera = gTrack ? EngineGetRaceCamera() : EngineGetInterfaceCamera();
    RwCamera* engineCamera = camera ? CameraGetEngineCamera(camera) : nullptr;
    return engineCamera ? RwCameraGetFrame(engineCamera) : nullptr;
}

}  // namespace

TSFXManager::TSFXManager() { gSFXBillboardMatrix = RwMatrixCreate(); }

TSFXManager::~TSFXManager()
{
    DeleteAll();
    if (gSFXBillboardMatrix) RwMatrixDestroy(gSFXBillboardMatrix);
    gSFXBillboardMatrix = nullptr;
}

TKeyListNode* TSFXManager::Insert(uint64_t key, TSFX* effect)
{
    TKeyListNode* node = effects.Add(key, effect);
    if (!node) return nullptr;
    byKey_[key] = node;
    if (effect) {
        // The list grows at its tail: places only ever increase.
        effect->stepper = this;
        effect->stepOrder = started_.NextPlace();
        if (effect->active) Started(effect);
    }
    return node;
}

void TSFXManager::Started(TSFX* effect)
{
    if (effect->stepper != this) return;
    started_.Add(effect->stepOrder, effect);
}

void TSFXManager::Unlist(TSFX* effect)
{
    started_.Remove(effect);
    effect->stepper = nullptr;
    effect->stepOrder = 0;
}

void TSFXManager::Forget(TSFX* effect)
{
    if (effect->stepper != this) return;
    Unlist(effect);
    // The list keeps no pointer to a deleted effect.
    for (TKeyListNode* node = effects.head; node; node = node->next)
        if (node->value == effect) node->value = nullptr;
}

TSFX* TSFXManager::Find(const char* name) const
{
    if (!name) return nullptr;
    const auto found = byKey_.find(NameKey(0, name));
    return found != byKey_.end() ? EffectOf(found->second) : nullptr;
}

int TSFXManager::Register(const char* name, TSFX* effect)
{
    if (!effect || !name) return 0;
    defaultDistance = gGameState == 1 ? kMenuDistance : kRaceDistance;
    if (!effect->valid) return 0;
    if (TSFX* present = Find(name)) {
        // The caller believes the effect taken over and will not free it.
        if (present != effect && !effect->registered &&
            duplicates_.Add(reinterpret_cast<uintptr_t>(effect), effect))
            effect->registered = 1;
        return 1;
    }
    const uint64_t key = NameKey(0, name);
    if (!Insert(key, effect)) return 0;
    ++registeredCount;
    effect->init();
    if (effect->valid) {
        effect->registered = 1;
        return 1;
    }
    effects.Remove(key);
    byKey_.erase(key);
    Unlist(effect);
    --registeredCount;
    return 0;
}

int TSFXManager::RegisterShadow(const char* name, TSFX* shadow)
{
    if (!shadow || !shadow->valid || Find(name)) return 1;
    if (shadowCount >= kSFXMaxShadows) return 0;
    shadows[shadowCount] = shadow;
    ++registeredCount;
    shadow->init();
    if (!shadow->valid) {
        --registeredCount;
        shadows[shadowCount] = nullptr;
        return 0;
    }
    ++shadowCount;
    return 1;
}

int TSFXManager::Update()
{
    UpdateEffects();
    // The shadows step after the effects, so that they show at all.
    UpdateShadows();
    return effects.count > 0 ? 1 : 0;
}

void TSFXManager::UpdateEffects()
{
    if (RwFrame* frame = SceneCameraFrame()) {
        const RwMatrix* m = RwFrameGetWorldMatrix(frame);
        if (gSFXBillboardMatrix) gSFXBillboardMatrix->up = RwVector3{-m->at.x, -m->at.y, -m->at.z};
        cameraPosition = m->pos;
    }
    // The started effects in the list's order, as a walk of the list steps
    // them: one that a step starts further on is stepped in this frame too,
    // one that a step stops is not, and one found stopped leaves the index.
    started_.Walk([](const TSFX* effect) { return effect->active != 0; }, [this](TSFX* effect) { Step(effect); });
}

void TSFXManager::UpdateShadows()
{
    for (uint32_t i = 0; i < shadowCount; ++i) Step(shadows[i]);
    // The shadows share one camera texture, and nothing reads it before they
    // are laid on the track: each pass would clear and cover the one before,
    // so only the last active shadow that can draw into it does.
    for (uint32_t i = shadowCount; i-- > 0;)
        if (shadows[i] && shadows[i]->active && shadows[i]->RenderOffscreen()) break;
}

void TSFXManager::Step(TSFX* effect)
{
    if (!effect || !effect->active) return;
    const RwVector3* p = effect->GetPosition();
    const float dx = p->x - cameraPosition.x, dy = p->y - cameraPosition.y, dz = p->z - cameraPosition.z;
    effect->cameraDistance = std::sqrt(dx * dx + dy * dy + dz * dz);
    const uint32_t inRange = effect->clipping && WithinReach(effect) ? 1 : 0;
    if (!effect->Update(inRange)) effect->SetActive(0);
}

void TSFXManager::Render(RwFrame* cameraFrame)
{
    if (!cameraFrame) return;
    cameraPosition = RwFrameGetMatrix(cameraFrame)->pos;
    for (TKeyListNode* node = effects.head; node; node = node->next) DrawIfShown(EffectOf(node), cameraFrame);
}

void TSFXManager::RenderShadows(RwFrame* cameraFrame)
{
    if (!cameraFrame) return;
    for (uint32_t i = 0; i < shadowCount; ++i) DrawIfShown(shadows[i], cameraFrame);
}

void TSFXManager::ForgetEntity(const TEntity* entity, const RpClump* entityClump)
{
    for (TKeyList* list : {&effects, &duplicates_})
        for (TKeyListNode* node = list->head; node; node = node->next)
            if (node->value) EffectOf(node)->ForgetEntity(entity, entityClump);
    for (uint32_t i = 0; i < shadowCount; ++i)
        if (shadows[i]) shadows[i]->ForgetEntity(entity, entityClump);
}

void TSFXManager::DeleteAll()
{
    for (TKeyList* list : {&effects, &duplicates_})
        for (TKeyListNode* node = list->head; node; node = node->next)
            if (node->value) EffectOf(node)->Detach();
    for (TKeyListNode* node = effects.head; node; node = node->next)
        if (node->value) Unlist(EffectOf(node));
    for (TKeyList* list : {&effects, &duplicates_}) {
        for (TKeyListNode* node = list->head; node; node = node->next) {
            TSFX* effect = EffectOf(node);
            if (!effect) continue;
            effect->Stop();
            if (effect->registered) {
                TraceInfo("deleting %s...", effect->GetName());
                delete effect;
                node->value = nullptr;
            }
        }
        list->Clear();
    }
    byKey_.clear();
    for (uint32_t i = 0; i < shadowCount; ++i) {
        delete shadows[i];
        shadows[i] = nullptr;
    }
    shadowCount = 0;
    registeredCount = 0;
}

void TSFXManager::ClearList()
{
    for (TKeyListNode* node = effects.head; node; node = node->next)
        if (node->value) Unlist(EffectOf(node));
    effects.Clear();
    byKey_.clear();
}
