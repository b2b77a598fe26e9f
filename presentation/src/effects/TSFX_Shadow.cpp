/*
 * Draws a pod's shadow in two stages: the pod's shadow model is rendered from a point above it
 * into an off-screen raster, and that raster textures a small mesh whose vertices are moved by ray
 * casts onto the surfaces below. The constructor makes the lit private world and the rasters, init
 * loads the meshes and builds the camera, and Update then reshapes the mesh and places the camera.
 * RenderOffscreen fills the raster that Render's mesh samples. All shadows share one raster, and
 * RenderOffscreen clears it, so a shadow must be drawn before another one fills it.
 */
#include "presentation/effects/TSFX_Shadow.h"

#include <cmath>
#include <cstdio>

#include "game/engine/FrameHelpers.h"
#include "game/engine/ModelWalks.h"
#include "game/engine/RayQuery.h"
#include "game/engine/TEngine.h"
#include "game/track/TTrack.h"
#include "game/core/Trace.h"
#include "presentation/calls/GameCore.h"
#include "presentation/calls/Race.h"
#include "EffectWalks.h"

namespace {

using sfxwalk::ForEachAtomic;

// Storage shared by every shadow.
RwRaster* gShadowZRaster = nullptr;
RwRaster* gShadowCameraRaster = nullptr;
RwTexture* gShadowTexture = nullptr;
// Holds the first render callback that a hook replaced. Every hooked atomic draws through this
// one, whatever its own callback was.
RpAtomicRenderCallBack gShadowSavedRender = nullptr;
// Counts live shadows; the destructor that brings it to zero frees the shared rasters.
int gShadowCount = 0;

RpAtomic* MultiplicativeRender(RpAtomic* atomic)
{
    EngineSetRenderState(rwRENDERSTATEZTESTENABLE, 1);
    EngineSetRenderState(rwRENDERSTATEVERTEXALPHAENABLE, 1);
    // Source times zero plus destination times source colour leaves the frame multiplied by the
    // texture. White changes nothing, while a texel of 0.45 turns a frame value of 200 into 90.
    EngineSetRenderState(rwRENDERSTATESRCBLEND, rwBLENDZERO);
    EngineSetRenderState(rwRENDERSTATEDESTBLEND, rwBLENDSRCCOLOR);
    if (gShadowSavedRender) gShadowSavedRender(atomic);
    EngineSetRenderState(rwRENDERSTATEZTESTENABLE, 1);
    // An opaque mesh keeps vertex alpha, and so the blend in force, under a
    // multiplying blend: left behind, it would multiply the next frame's sky
    // into the clear colour.
    EngineSetRenderState(rwRENDERSTATESRCBLEND, rwBLENDSRCALPHA);
    EngineSetRenderState(rwRENDERSTATEDESTBLEND, rwBLENDINVSRCALPHA);
    return atomic;
}

void HookMultiplicative(RpAtomic* atomic)
{
    // Without this test a second hook could save MultiplicativeRender as the callback to call, and
    // it would then call itself without end.
    if (atomic->renderCallBack == MultiplicativeRender) return;
    if (!gShadowSavedRender) gShadowSavedRender = atomic->renderCallBack;
    atomic->renderCallBack = MultiplicativeRender;
}

RwVector3 Cross(const RwVector3& a, const RwVector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

RwVector3 Normalised(const RwVector3& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector comes back unchanged, which avoids a division by zero.
    return length > 0 ? RwVector3{v.x / length, v.y / length, v.z / length} : v;
}

// Project copies and moves kShadowVertices vertices without looking at the counts, so init relies
// on this check to keep it inside both vertex arrays.
bool HasThirtySixVertices(RpClump* clump)
{
    bool enough = clump != nullptr;
    ForEachAtomic(clump, [&enough](RpAtomic* atomic) {
        if (!atomic->geometry || atomic->geometry->numVertices < kShadowVertices) enough = false;
    });
    return enough;
}

}  // namespace

RwTexture* ShadowSharedTexture() { return gShadowTexture; }

TSFX_Shadow::TSFX_Shadow(const char* file, RpWorld* trackWorld, const RwVector3& where, TEntity* target)
    : world(trackWorld), position(where), pod(target)
{
    ++gShadowCount;
    firstProjection = 1;
    shown = 1;
    TPodEffectView view;
    if (pod && PodGetEffectView(pod, &view)) {
        podShadowModel = view.shadowModel;
        if (podShadowModel) shadowModelFrame = RpClumpGetFrame(podShadowModel);
    }
    // RwBBox puts its upper corner first, so this is a cube 2000 units wide around the origin,
    // used when there is no track world.
    const RwBBox fallback = {{1000, 1000, 1000}, {-1000, -1000, -1000}};
    const RwBBox* box = world ? RpWorldGetBoundingBox(world) : &fallback;
    shadowWorld = RpWorldCreate(box);
    if (!shadowWorld) TraceError("TSFX_Shadow::TSFX_Shadow() Error while creating the world");
    ambientLight = RpLightCreate(2);
    if (ambientLight) {
        ambientLight->object.object.flags = 1;
        const RwRGBAReal grey = {0.45f, 0.45f, 0.45f, 1.0f};
        RpLightSetColor(ambientLight, &grey);
        if (shadowWorld) RpWorldAddLight(shadowWorld, ambientLight);
    }
    std::snprintf(fileName, sizeof fileName, "%s", file ? file : "");
    char effectName[kSFXNameSize];
    const char* podName = pod ? EntityGetName(pod) : nullptr;
    std::snprintf(effectName, sizeof effectName, "%s_shadow", podName ? podName : "");
    SetName(effectName);
    // Only the first shadow makes the rasters and the texture; later ones find them here and reuse
    // them.
    if (!gShadowZRaster || !gShadowCameraRaster) {
        gShadowZRaster = RwRasterCreate(kShadowRasterSize, kShadowRasterSize, 0, rwRASTERTYPEZBUFFER);
        gShadowCameraRaster = RwRasterCreate(kShadowRasterSize, kShadowRasterSize, 0, rwRASTERTYPECAMERATEXTURE);
        gShadowTexture = gShadowCameraRaster ? RwTextureCreate(gShadowCameraRaster) : nullptr;
        if (gShadowTexture) gShadowTexture->filterMode = 2;
    }
}

TSFX_Shadow::~TSFX_Shadow()
{
    if (shadowWorld) {
        if (ambientLight) RpWorldRemoveLight(shadowWorld, ambientLight);
        if (shadowCamera) RpWorldRemoveCamera(shadowWorld, shadowCamera);
    }
    if (ambientLight) RpLightDestroy(ambientLight);
    if (sourceMesh) RpClumpDestroy(sourceMesh);
    if (projectedMesh) RpClumpDestroy(projectedMesh);
    // The frame is fetched before it is detached, since the camera no longer leads to it
    // afterwards. The rasters are let go because other shadows may still draw with them.
    if (shadowCamera) {
        RwFrame* frame = RwCameraGetFrame(shadowCamera);
        RwObjectSetFrame(&shadowCamera->object, nullptr);
        shadowCamera->frameBuffer = shadowCamera->zBuffer = nullptr;
        RwCameraDestroy(shadowCamera);
        if (frame) RwFrameDestroy(frame);
    }
    if (shadowWorld) RpWorldDestroy(shadowWorld);
    // The shared rasters go with the last shadow, not the first.
    if (--gShadowCount == 0) {
        if (gShadowTexture) {
            // RwTextureDestroy also destroys the raster a texture holds, so the texture gives it
            // up first and the raster is destroyed just once below.
            gShadowTexture->raster = nullptr;
            RwTextureDestroy(gShadowTexture);
        }
        if (gShadowCameraRaster) RwRasterDestroy(gShadowCameraRaster);
        if (gShadowZRaster) RwRasterDestroy(gShadowZRaster);
        gShadowTexture = nullptr;
        gShadowCameraRaster = gShadowZRaster = nullptr;
        gShadowSavedRender = nullptr;
    }
}

RwVector3* TSFX_Shadow::GetPosition()
{
    RpClump* clump = pod ? EntityGetClump(pod) : nullptr;
    // Without a pod, clump or frame the answer is farPoint. Otherwise the pointer leads into the
    // frame's own matrix and must not outlive the clump.
    if (!clump || !RpClumpGetFrame(clump)) return &farPoint;
    return &RwFrameGetWorldMatrix(RpClumpGetFrame(clump))->pos;
}

void TSFX_Shadow::init()
{
    TPodEffectView view;
    // A pod without a shadow model or hull, or a mesh that cannot carry the
    // 36 projected vertices, has no shadow.
    if (!pod || !PodGetEffectView(pod, &view, true) || !view.hasHull || !podShadowModel || !shadowModelFrame) {
        valid = 0;
        return;
    }
    // The same file is loaded twice because Project overwrites the vertices of one copy and needs
    // the other as the undeformed shape to start from on the next update.
    sourceMesh = LoadClumpFile(fileName, "SFX\\");
    projectedMesh = LoadClumpFile(fileName, "SFX\\");
    if (!HasThirtySixVertices(sourceMesh) || !HasThirtySixVertices(projectedMesh)) {
        valid = 0;
        return;
    }
    ForEachAtomic(podShadowModel, HookMultiplicative);
    ForEachAtomic(projectedMesh, [this](RpAtomic* atomic) {
        // With several atomics, the last one visited stays as the receiver.
        receiverAtomic = atomic;
        HookMultiplicative(atomic);
    });
    // Leaving here or below without a camera does not touch valid; PlaceCamera and RenderOffscreen
    // test shadowCamera themselves.
    if (!gShadowZRaster || !gShadowCameraRaster) return;
    RwFrame* frame = RwFrameCreate();
    shadowCamera = frame ? RwCameraCreate() : nullptr;
    if (!shadowCamera) {
        if (frame) RwFrameDestroy(frame);
        return;
    }
    shadowCamera->frameBuffer = gShadowCameraRaster;
    shadowCamera->zBuffer = gShadowZRaster;
    RwObjectSetFrame(&shadowCamera->object, frame);
    RwCameraSetNearClipPlane(shadowCamera, 0.1f);
    RwCameraSetFarClipPlane(shadowCamera, 250.0f);
    // A view window gives half extents at distance 1. PlaceCamera puts the camera 1.8 units away
    // for a unit hullZ, so it covers 1.8 by 2.52 units there.
    const RwVector2 window = {0.5f, 0.7f};
    RwCameraSetViewWindow(shadowCamera, &window);
    if (!shadowWorld || !RpWorldAddCamera(shadowWorld, shadowCamera))
        TraceError("TSFX_Shadow::init() Error while adding the camera texture to the world");
    // The materials take references on the shared texture, which is why the destructor destroys
    // this mesh before it releases the texture.
    ForEachAtomic(projectedMesh, [](RpAtomic* atomic) {
        RpGeometry* geometry = atomic->geometry;
        for (RwInt32 i = 0; geometry && i < geometry->matList.numMaterials; ++i)
            RpMaterialSetTexture(geometry->matList.materials[i], gShadowTexture);
    });
    RwRGBA white = {255, 255, 255, 255};
    // Flag 2 clears depth alone. RenderOffscreen clears only the image and turns depth writes off.
    RwCameraClear(shadowCamera, &white, 2);
}

void TSFX_Shadow::Project(RpAtomic* source)
{
    shown = 1;
    RpGeometry* receiver = receiverAtomic ? receiverAtomic->geometry : nullptr;
    if (!source->geometry || !receiver || !receiver->morphTarget || !source->geometry->morphTarget) return;
    // The light point lies 1.8 units along the shadow model's own z axis, so it tilts with the
    // model instead of staying straight overhead.
    const RwVector3 top = {0, 0, 1.8f};
    RwVector3 light;
    TransformPointBetweenFrames(&light, &top, shadowModelFrame, nullptr);
    // The lock and the matching unlock tell RenderWare that the vertices changed; otherwise it
    // could go on drawing cached ones.
    RpGeometryLock(receiver, rpGEOMETRYLOCKVERTICES);
    RwVector3* vertices = receiver->morphTarget[0].verts;
    RwVector3TransformPoints(vertices, source->geometry->morphTarget[0].verts, kShadowVertices,
                             RwFrameGetWorldMatrix(shadowModelFrame));
    TTrack* track = gTrack;
    gRayWorld = track && track->collisionWorld ? track->collisionWorld : shadowWorld;
    foundCount = 0;
    for (int i = 0; i < kShadowVertices; ++i) {
        const RwVector3 v = vertices[i];
        // The ray runs five times the distance from light to vertex. With the light at height 10
        // and the vertex at 9, it ends at 10 + (9 - 10) * 5 = 5.
        const RwVector3 far = {light.x + (v.x - light.x) * 5, light.y + (v.y - light.y) * 5,
                               light.z + (v.z - light.z) * 5};
        // The first pass has no earlier hits, so it marks the vertex's entry as empty. Later
        // passes put the triangle remembered for this vertex in gRayHitTriangle before the cast.
        if (firstProjection) {
            remembered[i].index = kShadowNoTriangle;
            gRayHitTriangle = nullptr;
        } else if (remembered[i].index != kShadowNoTriangle) {
            gRayHitTriangle = &remembered[i];
        }
        IntersectSegmentTriangles(light.x, light.y, light.z, far.x, far.y, far.z, firstProjection ? nullptr : found,
                                  firstProjection ? 0 : foundCount);
        if (!gRayHit) {
            vertices[i] = far;
            // One vertex without a surface hides the whole shadow. Later passes can then stop, but
            // the first goes on so that the remaining vertices get their remembered entry set.
            shown = 0;
            if (!firstProjection) break;
            continue;
        }
        const RpCollisionTriangleHit* hit = gRayHitTriangle;
        if (!hit) continue;
        const RwVector3 n = hit->normal;
        // Lifting the point 0.1 along the normal keeps the mesh from flickering against the
        // surface it lies on.
        vertices[i] = RwVector3{gRayHitPoint.x + 0.1f * n.x, gRayHitPoint.y + 0.1f * n.y, gRayHitPoint.z + 0.1f * n.z};
        // Only world hits join the list handed to the casts of the following vertices; the
        // remembered entry takes a hit of any kind.
        if (gRayHitKind == RAYHIT_WORLD && foundCount < kShadowVertices) found[foundCount++] = *hit;
        remembered[i] = *hit;
    }
    RpGeometryUnlock(receiver);
}

void TSFX_Shadow::PlaceCamera()
{
    if (!shadowCamera || !RwCameraGetFrame(shadowCamera)) return;
    TPodEffectView view;
    PodGetEffectView(pod, &view, true);
    const RwVector3 z = view.hullZ;
    const RwMatrix* m = RwFrameGetWorldMatrix(shadowModelFrame);
    const RwVector3 e = {1.8f * z.x, 1.8f * z.y, 1.8f * z.z};
    // With hullZ (0,0,1) and the model's right (1,0,0), r is (0,1,0), at is (0,0,-1) and the
    // camera's right is (1,0,0): it looks straight down on the model.
    const RwVector3 r = Normalised(Cross(z, m->right));
    const RwVector3 p = {m->pos.x + e.x, m->pos.y + e.y, m->pos.z + e.z};
    const RwVector3 at = Normalised({m->pos.x - p.x, m->pos.y - p.y, m->pos.z - p.z});
    RwMatrix placed;
    RwMatrixSetIdentity(&placed);
    placed.right = Cross(at, r);
    placed.up = r;
    placed.at = at;
    placed.pos = p;
    // The fields were written directly after RwMatrixSetIdentity, so the matrix must lose its
    // identity flag or RenderWare may treat it as identity.
    RwMatrixMarkModified(&placed);
    RwFrameTransform(RwCameraGetFrame(shadowCamera), &placed, rwCOMBINEREPLACE);
    UpdateFrameLTM(RwCameraGetFrame(shadowCamera));
}

uint32_t TSFX_Shadow::Update(uint32_t inRange)
{
    // Project writes world coordinates into the mesh, so its frame has to be identity or they
    // would be transformed twice.
    if (projectedMesh && RpClumpGetFrame(projectedMesh)) RwFrameSetIdentity(RpClumpGetFrame(projectedMesh));
    // Out of range, the mesh keeps its last vertices and shown keeps its last value.
    if (inRange) ForEachAtomic(sourceMesh, [this](RpAtomic* atomic) { Project(atomic); });
    UpdateFrameLTM(shadowModelFrame);
    const RwMatrix own = *RwFrameGetWorldMatrix(shadowModelFrame);
    RwFrameTransform(shadowModelFrame, &own, rwCOMBINEREPLACE);
    PlaceCamera();
    firstProjection = 0;
    return 1;
}

bool TSFX_Shadow::RenderOffscreen()
{
    if (!shadowCamera) return false;
    // White is the neutral colour of the multiplying blend, so texels the model does not cover
    // leave the track unchanged.
    RwRGBA white = {255, 255, 255, 255};
    RwCameraClear(shadowCamera, &white, 1);
    // False means there is no camera at all; an update that fails to begin still returns true,
    // with the raster left white.
    if (!RwCameraBeginUpdate(shadowCamera)) return true;
    EngineSetRenderState(rwRENDERSTATEZWRITEENABLE, 0);
    EngineSetRenderState(rwRENDERSTATEZTESTENABLE, 0);
    if (podShadowModel) RpClumpRender(podShadowModel);
    RwCameraEndUpdate(shadowCamera);
    return true;
}

void TSFX_Shadow::Render(RwFrame*)
{
    // Drawing needs a camera in its update: the race frame's track pass.
    if (shown && projectedMesh && RWSRCGLOBAL(curCamera)) RpClumpRender(projectedMesh);
}

bool TSFX_Shadow::TiedTo(const TEntity* entity, const RpClump* entityClump) const
{
    return pod == entity || (podShadowModel && podShadowModel == entityClump) || TSFX::TiedTo(entity, entityClump);
}

void TSFX_Shadow::Untie()
{
    TSFX::Untie();
    // These pointers are borrowed from the pod, so they are dropped and not destroyed. GetPosition
    // then answers farPoint, and RenderOffscreen only clears the raster.
    pod = nullptr;
    podShadowModel = nullptr;
    shadowModelFrame = nullptr;
}
