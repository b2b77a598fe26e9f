// The font chunk reader with its texture dictionary on arbitrary bytes, on
// the Direct3D 8 driver's recording back end.
#include "FuzzEngine.h"
#include "Rt2d.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool started = [] {
        if (!fuzzengine::StartRecordedSmallTextures()) return false;
        Rt2dOpen(nullptr);
        return true;
    }();
    if (!started) return 0;
    RwMemory memory{const_cast<RwUInt8 *>(data), (RwUInt32)size};
    RwStream *stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &memory);
    if (RwStreamFindChunk(stream, rwID_2DFONT, nullptr, nullptr)) {
        if (Rt2dFont *font = Rt2dFontStreamRead(stream)) Rt2dFontDestroy(font);
    }
    RwStreamClose(stream, nullptr);
    d3d8rec::clearCalls();
    RwError error;
    RwErrorGet(&error);
    return 0;
}
