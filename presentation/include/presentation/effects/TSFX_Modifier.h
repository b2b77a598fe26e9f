#pragma once
// Key frames of a scripted clump effect: each modifier changes one drawing
// property (scale, ambient or diffuse colour, transparency, texture
// coordinates) of the atomics of its object name in a clump, stepped once a
// frame towards the next key and applied once an update. Also the game's three
// material-effect operations (environment map, bump map, saving and removing
// the effects of a clump's materials).
#include <cstdint>

#include "rpworld.h"

constexpr const char* kSFXAllAtomics = "all_atomics";

class TSFX_Modifier {
public:
    explicit TSFX_Modifier(const char* objectName);
    virtual ~TSFX_Modifier() = default;
    TSFX_Modifier(const TSFX_Modifier&) = delete;
    TSFX_Modifier& operator=(const TSFX_Modifier&) = delete;

    // Keeps the clump and the last of its atomics named after the object.
    virtual void AttachToClump(RpClump* target);
    virtual void Apply() = 0;
    // count: frames already run in this key (0 first); target: the next key or none.
    virtual void Step(uint32_t count, TSFX_Modifier* target) = 0;
    virtual void Reset() {}

    // The atomic is acted on by name: "all_atomics", or its own name.
    bool NameMatches(RpAtomic* atomic) const;

    uint8_t keyColour[3] = {};
    uint8_t currentColour[4] = {};
    float keyAlpha = 0;
    float rate[3] = {};
    char objectName[128];
    RpAtomic* matchedAtomic = nullptr;
    uint64_t objectKey;
    uint32_t firstApply = 1;
    RpClump* clump = nullptr;
    int32_t duration = 0;
    int32_t loopCount = 0;
    int32_t loopId = 0;
};

class TSFX_ScaleModifier : public TSFX_Modifier {
public:
    explicit TSFX_ScaleModifier(const char* objectName) : TSFX_Modifier(objectName) {}
    void Apply() override;
    void Step(uint32_t count, TSFX_Modifier* target) override;
    void Reset() override;
    float currentScale[3] = {1, 1, 1};
};

class TSFX_AmbientModifier : public TSFX_Modifier {
public:
    explicit TSFX_AmbientModifier(const char* objectName) : TSFX_Modifier(objectName) {}
    void Apply() override;
    void Step(uint32_t count, TSFX_Modifier* target) override;
};

class TSFX_DiffuseModifier : public TSFX_Modifier {
public:
    explicit TSFX_DiffuseModifier(const char* objectName) : TSFX_Modifier(objectName) {}
    void Apply() override;
    void Step(uint32_t count, TSFX_Modifier* target) override;
};

class TSFX_AlphaModifier : public TSFX_Modifier {
public:
    explicit TSFX_AlphaModifier(const char* objectName) : TSFX_Modifier(objectName) {}
    void Apply() override;
    void Step(uint32_t count, TSFX_Modifier* target) override;
};

class TSFX_UVModifier : public TSFX_Modifier {
public:
    explicit TSFX_UVModifier(const char* objectName) : TSFX_Modifier(objectName) {}
    void Apply() override;
    void Step(uint32_t count, TSFX_Modifier* target) override;
    void Reset() override;
    float pending[3] = {};
};

// The material effect a clump's materials had (kind 1 bump map, 2 environment map).
struct TSFXMaterialEffect {
    uint32_t effectType = 0;
    uint32_t kind = 0;
    RwTexture* texture = nullptr;
    RwFrame* frame = nullptr;
    float coefficient = 0;
};
// The one store ClumpMaterialEffects (mode 1) fills.
extern TSFXMaterialEffect gSFXMaterialEffectStore;

void ApplyEnvMapToClump(RpClump* clump, const char* textureName, RwFrame* frame);
void ApplyBumpMapToClump(RpClump* clump, const char* textureName);
// Mode 0 removes the material effects, mode 1 saves the last one met.
void ClumpMaterialEffects(RpClump* clump, int mode);
// The texture of that name from the engine's dictionary, else read from
// "SFX\TEXTURES\" and added (the image path is left there); null when absent.
RwTexture* SFXFindOrReadTexture(const char* name, bool linear);
