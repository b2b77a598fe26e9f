// The binary world reader on arbitrary bytes: the world struct, its material
// list and sector tree with collision blocks; what it reads is drawn once.
#include "WorldFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool started = fuzzworld::Start();
    if (!started) return 0;
    fuzzworld::Input input(data, size, rwID_WORLD);
    if (input.stream() == nullptr) return 0;
    if (RpWorld *world = RpWorldReadFromStream(input.stream())) {
        fuzzworld::Render(world);
        RpWorldDestroy(world);
    }
    RwError error;
    RwErrorGet(&error);
    return 0;
}
