/*
 * Takes the engine through its life cycle of init, open, start, stop, close and term, and passes
 * device requests and immediate-mode drawing to the driver. State lives in one current instance: a
 * static one before opening and after closing, and a heap block with room for module data in
 * between. Opening and closing copy the base part of the instance across, so settings survive the
 * switch. Starting brings up the driver before the modules, and stopping closes the modules before
 * the driver. Queries go through one request function that supplies defaults for drivers that
 * don't answer.
 */
#include "RwEngine.h"

#include <cstring>

#include "RwCoreModules.h"
#include "RwFile.h"
#include "RwFrame.h"
#include "RwImage.h"
#include "RwMatrix.h"
#include "RwResources.h"
#include "RwStream.h"
#include "RwString.h"

RwEngineInstance *RwEngineInstanceCurrent = nullptr;

namespace {

// Current before RwEngineOpen succeeds and again after RwEngineClose; it has no
// room for module data.
RwEngineInstance gStaticInstance;
// Raised by a successful RwEngineOpenInstance and lowered by RwEngineClose; RwEngineTerm refuses
// while it isn't zero.
RwInt32 gOpenCount = 0;
// Its sizeOfStruct is the size of the heap instance, base part plus module data.
RwPluginRegistry gEngineRegistry = rwPLUGINREGISTRYINIT(sizeof(RwEngineInstance));
RwDeviceGetFunction gGetDevice = nullptr;
// Whether the modules are open: a stop the driver refused has closed them
// already, and a retried stop must not close them twice.
bool gModulesOpen = false;

const char kOnlySubSystemName[] = "Only rendering sub system";

// size is the number of bytes the module gets inside the instance, and may be 0 as for the string
// module. The registry hands open and close the offset of that area.
struct CoreModule {
    RwUInt32 id;
    RwInt32 size;
    RwEngineModuleFunction open;
    RwEngineModuleFunction close;
};

// Registration order is also the open order at RwEngineStart.
const CoreModule kCoreModules[] = {
    {rwID_ERRORMODULE, sizeof(RwError), RwErrorModuleOpen, RwErrorModuleClose},
    {rwID_VECTORMODULE, rwVECTORMODULESIZE, RwVectorModuleOpen, RwVectorModuleClose},
    {rwID_STRINGMODULE, 0, RwStringModuleOpen, RwStringModuleClose},
    {rwID_MATRIXMODULE, rwMATRIXMODULESIZE, RwMatrixModuleOpen, RwMatrixModuleClose},
    {rwID_FRAMEMODULE, sizeof(RwFreeList *), RwFrameModuleOpen, RwFrameModuleClose},
    {rwID_STREAMMODULE, sizeof(RwFreeList *), RwStreamModuleOpen, RwStreamModuleClose},
    {rwID_CAMERAMODULE, rwCAMERAMODULESIZE, RwCameraModuleOpen, RwCameraModuleClose},
    {rwID_IMAGEMODULE, rwIMAGEMODULESIZE, RwImageModuleOpen, RwImageModuleClose},
    {rwID_RASTERMODULE, rwRASTERMODULESIZE, RwRasterModuleOpen, RwRasterModuleClose},
    {rwID_TEXTUREMODULE, rwTEXTUREMODULESIZE, RwTextureModuleOpen, RwTextureModuleClose},
    {rwID_PIPEMODULE, rwPIPEMODULESIZE, RxPipelineModuleOpen, RxPipelineModuleClose},
    {rwID_IMMEDIATEMODULE, rwIMMEDIATEMODULESIZE, RwImm3DModuleOpen, RwImm3DModuleClose},
    {rwID_RESOURCESMODULE, rwRESOURCESMODULESIZE, RwResourcesModuleOpen, RwResourcesModuleClose},
};

// Reads through the current instance, so the result changes when RwEngineOpenInstance or
// RwEngineClose switches instances.
RwDevice &Device() { return RWSRCGLOBAL(dOpenDevice); }

RwBool Request(RwInt32 request, void *out, void *inOut, RwInt32 in)
{
    return RwEngineSystemRequest(&Device(), request, out, inOut, in);
}

}  // namespace

// Read when RwEngineOpen runs, so a change made later has no effect on a device that is already
// open. Null restores the default driver.
RwBool RwEngineSetDeviceGetFunction(RwDeviceGetFunction getDevice)
{
    gGetDevice = getDevice;
    return TRUE;
}

RwDeviceGetFunction RwEngineGetDeviceGetFunction(void)
{
    return gGetDevice ? gGetDevice : RwDeviceGetDefault;
}

RwBool RwEngineRegisterCoreModules(void)
{
    RwBool ok = TRUE;
    // A failed registration doesn't end the loop; RwEngineInit reacts to the FALSE by closing the
    // whole registry.
    for (const CoreModule &m : kCoreModules)
        if (RwEngineRegisterPlugin(m.size, m.id, m.open, m.close) < 0) ok = FALSE;
    return ok;
}

RwBool RwEngineInit(const RwMemoryFunctions *memoryFunctions, RwUInt32 flags)
{
    RwEngineInstanceCurrent = &gStaticInstance;
    // Bit 0 picks the pair of functions behind memoryAlloc and memoryFree; other bits are ignored
    // here.
    if (flags & 1) {
        RWSRCGLOBAL(memoryAlloc) = RwEngineFreeListAllocPlain;
        RWSRCGLOBAL(memoryFree) = RwEngineFreeListFreePlain;
    } else {
        RWSRCGLOBAL(memoryAlloc) = RwFreeListAlloc;
        RWSRCGLOBAL(memoryFree) = RwFreeListFree;
    }
    // A second init without a term in between ends here, before anything is installed twice.
    if (RWSRCGLOBAL(engineStatus) != rwENGINESTATENONE) return FALSE;

    // The services are installed in this order, and the failure paths below close them in reverse.
    RwStringFunctionsInstall();
    RwMemoryFunctionsInstall(memoryFunctions);
    RwFileFunctionsInstall();
    if (!RwPluginRegistryOpen()) {
        RwFileFunctionsClose();
        RwMemoryFunctionsClose();
        RwStringFunctionsClose();
        return FALSE;
    }
    if (!RwEngineRegisterCoreModules()) {
        RwPluginRegistryClose();
        RwFileFunctionsClose();
        RwMemoryFunctionsClose();
        RwStringFunctionsClose();
        return FALSE;
    }
    RWSRCGLOBAL(engineStatus) = rwENGINESTATEINITED;
    return TRUE;
}

RwBool RwEngineOpenInstance(RwDevice *device, RwEngineOpenParams *params)
{
    // The size is fixed now, so modules and engine plugins that need instance data must be
    // registered before the engine is opened.
    const RwInt32 size = gEngineRegistry.sizeOfStruct;
    RwEngineInstance *instance = (RwEngineInstance *)RwMalloc((size_t)size);
    if (instance == nullptr) {
        RwErrorReport(E_RW_NOMEM, size);
        return FALSE;
    }
    // Carries over what RwEngineInit stored, such as the memory and file functions. Module data
    // behind the base part stays uninitialised until RwEngineStart opens the modules.
    std::memcpy((void *)instance, (const void *)&gStaticInstance, sizeof(RwEngineInstance));
    RwEngineInstanceCurrent = instance;

    // The driver receives the address of the instance's device record, which Device() and later
    // requests read.
    RwEngineSystemRequest(device, rwDEVICESYSTEMREGISTER, &instance->dOpenDevice,
                          &instance->memoryFuncs, 0);
    if (!RwEngineSystemRequest(device, rwDEVICESYSTEMOPEN, nullptr, params, 0)) {
        // Copied back and made current before the free, so no global is read through a released
        // block.
        std::memcpy((void *)&gStaticInstance, (const void *)instance, sizeof(RwEngineInstance));
        RwEngineInstanceCurrent = &gStaticInstance;
        RwFree(instance);
        return FALSE;
    }
    // Asks for the table of standard functions that camera calls such as begin, end and clear
    // index by slot number.
    RwEngineSystemRequest(device, rwDEVICESYSTEMSTANDARDS, &instance->stdFunc, nullptr,
                          rwSTANDARDNUMOFSTANDARD);
    ++gOpenCount;
    return TRUE;
}

RwBool RwEngineOpen(RwEngineOpenParams *params)
{
    // Gives the status check an instance to read even if RwEngineInit has not run.
    if (RwEngineInstanceCurrent == nullptr) RwEngineInstanceCurrent = &gStaticInstance;
    if (RWSRCGLOBAL(engineStatus) != rwENGINESTATEINITED) {
        RwErrorReport(E_RW_BADENGINESTATE);
        return FALSE;
    }
    if (params == nullptr) {
        RwErrorReport(E_RW_NULLP);
        return FALSE;
    }
    // The first call picks the device function, the second runs it.
    RwDevice *device = RwEngineGetDeviceGetFunction()();
    if (device == nullptr) return FALSE;
    if (!RwEngineOpenInstance(device, params)) return FALSE;
    // Written to the heap instance, which RwEngineOpenInstance has made current.
    RWSRCGLOBAL(engineStatus) = rwENGINESTATEOPENED;
    return TRUE;
}

RwBool RwEngineStart(void)
{
    if (!Request(rwDEVICESYSTEMSTART, nullptr, nullptr, 0)) return FALSE;
    // Runs the open function of the registered modules on the instance. If that fails, the driver
    // just started is stopped again and the status stays opened.
    if (!RwPluginRegistryInitObject(&gEngineRegistry, RwEngineInstanceCurrent)) {
        Request(rwDEVICESYSTEMSTOP, nullptr, nullptr, 0);
        return FALSE;
    }
    gModulesOpen = true;
    // Waits until the modules are open, then passes the device's gamma value to the image code.
    RwImageSetGamma(Device().gammaCorrection);
    Request(rwDEVICESYSTEMFINALIZESTART, nullptr, nullptr, 0);
    RWSRCGLOBAL(engineStatus) = rwENGINESTATESTARTED;
    return TRUE;
}

RwBool RwEngineStop(void)
{
    // Tells the driver about the stop while the modules and their data still exist.
    Request(rwDEVICESYSTEMINITIATESTOP, nullptr, nullptr, 0);
    if (gModulesOpen) RwPluginRegistryDeInitObject(&gEngineRegistry, RwEngineInstanceCurrent);
    gModulesOpen = false;
    // On refusal the status stays started and the caller may try again; gModulesOpen then skips
    // the module shutdown.
    if (!Request(rwDEVICESYSTEMSTOP, nullptr, nullptr, 0)) return FALSE;
    RWSRCGLOBAL(engineStatus) = rwENGINESTATEOPENED;
    return TRUE;
}

RwBool RwEngineClose(void)
{
    if (!Request(rwDEVICESYSTEMCLOSE, nullptr, nullptr, 0)) return FALSE;
    RwEngineInstance *instance = RwEngineInstanceCurrent;
    // Saves the base part, so that the engine can be opened again without another RwEngineInit.
    // The copy and the pointer switch must come before the free.
    std::memcpy((void *)&gStaticInstance, (const void *)instance, sizeof(RwEngineInstance));
    RwEngineInstanceCurrent = &gStaticInstance;
    RwFree(instance);
    --gOpenCount;
    // Goes to the static instance, which is current again by now.
    RWSRCGLOBAL(engineStatus) = rwENGINESTATEINITED;
    return TRUE;
}

RwBool RwEngineTerm(void)
{
    if (gOpenCount != 0) return FALSE;
    RwPluginRegistryClose();
    RwFileFunctionsClose();
    RwMemoryFunctionsClose();
    // Term may be called without any init, when there is no instance to write to.
    if (RwEngineInstanceCurrent) RWSRCGLOBAL(engineStatus) = rwENGINESTATENONE;
    return TRUE;
}

// Returns the plugin's offset in the instance, or a negative value on failure. The same registry
// holds the core modules.
RwInt32 RwEngineRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwEngineModuleFunction open,
                               RwEngineModuleFunction close)
{
    return RwPluginRegistryAddPlugin(&gEngineRegistry, size, pluginID, open, close, nullptr);
}

RwInt32 RwEngineGetPluginOffset(RwUInt32 pluginID)
{
    return RwPluginRegistryGetPluginOffset(&gEngineRegistry, pluginID);
}

RwPluginRegistry *RwEngineGetPluginRegistry(void) { return &gEngineRegistry; }
RwInt32 RwEngineGetVersion(void) { return rwLIBRARYVERSION; }
RwInt32 RwEngineGetOpenCount(void) { return gOpenCount; }
void *RwEngineGetReservedPointer(void) { return RWSRCGLOBAL(reserved); }
RwFileFunctions *RwEngineGetFileFunctions(void) { return &RWSRCGLOBAL(fileFuncs); }

RwBool RwEngineSystemRequest(RwDevice *device, RwInt32 request, void *out, void *inOut, RwInt32 in)
{
    // The driver is asked first. A missing handler and a FALSE answer both lead to the defaults
    // below, so a driver may leave out the requests listed there.
    if (device->system && device->system(request, out, inOut, in)) return TRUE;
    switch (request) {
    // Plain notifications; a driver that ignores them has not failed.
    case rwDEVICESYSTEMFINALIZESTART:
    case rwDEVICESYSTEMINITIATESTOP:
        return TRUE;
    case rwDEVICESYSTEMGETNUMSUBSYSTEMS:
        *(RwInt32 *)out = 1;
        return TRUE;
    case rwDEVICESYSTEMGETSUBSYSTEMINFO:
        // The default describes a single subsystem with index 0, so index 1 falls through to the
        // error report.
        if (in != 0) break;
        RWSRCGLOBAL(stringFuncs).vecStrcpy(((RwSubSystemInfo *)out)->name, kOnlySubSystemName);
        return TRUE;
    case rwDEVICESYSTEMGETCURRENTSUBSYSTEM:
        *(RwInt32 *)out = 0;
        return TRUE;
    case rwDEVICESYSTEMSETSUBSYSTEM:
        if (in != 0) break;
        return TRUE;
    default:
        break;
    }
    RwErrorReport(E_RW_SYSTEMREQUEST, request);
    return FALSE;
}

RwInt32 RwEngineGetSubSystemCount(void)
{
    RwInt32 count = 0;
    // The result needs no check, because the fallback answers 1 if the driver doesn't.
    Request(rwDEVICESYSTEMGETNUMSUBSYSTEMS, &count, nullptr, 0);
    return count;
}

RwSubSystemInfo *RwEngineGetSubSystemInfo(RwSubSystemInfo *info, RwInt32 index)
{
    return Request(rwDEVICESYSTEMGETSUBSYSTEMINFO, info, nullptr, index) ? info : nullptr;
}

RwInt32 RwEngineGetCurrentSubSystem(void)
{
    RwInt32 index = 0;
    Request(rwDEVICESYSTEMGETCURRENTSUBSYSTEM, &index, nullptr, 0);
    return index;
}

RwBool RwEngineSetSubSystem(RwInt32 index)
{
    return Request(rwDEVICESYSTEMSETSUBSYSTEM, nullptr, nullptr, index);
}

RwInt32 RwEngineGetVideoModeCount(void)
{
    RwInt32 count = 0;
    // There is no default for video modes, so a driver without support gives -1, which differs
    // from an empty list of 0.
    return Request(rwDEVICESYSTEMGETNUMMODES, &count, nullptr, 0) ? count : -1;
}

RwVideoMode *RwEngineGetVideoModeInfo(RwVideoMode *mode, RwInt32 index)
{
    return Request(rwDEVICESYSTEMGETMODEINFO, mode, nullptr, index) ? mode : nullptr;
}

RwInt32 RwEngineGetCurrentVideoMode(void)
{
    RwInt32 index = 0;
    return Request(rwDEVICESYSTEMGETMODE, &index, nullptr, 0) ? index : -1;
}

RwBool RwEngineSetVideoMode(RwInt32 index)
{
    return Request(rwDEVICESYSTEMUSEMODE, nullptr, nullptr, index);
}

RwBool RwEngineNotifyRequest8(RwInt32 value)
{
    return Request(rwDEVICESYSTEMREQUEST8, nullptr, nullptr, value);
}

RwInt32 RwEngineQueryRequest12(void)
{
    RwInt32 value = 0;
    // A refused request is reported as -1 instead of the zero the variable starts with.
    return Request(rwDEVICESYSTEMREQUEST12, &value, nullptr, 0) ? value : -1;
}

RwInt32 RwEngineQueryRequest19(void)
{
    RwInt32 value = 0;
    return Request(rwDEVICESYSTEMREQUEST19, &value, nullptr, 0) ? value : -1;
}

// The camera code fits its depth mapping into this range, so both values must be set before a
// camera is created.
RwReal RwEngineGetZBufferNear(void) { return Device().zBufferNear; }
RwReal RwEngineGetZBufferFar(void) { return Device().zBufferFar; }

RwBool RwRenderStateSet(RwInt32 state, void *value)
{
    // States can be set only between begin and end of a camera update, while curCamera is set.
    // Reading them has no such condition.
    if (RWSRCGLOBAL(curCamera) == nullptr) {
        RwErrorReport(E_RW_RENDERSTATEOUTSIDEUPDATE);
        return FALSE;
    }
    return Device().renderStateSet(state, value);
}

RwBool RwRenderStateGet(RwInt32 state, void *value) { return Device().renderStateGet(state, value); }

// The immediate-mode calls hand their arguments to the driver unchecked and return its result;
// valid counts and indices are up to the caller.
RwBool RwImm2DRenderLine(RwImm2DVertex *vertices, RwInt32 numVertices, RwInt32 vert1, RwInt32 vert2)
{
    return Device().im2DRenderLine(vertices, numVertices, vert1, vert2);
}

RwBool RwImm2DRenderTriangle(RwImm2DVertex *vertices, RwInt32 numVertices, RwInt32 vert1,
                             RwInt32 vert2, RwInt32 vert3)
{
    return Device().im2DRenderTriangle(vertices, numVertices, vert1, vert2, vert3);
}

RwBool RwImm2DRenderPrimitive(RwInt32 primType, RwImm2DVertex *vertices, RwInt32 numVertices)
{
    return Device().im2DRenderPrimitive(primType, vertices, numVertices);
}

RwBool RwImm2DRenderIndexedPrimitive(RwInt32 primType, RwImm2DVertex *vertices, RwInt32 numVertices,
                                     RwUInt16 *indices, RwInt32 numIndices)
{
    return Device().im2DRenderIndexedPrimitive(primType, vertices, numVertices, indices, numIndices);
}
