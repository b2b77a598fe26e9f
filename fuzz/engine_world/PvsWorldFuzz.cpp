// A world read with the visibility and user-data plugins, its table in either
// format; then view positions taken from the input, and after each one a
// visibility test of every sector. Input: a count (at most 8) of positions,
// the positions (three floats each), then the world chunk.
#include "WorldPluginsFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool started = fuzzplugins::Start();
    if (!started) return 0;
    fuzzplugins::Input input(data, size);
    RwVector3 positions[8];
    const RwUInt32 count = input.Word() % 9;
    for (RwUInt32 i = 0; i < count; ++i) positions[i] = RwVector3{input.Real(), input.Real(), input.Real()};
    RwStream *stream = input.Stream();
    RpWorld *world = RwStreamFindChunk(stream, rwID_WORLD, nullptr, nullptr) ? RpWorldReadFromStream(stream) : nullptr;
    RwStreamClose(stream, nullptr);
    if (world != nullptr) {
        RpPVSWorldHasData(world);
        RpPVSEnableCulling(world);
        RwInt32 visible = 0;
        for (RwUInt32 i = 0; i < count; ++i) {
            RpPVSSetViewPosition(world, &positions[i]);
            RpWorldForEachWorldSector(
                world,
                [](RpWorldSector *s, void *seen) {
                    *(RwInt32 *)seen += RpPVSWorldSectorIsVisible(s);
                    return s;
                },
                &visible);
        }
        RpWorldDestroy(world);
    }
    fuzzplugins::ClearError();
    return 0;
}
