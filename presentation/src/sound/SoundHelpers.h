#pragma once
// Small helpers the sound manager's files share.
#include <cstddef>
#include <cstdint>

#include "sound/SoundTypes.h"

// An owned copy made with the game's allocator; null for null or when memory
// runs out. Freed with MemFree.
char* CopySoundText(const char* text);
// The whole part of a value as a 32-bit integer, with NaN as 0 and values
// beyond the range at its ends.
int32_t WholePart(double value);
// The whole text reads as a number (a parameter file's value).
bool IsNumberText(const char* text);
// The texts joined into `out`; false when they do not fit.
bool JoinPath(char (&out)[SOUND_MAX_PATH + 1], const char* a, const char* b, const char* c);

// A vector of the scenes in the sound library's space. The scenes are
// right-handed and the sound device's space is left-handed: mirroring every
// vector in y, the listener's orientation and the positions alike, keeps
// what is drawn on the right heard on the right and what is above heard above.
inline D3DVECTOR SoundSpace(float x, float y, float z) { return D3DVECTOR{x, -y, z}; }
