// The clump reader with the game's atomic-name and material-name plugins on
// arbitrary bytes; a clump read is drawn once and cloned, names and all.
#include "WorldFuzz.h"
#include "game/engine/NamePlugins.h"

namespace {

RwBool AttachWithNames() { return RpWorldPluginAttach() && RpAtomicNamePluginAttach() && RpMaterialNamePluginAttach(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool started = fuzzworld::Start(AttachWithNames);
    if (!started) return 0;
    fuzzworld::Input input(data, size, rwID_CLUMP);
    if (input.stream() == nullptr) return 0;
    if (RpClump *clump = RpClumpReadFromStream(input.stream())) {
        fuzzworld::Render(clump);
        if (RpClump *clone = RpClumpClone(clump)) RpClumpDestroy(clone);
        RpClumpDestroy(clump);
    }
    RwError error;
    RwErrorGet(&error);
    return 0;
}
