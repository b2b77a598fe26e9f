/*
 * Declares seven effects that plug into the manager's common cycle: init prepares resources,
 * Update runs one step and returns 0 at the end, and Stop or SetActive(0) ends the effect early.
 * Some act through engine objects held in their own fields, such as a light or a trail clump,
 * while others drive scripted effects created for a pod. Each one overrides both TiedTo and Untie,
 * because it depends on more than the base's parent pointer. ForgetEntity relies on that pair when
 * an entity is deleted, so a new field that points into an entity must be handled in both.
 */
#pragma once
// The small effects: a timed light that fades along a named atomic, sparks
// from a pod's touching side, a ribbon trail behind a named atomic, a turning
// environment map on an entity, a light that lights one pod from the ground
// colour under it, the damage effects of a pod's two sides, and an animation
// played on a clump.
#include <cstdint>

#include "game/anim/TAnimPlayer.h"
#include "presentation/effects/TSFX.h"

class TEntity;
class TScriptHost;
class TSFX_Script;
class TSFX_ParticleSystem;

class TSFX_Light : public TSFX_Object {
public:
    // The parameters named like fields (duration, startRadius, endRadius) hide them inside the
    // constructor, so an unqualified assignment there would not reach the field.
    TSFX_Light(uint32_t duration, const char* name, float startRadius, float endRadius, float startR, float startG,
               float startB, float endR, float endG, float endB);
    ~TSFX_Light() override;
    void init() override;
    void Start() override;
    void Detach() override {}
    uint32_t Update(uint32_t inRange) override;
    void Render(RwFrame* cameraFrame) override;
    void Stop() override;
    void SetParentAtomic(RwObject* object) override { parent = object; }

    RpLight* light = nullptr;
    char objectName[32] = {};
    // Real-valued channels let a step be a fraction, or negative when a channel fades downward.
    RwRGBAReal startColour = {}, endColour = {}, currentColour = {}, colourStep = {};
    float startRadius = 0, endRadius = 0, currentRadius = 0, radiusStep = 0;
    uint32_t pendingSteps = 0;
    float clock = 0;
    RpAtomic* objectAtomic = nullptr;
    uint32_t duration = 0;

private:
    void Restart();

protected:
    bool TiedTo(const TEntity* entity, const RpClump* entityClump) const override;
    void Untie() override;
};

// Start and SetParentAtomic do nothing here: the effect works from its pod, and switching it goes
// through the SetActive override.
class TSFX_Sparks : public TSFX_Object {
public:
    TSFX_Sparks(TEntity* pod, const char* description, TScriptHost* host);
    ~TSFX_Sparks() override;
    void init() override;
    void Start() override {}
    void Detach() override {}
    uint32_t Update(uint32_t inRange) override;
    void SetActive(uint32_t flag) override;
    void SetParentAtomic(RwObject*) override {}

    TEntity* pod;
    char innerName[128] = {};
    TSFX_Script* inner = nullptr;
    uint8_t contactState = 0;
    TSFX_ParticleSystem* systemA = nullptr;
    TSFX_ParticleSystem* systemB = nullptr;

protected:
    bool TiedTo(const TEntity* entity, const RpClump* entityClump) const override;
    void Untie() override;
};

class TSFX_Flare : public TSFX_Object {
public:
    // objectName hides the array field of the same name; in the constructor sizeof(objectName) is
    // the size of a pointer, not 256.
    TSFX_Flare(const char* objectName, const char* textureName, const char* unused);
    ~TSFX_Flare() override;
    // The trail is held apart from the base's clump field, so the base version would not look at
    // it.
    RwVector3* GetPosition() override;
    void init() override;
    void Start() override;
    void Detach() override;
    uint32_t Update(uint32_t inRange) override;
    void Stop() override;
    void SetParentAtomic(RwObject* object) override { parent = object; }
    uint32_t GetKind() override { return 2; }

    char objectName[256] = {};
    RpAtomic* objectAtomic = nullptr;
    RpClump* trail = nullptr;
    RpAtomic* trailAtomic = nullptr;
    RwTexture* texture = nullptr;
    RwVector3 positions[5] = {};
    RwVector3 localPositions[5] = {};
    float width = 0.1f;
    // Room for two vertices for each of the five positions, one per edge of the ribbon; change
    // both sizes together.
    RwVector3 vertices[10] = {};

protected:
    bool TiedTo(const TEntity* entity, const RpClump* entityClump) const override;
    void Untie() override;
};

// init stays the empty one of TSFX_Object and no field here keeps the texture name, so the
// constructor has to use it.
class TSFX_EnvMap : public TSFX_Object {
public:
    TSFX_EnvMap(TEntity* entity, const char* textureName);
    ~TSFX_EnvMap() override;
    void Start() override {}
    void Detach() override {}
    uint32_t Update(uint32_t inRange) override;
    void SetParentAtomic(RwObject*) override {}

    TEntity* entity;
    RwFrame* mapFrame = nullptr;

protected:
    bool TiedTo(const TEntity* entity, const RpClump* entityClump) const override;
    void Untie() override;
};

class TSFX_PodLight : public TSFX_Object {
public:
    explicit TSFX_PodLight(TEntity* pod);
    ~TSFX_PodLight() override;
    // With neither clump nor parent the base would answer the far point, 100000 on each axis, well
    // beyond the default clip distance of 500.
    RwVector3* GetPosition() override;
    void init() override;
    void Start() override {}
    void Detach() override {}
    uint32_t Update(uint32_t inRange) override;
    void Render(RwFrame* cameraFrame) override;
    void SetParentAtomic(RwObject* object) override { parent = object; }

    uint32_t refresh = 1;
    RpLight* light = nullptr;
    TEntity* pod;

protected:
    bool TiedTo(const TEntity* entity, const RpClump* entityClump) const override;
    void Untie() override;
};

class TSFX_Damages : public TSFX_Object {
public:
    TSFX_Damages(TEntity* pod, const char* baseName, TScriptHost* host);
    ~TSFX_Damages() override;
    void init() override;
    void Start() override {}
    void Detach() override {}
    uint32_t Update(uint32_t inRange) override;
    // Unlike the base, this calls neither Start nor Stop and leaves visible alone. The flag
    // becomes 0 or 1: a flag of 4 gives 1 while valid is set, and 0 once init has cleared it.
    void SetActive(uint32_t flag) override
    {
        active = flag && valid ? 1 : 0;
        NoteStarted();
    }
    void SetParentAtomic(RwObject*) override {}

    TEntity* pod;
    // Three ascending limits, about 0.225 apart, divide a range into four bands, matching levels 0
    // to 3 of ShowLevel.
    float thresholds[3] = {0.25f, 0.475000024f, 0.700000048f};
    char innerName[64] = {};
    TSFX* currentLeft = nullptr;
    TSFX* currentRight = nullptr;
    // Two sides times three levels; level 0 shows nothing and so needs no slot.
    TSFX_Script* levels[6] = {};
    uint32_t network = 0;
    uint32_t send = 0;

private:
    // Switches one side to its level (0 none, 1 to 3); true when it changed.
    void ShowLevel(TSFX** current, int level, int side, bool local);

protected:
    bool TiedTo(const TEntity* entity, const RpClump* entityClump) const override;
    void Untie() override;
};

class TSFX_Anim : public TSFX_Object {
public:
    TSFX_Anim(const char* fileName, float speed, uint32_t loop);
    ~TSFX_Anim() override = default;
    void init() override;
    void Start() override;
    void Detach() override {}
    uint32_t Update(uint32_t inRange) override;
    // Halts only the player; active and finished keep their values.
    void Stop() override { player.Stop(); }
    void SetParentAtomic(RwObject* object) override;

    uint32_t loop;
    float speed;
    uint32_t finished = 0;
    char fileName[64] = {};
    TAnimPlayer player;

protected:
    bool TiedTo(const TEntity* entity, const RpClump* entityClump) const override;
    void Untie() override;
};

// The pod lights' shared ground sample (GroundColourCallBack's result).
struct TPodLightSample {
    // One sample serves every pod light, so whatever one query leaves here is still present at the
    // next unless it is reset first.
    float nearest = 10.0f;
    RwRGBAReal colour = {};
};
extern TPodLightSample gPodLightSample;
