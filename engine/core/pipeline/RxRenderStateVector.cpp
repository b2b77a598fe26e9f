// Snapshots of the driver's render states for the submit nodes.
#include "RwEngine.h"
#include "RwError.h"
#include "RxPipeline.h"

namespace {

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

bool EngineStarted() { return RwEngineInstanceCurrent != nullptr && RWSRCGLOBAL(engineStatus) == rwENGINESTATESTARTED; }

}  // namespace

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
    if (vector != &RxPipelineModuleGetData()->defaultRenderStateVector) {
        RwErrorReport(E_RX_ENGINENOTSTARTED);
        return nullptr;
    }
    FillDefaults(vector);
    return vector;
}

RxRenderStateVector *RxRenderStateVectorGetDefaultRenderStateVector(void)
{
    if (!EngineStarted()) {
        RwErrorReport(E_RX_ENGINENOTSTARTED);
        return nullptr;
    }
    return &RxPipelineModuleGetData()->defaultRenderStateVector;
}
