#pragma once
// Conversions of the kit's text type, which is the ANSI character type.
#include <cstddef>

namespace netkit {

class StringConversion {
public:
    static void StringToAnsi(const char* szASrc, char* szTDest);
    static void AnsiToString(const char* szTSrc, char* szADest);
    // Whole strings in the ANSI code page; a destination too small for the
    // whole string is left as it was.
    static void StringToWide(const char* szTSrc, wchar_t* szWDest, size_t capacity);
    static void WideToString(const wchar_t* szWSrc, char* szTDest, size_t capacity);
};

}  // namespace netkit
