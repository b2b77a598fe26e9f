// The clump reader on arbitrary bytes: frame list, geometry list, geometries
// with their meshes and material lists, materials with textures, atomics; what
// it reads is drawn once.
#include "WorldFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool started = fuzzworld::Start();
    if (!started) return 0;
    fuzzworld::Input input(data, size, rwID_CLUMP);
    if (input.stream() == nullptr) return 0;
    if (RpClump *clump = RpClumpReadFromStream(input.stream())) {
        fuzzworld::Render(clump);
        RpClumpDestroy(clump);
    }
    RwError error;
    RwErrorGet(&error);
    return 0;
}
