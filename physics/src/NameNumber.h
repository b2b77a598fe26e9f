#pragma once
// The number a name carries after a fixed prefix ("POD_NET3", "Player2"), read
// as a "prefix%d" pattern would: 0 when the name does not match; a number past
// the 32-bit range is held at its end.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

inline int32_t NumberAfter(const char* name, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    if (!name || std::strncmp(name, prefix, n) != 0) return 0;
    const char* digits = name + n;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(digits, &end, 10);
    if (end == digits) return 0;
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}
