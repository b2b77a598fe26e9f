/*
 * Implements a rendering device that accepts drawing calls and draws nothing, so the engine can
 * run without a display. The device table gDevice routes render calls to stubs that report
 * success, and its system entry, RwNullSystem, answers the engine's requests by code. Start and
 * stop requests flip gStarted, which in turn blocks a change of video mode. The standards request
 * fills the engine's function table, where raster creation is the one operation that does real
 * work.
 */
#include "RwNullDriver.h"

#include <cstring>

#include "RwRaster.h"

namespace {

constexpr char kSubSystemName[] = "Null rendering device";
constexpr RwVideoMode kOnlyMode = {640, 480, 32, 0};

bool gStarted = false;
RwInt32 gCurrentMode = 0;

RwBool StandardNotSupported(void *, void *, RwInt32) { return FALSE; }
RwBool StandardNothing(void *, void *, RwInt32) { return TRUE; }

RwBool RenderStateSet(RwInt32, void *) { return TRUE; }
RwBool RenderStateGet(RwInt32, void *value)
{
    // A full 32-bit zero is written, so the caller's variable must be at least that wide; a null
    // pointer is accepted.
    if (value) *(RwUInt32 *)value = 0;
    return TRUE;
}
RwBool RenderLine(RwImm2DVertex *, RwInt32, RwInt32, RwInt32) { return TRUE; }
RwBool RenderTriangle(RwImm2DVertex *, RwInt32, RwInt32, RwInt32, RwInt32) { return TRUE; }
RwBool RenderPrimitive(RwInt32, RwImm2DVertex *, RwInt32) { return TRUE; }
RwBool RenderIndexedPrimitive(RwInt32, RwImm2DVertex *, RwInt32, RwUInt16 *, RwInt32) { return TRUE; }

// Initialised by position, so the entries have to follow the member order of RwDevice.
RwDevice gDevice = {
    1.0f,           RwNullSystem,   0.0f,           1.0f,
    RenderStateSet, RenderStateGet, RenderLine,     RenderTriangle,
    RenderPrimitive, RenderIndexedPrimitive, {nullptr, nullptr, nullptr, nullptr},
};

// A raster keeps the type and format it was created with: the stream
// writers store them (a texture's automatic mip levels), and on no device
// may they be whatever the raster's memory held.
RwBool RasterCreate(void *, void *object, RwInt32 flags)
{
    auto *raster = static_cast<RwRaster *>(object);
    raster->cType = (RwUInt8)(flags & rwRASTERTYPEMASK);
    // The format bits lie above the low byte in the flags; shifting them down by 8 makes them fit
    // the one-byte field.
    raster->cFormat = (RwUInt8)((flags & rwRASTERFORMATMASK) >> 8);
    return TRUE;
}

// Slots 0 and 22 hold no operation on any device.
void SetStandardFunctions(RwStandardFunctionTable *table, RwInt32 count)
{
    // Bounded by the caller's count as well as the table's own size, so a shorter table is not
    // overrun.
    for (RwInt32 i = 0; i < count && i < rwSTANDARDNUMOFSTANDARD; ++i)
        table->slot[i] = (i == 0 || i == 22) ? StandardNotSupported : StandardNothing;
    // Has to come after the loop, which would otherwise put the do-nothing function back into this
    // slot.
    if (rwSTANDARDRASTERCREATE < count) table->slot[rwSTANDARDRASTERCREATE] = RasterCreate;
}

}  // namespace

RwDevice *RwNullGetDevice(void) { return &gDevice; }
RwBool RwNullIsStarted(void) { return gStarted; }

RwBool RwNullSystem(RwInt32 request, void *out, void *inOut, RwInt32 in)
{
    (void)inOut;
    switch (request) {
    case rwDEVICESYSTEMOPEN:
        gCurrentMode = 0;
        return TRUE;
    case rwDEVICESYSTEMCLOSE:
        return TRUE;
    case rwDEVICESYSTEMSTART:
        gStarted = true;
        return TRUE;
    case rwDEVICESYSTEMSTOP:
        gStarted = false;
        return TRUE;
    case rwDEVICESYSTEMREGISTER:
        *(RwDevice *)out = gDevice;
        return TRUE;
    case rwDEVICESYSTEMGETNUMMODES:
        *(RwInt32 *)out = 1;
        return TRUE;
    case rwDEVICESYSTEMGETMODEINFO:
        // Mode 0 is the only one; out stays untouched for other numbers.
        if (in != 0) return FALSE;
        *(RwVideoMode *)out = kOnlyMode;
        return TRUE;
    case rwDEVICESYSTEMUSEMODE:
        // The mode can be chosen only while the device is stopped.
        if (gStarted || in != 0) return FALSE;
        gCurrentMode = in;
        return TRUE;
    case rwDEVICESYSTEMREQUEST8:
        return TRUE;
    case rwDEVICESYSTEMGETMODE:
        *(RwInt32 *)out = gCurrentMode;
        return TRUE;
    case rwDEVICESYSTEMSTANDARDS:
        SetStandardFunctions((RwStandardFunctionTable *)out, in);
        return TRUE;
    case rwDEVICESYSTEMGETNUMSUBSYSTEMS:
        *(RwInt32 *)out = 1;
        return TRUE;
    case rwDEVICESYSTEMGETSUBSYSTEMINFO:
        if (in != 0) return FALSE;
        // The name field needs room for 22 bytes: 21 characters and the terminating zero.
        std::strcpy(((RwSubSystemInfo *)out)->name, kSubSystemName);
        return TRUE;
    case rwDEVICESYSTEMGETCURRENTSUBSYSTEM:
        *(RwInt32 *)out = 0;
        return TRUE;
    case rwDEVICESYSTEMSETSUBSYSTEM:
        return in == 0;
    default:
        return FALSE;
    }
}
