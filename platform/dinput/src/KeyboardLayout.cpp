/*
 * Keeps one active keyboard layout for the process; until one is set, it is derived from the
 * locale variables, French by country or else US English.
 */
#include "dinput/KeyboardLayout.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

constexpr WORD kEnglishUs = 0x0409;

std::atomic<uintptr_t> gActive{0};  // 0: follow the locale

struct FrenchCountry {
    const char* country;
    WORD language;
};

constexpr FrenchCountry kFrench[] = {
    {"BE", 0x080C}, {"CA", 0x0C0C}, {"CH", 0x100C}, {"LU", 0x140C}, {"MC", 0x180C},
};

WORD localeLanguage()
{
    const char* locale = nullptr;
    // The first variable that is set and not empty decides, even if its language is not French.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            locale = value;
            break;
        }
    }
    // The character after "fr" is checked so that longer language codes do not match.
    // "fr_CA.UTF-8" gives 0x0C0C; "fr_FR" is not in the table and gives 0x040C.
    if (!locale || std::strncmp(locale, "fr", 2) != 0 || (locale[2] != '\0' && locale[2] != '_' && locale[2] != '.'))
        return kEnglishUs;
    if (locale[2] == '_')
        for (const FrenchCountry& c : kFrench)
            if (std::strncmp(locale + 3, c.country, 2) == 0) return c.language;
    return 0x040C;
}

} // namespace

HKL GetKeyboardLayout(DWORD)
{
    const uintptr_t active = gActive.load();
    return active ? reinterpret_cast<HKL>(active) : MakeKeyboardLayout(localeLanguage());
}

HKL ActivateKeyboardLayout(HKL layout, UINT)
{
    const HKL previous = GetKeyboardLayout(0);
    gActive.store(reinterpret_cast<uintptr_t>(layout));
    return previous;
}
