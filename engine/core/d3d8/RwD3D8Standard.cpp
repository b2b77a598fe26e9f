// The standard-function table the driver fills for the engine.
#include "RwD3D8Camera.h"
#include "RwD3D8Driver.h"
#include "RwD3D8Image.h"
#include "RwD3D8NativeTexture.h"
#include "RwD3D8RasterRender.h"

namespace {

// Pairs a slot number with its handler. Each row names its own slot, so the order of rows need not
// follow the slot numbers.
struct StandardPair {
    RwInt32 slot;
    RwStandardFunc function;
};

// Slots 0 and 22 have no operation and answer 0.
const StandardPair kStandards[] = {
    {rwSTANDARDCAMERABEGINUPDATE, RwD3D8CameraBeginUpdate},
    {rwSTANDARDCAMERAENDUPDATE, RwD3D8CameraEndUpdate},
    {rwSTANDARDCAMERACLEAR, RwD3D8CameraClear},
    {rwSTANDARDRASTERRENDER, RwD3D8RasterRender},
    {rwSTANDARDRASTERRENDERSCALED, RwD3D8RasterRenderScaled},
    {rwSTANDARDRASTERRENDERFAST, RwD3D8RasterRenderFast},
    {rwSTANDARDRGBTOPIXEL, RwD3D8RGBToPixel},
    {rwSTANDARDPIXELTORGB, RwD3D8PixelToRGB},
    {rwSTANDARDRASTERCREATE, RwD3D8RasterCreate},
    {rwSTANDARDRASTERDESTROY, RwD3D8RasterDestroy},
    {rwSTANDARDIMAGEGETRASTER, RwD3D8ImageFromRaster},
    {rwSTANDARDRASTERSETIMAGE, RwD3D8RasterFromImage},
    {rwSTANDARDTEXTURESETRASTER, RwD3D8TextureSetRaster},
    {rwSTANDARDIMAGEFINDRASTERFORMAT, RwD3D8ImageFindRasterFormat},
    {rwSTANDARDSETRASTERCONTEXT, RwD3D8SetRasterContext},
    {rwSTANDARDRASTERSUBRASTER, RwD3D8RasterSubRaster},
    {rwSTANDARDRASTERCLEARRECT, RwD3D8RasterClearRect},
    {rwSTANDARDRASTERCLEAR, RwD3D8RasterClear},
    {rwSTANDARDRASTERLOCK, RwD3D8RasterLock},
    {rwSTANDARDRASTERUNLOCK, RwD3D8RasterUnlock},
    {rwSTANDARDRASTERSHOWRASTER, RwD3D8RasterShow},
    {rwSTANDARDRASTERLOCKPALETTE, RwD3D8RasterLockPalette},
    {rwSTANDARDRASTERUNLOCKPALETTE, RwD3D8RasterUnlockPalette},
    {rwSTANDARDNATIVETEXTUREGETSIZE, RwD3D8NativeTextureGetSize},
    {rwSTANDARDNATIVETEXTUREREAD, RwD3D8NativeTextureRead},
    {rwSTANDARDNATIVETEXTUREWRITE, RwD3D8NativeTextureWrite},
    {rwSTANDARDRASTERGETMIPLEVELS, RwD3D8RasterGetMipLevelCount},
};

}  // namespace

// Ignores its arguments and reports failure, so a request through a slot without a handler returns
// FALSE instead of jumping through an unset pointer.
RwBool RwD3D8StandardNotSupported(void *, void *, RwInt32) { return FALSE; }

// The table must have room for count slots. A count of zero writes nothing and still returns TRUE.
RwBool RwD3D8SetStandardFunctions(RwStandardFunctionTable *table, RwInt32 count)
{
    // The default goes in first; run after the second loop, it would wipe out the real handlers.
    for (RwInt32 i = 0; i < count; ++i) table->slot[i] = RwD3D8StandardNotSupported;
    // The size is cast to signed because the loop ends when i reaches -1, which an unsigned index
    // cannot do.
    for (RwInt32 i = (RwInt32)(sizeof(kStandards) / sizeof(kStandards[0])) - 1; i >= 0; --i) {
        const StandardPair &p = kStandards[i];
        // A handler beyond the caller's table is dropped silently: with a count of 10, a row for
        // slot 12 is skipped.
        if (p.slot < 0 || p.slot >= count) continue;
        table->slot[p.slot] = p.function;
    }
    return TRUE;
}
