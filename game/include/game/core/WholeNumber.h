#pragma once
// Whole numbers from untrusted values (scripts, data files): a float
// truncated toward zero, sums and products, each held at the ends of the
// 32-bit range where a plain cast or operation would overflow. A value that is
// not a number gives 0.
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

inline int32_t Saturated(int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

inline int32_t SaturatedSum(int32_t a, int32_t b) { return Saturated(int64_t{a} + b); }
inline int32_t SaturatedProduct(int32_t a, int32_t b) { return Saturated(int64_t{a} * b); }
