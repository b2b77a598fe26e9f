#pragma once
// The markers of pods during a race: an arrow over every other pod, the
// direction marker near the camera that points at the flag holder, and the
// "rat" over the flag holder. Each owns a scripted clump effect that the
// effect manager draws; the marker decides every frame whether it shows and
// where its clump stands.
#include "presentation/effects/TSFX.h"

class TEntity;
class TSFX_Script;

class TSFX_Arrow : public TSFX_Object {
public:
    explicit TSFX_Arrow(TEntity* pod);
    ~TSFX_Arrow() override;
    void init() override;
    void Start() override {}
    void Detach() override {}
    uint32_t Update(uint32_t inRange) override;
    void Render(RwFrame*) override {}
    void Stop() override {}
    void SetParentAtomic(RwObject*) override {}
    void SetActive(uint32_t flag) override;
    void SetVisible(uint32_t) override {}

    TEntity* pod = nullptr;
    TSFX_Script* script = nullptr;
    RwMatrix* matrix = nullptr;

protected:
    // The base part of the two markers without a pod.
    TSFX_Arrow();
    void CreateScript(const char* description);
    // Shows or hides the marker and its scripted effect.
    void Show(bool shown);
    // Over the target's clump, facing the camera, about the same size on screen.
    void PlaceOver(TEntity* target);
    void ApplyMatrix();

    // The scripted effect is the marker's until registration hands it to
    // the manager; a marker refused before that frees it.
    bool ownsScript = true;

    bool TiedTo(const TEntity* entity, const RpClump* entityClump) const override;
    void Untie() override;
};

class TSFX_FlagPos : public TSFX_Arrow {
public:
    TSFX_FlagPos();
    void init() override;
    uint32_t Update(uint32_t inRange) override;
};

class TSFX_Rat : public TSFX_Arrow {
public:
    TSFX_Rat();
    void init() override;
    uint32_t Update(uint32_t inRange) override;
};
