// The texture dictionary reader with native textures on arbitrary bytes, on
// the Direct3D 8 driver's recording back end.
#include "FuzzEngine.h"
#include "RwD3D8.h"
#include "d3d8/D3D8Backend.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool started = [] {
        D3D8SelectBackend(D3D8Backend::Recording);
        // Small textures keep each run quick; sizes beyond them are refused or fitted.
        D3D8FakeAdapter adapter = d3d8rec::defaultAdapter();
        adapter.caps.MaxTextureWidth = adapter.caps.MaxTextureHeight = 256;
        d3d8rec::setAdapters({adapter});
        return fuzzengine::Start(RwD3D8GetDevice);
    }();
    if (!started) return 0;
    RwMemory memory{const_cast<RwUInt8 *>(data), (RwUInt32)size};
    RwStream *stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &memory);
    if (RwStreamFindChunk(stream, rwID_TEXDICTIONARY, nullptr, nullptr)) {
        if (RwTextureDictionary *dict = RwTextureDictionaryStreamRead(stream)) RwTextureDictionaryDestroy(dict);
    }
    RwStreamClose(stream, nullptr);
    d3d8rec::clearCalls();
    RwError error;
    RwErrorGet(&error);
    return 0;
}
