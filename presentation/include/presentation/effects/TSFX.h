#pragma once
// The root of every special effect. The effect manager owns the registered
// ones, keys them by the NameKey of their name, steps the active ones once a
// frame and draws those that are visible and within their clip distance.
// A derived effect loads its resources in init (clearing `valid` when it
// cannot) and puts itself into the world in Start.
#include <cstddef>
#include <cstdint>

#include "game/core/TKeyList.h"
#include "rpworld.h"

class TEntity;
class TSFXManager;

constexpr int kSFXNameSize = 128;
constexpr int kSFXTextureFrames = 100;

// Copies a text into a name field of `size` bytes; what does not fit is cut.
void CopySFXName(char* field, size_t size, const char* text);

class TSFX {
public:
    TSFX();
    virtual ~TSFX();
    TSFX(const TSFX&) = delete;
    TSFX& operator=(const TSFX&) = delete;

    // The clump's world position, else the parent's, else the far point.
    virtual RwVector3* GetPosition();
    virtual void init() = 0;
    virtual void Start() = 0;
    virtual void Detach() = 0;
    // One frame's step; 0 when the effect is finished.
    virtual uint32_t Update(uint32_t inRange) = 0;
    virtual void Render(RwFrame* cameraFrame) = 0;
    virtual void Stop() {}
    virtual void SetParentAtomic(RwObject* object) = 0;
    // Starts (showing it first) or stops the effect.
    virtual void SetActive(uint32_t flag);
    virtual RpClump* GetClump() { return clump; }
    virtual RwObject* GetParentAtomic() { return parent; }
    // Draws what the effect keeps off the screen; true when that was drawn.
    virtual bool RenderOffscreen() { return false; }
    virtual uint32_t IsScripted() { return 0; }
    virtual uint32_t GetKind() { return 1; }
    virtual void SetVisible(uint32_t flag) { visible = flag; }

    // An entity about to be deleted, with its clump: an effect tied to it
    // (placed on the clump or one of its atomics, or following the entity)
    // takes its frames off the entity's and stops for good, so that nothing
    // of it reaches the entity again. True when it was tied.
    bool ForgetEntity(const TEntity* entity, const RpClump* entityClump);

    const char* GetName() const { return name; }
    // Names longer than 127 bytes are cut.
    void SetName(const char* text);
    void SetParentObject(RwObject* object) { parent = object; }
    void SetClump(RpClump* newClump) { clump = newClump; }

    char name[kSFXNameSize];
    uint16_t frameRate = 25;
    RpClump* clump = nullptr;
    RwObject* parent = nullptr;  // an atomic or a clump: only its frame is used
    uint32_t ready = 0;
    RwTexture* textureFrames[kSFXTextureFrames] = {};
    uint8_t textureFrameCount = 0;
    uint32_t currentTextureFrame = 0;
    uint32_t textureLoop = 1;
    RwVector3 scale = {1, 1, 1};
    float cameraDistance = 0;
    uint32_t visible = 1;
    uint32_t active = 0;
    uint32_t valid = 1;
    uint32_t childMesh = 0;
    uint32_t ownClump = 0;
    uint32_t clipping = 1;
    uint32_t registered = 0;
    TKeyList objectSettings;  // of RpAtomicExtInfos records, by object-name key
    TSFX* owner = nullptr;
    uint32_t instanceCount = 1;
    RwVector3 farPoint = {100000, 100000, 100000};
    float clipDistance = 500.0f;
    // The manager whose list holds the effect, and its place there (both
    // set by the manager).
    TSFXManager* stepper = nullptr;
    uint64_t stepOrder = 0;

protected:
    // Every start (active set to 1) tells the manager, which steps only the
    // effects started since their last stop.
    void NoteStarted();
    // Whether the effect is placed on the entity or follows it; the base
    // looks at the parent object.
    virtual bool TiedTo(const TEntity* entity, const RpClump* entityClump) const;
    // Drops what the kind holds of the entity; the base drops the parent.
    virtual void Untie() { parent = nullptr; }
};

// The object is the clump or one of its atomics.
bool IsOnClump(const RwObject* object, const RpClump* clump);

// The base of every effect but the shadow: the frame of the parent scripted
// effect's clock at which it is started as a child.
class TSFX_Object : public TSFX {
public:
    void init() override {}
    void Render(RwFrame*) override {}
    virtual uint32_t QueryReserved() { return 0; }
    virtual void SetReserved(uint32_t) {}

    int32_t startFrame = 0;
};
