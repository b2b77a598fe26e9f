#pragma once
// A pod's projected shadow: the pod's shadow model, seen from above, is drawn
// into a small camera texture shared by all shadows, and that texture is laid
// on a 36-vertex mesh projected every frame onto the track's collision
// triangles from a point above the pod, drawn with multiplicative blending.
#include <cstdint>

#include "RpCollision.h"
#include "presentation/effects/TSFX.h"

class TEntity;

constexpr int kShadowVertices = 36;
constexpr int kShadowRasterSize = 128;
constexpr RwInt32 kShadowNoTriangle = -65000;

class TSFX_Shadow : public TSFX {
public:
    TSFX_Shadow(const char* fileName, RpWorld* world, const RwVector3& position, TEntity* pod);
    ~TSFX_Shadow() override;

    RwVector3* GetPosition() override;
    void init() override;
    void Start() override {}
    void Detach() override {}
    uint32_t Update(uint32_t inRange) override;
    void Render(RwFrame* cameraFrame) override;
    void Stop() override {}
    void SetParentAtomic(RwObject*) override {}
    bool RenderOffscreen() override;

    char fileName[64] = {};
    RpWorld* world;
    RwVector3 position;
    TEntity* pod;
    RwFrame* shadowModelFrame = nullptr;
    RpClump* sourceMesh = nullptr;
    RpClump* projectedMesh = nullptr;
    RpClump* podShadowModel = nullptr;
    RpAtomic* receiverAtomic = nullptr;
    RwCamera* shadowCamera = nullptr;
    RpWorld* shadowWorld = nullptr;
    RpLight* ambientLight = nullptr;
    RpCollisionTriangleHit remembered[kShadowVertices] = {};
    RpCollisionTriangleHit found[kShadowVertices] = {};
    int32_t foundCount = 0;
    uint32_t firstProjection = 1;
    uint32_t shown = 1;  // ground was found under the whole mesh by the last projection

private:
    void Project(RpAtomic* source);
    void PlaceCamera();

protected:
    bool TiedTo(const TEntity* entity, const RpClump* entityClump) const override;
    void Untie() override;
};

// The shared 128 x 128 rasters and texture; null while no shadow exists.
RwTexture* ShadowSharedTexture();
