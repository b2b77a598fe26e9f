/*
 * Copies strings between the narrow and wide forms, using the ANSI code page for the wide ones.
 * Null arguments fail the check and leave the destination untouched.
 */
#include "Utility/StringConversion.h"

#include <cstring>

#include "Utility/Platform.h"
#include "platwin/WinString.h"

namespace netkit {

void StringConversion::StringToAnsi(const char* szASrc, char* szTDest)
{
    NK_CHECK(szASrc && szTDest);
    // No size is passed, so the destination must have room for the text and its terminator.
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
    if (!szTSrc || !szWDest) return;
    // The length -1 converts the terminator too; capacity counts wide characters, not bytes.
    MultiByteToWideChar(CP_ACP, 0, szTSrc, -1, szWDest, static_cast<int>(capacity));
}

void StringConversion::WideToString(const wchar_t* szWSrc, char* szTDest, size_t capacity)
{
    NK_CHECK(szTDest && szWSrc);
    if (!szTDest || !szWSrc) return;
    WideCharToMultiByte(CP_ACP, 0, szWSrc, -1, szTDest, static_cast<int>(capacity), nullptr, nullptr);
}

}  // namespace netkit
