#include "RwError.h"

#include "RwEngine.h"

namespace {

// Offset of the stored error in the instance; valid while the module is open.
RwInt32 gErrorOffset = 0;
RwInt32 gErrorOpenCount = 0;

RwError *StoredError()
{
    // The error module opens only on the open instance, at RwEngineStart.
    if (gErrorOpenCount == 0 || RwEngineInstanceCurrent == nullptr) return nullptr;
    return RWENGINEMODULE(gErrorOffset, RwError);
}

}  // namespace

RwInt32 RwErrorCode(RwInt32 code, ...) { return code; }

RwError *RwErrorSet(RwError *error)
{
    RwError *stored = StoredError();
    if (stored == nullptr) return error;
    if (stored->pluginID != 0 || stored->errorCode != E_RW_NOERROR) return error;
    stored->pluginID = (error->errorCode & (RwInt32)0x80000000) ? 0 : error->pluginID;
    stored->errorCode = error->errorCode;
    return error;
}

RwError *RwErrorGet(RwError *error)
{
    RwError *stored = StoredError();
    if (stored == nullptr) {
        error->pluginID = 0;
        error->errorCode = E_RW_NOERROR;
        return error;
    }
    *error = *stored;
    stored->pluginID = 0;
    stored->errorCode = E_RW_NOERROR;
    return error;
}

void *RwErrorModuleOpen(void *instance, RwInt32 offset, RwInt32 /*size*/)
{
    gErrorOffset = offset;
    RwError *stored = (RwError *)(void *)((RwUInt8 *)instance + offset);
    stored->pluginID = 0;
    stored->errorCode = E_RW_NOERROR;
    ++gErrorOpenCount;
    return instance;
}

void *RwErrorModuleClose(void *instance, RwInt32 /*offset*/, RwInt32 /*size*/)
{
    --gErrorOpenCount;
    return instance;
}
