/*
 * Folds a name's bytes into a case-sensitive 64-bit key, starting from seed.
 */
#include "game/core/NameKey.h"

#include <bit>

uint64_t NameKey(uint64_t seed, const char* name)
{
    uint64_t h = seed;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
        h = std::rotl(h, 7) ^ *p;
    return std::rotl(h, 7);
}
