#include "Utility/StringConversion.h"

#include <cstring>

#include "Utility/Platform.h"

namespace netkit {

namespace {
// Windows-1252 0x80-0x9F; the rest of the code page is Latin-1.
constexpr wchar_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

wchar_t ToWide(unsigned char c) { return c >= 0x80 && c < 0xA0 ? kHighControls[c - 0x80] : static_cast<wchar_t>(c); }

char ToAnsi(wchar_t w)
{
    if (w < 0x80 || (w >= 0xA0 && w <= 0xFF)) return static_cast<char>(w);
    for (int i = 0; i < 32; ++i)
        if (kHighControls[i] == w) return static_cast<char>(0x80 + i);
    return '?';
}
}  // namespace

void StringConversion::StringToAnsi(const char* szASrc, char* szTDest)
{
    NK_CHECK(szASrc && szTDest);
    if (szASrc && szTDest) std::strcpy(szTDest, szASrc);
}

void StringConversion::AnsiToString(const char* szTSrc, char* szADest)
{
    NK_CHECK(szADest && szTSrc);
    if (szADest && szTSrc) std::strcpy(szADest, szTSrc);
}

void StringConversion::StringToWide(const char* szTSrc, wchar_t* szWDest, size_t capacity)
{
    NK_CHECK(szTSrc && szWDest);
    if (!szTSrc || !szWDest || capacity == 0) return;
    size_t i = 0;
    for (; szTSrc[i] && i + 1 < capacity; ++i) szWDest[i] = ToWide(static_cast<unsigned char>(szTSrc[i]));
    szWDest[i] = L'\0';
}

void StringConversion::WideToString(const wchar_t* szWSrc, char* szTDest, size_t capacity)
{
    NK_CHECK(szTDest && szWSrc);
    if (!szTDest || !szWSrc || capacity == 0) return;
    size_t i = 0;
    for (; szWSrc[i] && i + 1 < capacity; ++i) szTDest[i] = ToAnsi(szWSrc[i]);
    szTDest[i] = '\0';
}

}  // namespace netkit
