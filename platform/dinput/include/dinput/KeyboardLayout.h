#pragma once
// The keyboard layout the program is told it runs with. Its low word is a
// language id (0x0409 US English, 0x040C French, ...). Unless a layout was
// activated, it follows the locale: French locales (LC_ALL, LC_MESSAGES or
// LANG "fr_XX") give the French id of their country, any other English (US).
#include "platwin/WinTypes.h"

#include <cstdint>

struct HKL__;
using HKL = HKL__*;

inline HKL MakeKeyboardLayout(WORD languageId)
{
    return reinterpret_cast<HKL>(static_cast<uintptr_t>(languageId) * 0x10001u);
}
inline WORD KeyboardLayoutLanguage(HKL layout)
{
    return static_cast<WORD>(reinterpret_cast<uintptr_t>(layout) & 0xFFFF);
}

// The layout of the calling thread (every thread has the same one).
HKL GetKeyboardLayout(DWORD threadId);
// Makes layout the current one and returns the previous one; a null layout
// goes back to the locale's. flags are accepted and ignored.
HKL ActivateKeyboardLayout(HKL layout, UINT flags);
