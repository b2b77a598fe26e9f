#pragma once
// The one effect manager (gTSFXManager): it owns the registered effects and up
// to eight shadows, steps and draws the effects each frame and deletes them
// all when a race or a menu page is torn down.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "game/core/TKeyList.h"
#include "game/core/TListIndex.h"
#include "rwcore.h"

class TSFX;
class TEntity;
struct RpClump;

constexpr int kSFXMaxShadows = 8;

// Its up row is the negated viewing direction of the current camera; the
// frame renderer copies it into camera-facing sprites.
extern RwMatrix* gSFXBillboardMatrix;

class TSFXManager {
public:
    TSFXManager();
    ~TSFXManager();
    TSFXManager(const TSFXManager&) = delete;
    TSFXManager& operator=(const TSFXManager&) = delete;

    // 1 when the effect is registered (or its name already is), 0 when it is
    // refused: the caller then deletes it.
    int Register(const char* name, TSFX* effect);
    int RegisterShadow(const char* name, TSFX* shadow);
    // Steps the effects, then the shadows; 1 when at least one effect is
    // registered.
    int Update();
    // The two halves of Update. A shadow's step renders its pod into the
    // shadow's texture: drawing, which a race run without a picture leaves out.
    void UpdateEffects();
    void UpdateShadows();
    // Draws the registered effects; the shadows are drawn apart (below).
    void Render(RwFrame* cameraFrame);
    // Draws the shadows' projected meshes. They multiply what lies under
    // them, so the race frame draws them once the track is drawn, in the
    // same camera update.
    void RenderShadows(RwFrame* cameraFrame);
    void DeleteAll();
    // An entity about to be deleted: every effect placed on it or following
    // it takes its frames off the entity's and stops for good.
    void ForgetEntity(const TEntity* entity, const RpClump* entityClump);
    TSFX* Find(const char* name) const;
    TKeyListNode* Insert(uint64_t key, TSFX* effect);
    void ClearList();
    // From the effects of the list: one started, one being deleted.
    void Started(TSFX* effect);
    void Forget(TSFX* effect);

    // Changed only through the calls above.
    TKeyList effects;
    uint8_t registeredCount = 0;
    RwVector3 cameraPosition = {0, 0, 0};
    uint8_t detailLevel = 0;
    float defaultDistance = 550.0f;
    TSFX* shadows[kSFXMaxShadows] = {};
    uint32_t shadowCount = 0;

private:
    void Step(TSFX* effect);
    // The effect leaves the list (not deleted).
    void Unlist(TSFX* effect);
    // Effects registered under a name that was taken: owned so that DeleteAll
    // frees them, never stepped nor drawn.
    TKeyList duplicates_;
    // The nodes of `effects` by key: a pod looks its effects up every frame,
    // among a few hundred.
    std::unordered_map<uint64_t, TKeyListNode*> byKey_;
    // The effects of the list started since they were last found stopped,
    // by their place in the list: the few of a few hundred that a frame
    // steps.
    TListIndex<TSFX> started_;
};
