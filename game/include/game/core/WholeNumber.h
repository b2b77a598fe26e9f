#pragma once
// Whole numbers from untrusted values (scripts, data files): a number
// truncated toward zero into an integer type, sums and products, each held
// at the ends of the type's range where a plain cast or operation would
// overflow. A value that is not a number gives 0.
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

template <class T = int32_t>
T WholeNumber(double v)
{
    static_assert(std::is_integral_v<T>);
    using Range = std::numeric_limits<T>;
    if (std::isnan(v)) return 0;
    v = std::trunc(v);
    if (v <= static_cast<double>(Range::min())) return Range::min();
    if (v >= static_cast<double>(Range::max())) return Range::max();
    return static_cast<T>(v);
}

inline int32_t Saturated(int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

inline int32_t SaturatedSum(int32_t a, int32_t b) { return Saturated(int64_t{a} + b); }
inline int32_t SaturatedProduct(int32_t a, int32_t b) { return Saturated(int64_t{a} * b); }
