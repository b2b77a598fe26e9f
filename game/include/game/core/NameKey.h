#pragma once
// The 64-bit key under which the game stores and finds names.
#include <cstdint>

// Folds each byte of `name` and then its terminating zero into `seed`
// (rotate left by 7, XOR the byte). Case-sensitive; seed 0 for plain names.
uint64_t NameKey(uint64_t seed, const char* name);
