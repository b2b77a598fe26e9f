// The texture dictionary reader with native textures on arbitrary bytes, on
// the Direct3D 8 driver's recording back end.
#include "FuzzEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool started = fuzzengine::StartRecordedSmallTextures();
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
