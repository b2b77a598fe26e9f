// Render-state and texture-stage caches, the translation of the engine's
// render states, the alpha rules, and the states of device start and reset.
#include <cstring>

#include "RwCamera.h"
#include "RwD3D8Driver.h"
#include "RwD3D8RenderState.h"
#include "RwRenderState.h"
#include "RwTexture.h"

namespace {

// The engine's view of one texture stage. The setters compare against it to skip repeats, and the
// stage 0 entry answers state queries without asking the device.
struct StageEngine {
    RwRaster *raster;
    // An engine filter mode, used as a row index into kFilter, so it must stay within 0 to 6.
    RwUInt32 filter;
    RwUInt32 addressU, addressV;
    RwUInt32 borderColour;
};

// Holds two levels. The lower one pairs what was last requested with what was last sent, and a
// flush sends the difference. The upper one keeps the engine's own values, which survive a cache
// reset so that the device states can be rebuilt from them.
struct Cache {
    RwUInt32 requested[rwD3D8RENDERSTATECOUNT];
    RwUInt32 sent[rwD3D8RENDERSTATECOUNT];
    // True while the state has an entry in the queue; this flag is what limits it to one entry.
    bool queued[rwD3D8RENDERSTATECOUNT];
    RwUInt32 queue[rwD3D8STATEQUEUESIZE];
    RwUInt32 queueCount;
    RwUInt32 stageRequested[rwD3D8STAGECOUNT][rwD3D8STAGESTATECOUNT];
    RwUInt32 stageSent[rwD3D8STAGECOUNT][rwD3D8STAGESTATECOUNT];
    bool stageQueued[rwD3D8STAGECOUNT][rwD3D8STAGESTATECOUNT];
    RwUInt32 stageQueue[rwD3D8STATEQUEUESIZE][2];
    RwUInt32 stageQueueCount;

    // Engine level.
    StageEngine stages[rwD3D8STAGECOUNT];
    // Both share D3DRS_ZENABLE, which has to be on when either of them is on.
    RwBool zTest, zWrite;
    RwUInt32 shadeMode, srcBlend, destBlend, cullMode;
    // Blending is switched on when either flag becomes set and off when both are clear. The
    // texture flag follows the raster on stage 0.
    RwBool vertexAlpha, textureAlpha;
    RwBool fogEnabled;
    RwUInt32 fogType, fogColour;
    RwReal fogDensity;
    // The index is the distance from the first stencil state both in the engine's numbering and in
    // Direct3D's, so the order cannot change.
    RwUInt32 stencil[8]; // enable, fail, z-fail, pass, function, reference, mask, write mask
};

Cache gCache = {};

// Marks a cache entry whose device value is unknown, so that an ordinary first request differs
// from it and gets queued. SetStageAlphaOp also takes it to mean that an argument stays as it is.
constexpr RwUInt32 kInvalid = rwD3D8CACHEINVALID;
// Filter mode -> minification, magnification, mip filter.
constexpr RwUInt32 kFilter[7][3] = {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {1, 1, 1}, {2, 2, 1}, {1, 1, 2}, {2, 2, 2}};
// Indexed by fog type 1 to 3; entry 0 is a filler that SetFogType keeps out of reach.
constexpr RwUInt32 kFogType[4] = {0, D3DFOG_LINEAR, D3DFOG_EXP, D3DFOG_EXP2};

// Each state is queued once between flushes, so neither queue can overflow
// (180 render states and 120 stage states against 256 entries), and the flush
// still sends each state at most once in the order of its first change.
void Queue(RwUInt32 state)
{
    if (gCache.queued[state]) return;
    gCache.queued[state] = true;
    gCache.queue[gCache.queueCount++] = state;
}

void QueueStage(RwUInt32 stage, RwUInt32 type)
{
    if (gCache.stageQueued[stage][type]) return;
    gCache.stageQueued[stage][type] = true;
    gCache.stageQueue[gCache.stageQueueCount][0] = stage;
    gCache.stageQueue[gCache.stageQueueCount][1] = type;
    ++gCache.stageQueueCount;
}

// A handler's request: queued without comparing with the requested value.
void Request(RwUInt32 state, RwUInt32 value)
{
    // The queue holds state numbers and no values. Several requests before a flush therefore share
    // one entry, and the last value wins.
    gCache.requested[state] = value;
    Queue(state);
}

// Direct3D 8 takes float states as the raw bits in a 32-bit integer, so 1.0f has to be passed as
// 0x3F800000 and not converted to 1.
RwUInt32 FloatBits(RwReal f)
{
    RwUInt32 bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// Decides which fog mode state is used: the table one where the device supports it, else the
// vertex one.
bool TableFog() { return (gD3D8.caps.RasterCaps & D3DPRASTERCAPS_FOGTABLE) != 0; }
bool LinearFilter() { return (gD3D8.caps.TextureFilterCaps & D3DPTFILTERCAPS_MINFLINEAR) != 0; }

// The mode is not checked here, so callers must keep it within 0 to 6. Mode 4 gives 2, 2, 1:
// linear minification and magnification with point sampling between mip levels.
void RequestFilter(RwUInt32 stage, RwUInt32 mode)
{
    RwD3D8SetTextureStageState(stage, D3DTSS_MINFILTER, kFilter[mode][0]);
    RwD3D8SetTextureStageState(stage, D3DTSS_MAGFILTER, kFilter[mode][1]);
    RwD3D8SetTextureStageState(stage, D3DTSS_MIPFILTER, kFilter[mode][2]);
}

// The factors are stored at both levels, so that a later engine query or set compares with what
// was really requested. With the alpha function and reference set in RequestCommonTail, the alpha
// test drops pixels whose alpha is 0.
void BlendOn()
{
    RwD3D8SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    RwD3D8SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    gCache.srcBlend = D3DBLEND_SRCALPHA;
    gCache.destBlend = D3DBLEND_INVSRCALPHA;
    RwD3D8SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    RwD3D8SetRenderState(D3DRS_ALPHATESTENABLE, 1);
}

// Replaces whatever factors the engine had chosen while blending was on; they are not remembered
// for the next time.
void BlendOff()
{
    RwD3D8SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    RwD3D8SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    gCache.srcBlend = D3DBLEND_ONE;
    gCache.destBlend = D3DBLEND_ZERO;
    RwD3D8SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    RwD3D8SetRenderState(D3DRS_ALPHATESTENABLE, 0);
}

void SetTextureAlpha(RwBool on)
{
    if (on == gCache.textureAlpha) return;
    gCache.textureAlpha = on;
    // With vertex alpha on, blending is already on and must stay so whatever the texture does.
    // Only the flag is updated, for the stage setup that reads it afterwards.
    if (gCache.vertexAlpha) return;
    if (on) BlendOn();
    else BlendOff();
}

// A raster without a Direct3D resource has nothing to bind and is treated like no raster.
bool Textured(const RwRaster *raster)
{
    return raster != nullptr && RwD3D8RasterGetExt(raster)->resource != nullptr;
}

RwBool SetZTest(RwBool on)
{
    if (on == gCache.zTest) return TRUE;
    gCache.zTest = on;
    // While z-write is on, D3DRS_ZENABLE is already 1 and has to stay 1. Turning the test off then
    // changes just the compare function to ALWAYS, so depth is still written but no longer rejects
    // pixels.
    if (!gCache.zWrite) Request(D3DRS_ZENABLE, on ? 1 : 0);
    Request(D3DRS_ZFUNC, on ? D3DCMP_LESSEQUAL : D3DCMP_ALWAYS);
    return TRUE;
}

RwBool SetZWrite(RwBool on)
{
    if (on == gCache.zWrite) return TRUE;
    gCache.zWrite = on;
    // Direct3D writes depth only while D3DRS_ZENABLE is on, so writing without testing has to turn
    // it on. If the test is on, it already is.
    if (!gCache.zTest) Request(D3DRS_ZENABLE, on ? 1 : 0);
    Request(D3DRS_ZWRITEENABLE, on ? 1 : 0);
    return TRUE;
}

RwBool SetFogEnable(RwBool on)
{
    if (on == gCache.fogEnabled) return TRUE;
    // On a device with neither kind of fog the request is accepted but not recorded, so a later
    // query still reports fog as off.
    if (on && !(gD3D8.caps.RasterCaps & (D3DPRASTERCAPS_FOGTABLE | D3DPRASTERCAPS_FOGVERTEX))) return TRUE;
    gCache.fogEnabled = on;
    Request(D3DRS_FOGENABLE, on ? 1 : 0);
    return TRUE;
}

RwBool SetFogType(RwUInt32 type)
{
    if (type < 1 || type > 3) return FALSE;
    if (type != gCache.fogType) {
        Request(TableFog() ? D3DRS_FOGTABLEMODE : D3DRS_FOGVERTEXMODE, kFogType[type]);
        gCache.fogType = type;
    }
    // Linear fog takes its range from the current camera. This runs even when the type is
    // unchanged, so setting type 1 again picks up new fog and far planes. Without a current camera
    // the old range stays.
    if (type == 1 && RWSRCGLOBAL(curCamera) != nullptr) {
        const RwCamera *camera = RWSRCGLOBAL(curCamera);
        Request(D3DRS_FOGSTART, FloatBits(camera->fogPlane));
        Request(D3DRS_FOGEND, FloatBits(camera->farPlane));
    }
    return TRUE;
}

// Sets an engine value and requests its Direct3D state when it changed.
RwBool Simple(RwUInt32 &engine, RwUInt32 value, RwUInt32 d3dState)
{
    // The comparison is with the engine value and not with the requested one. A state changed
    // directly through RwD3D8SetRenderState must be put back the same way, or a repeated engine
    // set is skipped here. The value goes to Direct3D untranslated.
    if (value == engine) return TRUE;
    Request(d3dState, value);
    engine = value;
    return TRUE;
}

void SetStageAlphaOp(RwUInt32 stage, RwUInt32 op, RwUInt32 arg1, RwUInt32 arg2)
{
    RwD3D8SetTextureStageState(stage, D3DTSS_ALPHAOP, op);
    if (arg1 != kInvalid) RwD3D8SetTextureStageState(stage, D3DTSS_ALPHAARG1, arg1);
    if (arg2 != kInvalid) RwD3D8SetTextureStageState(stage, D3DTSS_ALPHAARG2, arg2);
}

// Forgets what the device holds and drops pending changes for render states and stages alike. The
// engine values are left alone, since RwD3D8RenderStateRestore reads them afterwards.
void ResetCaches()
{
    RwD3D8RenderStateCacheReset();
    for (auto &stage : gCache.stageRequested)
        for (RwUInt32 &v : stage) v = kInvalid;
    for (auto &stage : gCache.stageSent)
        for (RwUInt32 &v : stage) v = kInvalid;
    std::memset(gCache.stageQueued, 0, sizeof gCache.stageQueued);
    gCache.stageQueueCount = 0;
}

// The states both start and restore send after the stage setup.
void RequestCommonTail()
{
    RwD3D8SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    RwD3D8SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    gCache.srcBlend = D3DBLEND_SRCALPHA;
    gCache.destBlend = D3DBLEND_INVSRCALPHA;
    RwD3D8SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    RwD3D8SetRenderState(D3DRS_ALPHAREF, 0);
    // Blending starts off although the factors are set for it, which matches both alpha flags
    // being FALSE in the two callers.
    RwD3D8SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    RwD3D8SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    RwD3D8SetRenderState(D3DRS_LIGHTING, 0);
    // Taken from the engine value, so the caller must have set cullMode first.
    RwD3D8SetRenderState(D3DRS_CULLMODE, gCache.cullMode);
    // Stage 0 starts as it would with no raster bound and no vertex alpha: diffuse colour alone
    // and no alpha operation.
    RwD3D8SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    RwD3D8SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    RwD3D8SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    RwD3D8SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    RwD3D8SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    RwD3D8SetRenderState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL);
    RwD3D8SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
    RwD3D8SetRenderState(D3DRS_DITHERENABLE, (gD3D8.caps.RasterCaps & D3DPRASTERCAPS_DITHER) ? 1 : 0);
    RwD3D8SetRenderState(D3DRS_SPECULARENABLE, 0);
    RwD3D8SetRenderState(D3DRS_LOCALVIEWER, 0);
    RwD3D8SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFFu);
    RwD3D8SetRenderState(D3DRS_NORMALIZENORMALS, 0);
}

}  // namespace

// Records the request and leaves the device call to the next flush. The state number indexes the
// arrays unchecked.
RwBool RwD3D8SetRenderState(RwUInt32 state, RwUInt32 value)
{
    if (gCache.requested[state] == value) return TRUE;
    Request(state, value);
    return TRUE;
}

// Returns the requested value, which the device may not have received yet. It reflects direct sets
// as well as those made through the engine states.
void RwD3D8GetRenderState(RwUInt32 state, void *value) { *(RwUInt32 *)value = gCache.requested[state]; }

// Works like RwD3D8SetRenderState for one stage: stage and type must lie within the array bounds,
// and the device sees the value at the next flush.
RwBool RwD3D8SetTextureStageState(RwUInt32 stage, RwUInt32 type, RwUInt32 value)
{
    if (gCache.stageRequested[stage][type] == value) return TRUE;
    gCache.stageRequested[stage][type] = value;
    QueueStage(stage, type);
    return TRUE;
}

void RwD3D8GetTextureStageState(RwUInt32 stage, RwUInt32 type, void *value)
{
    *(RwUInt32 *)value = gCache.stageRequested[stage][type];
}

// Brings the device up to date with the requests. Changes made since the last call have no effect
// on drawing until this runs.
void RwD3D8RenderStateFlush(void)
{
    IDirect3DDevice8 *device = gD3D8.device;
    for (RwUInt32 i = 0; i < gCache.queueCount; ++i) {
        RwUInt32 s = gCache.queue[i];
        // Cleared even when nothing is sent, because a flag left set would keep the state out of
        // the queue from then on.
        gCache.queued[s] = false;
        // A value that was changed and changed back costs no device call: sent 1, requested 0 and
        // then 1, ends here.
        if (gCache.sent[s] == gCache.requested[s]) continue;
        gCache.sent[s] = gCache.requested[s];
        device->SetRenderState((D3DRENDERSTATETYPE)s, gCache.requested[s]);
    }
    gCache.queueCount = 0;
    for (RwUInt32 i = 0; i < gCache.stageQueueCount; ++i) {
        RwUInt32 stage = gCache.stageQueue[i][0], type = gCache.stageQueue[i][1];
        gCache.stageQueued[stage][type] = false;
        if (gCache.stageSent[stage][type] == gCache.stageRequested[stage][type]) continue;
        gCache.stageSent[stage][type] = gCache.stageRequested[stage][type];
        device->SetTextureStageState(stage, (D3DTEXTURESTAGESTATETYPE)type, gCache.stageRequested[stage][type]);
    }
    gCache.stageQueueCount = 0;
}

// Resets the render states alone; the stage caches are handled in ResetCaches. Requests not yet
// flushed are lost.
void RwD3D8RenderStateCacheReset(void)
{
    for (RwUInt32 s = 0; s < rwD3D8RENDERSTATECOUNT; ++s) gCache.sent[s] = kInvalid;
    // These three start from 0 instead of the marker, so that a request with all bits set, such as
    // the ambient colour at start, differs from the cache and is sent.
    gCache.sent[D3DRS_STENCILMASK] = gCache.sent[D3DRS_STENCILWRITEMASK] = gCache.sent[D3DRS_AMBIENT] = 0;
    // Both arrays must agree after a reset: the setter compares with requested and the flush with
    // sent, and an old value in either could hide a needed change.
    std::memcpy(gCache.requested, gCache.sent, sizeof gCache.sent);
    std::memset(gCache.queued, 0, sizeof gCache.queued);
    gCache.queueCount = 0;
}

RwBool RwD3D8SetStageRaster(RwRaster *raster, RwUInt32 stage)
{
    bool textured = Textured(raster);
    // Done before the test for an unchanged raster, so that a new alpha flag on the same raster
    // still switches blending. It also has to precede the choice of alpha operations below, which
    // reads textureAlpha.
    if (stage == 0) SetTextureAlpha(textured && RwD3D8RasterGetExt(raster)->alpha);
    StageEngine &s = gCache.stages[stage];
    if (raster == s.raster) return TRUE;
    IDirect3DDevice8 *device = gD3D8.device;
    if (!textured) {
        // Textures are bound at once and do not pass through the queues, unlike the stage states
        // that go with them.
        device->SetTexture(stage, nullptr);
        if (stage == 0) {
            RwD3D8SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
            RwD3D8SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
            if (gCache.vertexAlpha) SetStageAlphaOp(0, D3DTOP_SELECTARG2, kInvalid, D3DTA_DIFFUSE);
            else SetStageAlphaOp(0, D3DTOP_DISABLE, kInvalid, kInvalid);
        } else {
            // A disabled colour operation also ends texture blending for the stages above this
            // one.
            RwD3D8SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
            RwD3D8SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        }
    } else {
        RwD3D8RasterExt *ext = RwD3D8RasterGetExt(raster);
        device->SetTexture(stage, (IDirect3DBaseTexture8 *)ext->resource);
        // Direct3D 8 has one current palette for the whole device, so binding a palettised raster
        // on one stage changes the palette for the others too.
        if (ext->palette != nullptr) device->SetCurrentTexturePalette(ext->palette->number);
        if (stage == 0) {
            RwD3D8SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
            RwD3D8SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
            RwD3D8SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
            // Alpha comes from the product of texture and vertex when both carry it, from
            // whichever one does otherwise, and is disabled when neither does.
            if (gCache.textureAlpha && gCache.vertexAlpha) SetStageAlphaOp(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
            else if (gCache.textureAlpha) SetStageAlphaOp(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, kInvalid);
            else if (gCache.vertexAlpha) SetStageAlphaOp(0, D3DTOP_SELECTARG2, kInvalid, D3DTA_DIFFUSE);
            else SetStageAlphaOp(0, D3DTOP_DISABLE, kInvalid, kInvalid);
        } else {
            RwD3D8SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_MODULATE);
            RwD3D8SetTextureStageState(stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
            // Upper stages multiply onto the result of the stage below, where stage 0 multiplies
            // with the diffuse colour.
            RwD3D8SetTextureStageState(stage, D3DTSS_COLORARG2, D3DTA_CURRENT);
            // This tests the alpha flag of the raster on stage 0, not of the one being bound, so
            // stage 0 has to be set before the upper stages.
            if (!gCache.textureAlpha) {
                if (gCache.vertexAlpha) SetStageAlphaOp(stage, D3DTOP_SELECTARG1, D3DTA_CURRENT, kInvalid);
                else SetStageAlphaOp(stage, D3DTOP_DISABLE, kInvalid, kInvalid);
            } else if (ext->alpha) {
                SetStageAlphaOp(stage, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT);
            } else {
                // The raster on this stage has no alpha of its own, so the alpha from the stages
                // below is passed through.
                SetStageAlphaOp(stage, D3DTOP_SELECTARG1, D3DTA_CURRENT, kInvalid);
            }
        }
    }
    s.raster = raster;
    return TRUE;
}

namespace {
// Sends a stage state the engine tracks only when it changes.
void SendStageState(RwUInt32 stage, RwUInt32 type, RwUInt32 value, RwUInt32 &cached)
{
    // The cached value is the engine's, so a stage state changed directly through
    // RwD3D8SetTextureStageState goes unnoticed here.
    if (value == cached) return;
    RwD3D8SetTextureStageState(stage, type, value);
    cached = value;
}

}  // namespace

RwBool RwD3D8SetTexture(RwTexture *texture, RwUInt32 stage)
{
    // Removing the texture leaves the stage's addressing and filter as they were for the next one.
    if (texture == nullptr) return RwD3D8SetStageRaster(nullptr, stage);
    RwD3D8SetStageRaster(texture->raster, stage);
    StageEngine &s = gCache.stages[stage];
    auto addressU = (RwUInt32)texture->addressingU, addressV = (RwUInt32)texture->addressingV;
    auto filter = (RwUInt32)texture->filterMode;
    SendStageState(stage, D3DTSS_ADDRESSU, addressU, s.addressU);
    SendStageState(stage, D3DTSS_ADDRESSV, addressV, s.addressV);
    // A texture read from a stream may carry any filter byte: only the modes
    // the filter table knows reach it.
    if (filter != s.filter && filter < sizeof kFilter / sizeof kFilter[0]) {
        RequestFilter(stage, filter);
        s.filter = filter;
    }
    return TRUE;
}

RwBool RwD3D8RenderStateSetTextureAddressU(RwUInt32 mode)
{
    SendStageState(0, D3DTSS_ADDRESSU, mode, gCache.stages[0].addressU);
    return TRUE;
}

RwBool RwD3D8RenderStateSetTextureAddressV(RwUInt32 mode)
{
    SendStageState(0, D3DTSS_ADDRESSV, mode, gCache.stages[0].addressV);
    return TRUE;
}

RwBool RwD3D8RenderStateSetTextureAddress(RwUInt32 mode)
{
    RwD3D8RenderStateSetTextureAddressU(mode);
    return RwD3D8RenderStateSetTextureAddressV(mode);
}

RwBool RwD3D8RenderStateSetTextureFilter(RwUInt32 filter)
{
    // Guards the seven rows of kFilter. An unknown mode is reported to the caller here, while
    // RwD3D8SetTexture ignores it and keeps the old filter.
    if (filter > 6) return FALSE;
    StageEngine &s = gCache.stages[0];
    if (filter != s.filter) {
        RequestFilter(0, filter);
        s.filter = filter;
    }
    return TRUE;
}

RwBool RwD3D8RenderStateSetVertexAlphaEnable(RwBool enable)
{
    // Any nonzero value becomes TRUE, so that the comparison with the cached flag holds for inputs
    // such as 2.
    enable = enable ? TRUE : FALSE;
    if (enable == gCache.vertexAlpha) return TRUE;
    gCache.vertexAlpha = enable;
    if (enable) {
        // If the raster on stage 0 has alpha, blending is already on, and calling BlendOn again
        // would overwrite factors the engine may have chosen since.
        if (!gCache.textureAlpha) BlendOn();
        if (gCache.textureAlpha) SetStageAlphaOp(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
        else SetStageAlphaOp(0, D3DTOP_SELECTARG2, kInvalid, D3DTA_DIFFUSE);
    } else {
        if (!gCache.textureAlpha) BlendOff();
        // With vertex alpha gone, a raster with alpha supplies it alone; otherwise the alpha
        // operation is switched off.
        if (gCache.textureAlpha) SetStageAlphaOp(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, kInvalid);
        else SetStageAlphaOp(0, D3DTOP_DISABLE, kInvalid, kInvalid);
    }
    return TRUE;
}

RwBool RwD3D8DeviceRenderStateSet(RwInt32 state, void *value)
{
    // Most states carry their value in the pointer itself. The raster state uses it as a raster
    // pointer, and fog density as the address of an RwReal.
    auto v = (RwUInt32)(uintptr_t)value;
    switch (state) {
    case rwRENDERSTATETEXTURERASTER: return RwD3D8SetStageRaster((RwRaster *)value, 0);
    case rwRENDERSTATETEXTUREADDRESS: return RwD3D8RenderStateSetTextureAddress(v);
    case rwRENDERSTATETEXTUREADDRESSU: return RwD3D8RenderStateSetTextureAddressU(v);
    case rwRENDERSTATETEXTUREADDRESSV: return RwD3D8RenderStateSetTextureAddressV(v);
    // Nothing is stored or sent: perspective correction counts as permanently on, so asking for it
    // succeeds and turning it off fails.
    case rwRENDERSTATETEXTUREPERSPECTIVE: return v != 0;
    case rwRENDERSTATEZTESTENABLE: return SetZTest(v != 0);
    case rwRENDERSTATESHADEMODE: return Simple(gCache.shadeMode, v, D3DRS_SHADEMODE);
    case rwRENDERSTATEZWRITEENABLE: return SetZWrite(v != 0);
    case rwRENDERSTATETEXTUREFILTER: return RwD3D8RenderStateSetTextureFilter(v);
    case rwRENDERSTATESRCBLEND: return Simple(gCache.srcBlend, v, D3DRS_SRCBLEND);
    case rwRENDERSTATEDESTBLEND: return Simple(gCache.destBlend, v, D3DRS_DESTBLEND);
    case rwRENDERSTATEVERTEXALPHAENABLE: return RwD3D8RenderStateSetVertexAlphaEnable(v != 0);
    case rwRENDERSTATEBORDERCOLOR:
        if (v != gCache.stages[0].borderColour) {
            RwD3D8SetTextureStageState(0, D3DTSS_BORDERCOLOR, v);
            gCache.stages[0].borderColour = v;
        }
        return TRUE;
    case rwRENDERSTATEFOGENABLE: return SetFogEnable(v != 0);
    case rwRENDERSTATEFOGCOLOR: return Simple(gCache.fogColour, v, D3DRS_FOGCOLOR);
    case rwRENDERSTATEFOGTYPE: return SetFogType(v);
    case rwRENDERSTATEFOGDENSITY: {
        // Read through the pointer, so value must not be null for this state.
        RwReal density = *(const RwReal *)value;
        if (density != gCache.fogDensity) {
            Request(D3DRS_FOGDENSITY, FloatBits(density));
            gCache.fogDensity = density;
        }
        return TRUE;
    }
    // The mirror case of perspective: this is permanently off, so only a request for 0 succeeds.
    case rwRENDERSTATEALPHAPRIMITIVEBUFFER: return v == 0;
    case rwRENDERSTATECULLMODE: return Simple(gCache.cullMode, v, D3DRS_CULLMODE);
    default:
        if (state >= rwRENDERSTATESTENCILENABLE && state <= rwRENDERSTATESTENCILFUNCTIONWRITEMASK) {
            // One offset serves both numberings. The stencil reference, for example, has offset 5
            // and reaches stencil[5] and D3DRS_STENCILENABLE + 5, which is D3DRS_STENCILREF.
            RwUInt32 i = (RwUInt32)(state - rwRENDERSTATESTENCILENABLE);
            return Simple(gCache.stencil[i], v, D3DRS_STENCILENABLE + i);
        }
        return FALSE;
    }
}

// Answers from the engine values and not from the device. The raster state writes a whole pointer
// to value, the others 32 bits, so the caller's storage must match.
RwBool RwD3D8DeviceRenderStateGet(RwInt32 state, void *value)
{
    auto put = [value](RwUInt32 v) {
        *(RwUInt32 *)value = v;
        return TRUE;
    };
    const StageEngine &s = gCache.stages[0];
    switch (state) {
    case rwRENDERSTATETEXTURERASTER:
        *(RwRaster **)value = s.raster;
        return TRUE;
    // One answer exists only while both axes agree. With different modes this returns FALSE and
    // leaves value unwritten.
    case rwRENDERSTATETEXTUREADDRESS: return s.addressU == s.addressV ? put(s.addressU) : FALSE;
    case rwRENDERSTATETEXTUREADDRESSU: return put(s.addressU);
    case rwRENDERSTATETEXTUREADDRESSV: return put(s.addressV);
    case rwRENDERSTATEZTESTENABLE: return put(gCache.zTest);
    case rwRENDERSTATESHADEMODE: return put(gCache.shadeMode);
    case rwRENDERSTATEZWRITEENABLE: return put(gCache.zWrite);
    case rwRENDERSTATETEXTUREFILTER: return put(s.filter);
    case rwRENDERSTATESRCBLEND: return put(gCache.srcBlend);
    case rwRENDERSTATEDESTBLEND: return put(gCache.destBlend);
    case rwRENDERSTATEVERTEXALPHAENABLE: return put(gCache.vertexAlpha);
    case rwRENDERSTATEBORDERCOLOR: return put(s.borderColour);
    case rwRENDERSTATEFOGENABLE: return put(gCache.fogEnabled);
    case rwRENDERSTATEFOGCOLOR: return put(gCache.fogColour);
    case rwRENDERSTATEFOGTYPE: return put(gCache.fogType);
    // The bits are copied unconverted, so the caller can read the result as an RwReal.
    case rwRENDERSTATEFOGDENSITY: return put(FloatBits(gCache.fogDensity));
    case rwRENDERSTATECULLMODE: return put(gCache.cullMode);
    default:
        if (state >= rwRENDERSTATESTENCILENABLE && state <= rwRENDERSTATESTENCILFUNCTIONWRITEMASK)
            return put(gCache.stencil[state - rwRENDERSTATESTENCILENABLE]);
        return FALSE;
    }
}

// Needs the device and its caps to be in place, since both are used here. Engine values and device
// requests are set side by side and must describe the same state, or later sets would be skipped
// wrongly.
void RwD3D8RenderStateInitialise(void)
{
    ResetCaches();
    // These numbers serve as engine mode and Direct3D filter alike: rows 1 and 2 of kFilter are 1,
    // 1, 0 and 2, 2, 0. That is why the loop below can pass filter on directly.
    RwUInt32 filter = LinearFilter() ? 2 : 1;
    for (StageEngine &s : gCache.stages) s = StageEngine{nullptr, filter, 1, 1, 0xFF000000u};
    gCache.zTest = gCache.zWrite = TRUE;
    gCache.shadeMode = D3DSHADE_GOURAUD;
    gCache.srcBlend = D3DBLEND_SRCALPHA;
    gCache.destBlend = D3DBLEND_INVSRCALPHA;
    gCache.vertexAlpha = gCache.textureAlpha = FALSE;
    gCache.cullMode = D3DCULL_CW;
    gCache.fogEnabled = FALSE;
    gCache.fogType = 1;
    gCache.fogDensity = 1.0f;
    gCache.fogColour = 0;

    // The requests bypass the engine setters, which would compare with the values just stored and
    // send nothing.
    RwD3D8SetRenderState(D3DRS_FOGENABLE, 0);
    RwD3D8SetRenderState(TableFog() ? D3DRS_FOGTABLEMODE : D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    RwD3D8SetRenderState(D3DRS_FOGCOLOR, 0);
    RwD3D8SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    RwD3D8SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    RwD3D8SetRenderState(D3DRS_ZWRITEENABLE, 1);
    RwD3D8SetRenderState(D3DRS_ZENABLE, 1);
    for (RwUInt32 stage = 0; stage < rwD3D8STAGECOUNT; ++stage) {
        gD3D8.device->SetTexture(stage, nullptr);
        RwD3D8SetTextureStageState(stage, D3DTSS_MINFILTER, filter);
        RwD3D8SetTextureStageState(stage, D3DTSS_MAGFILTER, filter);
        RwD3D8SetTextureStageState(stage, D3DTSS_MIPFILTER, 0);
        RwD3D8SetTextureStageState(stage, D3DTSS_ADDRESSU, 1);
        RwD3D8SetTextureStageState(stage, D3DTSS_ADDRESSV, 1);
        RwD3D8SetTextureStageState(stage, D3DTSS_BORDERCOLOR, 0xFF000000u);
    }
    RequestCommonTail();
    // Flushed here so that the device already holds the starting states on return.
    RwD3D8RenderStateFlush();
}

// Rebuilds the device states from the engine values after the device has lost them. Rasters and
// both alpha flags are not carried over, and the blend factors return to their defaults.
void RwD3D8RenderStateRestore(void)
{
    ResetCaches();
    RwD3D8SetRenderState(D3DRS_FOGDENSITY, FloatBits(gCache.fogDensity));
    RwD3D8SetRenderState(D3DRS_FOGENABLE, gCache.fogEnabled ? 1 : 0);
    RwD3D8SetRenderState(TableFog() ? D3DRS_FOGTABLEMODE : D3DRS_FOGVERTEXMODE, kFogType[gCache.fogType]);
    RwD3D8SetRenderState(D3DRS_FOGCOLOR, gCache.fogColour);
    RwD3D8SetRenderState(D3DRS_SHADEMODE, gCache.shadeMode);
    RwD3D8SetRenderState(D3DRS_ZWRITEENABLE, gCache.zWrite ? 1 : 0);
    RwD3D8SetRenderState(D3DRS_ZFUNC, gCache.zTest ? D3DCMP_LESSEQUAL : D3DCMP_ALWAYS);
    // The same rule as in SetZTest and SetZWrite, worked out from both flags at once because the
    // cache no longer knows the old value.
    RwD3D8SetRenderState(D3DRS_ZENABLE, (gCache.zTest || gCache.zWrite) ? 1 : 0);
    // The engine level compares stencil sets with its own values, so the device
    // must hold them again. Zeros stay unsent: enable and reference are 0 on a
    // reset device, the operations and function are 0 only before any set (the
    // device takes no 0 there), and the masks' cache starts from 0.
    for (RwUInt32 i = 0; i < 8; ++i)
        if (gCache.stencil[i]) RwD3D8SetRenderState(D3DRS_STENCILENABLE + i, gCache.stencil[i]);
    for (RwUInt32 stage = 0; stage < rwD3D8STAGECOUNT; ++stage) {
        StageEngine &s = gCache.stages[stage];
        gD3D8.device->SetTexture(stage, nullptr);
        // Forgetting the raster matters: otherwise binding the same one again would be skipped and
        // the stage would stay without a texture.
        s.raster = nullptr;
        RequestFilter(stage, s.filter);
        RwD3D8SetTextureStageState(stage, D3DTSS_ADDRESSU, s.addressU);
        RwD3D8SetTextureStageState(stage, D3DTSS_ADDRESSV, s.addressV);
        RwD3D8SetTextureStageState(stage, D3DTSS_BORDERCOLOR, s.borderColour);
        // Stage 0 gets its operations from RequestCommonTail, so the loop disables just the stages
        // above it.
        if (stage > 0) {
            RwD3D8SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
            RwD3D8SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        }
    }
    // No raster is bound any more and the common tail turns blending off, so both flags must be
    // FALSE for the next alpha change to be noticed.
    gCache.textureAlpha = gCache.vertexAlpha = FALSE;
    RequestCommonTail();
    RwD3D8RenderStateFlush();
}
