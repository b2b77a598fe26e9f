#pragma once
// Copies a text into a fixed buffer, cut to fit and always terminated; null copies "".
#include <cstddef>
#include <cstring>

template <size_t N>
void CopyText(char (&out)[N], const char* text)
{
    const size_t n = text ? strnlen(text, N - 1) : 0;
    std::memcpy(out, text ? text : "", n);
    out[n] = 0;
}
