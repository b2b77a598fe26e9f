/*
 * Checks that the texts of a pod design are bounded and made of allowed characters.
 * IsPlainPodDesign accepts a design only when its model, its script and each module pass.
 */
#include "script/functions/PodDesign.h"

#include <cstring>

namespace {

bool Letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool Digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Null gets the length bytes, as does text with no terminator in range, so both fail before strstr
// reads.
bool IsPlainFileName(const char* name, size_t bytes)
{
    const size_t length = name ? strnlen(name, bytes) : bytes;
    if (length == 0 || length >= bytes || std::strstr(name, "..")) return false;
    for (size_t i = 0; i < length; ++i) {
        // Unsigned, so bytes above 0x7F don't count as negative and fail the 0x20 test.
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == '\\' || c == '/' || c == ':' || c == '%') return false;
    }
    return true;
}

bool IsScriptIdentifier(const char* name, size_t bytes)
{
    const size_t length = name ? strnlen(name, bytes) : bytes;
    if (length == 0 || length >= bytes || !Letter(name[0])) return false;
    for (size_t i = 1; i < length; ++i)
        if (!Letter(name[i]) && !Digit(name[i])) return false;
    return true;
}

bool IsPlainPodDesign(const TNetPodDesign& design)
{
    if (!IsPlainFileName(design.model, sizeof design.model) || !IsScriptIdentifier(design.script, sizeof design.script))
        return false;
    for (const auto& module : design.modules)
        if (!IsScriptIdentifier(module, sizeof module)) return false;
    return true;
}
