#pragma once
// A particle emitter read from "SFX\<file>": it hangs on a named atomic of its
// parent clump and drives one particle atomic of the engine's particle
// plugin, whose clock it advances every frame; it ends after its duration
// unless its loop counter keeps it running.
#include <cstdint>

#include "game/core/TClock.h"
#include "presentation/effects/TSFX.h"

constexpr int kSFXSprites = 100;

class TSFX_ParticleSystem : public TSFX_Object {
public:
    TSFX_ParticleSystem(RwObject* parentObject, const char* fileName, const char* objectName);
    ~TSFX_ParticleSystem() override;

    RwVector3* GetPosition() override;
    void init() override;
    void Start() override;
    void Detach() override;
    uint32_t Update(uint32_t inRange) override;
    void Render(RwFrame*) override {}
    void Stop() override;
    void SetParentAtomic(RwObject*) override {}
    RpClump* GetClump() override { return particleClump; }

    void SetLoop(int32_t count);
    RpClump* CreateParticleClump(int32_t count);

    uint8_t format = 0;
    float emitterWidth = 0, emitterLength = 0, emitterAngle = 0;
    float growth = 1;
    uint32_t lastElapsed = 0, currentElapsed = 0;
    TClock clock;
    int32_t maxParticles = 0;
    float dampening = 0;
    uint32_t running = 0;
    int32_t loopCounter = 0, fileLoop = 0;
    float velocityK1 = 0;
    uint32_t durationMs = 0;
    RwRGBA beginColor = {}, endColor = {};
    uint8_t renderMode = 0;
    float beginSize = 0, endSize = 0;
    char spriteName[256] = {};
    RpClump* particleClump = nullptr;
    RpAtomic* particleAtomic = nullptr;
    RpMaterial* material = nullptr;
    RpAtomic* objectAtomic = nullptr;
    char objectName[32] = {};
    uint32_t showWhileRunning = 1;
    float clipdist = -1.0f;
    RwTexture* sprites[kSFXSprites] = {};
    int32_t spriteCount = 0;

private:
    RpAtomic* FindObjectAtomic();

protected:
    bool TiedTo(const TEntity* entity, const RpClump* entityClump) const override;
    void Untie() override;
};
