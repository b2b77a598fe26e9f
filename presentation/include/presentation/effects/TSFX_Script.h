#pragma once
// The scripted clump effect: its content comes from an effect-description
// script under "SFX\" that the script host runs while gCurrentSFXScript
// points at it. The description names the clump and where it hangs, drawing
// settings per atomic name, key-framed colour, transparency, texture-offset
// and scale sequences, a texture animation, child effects started at frames
// of its clock, the frame rate and the last frame.
#include <cstdint>
#include <vector>

#include "game/calls/Presentation.h"
#include "game/core/TKeyList.h"
#include "presentation/effects/TSFX.h"
#include "presentation/effects/TSFX_Modifier.h"

class TScriptHost;

constexpr int kSFXSequences = 6;
constexpr const char* kSFXNoClump = "no clump";
constexpr const char* kSFXNoEntity = "no entity";

class TSFX_Script : public TSFX_Object {
public:
    // A child effect and the key it is filed under (null once deleted).
    struct Child {
        uint64_t key;
        TSFX_Object* effect;
    };
    // One object name's six sequences, their running nodes and frame counter.
    struct ObjectTable {
        uint64_t key;
        TKeyList sequences[kSFXSequences];
        TKeyListNode* current[kSFXSequences] = {};
        uint32_t frameCounter = 0;
    };

    TSFX_Script(const char* name, TScriptHost* host, const char* description);
    ~TSFX_Script() override;

    void SetMesh(const char* name);
    void SetChildMesh(const char* mesh, const char* atomicName);
    void SetEntityName(const char* name);
    void SetObject(const char* name);
    void SetRenderMode(uint8_t mode);
    void SetSprite(int32_t value);
    void SetObjectScale(float x, float y, float z);
    void SetFrameRate(uint16_t framesPerSecond) { frameRate = framesPerSecond; }
    void SetLoopFrames(uint32_t count, uint32_t id);
    int AddAmbientModifier(int32_t duration, TSFX_Modifier* modifier) { return AddModifier(0, duration, modifier); }
    int AddDiffuseModifier(int32_t duration, TSFX_Modifier* modifier) { return AddModifier(1, duration, modifier); }
    int AddAlphaModifier(int32_t duration, TSFX_Modifier* modifier) { return AddModifier(2, duration, modifier); }
    int AddUVModifier(int32_t duration, TSFX_Modifier* modifier) { return AddModifier(3, duration, modifier); }
    int AddScaleModifier(int32_t duration, TSFX_Modifier* modifier) { return AddModifier(4, duration, modifier); }
    void SetModifierColor(uint8_t r, uint8_t g, uint8_t b);
    void SetModifierAlpha(float value);
    void SetModifierVector(float x, float y, float z);
    // 1 when the child is kept, 0 (child untouched) when refused.
    int AddSubSFX(int32_t startFrame, TSFX_Object* child, int32_t detail);
    void SetEnvMapTexture(const char* name);
    void EnableMultiPassUV(const char* name);
    // The texture offset of an object name; 0 when it has one already.
    int AddTextureOffset(const char* objectName, uint32_t offset);
    // Keeps a reference on the texture of a texture frame (null empties it).
    void SetTextureFrame(int index, RwTexture* texture);

    void init() override;
    void Start() override;
    void Detach() override;
    uint32_t Update(uint32_t inRange) override;
    void Render(RwFrame* cameraFrame) override;
    void Stop() override;
    void SetParentAtomic(RwObject* object) override;
    void SetVisible(uint32_t flag) override;
    uint32_t IsScripted() override { return 1; }
    uint32_t GetKind() override { return 1; }

    const std::vector<Child>& Children() const { return children_; }
    ObjectTable* FindObject(uint64_t key);

    int32_t endFrame = -1;
    TScriptHost* scriptHost;
    char descriptionName[64];
    char meshName[64];
    char entityName[64];
    uint32_t entityGiven = 0;
    char envMapTextureName[64];
    TKeyList textureOffsets;  // of uint32_t offsets stored in the pointer, by object-name key
    uint32_t objectFrameCounter = 0;
    float clockTime = 0;
    float framesThisTick = 0;
    float lastStepTime = 0;
    float pendingStep = 0;
    uint32_t textureAnimationStopped = 0;
    uint32_t randomTextureOffset = 0;
    uint32_t wholeClumpTexture = 0;
    float textureClock = 0;
    uint32_t loopCount = 0;
    uint32_t loopId = 0;
    TSFX_Modifier* lastModifier = nullptr;
    char currentObjectName[64];
    char childAtomicName[64] = {};
    RpAtomic* childAtomic = nullptr;
    uint32_t envMapOn = 0;
    uint32_t secondPassOn = 0;
    char secondPassTextureName[64];

private:
    int AddModifier(int kind, int32_t duration, TSFX_Modifier* modifier);
    ObjectTable* ObjectFor(uint64_t key);
    RpAtomicExtInfos* CurrentObjectSettings();
    // One frame of an object's sequences; true when a key ended.
    bool StepObject(ObjectTable& object);
    void ShowTextureFrame();
    void RestartSequences();
    RpClump* Target() const;

    std::vector<ObjectTable*> objects_;  // in the order they were first named
    std::vector<TSFX_Modifier*> modifiers_;  // every modifier made for the effect
    std::vector<TSFX_Modifier*> pending_;    // stepped in this update, to be applied
    std::vector<Child> children_;
    size_t nextChild_ = 0;
    TSFXMaterialEffect savedMaterialEffect_;

protected:
    bool TiedTo(const TEntity* entity, const RpClump* entityClump) const override;
    void Untie() override;
};

// The effect whose description is running (left set afterwards, cleared when
// that effect is deleted).
extern TSFX_Script* gCurrentSFXScript;
// Non-zero while a description runs: the description functions act only then.
extern int gSFXDescribing;
