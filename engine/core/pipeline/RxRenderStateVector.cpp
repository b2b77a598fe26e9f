// Snapshots of the driver's render states for the submit nodes.
#include "RwEngine.h"
#include "RwError.h"
#include "RwMemory.h"
#include "RxGenericNodes.h"
#include "RxPipeline.h"
#include "RxPipelineInternal.h"

namespace {

// Starting values used before the engine runs: Gouraud shading, source-alpha blending, depth test
// and write on, no texture. The vertex-alpha and alpha-primitive-buffer flags stay off.
void FillDefaults(RxRenderStateVector *v)
{
    v->flags = rxRENDERSTATEFLAG_TEXTUREPERSPECTIVE | rxRENDERSTATEFLAG_ZTEST | rxRENDERSTATEFLAG_ZWRITE;
    v->shadeMode = rwSHADEMODEGOURAUD;
    v->srcBlend = rwBLENDSRCALPHA;
    v->destBlend = rwBLENDINVSRCALPHA;
    v->textureRaster = nullptr;
    v->addressModeU = rwTEXTUREADDRESSWRAP;
    v->addressModeV = rwTEXTUREADDRESSWRAP;
    v->filterMode = rwFILTERLINEAR;
    v->borderColor = 0xFFFFFFFFu;
    v->fogType = 0;
    v->fogColor = 0xFFFFFFFFu;
    v->fogTable = 0;
}

// The null test comes first because RWSRCGLOBAL reads through the current instance.
bool EngineStarted() { return RwEngineInstanceCurrent != nullptr && RWSRCGLOBAL(engineStatus) == rwENGINESTATESTARTED; }

}  // namespace

// Writes the default states into the given vector. With the engine started it copies the module's
// defaults; before that it accepts just the module's own vector, as RxPipelineModuleOpen passes
// it, and fills in the built-in values.
RxRenderStateVector *RxRenderStateVectorSetDefaultRenderStateVector(RxRenderStateVector *vector)
{
    if (vector == nullptr) {
        RwErrorReport(E_RW_NULLP);
        return nullptr;
    }
    if (EngineStarted()) {
        *vector = RxPipelineModuleGetData()->defaultRenderStateVector;
        return vector;
    }
    // Before the start there are no established defaults to copy, so any other vector is refused.
    if (vector != &RxPipelineModuleGetData()->defaultRenderStateVector) {
        RwErrorReport(E_RX_ENGINENOTSTARTED);
        return nullptr;
    }
    FillDefaults(vector);
    return vector;
}

// Returns the shared vector itself, not a copy. A change made through it shows up in later
// RxRenderStateVectorCreate(FALSE) calls and in packets without a vector of their own.
RxRenderStateVector *RxRenderStateVectorGetDefaultRenderStateVector(void)
{
    if (!EngineStarted()) {
        RwErrorReport(E_RX_ENGINENOTSTARTED);
        return nullptr;
    }
    return &RxPipelineModuleGetData()->defaultRenderStateVector;
}

namespace {

// Reads a state into a pointer-sized word, so a raster pointer and a 32-bit
// value both fit; a state the driver refuses reads as 0.
uintptr_t ReadState(RwRenderState state, RwBool *ok = nullptr)
{
    // Starts at zero so that a driver writing just 32 bits leaves no stray upper half.
    uintptr_t value = 0;
    RwBool got = RwRenderStateGet(state, &value);
    if (ok != nullptr) *ok = got;
    return got ? value : 0;
}

}  // namespace

// Overwrites the whole vector with what the driver reports now. A state the driver refuses reads
// as 0, which leaves its flag clear or its field zero.
RxRenderStateVector *RxRenderStateVectorLoadDriverState(RxRenderStateVector *vector)
{
    if (vector == nullptr) {
        RwErrorReport(E_RW_NULLP);
        return nullptr;
    }
    vector->flags = 0;
    if (ReadState(rwRENDERSTATETEXTUREPERSPECTIVE)) vector->flags |= rxRENDERSTATEFLAG_TEXTUREPERSPECTIVE;
    if (ReadState(rwRENDERSTATEZTESTENABLE)) vector->flags |= rxRENDERSTATEFLAG_ZTEST;
    if (ReadState(rwRENDERSTATEZWRITEENABLE)) vector->flags |= rxRENDERSTATEFLAG_ZWRITE;
    if (ReadState(rwRENDERSTATEALPHAPRIMITIVEBUFFER)) vector->flags |= rxRENDERSTATEFLAG_ALPHAPRIMITIVEBUFFER;
    if (ReadState(rwRENDERSTATEVERTEXALPHAENABLE)) vector->flags |= rxRENDERSTATEFLAG_VERTEXALPHA;
    vector->shadeMode = (RwShadeMode)ReadState(rwRENDERSTATESHADEMODE);
    vector->srcBlend = (RwBlendFunction)ReadState(rwRENDERSTATESRCBLEND);
    vector->destBlend = (RwBlendFunction)ReadState(rwRENDERSTATEDESTBLEND);
    vector->textureRaster = (RwRaster *)ReadState(rwRENDERSTATETEXTURERASTER);
    // The combined address state serves both axes if the driver answers it; otherwise U and V are
    // read one by one. A separate success flag is needed because a value of 0 alone would not tell
    // a refusal from an answer.
    RwBool both = FALSE;
    uintptr_t address = ReadState(rwRENDERSTATETEXTUREADDRESS, &both);
    vector->addressModeU = (RwTextureAddressMode)(both ? address : ReadState(rwRENDERSTATETEXTUREADDRESSU));
    vector->addressModeV = (RwTextureAddressMode)(both ? address : ReadState(rwRENDERSTATETEXTUREADDRESSV));
    vector->filterMode = (RwTextureFilterMode)ReadState(rwRENDERSTATETEXTUREFILTER);
    vector->borderColor = (RwUInt32)ReadState(rwRENDERSTATEBORDERCOLOR);
    vector->fogType = (RwInt32)ReadState(rwRENDERSTATEFOGTYPE);
    vector->fogColor = (RwUInt32)ReadState(rwRENDERSTATEFOGCOLOR);
    vector->fogTable = (RwUInt32)ReadState(rwRENDERSTATEFOGTABLE);
    return vector;
}

// Allocates a vector holding the driver's present states or, with FALSE, the module's defaults.
// The receiver releases it with RxRenderStateVectorDestroy.
RxRenderStateVector *RxRenderStateVectorCreate(RwBool current)
{
    if (!EngineStarted()) {
        RwErrorReport(E_RX_ENGINENOTSTARTED);
        return nullptr;
    }
    auto *vector = (RxRenderStateVector *)RwMalloc(sizeof(RxRenderStateVector));
    if (vector == nullptr) {
        RwErrorReport(E_RW_NOMEM, (RwUInt32)sizeof(RxRenderStateVector));
        return nullptr;
    }
    if (current) return RxRenderStateVectorLoadDriverState(vector);
    *vector = RxPipelineModuleGetData()->defaultRenderStateVector;
    return vector;
}

void RxRenderStateVectorDestroy(RxRenderStateVector *vector)
{
    if (vector == nullptr) {
        RwErrorReport(E_RW_NULLP);
        return;
    }
    RwFree(vector);
}

// The result points into the packet's cluster or at the module's defaults. It must not be freed,
// and in the first case it lasts no longer than the cluster's data.
const RxRenderStateVector *rxPacketRenderStateVector(RxPacket *packet)
{
    RxCluster *cluster = RxPacketGetNodeCluster(packet, 3);
    if (cluster != nullptr && cluster->data != nullptr) return (const RxRenderStateVector *)cluster->data;
    return &RxPipelineModuleGetData()->defaultRenderStateVector;
}

void rxRenderStateVectorSubmitTexture(const RxRenderStateVector *rs)
{
    // Without a raster the filter and address states are not sent, so the driver keeps its
    // previous ones.
    if (rs->textureRaster == nullptr) {
        RwRenderStateSet(rwRENDERSTATETEXTURERASTER, nullptr);
        return;
    }
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, rs->textureRaster);
    RwRenderStateSet(rwRENDERSTATETEXTUREFILTER, (void *)(uintptr_t)rs->filterMode);
    // Equal modes go out in one call. Wrap on U with clamp on V takes two, as the combined state
    // holds a single value.
    if (rs->addressModeU == rs->addressModeV) {
        RwRenderStateSet(rwRENDERSTATETEXTUREADDRESS, (void *)(uintptr_t)rs->addressModeU);
    } else {
        RwRenderStateSet(rwRENDERSTATETEXTUREADDRESSU, (void *)(uintptr_t)rs->addressModeU);
        RwRenderStateSet(rwRENDERSTATETEXTUREADDRESSV, (void *)(uintptr_t)rs->addressModeV);
    }
}
