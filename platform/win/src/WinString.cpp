/*
 * Converts between Windows-1252 bytes and wide characters, ignoring the code page and flags passed
 * in. One byte always pairs with one wide character, so the needed length is known before
 * converting, and a zero destination length just returns it. Failures set the last error and
 * return 0.
 */
#include "platwin/WinString.h"

#include <cerrno>
#include <cstring>
#include <cwchar>

#include "platwin/WinError.h"

namespace {

// Windows-1252 0x80-0x9F; the rest of the code page is Latin-1. The five
// unassigned bytes map to the C1 controls of the same value.
constexpr wchar_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Byte 0x80 becomes 0x20AC through the table, while 0xE9 keeps its value.
wchar_t ToWide(unsigned char c) { return c >= 0x80 && c < 0xA0 ? kHighControls[c - 0x80] : static_cast<wchar_t>(c); }

bool ToAnsi(wchar_t w, char* out)
{
    if (w < 0x80 || (w >= 0xA0 && w <= 0xFF)) {
        *out = static_cast<char>(w);
        return true;
    }
    // Searches the table backwards: 0x20AC sits at index 0 and gives byte 0x80. When nothing
    // matches, *out is left untouched.
    for (int i = 0; i < 32; ++i) {
        if (kHighControls[i] == w) {
            *out = static_cast<char>(0x80 + i);
            return true;
        }
    }
    return false;
}

}  // namespace

int MultiByteToWideChar(UINT, DWORD, const char* source, int sourceLength, wchar_t* dest, int destLength)
{
    if (!source) {
        SetLastError(EINVAL);
        return 0;
    }
    // A negative length means terminated text and counts the terminator, so "abc" gives 4. An
    // explicit length converts just that many and adds no terminator.
    const int count = sourceLength < 0 ? static_cast<int>(std::strlen(source)) + 1 : sourceLength;
    if (destLength == 0) return count;
    // A short buffer is refused before anything is written; there is no partial result.
    if (!dest || destLength < count) {
        SetLastError(ENOBUFS);
        return 0;
    }
    for (int i = 0; i < count; ++i) dest[i] = ToWide(static_cast<unsigned char>(source[i]));
    return count;
}

int WideCharToMultiByte(UINT, DWORD, const wchar_t* source, int sourceLength, char* dest, int destLength,
                        const char* defaultChar, BOOL* usedDefaultChar)
{
    if (!source) {
        SetLastError(EINVAL);
        return 0;
    }
    const int count = sourceLength < 0 ? static_cast<int>(std::wcslen(source)) + 1 : sourceLength;
    // Cleared ahead of the size query, which therefore reports FALSE without looking at the text.
    if (usedDefaultChar) *usedDefaultChar = FALSE;
    if (destLength == 0) return count;
    if (!dest || destLength < count) {
        SetLastError(ENOBUFS);
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        if (!ToAnsi(source[i], &dest[i])) {
            dest[i] = defaultChar ? *defaultChar : '?';
            if (usedDefaultChar) *usedDefaultChar = TRUE;
        }
    }
    return count;
}
