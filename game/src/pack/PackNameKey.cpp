/*
 * Makes the CRC-32 key by which members are found. Case changes the key, so paths go through
 * PackUpperCase first, which alters ASCII letters only.
 */
#include "game/pack/PackNameKey.h"

#include <zlib.h>

#include <cstring>

uint32_t PackNameKey(const char* name)
{
    size_t n = std::strlen(name);
    if (n == 0) return 0;
    return static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(name), static_cast<uInt>(n)));
}

void PackUpperCase(char* text)
{
    for (; *text; ++text)
        if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
}
