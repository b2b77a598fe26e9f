// The material effects pipelines (the Direct3D 8 all-in-one nodes with the
// effects' render callback), the device capabilities the passes choose by,
// and the four version 1.0 pixel shaders of devices that have them.
#include "MatFXInternal.h"
#include "RpWorldPipelines.h"
#include "RwD3D8.h"
#include "RwD3D8Draw.h"

// Filled by RpMatFXPipelinesOpen, emptied by RpMatFXPipelinesClose and read by the render passes
// in between. A pixel shader handle of 0 means that the device has no such shader.
RpMatFXDeviceData gMatFXDevice = {};

namespace {

// Register types and modifiers of version 1.x shader tokens.
constexpr RwUInt32 kTemp = 0, kInput = 1, kConst = 2, kTexture = 3;
constexpr RwUInt32 kAll = 0x00E40000, kAlpha = 0x00FF0000; // swizzles: xyzw, wwww
constexpr RwUInt32 kComplement = 0x06000000;               // 1 - x

// The top bit marks a parameter token, the type starts at bit 28 and the mask 0x000F0000 writes
// all four components. Dst(kTexture, 1) is 0xB00F0001.
constexpr RwUInt32 Dst(RwUInt32 type, RwUInt32 n) { return 0x80000000u | type << 28 | 0x000F0000u | n; }
// A source token has a swizzle where the destination has its write mask. Src(kConst, 0) is
// 0xA0E40000, and one minus the alpha of texture 0 is 0xB6FF0000.
constexpr RwUInt32 Src(RwUInt32 type, RwUInt32 n, RwUInt32 swizzle = kAll, RwUInt32 modifier = 0)
{
    return 0x80000000u | type << 28 | swizzle | modifier | n;
}

// The first token of a shader gives its kind and version, with 1.0 in the low 16 bits; the last
// one closes the token stream.
constexpr RwUInt32 kVersion = 0xFFFF0100, kEnd = 0x0000FFFF;
// Instruction codes. In the tables below each is followed by its destination and then its sources;
// kTex has a destination only.
constexpr RwUInt32 kAdd = 2, kMad = 4, kMul = 5, kTex = 0x42;

// t0 x (1 - a(t0)) x D + t1 x a(t1) x D
constexpr RwUInt32 kBump[] = {
    kVersion,
    kTex, Dst(kTexture, 0),
    kTex, Dst(kTexture, 1),
    kMul, Dst(kTemp, 0), Src(kTexture, 0), Src(kTexture, 0, kAlpha, kComplement),
    kMul, Dst(kTemp, 1), Src(kTexture, 1), Src(kTexture, 1, kAlpha),
    kAdd, Dst(kTemp, 0), Src(kTemp, 0), Src(kTemp, 1),
    kMul, Dst(kTemp, 0), Src(kTemp, 0), Src(kInput, 0),
    kEnd,
};

// t0 x D + t1 x a(t1) x c0
constexpr RwUInt32 kEnvWithBase[] = {
    kVersion,
    kTex, Dst(kTexture, 0),
    kTex, Dst(kTexture, 1),
    kMul, Dst(kTemp, 0), Src(kTexture, 0), Src(kInput, 0),
    kMul, Dst(kTemp, 1), Src(kTexture, 1), Src(kTexture, 1, kAlpha),
    kMad, Dst(kTemp, 0), Src(kTemp, 1), Src(kConst, 0), Src(kTemp, 0),
    kEnd,
};

// t0 x a(t0) x c0 + D
constexpr RwUInt32 kEnvAlone[] = {
    kVersion,
    kTex, Dst(kTexture, 0),
    kMul, Dst(kTemp, 0), Src(kTexture, 0), Src(kTexture, 0, kAlpha),
    kMad, Dst(kTemp, 0), Src(kTemp, 0), Src(kConst, 0), Src(kInput, 0),
    kEnd,
};

// The bump terms + t2 x a(t2) x c0
constexpr RwUInt32 kBumpEnv[] = {
    kVersion,
    kTex, Dst(kTexture, 0),
    kTex, Dst(kTexture, 1),
    kTex, Dst(kTexture, 2),
    kMul, Dst(kTemp, 0), Src(kTexture, 0), Src(kTexture, 0, kAlpha, kComplement),
    kMul, Dst(kTemp, 1), Src(kTexture, 1), Src(kTexture, 1, kAlpha),
    kAdd, Dst(kTemp, 0), Src(kTemp, 0), Src(kTemp, 1),
    kMul, Dst(kTemp, 0), Src(kTemp, 0), Src(kInput, 0),
    kMul, Dst(kTemp, 1), Src(kTexture, 2), Src(kTexture, 2, kAlpha),
    kMad, Dst(kTemp, 0), Src(kTemp, 1), Src(kConst, 0), Src(kTemp, 0),
    kEnd,
};

// The place in this table is the shader's index in gMatFXDevice.pixelShaders, so the order must
// stay that of the rpMATFXSHADER constants.
const RwUInt32 *const kShaders[rpMATFXSHADERCOUNT] = {kBump, kEnvWithBase, kEnvAlone, kBumpEnv};

// A pipeline of the one all-in-one node, owned by the plugin.
RxPipeline *OneNodePipeline(RxNodeDefinition *node)
{
    // The node list can be changed only between lock and unlock, and unlocking makes the pipeline
    // ready to run. A failure at any step destroys the pipeline, so callers get a finished one or
    // null.
    RxPipeline *pipeline = RxPipelineCreate();
    if (pipeline == nullptr) return nullptr;
    pipeline->pluginId = rwID_MATERIALEFFECTSPLUGIN;
    RxPipeline *locked = RxPipelineLock(pipeline);
    if (locked == nullptr || RxPipelineAddFragment(locked, nullptr, node, nullptr) == nullptr ||
        RxPipelineUnlock(locked) == nullptr) {
        RxPipelineDestroy(pipeline);
        return nullptr;
    }
    return pipeline;
}

// The callback belongs to the node inside this pipeline and not to the shared node definition, so
// the node is looked up by its definition's name. Other pipelines made from the same definition
// keep their own callback.
bool UseRenderCallBack(RxPipeline *pipeline, RxNodeDefinition *node)
{
    RxPipelineNode *found = RxPipelineFindNodeByName(pipeline, node->name, nullptr, nullptr);
    if (found == nullptr) return false;
    RxD3D8AllInOneSetRenderCallBack(found, RpMatFXRenderCallBack);
    return true;
}

}  // namespace

// This pipeline has no effects callback yet; RpMatFXPipelinesOpen sets it on the one it keeps.
RxPipeline *RpMatFXAtomicPipelineCreate(void) { return OneNodePipeline(RxNodeDefinitionGetD3D8AtomicAllInOne()); }

RxPipeline *RpMatFXWorldSectorPipelineCreate(void)
{
    return OneNodePipeline(RxNodeDefinitionGetD3D8WorldSectorAllInOne());
}

// Pipelines are required and shaders optional: without a pipeline the result is FALSE, while an
// absent shader only sends the passes down another path. After a failure the pipelines already
// made stay in gMatFXDevice, where RpMatFXPipelinesClose finds them.
RwBool RpMatFXPipelinesOpen(void)
{
    RpMatFXDeviceData &d = gMatFXDevice;
    // The reset forgets earlier handles without freeing them, so a second open needs a close
    // before it.
    d = RpMatFXDeviceData{};
    d.atomicPipeline = RpMatFXAtomicPipelineCreate();
    d.sectorPipeline = RpMatFXWorldSectorPipelineCreate();
    if (d.atomicPipeline == nullptr || d.sectorPipeline == nullptr ||
        !UseRenderCallBack(d.atomicPipeline, RxNodeDefinitionGetD3D8AtomicAllInOne()) ||
        !UseRenderCallBack(d.sectorPipeline, RxNodeDefinitionGetD3D8WorldSectorAllInOne()))
        return FALSE;
    const D3DCAPS8 *caps = RwD3D8GetCaps();
    d.numBlendStages = caps->MaxTextureBlendStages;
    // A pass with two textures needs both a second blending stage and a second texture bound at
    // the same time.
    d.multiTexture = caps->MaxTextureBlendStages >= 2 && caps->MaxSimultaneousTextures >= 2;
    // Holds the capability bit itself, so it is compared with 0. The operation is used on stage 1,
    // and a device with a single stage therefore counts as lacking it.
    d.multiplyAdd = caps->MaxTextureBlendStages >= 2 ? caps->TextureOpCaps & D3DTEXOPCAPS_MULTIPLYADD : 0;
    // The low 16 bits hold the major and minor version, so 1.4 reads as 0x0104 and passes. A
    // shader that cannot be created keeps handle 0, and the others are still tried.
    if ((caps->PixelShaderVersion & 0xFFFF) >= 0x0100)
        for (RwInt32 s = 0; s < rpMATFXSHADERCOUNT; ++s)
            if (!RwD3D8CreatePixelShader(kShaders[s], &d.pixelShaders[s])) d.pixelShaders[s] = 0;
    return TRUE;
}

// Copes with a half-finished open, since each handle is tested before it is freed. The reset at
// the end makes a second close harmless.
RwBool RpMatFXPipelinesClose(void)
{
    RpMatFXDeviceData &d = gMatFXDevice;
    if (d.atomicPipeline != nullptr) RxPipelineDestroy(d.atomicPipeline);
    if (d.sectorPipeline != nullptr) RxPipelineDestroy(d.sectorPipeline);
    for (RwUInt32 &shader : d.pixelShaders)
        if (shader != 0) RwD3D8DeletePixelShader(shader);
    d = RpMatFXDeviceData{};
    return TRUE;
}

// The pipeline exists only after RpMatFXPipelinesOpen, which must have run first.
RpAtomic *RpMatFXAtomicSetPipeline(RpAtomic *atomic) { return RpAtomicSetPipeline(atomic, gMatFXDevice.atomicPipeline); }

RpWorldSector *RpMatFXWorldSectorSetPipeline(RpWorldSector *sector)
{
    return RpWorldSectorSetPipeline(sector, gMatFXDevice.sectorPipeline);
}
