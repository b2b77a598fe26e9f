#pragma once
// The run-time library's generator in the 0..32767 range that the kit's
// emulation formulas are written for. Seed it with srand, as the kit's threads
// do when they start.
#include <cstdlib>

namespace netkit {

constexpr int RANDOM_MAX = 32767;

inline int Random() { return std::rand() & RANDOM_MAX; }

}  // namespace netkit
