#pragma once
// Texts of the entity and track code: owned name copies, file names cut and
// re-suffixed, and the decimal numbers that names and user-data texts carry.
#include <cstdint>
#include <cstring>
#include <string>

#include "game/core/GameMemory.h"
#include "game/pack/PackFileFunctions.h"

namespace entitytext {

// A MemAlloc'ed copy; null for null.
inline char* Copy(const char* text)
{
    if (!text) return nullptr;
    const size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(MemAlloc(length + 1));
    if (copy) std::memcpy(copy, text, length + 1);
    return copy;
}

// The text without its last n characters (empty when shorter).
inline std::string WithoutLast(const char* text, size_t n)
{
    if (!text) return {};
    const size_t length = std::strlen(text);
    return std::string(text, length > n ? length - n : 0);
}

// The number that starts at the text's position: blanks skipped, an optional
// sign, then decimal digits; no digits gives 0. Wraps instead of overflowing,
// so that the low bits the callers keep are those of the written number.
inline int32_t LeadingNumber(const char* text)
{
    while (*text == ' ' || *text == '\t') ++text;
    bool negative = false;
    if (*text == '-' || *text == '+') negative = *text++ == '-';
    uint32_t value = 0;
    while (*text >= '0' && *text <= '9') value = value * 10u + static_cast<uint32_t>(*text++ - '0');
    return static_cast<int32_t>(negative ? 0u - value : value);
}

// Whether the file opens through the game's file functions.
inline bool FileOpens(const std::string& path)
{
    if (!gFileInterface) return false;
    void* handle = gFileInterface->open(path.c_str(), "rb");
    if (!handle) return false;
    gFileInterface->close(handle);
    return true;
}

}  // namespace entitytext
