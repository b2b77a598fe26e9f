// Reads untrusted bytes as an object's extension chunk through a registry whose
// plugins read fixed and counted data, then skips it as a reader without plugins.
#include <cstddef>
#include <cstdint>

#include "FuzzEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzengine::Start();
    if (size > 1 << 20) return 0;
    RwMemory mem{const_cast<RwUInt8 *>(data), (RwUInt32)size};
    fuzzengine::ThingObject object;
    RwStream *stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
    RwPluginRegistryReadDataChunks(&fuzzengine::gThingRegistry, stream, object.get());
    RwStreamClose(stream, nullptr);

    stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
    RwPluginRegistrySkipDataChunks(&fuzzengine::gThingRegistry, stream);
    RwStreamClose(stream, nullptr);
    RwError error;
    RwErrorGet(&error);
    return 0;
}
