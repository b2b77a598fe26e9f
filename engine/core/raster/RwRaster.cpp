// The raster module and the core's raster operations: every pixel operation
// is the driver's, reached through the standard-function table.
#include "RwRaster.h"

#include "RwResources.h"

namespace {

// Where the module's data sits inside the engine instance. RwRasterModuleOpen sets it, and
// Module() depends on it.
RwInt32 gRasterOffset = 0;
RwInt32 gRasterOpens = 0;
// Starts at the size of a bare RwRaster; its sizeOfStruct decides how large each allocated raster
// is.
RwPluginRegistry gRasterRegistry = rwPLUGINREGISTRYINIT(sizeof(RwRaster));

RwRasterModuleData &Module() { return *RWENGINEMODULE(gRasterOffset, RwRasterModuleData); }

// The meaning of the three arguments belongs to the slot; the driver's result is returned
// unchanged.
RwBool Standard(RwInt32 slot, void *out, void *inOut, RwInt32 in)
{
    return RWSRCGLOBAL(stdFunc).slot[slot](out, inOut, in);
}

}  // namespace

void *RwRasterModuleOpen(void *instance, RwInt32 offset, RwInt32)
{
    gRasterOffset = offset;
    RwRasterModuleData *data = (RwRasterModuleData *)(void *)((RwUInt8 *)instance + offset);
    data->dummyRaster = RwRaster{};
    // The dummy raster fills the bottom slot of the context stack, so there is always a current
    // raster to point at. It has no pixels of its own.
    data->dummyRaster.cFlags = rwRASTERDONTALLOCATE;
    data->rasterSP = 0;
    data->rasterStack[0] = &data->dummyRaster;
    // The entry size is read once, here. Plugins must be registered before the module opens, or
    // their data would have no room in the rasters.
    data->rasterFreeList = RwFreeListCreate(gRasterRegistry.sizeOfStruct, 20, 0);
    if (data->rasterFreeList == nullptr) return nullptr;
    // Counted only once the free list exists, so a failed open leaves the count alone.
    ++gRasterOpens;
    return instance;
}

// Finds its data through the instance it is given, not through Module(). Rasters still alive lose
// their memory along with the free list.
void *RwRasterModuleClose(void *instance, RwInt32 offset, RwInt32)
{
    RwRasterModuleData *data = (RwRasterModuleData *)(void *)((RwUInt8 *)instance + offset);
    if (data->rasterFreeList) RwFreeListDestroy(data->rasterFreeList);
    data->rasterFreeList = nullptr;
    --gRasterOpens;
    return instance;
}

RwInt32 RwRasterModuleGetOpenCount(void) { return gRasterOpens; }

RwRaster *RwRasterCreate(RwInt32 width, RwInt32 height, RwInt32 depth, RwInt32 flags)
{
    RwRaster *raster = (RwRaster *)RwFreeListAllocEntry(Module().rasterFreeList);
    if (raster == nullptr) return nullptr;
    // A top-level raster is its own parent, which is what lets RwRasterSubRaster copy
    // parent->parent without a special case.
    raster->parent = raster;
    raster->cpPixels = nullptr;
    raster->palette = nullptr;
    raster->width = width;
    raster->height = height;
    raster->depth = depth;
    raster->nOffsetX = 0;
    raster->nOffsetY = 0;
    raster->cFlags = 0;
    raster->privateFlags = 0;
    // The type and format asked for, which the device settles; a device that
    // keeps no raster of its own leaves them so.
    raster->cType = (RwUInt8)(flags & rwRASTERTYPEMASK);
    raster->cFormat = (RwUInt8)((flags & rwRASTERFORMATMASK) >> 8);
    // The driver sees a raster whose basic fields are all set. The plugins' constructors have not
    // yet run, so on failure the entry goes back to the free list with no destructor called.
    if (!Standard(rwSTANDARDRASTERCREATE, nullptr, raster, flags)) {
        RwFreeListFreeEntry(Module().rasterFreeList, raster);
        return nullptr;
    }
    RwPluginRegistryInitObject(&gRasterRegistry, raster);
    return raster;
}

// Undoes creation in reverse: plugins let go first, while the driver's part still exists, then the
// driver, and the memory last.
RwBool RwRasterDestroy(RwRaster *raster)
{
    RwPluginRegistryDeInitObject(&gRasterRegistry, raster);
    Standard(rwSTANDARDRASTERDESTROY, nullptr, raster, 0);
    RwFreeListFreeEntry(Module().rasterFreeList, raster);
    return TRUE;
}

// The mip level travels above the low 8 bits of the mode: level 2 with mode 1 is passed as 513.
// Null means the lock failed.
RwUInt8 *RwRasterLock(RwRaster *raster, RwUInt8 level, RwInt32 lockMode)
{
    RwUInt8 *pixels = nullptr;
    if (!Standard(rwSTANDARDRASTERLOCK, &pixels, raster, lockMode + (RwInt32)level * 256)) return nullptr;
    return pixels;
}

RwRaster *RwRasterUnlock(RwRaster *raster)
{
    Standard(rwSTANDARDRASTERUNLOCK, nullptr, raster, 0);
    return raster;
}

RwUInt8 *RwRasterLockPalette(RwRaster *raster, RwInt32 lockMode)
{
    RwUInt8 *palette = nullptr;
    if (!Standard(rwSTANDARDRASTERLOCKPALETTE, &palette, raster, lockMode)) return nullptr;
    return palette;
}

RwRaster *RwRasterUnlockPalette(RwRaster *raster)
{
    Standard(rwSTANDARDRASTERUNLOCKPALETTE, nullptr, raster, 0);
    // The lock flags are cleared here for every driver, whatever its answer.
    raster->privateFlags &= (RwUInt8) ~(rwRASTERPALETTELOCKED | rwRASTERPALETTELOCKEDWRITE);
    return raster;
}

// Without the mipmap bit the answer is 1 and the driver is not asked. A failed query gives -1, so
// callers should test for it before using the count as a loop bound.
RwInt32 RwRasterGetNumLevels(RwRaster *raster)
{
    if (!((raster->cFormat << 8) & rwRASTERFORMATMIPMAP)) return 1;
    RwInt32 count = 0;
    if (!Standard(rwSTANDARDRASTERGETMIPLEVELS, &count, raster, 0)) return -1;
    return count;
}

// The raster must carry rwRASTERDONTALLOCATE. Offsets add up through the parents, so they are
// relative to the top-level raster: a parent at x = 10 and a rect at x = 5 give 15. The size and
// offsets are set before the driver is called and stay changed if it fails, while the parent link
// does not.
RwRaster *RwRasterSubRaster(RwRaster *raster, RwRaster *parent, RwRect *rect)
{
    if (!(raster->cFlags & rwRASTERDONTALLOCATE)) return nullptr;
    raster->width = rect->w;
    raster->height = rect->h;
    raster->nOffsetX = (RwInt16)(parent->nOffsetX + rect->x);
    raster->nOffsetY = (RwInt16)(parent->nOffsetY + rect->y);
    if (!Standard(rwSTANDARDRASTERSUBRASTER, raster, parent, 0)) return nullptr;
    // A sub-raster of a sub-raster refers to the top-level raster.
    raster->parent = parent->parent;
    return raster;
}

RwRaster *RwRasterGetOffset(RwRaster *raster, RwInt16 *x, RwInt16 *y)
{
    *x = raster->nOffsetX;
    *y = raster->nOffsetY;
    return raster;
}

// The stack holds the base raster and nine pushed contexts: a push past them
// or a pop below the base is refused rather than written outside the stack.
RwRaster *RwRasterPushContext(RwRaster *raster)
{
    RwRasterModuleData &m = Module();
    // With room for ten entries, a stack pointer of 9 means full: 9 + 1 is not below 10, so the
    // push is refused.
    if (m.rasterSP + 1 >= rwRASTERCONTEXTSTACKSIZE) {
        RwErrorReport(E_RW_INVALIDPARAM);
        return nullptr;
    }
    // The driver switches first, so a refusal leaves the stack as it was.
    if (!Standard(rwSTANDARDSETRASTERCONTEXT, nullptr, raster, 0)) return nullptr;
    m.rasterStack[++m.rasterSP] = raster;
    return raster;
}

RwRaster *RwRasterPopContext(void)
{
    RwRasterModuleData &m = Module();
    if (m.rasterSP < 1) {
        RwErrorReport(E_RW_INVALIDPARAM);
        return nullptr;
    }
    // The raster beneath becomes the driver's target again; after the last pop that is the dummy
    // raster in slot 0.
    RwRaster *popped = m.rasterStack[m.rasterSP--];
    if (!Standard(rwSTANDARDSETRASTERCONTEXT, nullptr, m.rasterStack[m.rasterSP], 0)) return nullptr;
    return popped;
}

// With nothing pushed this is the dummy raster, not null.
RwRaster *RwRasterGetCurrentContext(void) { return Module().rasterStack[Module().rasterSP]; }

RwBool RwRasterClear(RwInt32 pixelValue)
{
    // Only the dummy raster is on the stack at 0, so there is nothing to clear.
    if (Module().rasterSP < 1) {
        RwErrorReport(E_RW_NORASTERCONTEXT);
        return FALSE;
    }
    Standard(rwSTANDARDRASTERCLEAR, nullptr, nullptr, pixelValue);
    return TRUE;
}

// The rectangle goes to the driver as given, with the pixel value as the integer argument. The
// driver's answer is not passed on.
RwBool RwRasterClearRect(RwRect *rect, RwInt32 pixelValue)
{
    Standard(rwSTANDARDRASTERCLEARRECT, nullptr, rect, pixelValue);
    return TRUE;
}

RwRaster *RwRasterRender(RwRaster *raster, RwInt32 x, RwInt32 y)
{
    // Only the position is meaningful; the zero width and height are filler for a slot that takes
    // a rectangle.
    RwRect point{x, y, 0, 0};
    Standard(rwSTANDARDRASTERRENDER, raster, &point, 0);
    return raster;
}

RwRaster *RwRasterRenderFast(RwRaster *raster, RwInt32 x, RwInt32 y)
{
    RwRect point{x, y, 0, 0};
    Standard(rwSTANDARDRASTERRENDERFAST, raster, &point, 0);
    return raster;
}

// Unlike the two calls above, the caller's rectangle goes through whole, so its width and height
// reach the driver.
RwRaster *RwRasterRenderScaled(RwRaster *raster, RwRect *rect)
{
    Standard(rwSTANDARDRASTERRENDERSCALED, raster, rect, 0);
    return raster;
}

RwRaster *RwRasterShowRaster(RwRaster *raster, void *dev, RwUInt32 flags)
{
    // The end of a frame for the resources arena comes before presenting.
    RwResourcesAdvanceFrame();
    if (!Standard(rwSTANDARDRASTERSHOWRASTER, raster, dev, (RwInt32)flags)) return nullptr;
    return raster;
}

// Has to be called before RwRasterModuleOpen, which fixes the size of raster entries from this
// registry.
RwInt32 RwRasterRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                               RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB)
{
    return RwPluginRegistryAddPlugin(&gRasterRegistry, size, pluginID, constructCB, destructCB, copyCB);
}

RwInt32 RwRasterGetPluginOffset(RwUInt32 pluginID)
{
    return RwPluginRegistryGetPluginOffset(&gRasterRegistry, pluginID);
}

RwBool RwRasterValidatePlugins(void) { return TRUE; }
