/*
 * Runs the effects that hang on an entity or its model: some drive RenderWare lights, frames,
 * geometry or animations directly, others switch named scripts on and off by the pod's contact and
 * damage. Constructors create the engine objects or scripts; init then binds them to the parent's
 * model or registers them with the manager, and clears valid when something needed is missing.
 * Update advances an effect, and a return of 0 makes the manager deactivate it. Scripts the
 * manager has registered are its to delete, so destructors free only the others. Untie drops the
 * pointers into an entity, and the later calls cope with null.
 */
#include "presentation/effects/TSFX_Effects.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "RpCollision.h"
#include "game/calls/NetPlay.h"
#include "game/calls/Scripting.h"
#include "game/core/Trace.h"
#include "game/engine/FrameHelpers.h"
#include "game/engine/ModelWalks.h"
#include "game/engine/NamePlugins.h"
#include "game/engine/SortedRender.h"
#include "game/engine/TEngine.h"
#include "presentation/calls/GameCore.h"
#include "presentation/calls/Physics.h"
#include "presentation/calls/Race.h"
#include "presentation/camera/TCamera.h"
#include "presentation/effects/AtomicExtInfos.h"
#include "presentation/effects/TSFXManager.h"
#include "presentation/effects/TSFX_Modifier.h"
#include "presentation/effects/TSFX_ParticleSystem.h"
#include "presentation/effects/TSFX_Script.h"
#include "EffectWalks.h"

// Scratch result shared by the pod light's Update and its collision callback. It holds only for
// the query in progress, since the next pod light resets and overwrites it.
TPodLightSample gPodLightSample;

namespace {

using sfxwalk::ForEachAtomic;

constexpr uint8_t kNetEventDamages = 7;

RpClump* AsClump(RwObject* object)
{
    return object && object->type == rpCLUMP ? reinterpret_cast<RpClump*>(object) : nullptr;
}

// Assigns the whole byte, so earlier bits do not survive: a light set to 1 and then to 4 ends with
// 4 alone.
void SetLightFlags(RpLight* light, RwUInt8 flags) { light->object.object.flags = flags; }

// If no frame can be made the light is still returned, so callers must test its frame before
// moving it.
RpLight* CreateLight(RwInt32 type)
{
    RpLight* light = RpLightCreate(type);
    if (!light) return nullptr;
    if (RwFrame* frame = RwFrameCreate()) RwObjectSetFrame(&light->object, frame);
    return light;
}

// The light leaves its world before it is destroyed. Its frame is fetched before being detached,
// because destroying a light does not free the frame and the pointer would be lost.
void DestroyLight(RpLight* light)
{
    if (!light) return;
    if (RpWorld* world = RpLightGetWorld(light)) RpWorldRemoveLight(world, light);
    RwFrame* frame = RpLightGetFrame(light);
    RwObjectSetFrame(&light->object, nullptr);
    RpLightDestroy(light);
    if (frame) RwFrameDestroy(frame);
}

RpWorld* MenuOrTrackWorld()
{
    if (!gTEngine) return nullptr;
    return gGameState == 1 ? gTEngine->interfaceWorld : gTEngine->trackWorld;
}

bool PodView(const TEntity* pod, TPodEffectView* view) { return pod && PodGetEffectView(pod, view); }

// Half the length of the cross product of two edges: (0,0,0), (4,0,0), (0,3,0) gives a normal of
// length 12 and an area of 6. Corners on one line give 0.
float Area(const RwVector3& a, const RwVector3& b, const RwVector3& c)
{
    const RwVector3 u = {b.x - a.x, b.y - a.y, b.z - a.z}, v = {c.x - a.x, c.y - a.y, c.z - a.z};
    const RwVector3 n = {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    return 0.5f * std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
}

RwVector3 Scaled(const RwVector3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
RwVector3 Added(const RwVector3& a, const RwVector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

}  // namespace

// The timed light.

TSFX_Light::TSFX_Light(uint32_t frames, const char* name, float radius0, float radius1, float r0, float g0, float b0,
                       float r1, float g1, float b1)
    : startColour{r0, g0, b0, 0}, endColour{r1, g1, b1, 0}, startRadius(radius0), endRadius(radius1), duration(frames)
{
    startFrame = 0;
    // A fade of no frames reaches its end values at once.
    const float d = frames ? static_cast<float>(frames) : 1.0f;
    // The change per frame: red going from 1 to 0 over 20 frames steps by -0.05.
    colourStep = RwRGBAReal{(r1 - r0) / d, (g1 - g0) / d, (b1 - b0) / d, 0};
    radiusStep = (radius1 - radius0) / d;
    light = CreateLight(0x80);
    if (light && MenuOrTrackWorld()) RpWorldAddLight(MenuOrTrackWorld(), light);
    std::snprintf(objectName, sizeof objectName, "%s", name ? name : "");
    // The same text names the effect and the atomic that init looks for in the parent clump.
    SetName(objectName);
    if (!light) valid = 0;
}

TSFX_Light::~TSFX_Light() { DestroyLight(light); }

// Rewinds the fade for both init and Start. The light's radius is not sent here; Render passes it
// on with the colour.
void TSFX_Light::Restart()
{
    currentColour = startColour;
    currentRadius = startRadius;
    clock = 0;
    pendingSteps = 0;
    if (light) RpLightSetColor(light, &currentColour);
}

void TSFX_Light::init()
{
    Restart();
    objectAtomic = nullptr;
    if (RpClump* owner = AsClump(parent)) objectAtomic = GetAtomicByName(owner, objectName);
    // The light follows this atomic, so without it the effect is invalid and Register takes it out
    // of the list again.
    if (!objectAtomic) valid = 0;
    if (light) SetLightFlags(light, 2);
}

void TSFX_Light::Start()
{
    Restart();
    if (light) SetLightFlags(light, 2);
}

uint32_t TSFX_Light::Update(uint32_t)
{
    const float next = clock + static_cast<float>(frameRate) * gFrameTime;
    // Counts the whole frames crossed since the last call, keeping the fraction in clock. From 2.7
    // an advance of 1.5 reaches 4.2, which is 4 - 2 = 2 steps for Render to apply.
    pendingSteps = static_cast<uint32_t>(std::trunc(next)) - static_cast<uint32_t>(std::trunc(clock));
    clock = next;
    // A light of no frames ends at its first step.
    if (duration == 0) return 0;
    // A clock equal to the duration still counts as running; the light ends at the first step
    // beyond it.
    return clock <= static_cast<float>(duration) ? 1 : 0;
}

void TSFX_Light::Render(RwFrame*)
{
    for (; pendingSteps > 0; --pendingSteps) {
        currentColour.red += colourStep.red;
        currentColour.green += colourStep.green;
        currentColour.blue += colourStep.blue;
        currentColour.alpha += colourStep.alpha;
        currentRadius += radiusStep;
    }
    if (!light) return;
    // Replacing the light's matrix with the atomic's world matrix makes it follow without adding
    // up movement from frame to frame.
    if (objectAtomic && RpAtomicGetFrame(objectAtomic) && RpLightGetFrame(light))
        RwFrameTransform(RpLightGetFrame(light), RwFrameGetWorldMatrix(RpAtomicGetFrame(objectAtomic)), rwCOMBINEREPLACE);
    RpLightSetColor(light, &currentColour);
    RpLightSetRadius(light, currentRadius);
}

// The light stays in its world and only its flags are cleared, so Start can light it again by
// setting them.
void TSFX_Light::Stop()
{
    if (light && gTEngine && gTEngine->trackWorld) SetLightFlags(light, 0);
}

// Sparks.

TSFX_Sparks::TSFX_Sparks(TEntity* target, const char* description, TScriptHost* host) : pod(target)
{
    startFrame = 0;
    const char* podName = pod ? EntityGetName(pod) : "";
    char joined[2 * kSFXNameSize];  // the inner name keeps what fits
    // GetName is read before SetName below replaces the name; in the other order the script's name
    // would contain the new one.
    std::snprintf(joined, sizeof joined, "%s_%s", podName ? podName : "", GetName());
    CopySFXName(innerName, sizeof innerName, joined);
    char effectName[sizeof innerName + 8];  // SetName keeps what fits
    std::snprintf(effectName, sizeof effectName, "sparks_%s", innerName);
    SetName(effectName);
    inner = new TSFX_Script(innerName, host, description);
    inner->SetEntityName(podName);
}

TSFX_Sparks::~TSFX_Sparks()
{
    // A registered script belongs to the manager, which deletes it in DeleteAll.
    if (inner && !inner->registered) delete inner;
}

void TSFX_Sparks::init()
{
    if (gTSFXManager && !gTSFXManager->Register(innerName, inner)) {
        // Nobody else holds a refused script, so it is deleted here and the pointer cleared to
        // keep the destructor from deleting it again.
        delete inner;
        inner = nullptr;
        valid = 0;
        return;
    }
    inner->SetActive(1);
    const auto& children = inner->Children();
    // The first two children that carry an effect are taken, in the script's order: the first
    // serves contact side 1, the second side 2. Both must be particle systems.
    TSFX_Object* found[2] = {};
    int count = 0;
    for (const auto& child : children)
        if (child.effect && count < 2) found[count++] = child.effect;
    if (count < 2) {
        valid = 0;
        return;
    }
    systemA = dynamic_cast<TSFX_ParticleSystem*>(found[0]);
    systemB = dynamic_cast<TSFX_ParticleSystem*>(found[1]);
    if (!systemA || !systemB) {
        valid = 0;
        return;
    }
    // Both systems start with this flag off; Update turns it on for a side at its first contact.
    systemA->showWhileRunning = 0;
    systemB->showWhileRunning = 0;
}

// Acts only when the contact side changes. Side 0 ends both loops without deactivating the
// systems, side 1 or 2 starts one, and other values are just recorded. It relies on init having
// found both systems, as they are used without a null test.
uint32_t TSFX_Sparks::Update(uint32_t)
{
    TPodEffectView view;
    if (!PodView(pod, &view) || view.dead) return 0;
    const uint8_t side = view.contactSide;
    if (side == contactState) return 1;
    if (side == 0) {
        systemA->SetLoop(0);
        systemB->SetLoop(0);
    } else if (side == 1 || side == 2) {
        TSFX_ParticleSystem* system = side == 1 ? systemA : systemB;
        system->SetLoop(1);
        system->showWhileRunning = 1;
        system->SetActive(1);
    }
    contactState = side;
    return 1;
}

void TSFX_Sparks::SetActive(uint32_t flag)
{
    if (flag && !valid) return;
    active = flag;
    NoteStarted();
    if (inner && inner->registered) inner->SetActive(flag);
}

// The ribbon trail.

TSFX_Flare::TSFX_Flare(const char* object, const char* textureName, const char*)
{
    startFrame = 0;
    std::snprintf(objectName, sizeof objectName, "%s", object ? object : "");
    trail = LoadClumpFile("flare.dff", "SFX\\");
    texture = textureName ? SFXFindOrReadTexture(textureName, false) : nullptr;
    if (trail) {
        ForEachAtomic(trail, [this](RpAtomic* atomic) {
            trailAtomic = atomic;
            // The vertices are rewritten at each step, so a huge sphere keeps the ribbon from
            // being culled by bounds that no longer fit.
            atomic->boundingSphere.radius = 500000.0f;
            if (texture) {
                RpGeometry* geometry = atomic->geometry;
                for (RwInt32 i = 0; geometry && i < geometry->matList.numMaterials; ++i)
                    RpMaterialSetTexture(geometry->matList.materials[i], texture);
            }
            RpAtomicSetExtInfosEffect(atomic, this);
        });
    }
    // The ribbon bends through five positions: ten vertices in pairs.
    if (!trail || !trailAtomic || !trailAtomic->geometry || trailAtomic->geometry->numVertices != 10) valid = 0;
    SetName("flare");
}

// The trail is taken out of the world and unhooked from the object's frame before it is destroyed,
// so neither keeps a link to it.
TSFX_Flare::~TSFX_Flare()
{
    if (!trail) return;
    RemoveClumpFromWorld(nullptr, trail);
    Detach();
    RpClumpDestroy(trail);
}

// During a race this is the camera's own position, so the distance the manager measures is about
// zero and clipping does not hide the ribbon.
RwVector3* TSFX_Flare::GetPosition()
{
    if (gTEngine && gTEngine->raceCamera && gTEngine->raceCamera->camera)
        return &RwFrameGetWorldMatrix(RwCameraGetFrame(gTEngine->raceCamera->camera))->pos;
    return &farPoint;
}

void TSFX_Flare::init()
{
    objectAtomic = nullptr;
    ForEachAtomic(AsClump(parent), [this](RpAtomic* atomic) {
        const char* name = RpAtomicGetName(atomic);
        // There is no early exit, so with several atomics of this name the last one visited is
        // used.
        if (name && std::strcmp(name, objectName) == 0) objectAtomic = atomic;
    });
    if (!objectAtomic) {
        TraceError("Atomic %s not found in the clump.", objectName);
        valid = 0;
        return;
    }
    if (!trail) return;
    RwFrame* frame = RpClumpGetFrame(trail);
    RwFrameSetIdentity(frame);
    // The trail becomes a child of the object's frame; this is why Update has to turn world
    // positions into the object's space.
    RwFrameAddChild(RpAtomicGetFrame(objectAtomic), frame);
    UpdateFrameLTM(RpAtomicGetFrame(objectAtomic));
    const RwVector3 here = RwFrameGetWorldMatrix(RpAtomicGetFrame(objectAtomic))->pos;
    for (RwVector3& p : positions) p = here;
    RpAtomicSetExtInfosBlendMode(trailAtomic, 1);
    // The callback in place now is recorded before another is installed; the other order could
    // record the installed one.
    RpAtomicSetExtInfosRenderCallBack(trailAtomic, trailAtomic->renderCallBack);
    InstallAtomicRenderCallback(trailAtomic, 4);
    ready = 1;
}

void TSFX_Flare::Start()
{
    if (!trail || !objectAtomic) return;
    AddClumpToWorld(gTEngine ? gTEngine->objectWorld : nullptr, trail);
    UpdateFrameLTM(RpAtomicGetFrame(objectAtomic));
    const RwVector3 here = RwFrameGetWorldMatrix(RpAtomicGetFrame(objectAtomic))->pos;
    // The object may have moved since init or the last run. Putting all five points at its present
    // place stops the ribbon from stretching back to the old one.
    for (RwVector3& p : positions) p = here;
}

// The trail leaves the world but stays under the object's frame, so Start only has to add it
// again.
void TSFX_Flare::Stop()
{
    if (trail) RemoveClumpFromWorld(nullptr, trail);
}

void TSFX_Flare::Detach()
{
    if (!trail) return;
    RwFrame* frame = RpClumpGetFrame(trail);
    // The manager calls Detach before deletion and the destructor calls it again, so a frame
    // already without a parent must be left alone.
    if (frame && frame->object.parent) RwFrameRemoveChild(frame);
}

uint32_t TSFX_Flare::Update(uint32_t)
{
    if (!parent || !objectAtomic || !trailAtomic) return 0;
    // Shifts the history from the old end down; counting upwards would copy the newest point into
    // every place.
    for (int i = 4; i > 0; --i) positions[i] = positions[i - 1];
    RwFrame* objectFrame = RpAtomicGetFrame(objectAtomic);
    UpdateFrameLTM(objectFrame);
    const RwMatrix* world = RwFrameGetWorldMatrix(objectFrame);
    positions[0] = world->pos;
    RwMatrix* inverse = RwMatrixCreate();
    if (inverse) {
        RwMatrixInvert(inverse, world);
        // World points go through the inverse of the object's matrix because the trail hangs under
        // that frame. The newest point therefore lands at the local origin.
        RwVector3TransformPoints(localPositions, positions, 5, inverse);
        RwMatrixDestroy(inverse);
    }
    const RwVector3 d = {positions[0].x - positions[1].x, positions[0].y - positions[1].y,
                         positions[0].z - positions[1].z};
    // The width is a third of the distance moved in the last step: 3 units give a width of 1, so
    // vertices lie 0.5 to each side, and an object at rest gives none.
    width = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) * 0.33333334f;
    RpGeometry* geometry = trailAtomic->geometry;
    const RpMeshHeader* header = geometry->mesh;
    const RpMeshEntry* mesh = header && header->numMeshes > 0 ? RpMeshHeaderGetMeshes(header) : nullptr;
    for (int k = 0; k < 5; ++k) {
        for (int side = 0; side < 2; ++side) {
            const int slot = 2 * k + side;
            int index = slot;
            // Point k fills mesh slots 2k and 2k+1, and the mesh says which vertex stands in each
            // slot. Without a mesh the slot number itself is used; point 2, side 1 is slot 5.
            if (mesh && static_cast<RwUInt32>(slot) < mesh->numIndices) index = mesh->indices[slot];
            if (index < 0 || index >= 10) continue;
            const float half = side ? width / 2 : -width / 2;
            vertices[index] = RwVector3{localPositions[k].x + half, localPositions[k].y, localPositions[k].z};
        }
    }
    // The library must know that vertices change, so that it rebuilds what it draws from; the
    // writes have to stay between lock and unlock.
    RpGeometryLock(geometry, rpGEOMETRYLOCKVERTICES);
    if (geometry->morphTarget && geometry->morphTarget[0].verts) {
        const RwInt32 count = geometry->numVertices < 10 ? geometry->numVertices : 10;
        for (RwInt32 i = 0; i < count; ++i) geometry->morphTarget[0].verts[i] = vertices[i];
    }
    RpGeometryUnlock(geometry);
    return 1;
}

// The turning environment map.

TSFX_EnvMap::TSFX_EnvMap(TEntity* target, const char* textureName) : entity(target)
{
    startFrame = 0;
    mapFrame = RwFrameCreate();
    if (mapFrame) RwFrameSetIdentity(mapFrame);
    if (RpClump* clump = entity ? EntityGetClump(entity) : nullptr) ApplyEnvMapToClump(clump, textureName, mapFrame);
}

TSFX_EnvMap::~TSFX_EnvMap()
{
    if (mapFrame) RwFrameDestroy(mapFrame);
}

// A missing entity or a dead pod ends the effect, while a missing physics object or frame only
// skips this step.
uint32_t TSFX_EnvMap::Update(uint32_t)
{
    if (!entity) return 0;
    TPodEffectView view;
    if (PodView(entity, &view) && view.dead) return 0;
    TPhyObject* physics = EntityGetPhysics(entity);
    if (!physics || !mapFrame) return 1;
    // Degrees for this step: 200 km/h gives 2. The rotation is combined with the frame's present
    // one, so the turns add up.
    const float angle = PhyObjectGetSpeedKmh(physics) * 0.01f;
    const RwVector3 axis = {1, 1, 1};
    RwFrameRotate(mapFrame, &axis, angle, rwCOMBINEPOSTCONCAT);
    return 1;
}

// The pod light.

TSFX_PodLight::TSFX_PodLight(TEntity* target) : pod(target)
{
    startFrame = 0;
    light = RpLightCreate(1);
    if (light) {
        RpLightSetRadius(light, 5.0f);
        const RwRGBAReal white = {255.0f, 255.0f, 255.0f, 0};
        RpLightSetColor(light, &white);
        SetLightFlags(light, 1);
        if (RwFrame* frame = RwFrameCreate()) RwObjectSetFrame(&light->object, frame);
        SetLightFlags(light, 4);
        if (gTEngine && gTEngine->objectWorld) RpWorldAddLight(gTEngine->objectWorld, light);
        ForEachAtomic(pod ? EntityGetClump(pod) : nullptr,
                      [this](RpAtomic* atomic) { RpAtomicSetExtInfosEffect(atomic, this); });
    }
    clipDistance = 100.0f;
}

TSFX_PodLight::~TSFX_PodLight() { DestroyLight(light); }

// Sets valid either way, so it also overrules an earlier value.
void TSFX_PodLight::init() { valid = light && pod && EntityGetClump(pod) ? 1 : 0; }

RwVector3* TSFX_PodLight::GetPosition()
{
    RpClump* clump = pod ? EntityGetClump(pod) : nullptr;
    if (!clump || !RpClumpGetFrame(clump)) return &farPoint;
    // This points into the clump frame's own matrix, so it may be used only while the clump
    // exists.
    return &RwFrameGetWorldMatrix(RpClumpGetFrame(clump))->pos;
}

namespace {

RpCollisionTriangleHit* GroundColourCallBack(RpCollisionQuery* query, RpWorldSector* sector,
                                              RpCollisionTriangleHit* hit, RwReal distance, void*)
{
    // The distance is a fraction of the line, so a smaller one is nearer to its start. Sectors
    // without vertex colours are skipped, and returning hit keeps the search going.
    if (!sector || !sector->preLitLum || distance >= gPodLightSample.nearest) return hit;
    const RwVector3& s = query->t.line.start;
    const RwVector3& e = query->t.line.end;
    const RwVector3 p = {s.x + (e.x - s.x) * distance, s.y + (e.y - s.y) * distance, s.z + (e.z - s.z) * distance};
    const RpSectorPolygon& polygon = sector->polygons[hit->index];
    const RwVector3& q0 = sector->vertices[polygon.vertIndex[0]];
    const RwVector3& q1 = sector->vertices[polygon.vertIndex[1]];
    const RwVector3& q2 = sector->vertices[polygon.vertIndex[2]];
    const float whole = Area(q0, q1, q2);
    // A triangle without area would cause a division by zero in the weights.
    if (whole <= 0) return hit;
    // Each corner is weighted by the area of the triangle opposite to it. For (0,0,0), (4,0,0),
    // (0,4,0) and p = (1,1,0) the whole is 8 and the weights are 0.5, 0.25 and 0.25.
    const float w[3] = {Area(q1, q2, p) / whole, Area(q0, q2, p) / whole, Area(q0, q1, p) / whole};
    const RwRGBA* c[3] = {&sector->preLitLum[polygon.vertIndex[0]], &sector->preLitLum[polygon.vertIndex[1]],
                          &sector->preLitLum[polygon.vertIndex[2]]};
    RwRGBAReal sample = {0, 0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        // The factor is 1/255 and brings a colour byte into the range 0 to 1.
        sample.red += w[i] * c[i]->red * 0.003921569f;
        sample.green += w[i] * c[i]->green * 0.003921569f;
        sample.blue += w[i] * c[i]->blue * 0.003921569f;
        sample.alpha += w[i] * c[i]->alpha * 0.003921569f;
    }
    gPodLightSample.colour = sample;
    gPodLightSample.nearest = distance;
    return hit;
}

}  // namespace

uint32_t TSFX_PodLight::Update(uint32_t)
{
    // Render sets this flag, so the ground is searched only if the light was drawn since the last
    // search.
    if (!refresh) return 1;
    RpClump* clump = pod ? EntityGetClump(pod) : nullptr;
    if (!clump || !light) return 1;
    RwFrame* podFrame = RpClumpGetFrame(clump);
    UpdateFrameLTM(podFrame);
    const RwMatrix m = *RwFrameGetWorldMatrix(podFrame);
    RwFrame* lightFrame = RpLightGetFrame(light);
    if (lightFrame) {
        RwFrameTransform(lightFrame, &m, rwCOMBINEREPLACE);
        const RwVector3 lift = Scaled(m.at, 2.5f);
        RwFrameTranslate(lightFrame, &lift, rwCOMBINEPOSTCONCAT);
    }
    // Hits lie between 0 and 1, so 10 lets the first one in and afterwards still means that
    // nothing was hit.
    gPodLightSample.nearest = 10.0f;
    if (gTEngine && gTEngine->trackWorld) {
        RpCollisionQuery query{};
        query.type = rpCOLLISIONQUERYLINE;
        query.t.line.start = m.pos;
        // The line runs 5 units from the pod against its at row; a hit at fraction 0.5 is 2.5
        // units away.
        query.t.line.end = Added(m.pos, Scaled(m.at, -5.0f));
        RpCollisionWorldForEachIntersection(gTEngine->trackWorld, &query, GroundColourCallBack, nullptr);
    }
    // With no ground hit the light keeps its previous colour.
    if (gPodLightSample.nearest < 10.0f) {
        const RwRGBAReal& c = gPodLightSample.colour;
        const RwRGBAReal colour = {5 * c.red, 5 * c.green, 5 * c.blue, 1.0f};
        RpLightSetColor(light, &colour);
    }
    if (lightFrame) RwFrameRotate(lightFrame, &m.right, 180.0f, rwCOMBINEPOSTCONCAT);
    refresh = 0;
    return 1;
}

void TSFX_PodLight::Render(RwFrame*) { refresh = 1; }

// The damage effects.

TSFX_Damages::TSFX_Damages(TEntity* target, const char* baseName, TScriptHost* host) : pod(target)
{
    startFrame = 0;
    const char* podName = pod ? EntityGetName(pod) : "";
    char joined[2 * kSFXNameSize];  // the inner name keeps what fits
    std::snprintf(joined, sizeof joined, "%s_%s", podName ? podName : "", GetName());
    CopySFXName(innerName, sizeof innerName, joined);
    char effectName[kSFXNameSize];
    std::snprintf(effectName, sizeof effectName, "damages_%s", innerName);
    SetName(effectName);
    // Left and right alternate within each level; ShowLevel computes its index from this order.
    static const char* const kLevelFormats[6] = {"%s1Left", "%s1Right", "%s2Left", "%s2Right", "%s3Left", "%s3Right"};
    for (int i = 0; i < 6; ++i) {
        char name[kSFXNameSize];
        std::snprintf(name, sizeof name, kLevelFormats[i], baseName ? baseName : "");
        levels[i] = new TSFX_Script(name, host, name);
        levels[i]->SetEntityName(podName);
    }
}

TSFX_Damages::~TSFX_Damages()
{
    for (TSFX_Script*& level : levels)
        if (level && !level->registered) delete level;
}

// One refused script makes the whole effect invalid, yet the loop goes on so that each level ends
// up either registered or deleted.
void TSFX_Damages::init()
{
    valid = 1;
    for (TSFX_Script*& level : levels) {
        if (gTSFXManager && gTSFXManager->Register(level->GetName(), level)) {
            // A name already taken leaves the effect with the manager, unused.
            if (gTSFXManager->Find(level->GetName()) == level) level->SetActive(0);
            else level = nullptr;
        } else {
            delete level;
            level = nullptr;
            valid = 0;
        }
    }
    // Read once here; Update and ShowLevel use this stored value.
    network = NetworkIsInitialized();
}

// Swaps the script shown on one side. A missing script leaves the side empty after the old one is
// stopped. It never clears send, since Update does that once before both sides are handled.
void TSFX_Damages::ShowLevel(TSFX** current, int level, int side, bool local)
{
    if (level == 0) {
        if (*current) {
            (*current)->SetActive(0);
            if (local) send = network;
        }
        *current = nullptr;
        return;
    }
    // Level 2 on side 1 gives index (2 - 1) * 2 + 1 = 3, the "2Right" script.
    TSFX* chosen = levels[(level - 1) * 2 + side];
    if (*current != chosen && *current) (*current)->SetActive(0);
    if (chosen && chosen != *current) {
        send = network;
        chosen->SetActive(1);
    }
    *current = chosen;
}

uint32_t TSFX_Damages::Update(uint32_t)
{
    send = 0;
    if (!valid) return 0;
    TPodEffectView view;
    if (!PodView(pod, &view) || view.dead) {
        // Both sides are put out before returning 0, because the level scripts are separate
        // effects that would otherwise keep running.
        for (TSFX** side : {&currentLeft, &currentRight}) {
            if (*side) (*side)->SetActive(0);
            *side = nullptr;
        }
        return 0;
    }
    const bool remote = network && view.remote;
    // For a remote pod the level comes from two bits of the damage word, otherwise from damage
    // divided by maximum life. The highest threshold is tested first, and a ratio equal to a
    // threshold stays below that level. A maximum life of zero gives level 0.
    auto levelOf = [&](float damage, uint32_t bits) {
        if (remote) return static_cast<int>(bits & 3u);
        const float ratio = view.maxLife > 0 ? damage / view.maxLife : 0;
        return ratio > thresholds[2] ? 3 : ratio > thresholds[1] ? 2 : ratio > thresholds[0] ? 1 : 0;
    };
    const int left = levelOf(view.leftDamage, view.damageWord);
    const int right = levelOf(view.rightDamage, view.damageWord >> 2);
    ShowLevel(&currentLeft, left, 0, !view.remote);
    ShowLevel(&currentRight, right, 1, !view.remote);
    // Sent only when a shown script has changed, and only for a pod that is not remote.
    if (send && !view.remote) {
        TNetGameEvent event{};
        event.type = kNetEventDamages;
        // Packs the levels the way levelOf unpacks them: left 1 and right 2 give 9, whose low two
        // bits are 1 and next two are 2.
        event.words[2] = left + 4 * right;  // word 3, at offset 16
        NetworkAddEvent(&event);
    }
    return 1;
}

// The animation.

TSFX_Anim::TSFX_Anim(const char* name, float playSpeed, uint32_t loopFlag) : loop(loopFlag), speed(playSpeed)
{
    startFrame = 0;
    std::snprintf(fileName, sizeof fileName, "%s", name ? name : "");
}

// An object that is not a clump leaves clump null, and init then fails.
void TSFX_Anim::SetParentAtomic(RwObject* object) { clump = AsClump(object); }

void TSFX_Anim::init()
{
    char path[128];
    std::snprintf(path, sizeof path, "%s%s", "SFX\\", fileName);
    player.clump = clump;
    ForEachAtomic(clump, [](RpAtomic* atomic) {
        if (RpAtomicExtInfos* ext = RpAtomicGetExtInfos(atomic)) ext->flags |= 1u << 3;
    });
    if (!clump || !player.Load(fileName, path, 0)) {
        active = 0;
        valid = 0;
        TraceError("File %s not loaded !", path);
        return;
    }
    // A loop is asked for with -1, a single play with 1. Start repeats this call with the same
    // values.
    player.Play(fileName, speed, loop ? -1 : 1);
    ready = 1;
}

void TSFX_Anim::Start()
{
    finished = 0;
    // Update turns this mode on when a play ends, so it is turned off before the next one.
    player.SetFinishMode(0);
    player.Play(fileName, speed, loop ? -1 : 1);
}

uint32_t TSFX_Anim::Update(uint32_t)
{
    finished = player.Update(gFrameTime) ? 1 : 0;
    if (finished) {
        player.SetFinishMode(1);
        // The player has already posed this last play's end: the clump goes
        // back to the start pose it rests in.
        if (player.hierarchy) {
            // Setting the time does not move the bones by itself; the matrices have to be updated
            // after it.
            RpHAnimHierarchySetTime(player.hierarchy, 0.0f);
            RpHAnimHierarchyUpdateMatrices(player.hierarchy);
        }
    }
    return finished ? 0 : 1;
}

// ---- What each effect holds of the entity it is placed on.

bool TSFX_Light::TiedTo(const TEntity* entity, const RpClump* entityClump) const
{
    // The null test matters: without it, an atomic that belongs to no clump would match an entity
    // that has none.
    return TSFX::TiedTo(entity, entityClump) || (entityClump && objectAtomic && objectAtomic->clump == entityClump);
}
// Render then stops moving the light but goes on setting its colour and radius.
void TSFX_Light::Untie()
{
    TSFX::Untie();
    objectAtomic = nullptr;
}

bool TSFX_Sparks::TiedTo(const TEntity* entity, const RpClump* entityClump) const
{
    return pod == entity || TSFX::TiedTo(entity, entityClump);
}
// Update finds no pod view after this and returns 0, which ends the sparks.
void TSFX_Sparks::Untie()
{
    TSFX::Untie();
    pod = nullptr;
}

bool TSFX_Flare::TiedTo(const TEntity* entity, const RpClump* entityClump) const
{
    return TSFX::TiedTo(entity, entityClump) || (entityClump && objectAtomic && objectAtomic->clump == entityClump);
}
// Start then does nothing and Update returns 0, so no frame of the lost model is read.
void TSFX_Flare::Untie()
{
    TSFX::Untie();
    objectAtomic = nullptr;
}

bool TSFX_EnvMap::TiedTo(const TEntity* held, const RpClump* entityClump) const
{
    return entity == held || TSFX::TiedTo(held, entityClump);
}
void TSFX_EnvMap::Untie()
{
    TSFX::Untie();
    entity = nullptr;
}

bool TSFX_PodLight::TiedTo(const TEntity* entity, const RpClump* entityClump) const
{
    return pod == entity || TSFX::TiedTo(entity, entityClump);
}
// The light stays in place: Update returns early without a clump, and GetPosition falls back to
// farPoint.
void TSFX_PodLight::Untie()
{
    TSFX::Untie();
    pod = nullptr;
}

bool TSFX_Damages::TiedTo(const TEntity* entity, const RpClump* entityClump) const
{
    return pod == entity || TSFX::TiedTo(entity, entityClump);
}
// The next Update of a valid effect puts out both sides and returns 0.
void TSFX_Damages::Untie()
{
    TSFX::Untie();
    pod = nullptr;
}

bool TSFX_Anim::TiedTo(const TEntity* entity, const RpClump* entityClump) const
{
    return (clump && clump == entityClump) || TSFX::TiedTo(entity, entityClump);
}
// The player keeps its own copy of the clump pointer, so both must be cleared.
void TSFX_Anim::Untie()
{
    TSFX::Untie();
    clump = nullptr;
    player.clump = nullptr;
}
