#pragma once
// A float truncated toward zero to a 32-bit whole number, held at the ends of
// the range; a value that is not a number gives 0.
#include <cmath>
#include <cstdint>

inline int32_t WholeNumber(float v)
{
    v = std::trunc(v);
    if (!(v == v)) return 0;
    if (v >= 2147483648.0f) return INT32_MAX;
    if (v < -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(v);
}
