// Drawing of instanced meshes by their material's effect: the render callback
// of the effect pipelines' all-in-one nodes, and the bump, environment and
// dual-texture passes, with fixed-function stages or pixel shaders.
#include <cmath>
#include <initializer_list>

#include "MatFXInternal.h"
#include "RwCamera.h"
#include "RwD3D8.h"
#include "RwD3D8Draw.h"
#include "RwD3D8RenderState.h"
#include "RwD3D8Transform.h"

namespace {

// Must describe exactly the vertices that RpMatFXBumpMapVerticesBuild writes: position, normal,
// diffuse colour and two coordinate sets.
constexpr RwUInt32 kBumpFormat = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX2;
// Equal to sizeof(BumpVertex); a different value would make the device read each vertex after the
// first from the wrong place.
constexpr RwUInt32 kBumpStride = 44;

bool Textured(RwUInt32 flags) { return flags & (rpGEOMETRYTEXTURED | rpGEOMETRYTEXTURED2); }

// Null, which draws without a texture, when the geometry has no coordinates, the mesh no material
// or the material no texture.
RwTexture *BaseTexture(const RpD3D8MeshInstance *mesh, RwUInt32 flags)
{
    return Textured(flags) && mesh->material != nullptr ? mesh->material->texture : nullptr;
}

RwUInt32 Get(RwUInt32 state)
{
    // Starts at 0, so a query that writes nothing reads as off.
    RwUInt32 value = 0;
    RwD3D8GetRenderState(state, &value);
    return value;
}
void Set(RwUInt32 state, RwUInt32 value) { RwD3D8SetRenderState(state, value); }
void Stage(RwUInt32 stage, RwUInt32 type, RwUInt32 value) { RwD3D8SetTextureStageState(stage, type, value); }

// A coefficient x 255 as a byte, rounded or truncated; values outside the
// integers (a stream may hold any float) count as 0.
RwUInt32 CoefficientByte(RwReal coef, bool round)
{
    const double v = (double)coef * 255.0 + (round ? 0.5 : 0.0);
    // Converting a double outside the integer range is undefined, so the range is tested first.
    // The test is written as a negation because a NaN fails both comparisons and must end here
    // too.
    if (!(v > -2147483648.0 && v < 2147483648.0)) return 0;
    // A coefficient of 0.5 gives 127.5, which is 128 rounded and 127 truncated. The mask wraps
    // larger values and does not clamp them: 2.0 gives 510 and so 254.
    return (RwUInt32)(RwInt32)std::floor(round ? v : std::trunc(v)) & 0xFF;
}

// The same byte in all four channels of a colour: 0x80 gives 0x80808080.
RwUInt32 Repeated(RwUInt32 b) { return b | b << 8 | b << 16 | b << 24; }

// Hands the current setting to the mesh's own rule and writes the answer back through the engine's
// render state, not straight to the device.
void VertexAlphaRule(const RpD3D8MeshInstance *mesh)
{
    RwInt32 current = 0;
    RwRenderStateGet(rwRENDERSTATEVERTEXALPHAENABLE, &current);
    const bool on = RpD3D8MeshWantsVertexAlpha(mesh, current ? TRUE : FALSE);
    RwRenderStateSet(rwRENDERSTATEVERTEXALPHAENABLE, (void *)(uintptr_t)(on ? 1 : 0));
}

void Bind(const RpD3D8MeshInstance *mesh)
{
    RwD3D8SetVertexShader(mesh->vertexShader);
    RwD3D8SetStreamSource(0, mesh->vertexBuffer, mesh->stride);
    // Index values count from the mesh's first vertex, and baseIndex moves them to its place in
    // the vertex buffer.
    RwD3D8SetIndices(mesh->indexBuffer, mesh->baseIndex);
}

// Draws from whatever buffers are bound at the moment, so the bump passes can use it with their
// own vertices and the mesh's indices.
void Draw(const RpD3D8MeshInstance *mesh)
{
    RwD3D8DrawIndexedPrimitive(mesh->primType, 0, mesh->numVertices, 0, mesh->numIndices);
}

// Alpha blending on for an extra pass; answers whether it was on already.
bool BlendForPass()
{
    const bool was = Get(D3DRS_ALPHABLENDENABLE) != 0;
    // Blending and alpha test are switched as a pair. The answer must be handed to RestoreBlend
    // after the pass, or later meshes are drawn with the pass's factors.
    if (!was) {
        Set(D3DRS_ALPHABLENDENABLE, 1);
        Set(D3DRS_ALPHATESTENABLE, 1);
    }
    return was;
}

// Back to the blending the engine's state cache keeps for `wasOn`.
void RestoreBlend(bool wasOn)
{
    if (wasOn) {
        Set(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        Set(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    } else {
        // ONE and ZERO replace the target, the factors that go with blending being off.
        Set(D3DRS_ALPHABLENDENABLE, 0);
        Set(D3DRS_ALPHATESTENABLE, 0);
        Set(D3DRS_SRCBLEND, D3DBLEND_ONE);
        Set(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    }
}

// Camera-space normals through the environment matrix on `stage`.
void EnvCoordinates(RwUInt32 stage)
{
    // The normal goes in with three components, and two come out of the matrix as u and v. Each
    // stage has its own matrix, so RpMatFXEnvMapSetTextureTransform must be called for the same
    // stage.
    Stage(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    Stage(stage, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
}

void EndEnvCoordinates(RwUInt32 stage)
{
    RwD3D8SetTexture(nullptr, stage);
    Stage(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    // A stage reads the coordinate set of its own number unless told otherwise, so this is its
    // normal setting.
    Stage(stage, D3DTSS_TEXCOORDINDEX, stage);
}

// The additive environment pass over what is drawn already.
void EnvAdditivePass(const RpD3D8MeshInstance *mesh, const RpMatFXEnvMapData &env, RwUInt32 b)
{
    // The caller must have bound the mesh's vertices and switched the pixel shader off; this pass
    // sets only stage 0 and the blending.
    RpMatFXEnvMapSetTextureTransform(D3DTS_TEXTURE0, env.frame);
    RwD3D8SetTexture(env.texture, 0);
    const bool blending = BlendForPass();
    // Texture colour times its alpha is added to the target, so transparent parts of the
    // environment map add nothing.
    Set(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    Set(D3DRS_DESTBLEND, D3DBLEND_ONE);
    // At 255 the coefficient multiplies by one, and the texture can be taken as it is without the
    // factor.
    if (b != 255) {
        Set(D3DRS_TEXTUREFACTOR, Repeated(b));
        Stage(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        Stage(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        Stage(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    } else {
        Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        Stage(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    }
    EnvCoordinates(0);
    const RwUInt32 lighting = Get(D3DRS_LIGHTING), zWrite = Get(D3DRS_ZWRITEENABLE);
    // The colour comes from the texture and the factor alone, so the light is not needed. Depth
    // was already written when the mesh was first drawn.
    Set(D3DRS_LIGHTING, 0);
    Set(D3DRS_ZWRITEENABLE, 0);
    Draw(mesh);
    Set(D3DRS_ZWRITEENABLE, zWrite);
    Set(D3DRS_LIGHTING, lighting);
    // Each branch undoes just what it changed: the first the second argument, the other the
    // operation.
    if (b != 255) Stage(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    else Stage(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    RestoreBlend(blending);
    Stage(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    Stage(0, D3DTSS_TEXCOORDINDEX, 0);
}

bool IsBlend(RwUInt32 src, RwUInt32 dst, RwUInt32 wantSrc, RwUInt32 wantDst) { return src == wantSrc && dst == wantDst; }

// The second stage's alpha when the dual texture has alpha of its own.
void DualStageAlpha(RwTexture *dual, bool baseHasAlpha)
{
    // A dual texture without alpha needs no change to the stage. Otherwise the base's alpha is
    // passed on, or the alpha stage is switched off when the base has none, so the dual's alpha
    // does not reach the result.
    if (!RwD3D8TextureHasAlpha(dual)) return;
    if (baseHasAlpha) {
        Stage(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        Stage(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
    } else {
        Stage(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
}

// The fourth column is fixed at 0, 0, 0, 1, as the engine's matrices are affine and do not store
// it.
D3DMATRIX D3DMatrixOf(const RwMatrix &m)
{
    return D3DMATRIX{{{m.right.x, m.right.y, m.right.z, 0},
                      {m.up.x, m.up.y, m.up.z, 0},
                      {m.at.x, m.at.y, m.at.z, 0},
                      {m.pos.x, m.pos.y, m.pos.z, 1}}};
}

// Checked before a mesh is touched, since the passes use its buffers without testing them again.
bool Drawable(const RpD3D8MeshInstance &mesh)
{
    return mesh.numIndices != 0 && mesh.indexBuffer != nullptr && mesh.vertexBuffer != nullptr;
}

}  // namespace

void RpMatFXRenderCallBack(RpD3D8InstanceData *data, void *object, RwUInt8 type, RwUInt32 flags)
{
    const bool prelit = flags & rpGEOMETRYPRELIT;
    // With colours in the vertices, lighting takes them as the emissive part and adds the lights
    // to them; without them the material's value is used.
    Set(D3DRS_COLORVERTEX, prelit ? 1 : 0);
    Set(D3DRS_EMISSIVEMATERIALSOURCE, prelit ? D3DMCS_COLOR1 : D3DMCS_MATERIAL);
    const RwCamera *camera = RWSRCGLOBAL(curCamera);
    // type decides which kind of object the pointer is, and with it whether a sphere or a box is
    // tested.
    const bool inside = type == rpD3D8OBJECTATOMIC
                            ? RwD3D8CameraIsSphereFullyInsideFrustum(camera, RpAtomicGetWorldBoundingSphere((RpAtomic *)object))
                            : RwD3D8CameraIsBBoxFullyInsideFrustum(camera, &((RpWorldSector *)object)->boundingBox);
    // Clipping can be left out only if the whole object is inside the frustum; one that merely
    // touches its edge still needs it.
    Set(D3DRS_CLIPPING, inside ? 0 : 1);
    RpD3D8MeshInstance *meshes = RpD3D8InstanceDataGetMeshes(data);
    if (Get(D3DRS_LIGHTING) == 0 && !prelit) {
        // Nothing lights the object and it has no colours of its own: black.
        RwD3D8SetTexture(nullptr, 0);
        Set(D3DRS_TEXTUREFACTOR, 0);
        Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        Stage(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
        for (RwUInt32 m = 0; m < data->numMeshes; ++m)
            if (Drawable(meshes[m])) RpMatFXRenderBlack(&meshes[m]);
        // Leaves stage 0 passing the vertex colour through in place of the black factor, which
        // fits the null texture set above.
        Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        Stage(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        return;
    }
    // Stands in for the surface of a mesh without a material, just as opaque white stands in for
    // its colour.
    const RwSurfaceProperties unit{1.0f, 1.0f, 1.0f};
    for (RwUInt32 m = 0; m < data->numMeshes; ++m) {
        const RpD3D8MeshInstance *mesh = &meshes[m];
        if (!Drawable(*mesh)) continue;
        const RpMaterial *material = mesh->material;
        const RwRGBA colour = material != nullptr ? material->color : RwRGBA{255, 255, 255, 255};
        RwD3D8SetSurfaceProperties(&colour, material != nullptr ? &material->surfaceProps : &unit,
                                   (flags & rpGEOMETRYMODULATEMATERIALCOLOR) ? TRUE : FALSE);
        // A mesh without a material takes the default path, so the effect functions called from
        // here can rely on one.
        switch (material != nullptr ? RpMatFXMaterialGetEffects(material) : rpMATFXEFFECTNULL) {
        case rpMATFXEFFECTBUMPMAP: RpMatFXRenderBumpMap(mesh, flags, FALSE); break;
        case rpMATFXEFFECTENVMAP: RpMatFXRenderEnvMap(mesh, flags, 0); break;
        case rpMATFXEFFECTBUMPENVMAP:
            // With the shader, bump and environment go in one pass. Without it, the bump passes
            // run first and the environment is then added over them from slot 1, so the two calls
            // cannot change places.
            if (gMatFXDevice.pixelShaders[rpMATFXSHADERBUMPENV] != 0) {
                RpMatFXRenderBumpMap(mesh, flags, TRUE);
            } else {
                RpMatFXRenderBumpMap(mesh, flags, FALSE);
                RpMatFXRenderEnvMap(mesh, flags, 1);
            }
            break;
        case rpMATFXEFFECTDUAL: RpMatFXRenderDualTexture(mesh, flags); break;
        default: RpMatFXRenderDefault(mesh, flags); break;
        }
    }
}

// The path for meshes without an effect, and the fallback of the environment and dual passes when
// their slot has nothing to draw with. It counts on stage 0 having its usual operation.
void RpMatFXRenderDefault(const RpD3D8MeshInstance *mesh, RwUInt32 flags)
{
    RwD3D8SetTexture(BaseTexture(mesh, flags), 0);
    VertexAlphaRule(mesh);
    // A shader left over from an earlier mesh would replace the texture stages, so it is switched
    // off.
    RwD3D8SetPixelShader(0);
    Bind(mesh);
    Draw(mesh);
}

// Sets no texture and no stage; the black comes from the factor the callback selected before its
// loop.
void RpMatFXRenderBlack(const RpD3D8MeshInstance *mesh)
{
    VertexAlphaRule(mesh);
    RwD3D8SetPixelShader(0);
    Bind(mesh);
    Draw(mesh);
}

void RpMatFXRenderBumpMap(const RpD3D8MeshInstance *mesh, RwUInt32 flags, RwBool withEnvMap)
{
    const RpMatFXEffectSlot *slot = rpMatFXFindSlot(mesh->material, rpMATFXSLOTBUMPMAP);
    RwTexture *combined = slot != nullptr ? slot->data.bumpMap.bumpedTexture : nullptr;
    if (combined == nullptr) {
        // Nothing to bump with: the mesh as it is, without a leftover shader.
        RwD3D8SetPixelShader(0);
        Bind(mesh);
        RwD3D8SetTexture(BaseTexture(mesh, flags), 0);
        VertexAlphaRule(mesh);
        Draw(mesh);
        return;
    }
    IDirect3DVertexBuffer8 *buffer = nullptr;
    void *vertices = nullptr;
    RwUInt32 base = 0;
    // Bump vertices are written anew for each draw because the shift depends on where the light
    // is. If no space can be locked, this mesh is not drawn.
    if (!RwD3D8DynamicVertexBufferLock(kBumpStride, mesh->numVertices, &buffer, &vertices, &base)) return;
    RpMatFXBumpMapVerticesBuild(mesh, vertices);
    // The buffer must be unlocked before the device draws from it.
    RwD3D8DynamicVertexBufferUnlock(buffer);
    RwD3D8SetTexture(combined, 0);
    RwD3D8SetVertexShader(kBumpFormat);
    RwD3D8SetStreamSource(0, buffer, kBumpStride);
    // The copied vertices keep their source numbers, so the mesh's indices still fit; only the
    // base changes, to where the copy lies in the dynamic buffer.
    RwD3D8SetIndices(mesh->indexBuffer, base);

    const RwUInt32 bumpShader = gMatFXDevice.pixelShaders[rpMATFXSHADERBUMP];
    const RwUInt32 bumpEnvShader = gMatFXDevice.pixelShaders[rpMATFXSHADERBUMPENV];
    // Two passes are needed when neither shader can serve: no bump shader, and no combined one
    // that was asked for and exists.
    if (!(withEnvMap && bumpEnvShader != 0) && bumpShader == 0) {
        // Two passes: the colour where the surface is low, then the colour at
        // the coordinates shifted towards the light where it is high, added.
        RwD3D8SetPixelShader(0);
        const bool blending = BlendForPass();
        // The alpha channel holds the height. At a height of 0.25 this pass leaves 0.75 of the
        // colour and the next adds 0.25 of it at the shifted place; without a shift the two make
        // up the plain colour again.
        Set(D3DRS_SRCBLEND, D3DBLEND_INVSRCALPHA);
        Set(D3DRS_DESTBLEND, D3DBLEND_ZERO);
        // Low alpha means low ground, where this pass is strongest, so the alpha test would drop
        // the very pixels it must draw. The second pass can use the test, as low alpha adds little
        // there.
        Set(D3DRS_ALPHATESTENABLE, 0);
        Draw(mesh);
        Set(D3DRS_ALPHATESTENABLE, 1);
        Set(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        Set(D3DRS_DESTBLEND, D3DBLEND_ONE);
        const RwUInt32 zWrite = Get(D3DRS_ZWRITEENABLE);
        // The second pass covers the same surface, whose depth the first has already written.
        Set(D3DRS_ZWRITEENABLE, 0);
        // Reads uv1, the shifted set, from the same vertices.
        Stage(0, D3DTSS_TEXCOORDINDEX, 1);
        Draw(mesh);
        Stage(0, D3DTSS_TEXCOORDINDEX, 0);
        Set(D3DRS_ZWRITEENABLE, zWrite);
        RestoreBlend(blending);
        return;
    }
    // The shaders sample the one texture twice: stage 0 at the plain coordinates and stage 1 at
    // the shifted ones.
    RwD3D8SetTexture(combined, 1);
    const bool blending = Get(D3DRS_ALPHABLENDENABLE) != 0;
    // Alpha means height in this texture and not opacity, so it must not blend the mesh with what
    // lies behind it.
    if (blending) {
        Set(D3DRS_ALPHABLENDENABLE, 0);
        Set(D3DRS_ALPHATESTENABLE, 0);
    }
    const RpMatFXEffectSlot *env = withEnvMap && bumpEnvShader != 0 ? rpMatFXFindSlot(mesh->material, rpMATFXSLOTENVMAP)
                                                                     : nullptr;
    // The byte only decides whether the environment is worth drawing; the shader gets the full
    // coefficient. Truncation makes values from 0 up to just below 1/255 count as none.
    const RwUInt32 b = env != nullptr ? CoefficientByte(env->data.envMap.coef, false) : 0;
    if (env == nullptr || b == 0 || env->data.envMap.texture == nullptr) {
        RwD3D8SetPixelShader(bumpShader);
        Draw(mesh);
    } else {
        const RwReal c = env->data.envMap.coef;
        const RwReal constant[4] = {c, c, c, c};
        // Register c0, by which the shader scales the environment term.
        RwD3D8SetPixelShaderConstant(0, constant, 1);
        // Stages 0 and 1 hold the combined texture, so the environment map and its matrix go to
        // stage 2.
        RpMatFXEnvMapSetTextureTransform(D3DTS_TEXTURE0 + 2, env->data.envMap.frame);
        RwD3D8SetTexture(env->data.envMap.texture, 2);
        RwD3D8SetPixelShader(bumpEnvShader);
        EnvCoordinates(2);
        Draw(mesh);
        EndEnvCoordinates(2);
    }
    RwD3D8SetTexture(nullptr, 1);
    // If blending was off at the start, nothing was changed and nothing needs restoring. Otherwise
    // the usual factors are written again with it.
    if (blending) {
        Set(D3DRS_ALPHABLENDENABLE, 1);
        Set(D3DRS_ALPHATESTENABLE, 1);
        Set(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        Set(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }
}

// slotIndex says where the environment data lies and also what was drawn before: 0 means that the
// mesh is still to be drawn, 1 that the bump passes have drawn it.
void RpMatFXRenderEnvMap(const RpD3D8MeshInstance *mesh, RwUInt32 flags, RwUInt32 slotIndex)
{
    const RpMatFXMaterialData *data = mesh->material != nullptr ? rpMatFXMaterialData(mesh->material) : nullptr;
    const RpMatFXEffectSlot *slot = data != nullptr && slotIndex < 2 ? &data->data[slotIndex] : nullptr;
    // The slot's data is read according to its type, so the type is checked before the environment
    // part is used.
    if (slot != nullptr && slot->effectType != rpMATFXSLOTENVMAP) slot = nullptr;
    const RpMatFXEnvMapData *env = slot != nullptr ? &slot->data.envMap : nullptr;
    const RwUInt32 b = env != nullptr ? CoefficientByte(env->coef, true) : 0;
    // Nothing to add. In slot 0 the mesh must still appear and is drawn plainly, while in slot 1
    // it is already there.
    if (b == 0 || env->texture == nullptr) {
        if (slotIndex == 0) RpMatFXRenderDefault(mesh, flags);
        return;
    }
    VertexAlphaRule(mesh);
    // The second slot adds over the bump passes; it binds the mesh's own
    // vertices, whatever the bump passes left bound.
    Bind(mesh);
    if (slotIndex != 0) {
        RwD3D8SetPixelShader(0);
        EnvAdditivePass(mesh, *env, b);
        return;
    }
    RwTexture *base = BaseTexture(mesh, flags);
    RwD3D8SetTexture(base, 0);
    // The environment's alpha decides the path. With alpha, the map must be scaled by it, which
    // takes a shader or a blended second pass; without alpha, one pass of texture stages can do.
    const bool envAlpha = RwD3D8TextureHasAlpha(env->texture);
    const RwUInt32 envWithBase = gMatFXDevice.pixelShaders[rpMATFXSHADERENVWITHBASE];
    const bool shader = envAlpha && envWithBase != 0;
    // One pass works if the device can multiply and add in a stage, or if there is no base and a
    // full coefficient, when the map is simply added to the light.
    const bool single = !envAlpha && (gMatFXDevice.multiplyAdd != 0 || (base == nullptr && b == 255));
    if (shader) {
        const RwReal constant[4] = {env->coef, env->coef, env->coef, env->coef};
        RwD3D8SetPixelShaderConstant(0, constant, 1);
        // Without a base texture stage 0 is free and the environment takes it; with one it goes to
        // stage 1. The shader chosen below samples it from that same stage.
        const RwUInt32 stage = base == nullptr ? 0 : 1;
        RpMatFXEnvMapSetTextureTransform(D3DTS_TEXTURE0 + stage, env->frame);
        RwD3D8SetTexture(env->texture, stage);
        RwD3D8SetPixelShader(base == nullptr ? gMatFXDevice.pixelShaders[rpMATFXSHADERENVALONE] : envWithBase);
        EnvCoordinates(stage);
        Draw(mesh);
        EndEnvCoordinates(stage);
        return;
    }
    RwD3D8SetPixelShader(0);
    if (!single) {
        // First the mesh with its base texture and light, then the environment added over it from
        // the same bound buffers.
        Draw(mesh);
        EnvAdditivePass(mesh, *env, b);
        return;
    }
    if (base == nullptr && b == 255) {
        RpMatFXEnvMapSetTextureTransform(D3DTS_TEXTURE0, env->frame);
        RwD3D8SetTexture(env->texture, 0);
        // Stage 0 gives texture plus the lit vertex colour in place of their product.
        Stage(0, D3DTSS_COLOROP, D3DTOP_ADD);
        EnvCoordinates(0);
        Draw(mesh);
        EndEnvCoordinates(0);
        return;
    }
    RpMatFXEnvMapSetTextureTransform(D3DTS_TEXTURE0 + 1, env->frame);
    RwD3D8SetTexture(env->texture, 1);
    Set(D3DRS_TEXTUREFACTOR, Repeated(b));
    // The operation adds argument 0 to the product of the other two: the lit base from stage 0
    // plus environment times factor. With b = 128 about half of the map is added.
    Stage(1, D3DTSS_COLOROP, D3DTOP_MULTIPLYADD);
    Stage(1, D3DTSS_COLORARG0, D3DTA_CURRENT);
    Stage(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    Stage(1, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    EnvCoordinates(1);
    Draw(mesh);
    EndEnvCoordinates(1);
}

// Sets the matrix that turns a camera-space normal into environment map coordinates. With a null
// frame, no current camera or too little memory it uses the plain mapping below, so the stage
// always gets a matrix.
void RpMatFXEnvMapSetTextureTransform(RwUInt32 state, RwFrame *frame)
{
    RwMatrix e{};
    // Maps the range -1 to 1 onto 0 to 1, with v running downwards: u = 0.5x + 0.5 and v = 0.5 -
    // 0.5y. A normal with x = 0.6 and y = 0.2 reads the map at 0.8 and 0.4.
    e.right = {0.5f, 0, 0};
    e.up = {0, -0.5f, 0};
    e.at = {0, 0, 1.0f};
    e.pos = {0.5f, 0.5f, 0};
    const RwCamera *camera = RWSRCGLOBAL(curCamera);
    RwFrame *cameraFrame = camera != nullptr ? RwCameraGetFrame(camera) : nullptr;
    // All three start as null because the chain of creations stops at its first failure, and the
    // loop at the end frees only those that were made.
    RwMatrix *inverse = nullptr, *relative = nullptr, *result = nullptr;
    if (frame != nullptr && cameraFrame != nullptr && (inverse = RwMatrixCreate()) != nullptr &&
        (relative = RwMatrixCreate()) != nullptr && (result = RwMatrixCreate()) != nullptr) {
        // The camera seen from the environment's frame, its handedness
        // flipped and its position dropped, in front of E.
        RwMatrixInvert(inverse, RwFrameGetWorldMatrix(frame));
        RwMatrixMultiply(relative, inverse, RwFrameGetWorldMatrix(cameraFrame));
        relative->right = {-relative->right.x, -relative->right.y, -relative->right.z};
        // The axes were changed by hand, so what the flags said about the matrix no longer holds;
        // stale flags could let the multiplication take a wrong short cut.
        relative->flags = 0;
        // With no position here, the offset of 0.5 from E is the only one in the result. A
        // direction must not depend on where the camera stands.
        relative->pos = {0, 0, 0};
        RwMatrixMultiply(result, relative, &e);
        const D3DMATRIX m = D3DMatrixOf(*result);
        RwD3D8SetTransform(state, &m);
    } else {
        const D3DMATRIX m = D3DMatrixOf(e);
        RwD3D8SetTransform(state, &m);
    }
    for (RwMatrix *matrix : {inverse, relative, result})
        if (matrix != nullptr) RwMatrixDestroy(matrix);
}

void RpMatFXRenderDualTexture(const RpD3D8MeshInstance *mesh, RwUInt32 flags)
{
    const RpMatFXEffectSlot *slot = rpMatFXFindSlot(mesh->material, rpMATFXSLOTDUAL);
    RwTexture *dual = slot != nullptr ? slot->data.dual.texture : nullptr;
    // Without a dual texture the mesh is drawn as if it had no effect.
    if (dual == nullptr) {
        RpMatFXRenderDefault(mesh, flags);
        return;
    }
    RwTexture *base = BaseTexture(mesh, flags);
    RwD3D8SetTexture(base, 0);
    VertexAlphaRule(mesh);
    const RwUInt32 src = slot->data.dual.srcBlendMode, dst = slot->data.dual.dstBlendMode;
    // Both pairs of factors give the same product of source and target, so either can be done by
    // multiplying in the second stage.
    const bool multiplies = IsBlend(src, dst, D3DBLEND_DESTCOLOR, D3DBLEND_ZERO) ||
                            IsBlend(src, dst, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR);
    const bool baseHasAlpha = mesh->material->texture != nullptr && RwD3D8TextureHasAlpha(mesh->material->texture);
    bool single = false;
    // Three blends can be folded into one draw: multiply, mix by alpha if there are three stages,
    // and add if a stage can multiply and add. Any other pair leaves single false and takes the
    // second pass below.
    if (gMatFXDevice.multiTexture) {
        if (multiplies) {
            RwD3D8SetTexture(dual, 1);
            DualStageAlpha(dual, baseHasAlpha);
            single = true;
        } else if (IsBlend(src, dst, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA) && gMatFXDevice.numBlendStages >= 3) {
            RwD3D8SetTexture(dual, 1);
            // The base is taken unlit here because light comes last. Stage 1 mixes in the dual
            // texture by its alpha and stage 2 multiplies by the vertex colour: a dual alpha of
            // 0.25 gives (0.25 dual + 0.75 base) x light. Lighting the base first would leave the
            // dual texture unlit.
            Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
            Stage(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
            Stage(1, D3DTSS_COLOROP, D3DTOP_BLENDTEXTUREALPHA);
            Stage(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
            Stage(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
            Stage(2, D3DTSS_COLOROP, D3DTOP_MODULATE);
            Stage(2, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
            Stage(2, D3DTSS_COLORARG2, D3DTA_CURRENT);
            if (baseHasAlpha) {
                // The alpha is mixed in the same way and then carried unchanged through stage 2.
                Stage(1, D3DTSS_ALPHAOP, D3DTOP_BLENDTEXTUREALPHA);
                Stage(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
                Stage(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
                Stage(2, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
                Stage(2, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
            }
            single = true;
        } else if (IsBlend(src, dst, D3DBLEND_ONE, D3DBLEND_ONE) && gMatFXDevice.multiplyAdd != 0) {
            RwD3D8SetTexture(dual, 1);
            // The lit base from stage 0 plus dual texture times vertex colour, so both textures
            // are lit.
            Stage(1, D3DTSS_COLOROP, D3DTOP_MULTIPLYADD);
            Stage(1, D3DTSS_COLORARG0, D3DTA_CURRENT);
            Stage(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
            Stage(1, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
            DualStageAlpha(dual, baseHasAlpha);
            single = true;
        }
    }
    // The stages above have an effect only while no pixel shader is set.
    RwD3D8SetPixelShader(0);
    Bind(mesh);
    Draw(mesh);
    // Stage 0 goes back to texture times vertex colour, the setting that RpMatFXRenderDefault and
    // the other passes count on, and the extra stages are released.
    if (single) {
        Stage(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        Stage(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        Stage(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        RwD3D8SetTexture(nullptr, 1);
        Stage(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
        Stage(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        return;
    }
    // A second pass blends the dual texture over the first with the slot's factors.
    RwD3D8SetTexture(dual, 0);
    const bool blending = BlendForPass();
    // A product does not depend on the dual texture's alpha, so the alpha test would wrongly leave
    // out pixels where that alpha is low.
    if (multiplies) Set(D3DRS_ALPHATESTENABLE, 0);
    Set(D3DRS_SRCBLEND, src);
    Set(D3DRS_DESTBLEND, dst);
    const RwUInt32 zWrite = Get(D3DRS_ZWRITEENABLE);
    // The surface is the same as in the first pass, so its depth is already in place.
    Set(D3DRS_ZWRITEENABLE, 0);
    // The dual texture has its own coordinates, the mesh's second set.
    Stage(0, D3DTSS_TEXCOORDINDEX, 1);
    Draw(mesh);
    Set(D3DRS_ZWRITEENABLE, zWrite);
    Stage(0, D3DTSS_TEXCOORDINDEX, 0);
    RestoreBlend(blending);
}
