#pragma once
// The key of a pack-archive member: the CRC-32 (zlib's) of its path as the
// caller spells it, upper-cased; the archive keeps it as the low half of a
// 64-bit key whose high half is 0.
#include <cstdint>

uint32_t PackNameKey(const char* name);

// ASCII upper-casing in place, as the C run time does in the "C" locale.
void PackUpperCase(char* text);
