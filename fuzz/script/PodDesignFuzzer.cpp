// A peer's pod design as the network brings it: arbitrary bytes laid over the
// record's fields (model, script, three module names, start number). The
// check must read nothing past a field, and what it accepts must be names
// that stay inside their folders and script classes that are identifiers.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "script/functions/PodDesign.h"

namespace {

bool Plain(const char* name, size_t bytes)
{
    const size_t length = strnlen(name, bytes);
    if (length == 0 || length == bytes || std::strstr(name, "..")) return false;
    return std::strpbrk(name, "\\/:%") == nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TNetPodDesign design{};
    std::memcpy(&design, data, size < sizeof design ? size : sizeof design);
    if (!IsPlainPodDesign(design)) return 0;
    if (!Plain(design.model, sizeof design.model) || !Plain(design.script, sizeof design.script)) std::abort();
    for (const auto& module : design.modules)
        if (!Plain(module, sizeof module)) std::abort();
    // The script name alone on a heap block of its field's size: a read past
    // the field is caught.
    char* copy = static_cast<char*>(std::malloc(sizeof design.script));
    std::memcpy(copy, design.script, sizeof design.script);
    if (!IsScriptIdentifier(copy, sizeof design.script)) std::abort();
    std::free(copy);
    return 0;
}
