// The font chunk reader with its texture dictionary on arbitrary bytes, on
// the Direct3D 8 driver's recording back end.
#include "FuzzEngine.h"
#include "Rt2d.h"
#include "RwD3D8.h"
#include "d3d8/D3D8Backend.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool started = [] {
        D3D8SelectBackend(D3D8Backend::Recording);
        D3D8FakeAdapter adapter = d3d8rec::defaultAdapter();
        adapter.caps.MaxTextureWidth = adapter.caps.MaxTextureHeight = 256;
        d3d8rec::setAdapters({adapter});
        if (!fuzzengine::Start(RwD3D8GetDevice)) return false;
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
