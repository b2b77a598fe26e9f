// The image chunk reader on arbitrary bytes: an image or a refusal, never a
// fault or a leak.
#include "FuzzEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool started = fuzzengine::Start();
    if (!started) return 0;
    RwMemory memory{const_cast<RwUInt8 *>(data), (RwUInt32)size};
    RwStream *stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &memory);
    if (RwStreamFindChunk(stream, rwID_IMAGE, nullptr, nullptr)) {
        if (RwImage *image = RwImageStreamRead(stream)) RwImageDestroy(image);
    }
    RwStreamClose(stream, nullptr);
    RwError error;
    RwErrorGet(&error);
    return 0;
}
