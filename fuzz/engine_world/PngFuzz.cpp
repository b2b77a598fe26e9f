// The PNG reader on arbitrary bytes, served as a file through the engine's
// file functions.
#include "FuzzEngine.h"
#include "MemoryFiles.h"
#include "RtPNG.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool started = fuzzengine::Start() && (memfiles::Install(), true);
    if (!started) return 0;
    memfiles::gBlock = {data, size};
    if (RwImage *image = RtPNGImageLoad("fuzz.png")) RwImageDestroy(image);
    RwError error;
    RwErrorGet(&error);
    return 0;
}
