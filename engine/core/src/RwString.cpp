/*
 * Gives the engine its table of string functions, which other code reaches through pointers in the
 * engine globals. RwStringFunctionsInstall fills the table, partly with thin forwards to the C run
 * time and partly with the loops written out here, which fold the case of ASCII letters only. The
 * engine globals must exist before the install, as the table lives in them. Opening and closing
 * the module only moves a count and hands the instance back.
 */
#include "RwString.h"

#include <cstdio>
#include <cstring>

#include "RwEngine.h"

namespace {
RwInt32 gStringOpenCount = 0;

// The run time's variadic functions cannot be taken by address portably.
int DefaultSprintf(RwChar *buffer, const RwChar *format, ...)
{
    va_list args;
    va_start(args, format);
    // vsprintf is given no buffer size, so the caller must provide room for the whole text and its
    // zero.
    const int n = std::vsprintf(buffer, format, args);
    va_end(args);
    return n;
}

int DefaultSscanf(const RwChar *buffer, const RwChar *format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = std::vsscanf(buffer, format, args);
    va_end(args);
    return n;
}

int DefaultVsprintf(RwChar *buffer, const RwChar *format, va_list args)
{
    return std::vsprintf(buffer, format, args);
}
RwChar *DefaultStrcpy(RwChar *d, const RwChar *s) { return std::strcpy(d, s); }
// As with strncpy itself, no zero is written when `s` has `n` or more characters.
RwChar *DefaultStrncpy(RwChar *d, const RwChar *s, size_t n) { return std::strncpy(d, s, n); }
RwChar *DefaultStrcat(RwChar *d, const RwChar *s) { return std::strcat(d, s); }
RwChar *DefaultStrncat(RwChar *d, const RwChar *s, size_t n) { return std::strncat(d, s, n); }
RwChar *DefaultStrstr(const RwChar *t, const RwChar *s) { return const_cast<RwChar *>(std::strstr(t, s)); }
int DefaultStrcmp(const RwChar *a, const RwChar *b) { return std::strcmp(a, b); }
size_t DefaultStrlen(const RwChar *t) { return std::strlen(t); }
// strtok keeps its place between calls, so two texts cannot be split in turns.
RwChar *DefaultStrtok(RwChar *t, const RwChar *d) { return std::strtok(t, d); }
}  // namespace

// Walks both texts in step and returns the difference of the first pair that still differs after
// folding: "Ab" against "aC" gives 98 - 99 = -1. A null on either side gives 0, the same as equal
// texts.
int RwStringCompareNoCase(const RwChar *a, const RwChar *b)
{
    if (a == nullptr || b == nullptr) return 0;
    for (;; ++a, ++b) {
        // Read as signed, so bytes from 0x80 up sort before the ASCII ones.
        int ca = (RwInt8)*a, cb = (RwInt8)*b;
        if (ca >= 'A' && ca <= 'Z') ca += 32;
        if (cb >= 'A' && cb <= 'Z') cb += 32;
        if (ca != cb) return ca - cb;
        if (ca == 0) return 0;
    }
}

RwChar *RwStringToUpper(RwChar *text)
{
    if (text)
        for (RwChar *p = text; *p; ++p)
            if (*p >= 'a' && *p <= 'z') *p -= 32;
    return text;
}

RwChar *RwStringToLower(RwChar *text)
{
    if (text)
        for (RwChar *p = text; *p; ++p)
            if (*p >= 'A' && *p <= 'Z') *p += 32;
    return text;
}

// The match is tested before the end, so a search for 0 returns the terminator and not null.
RwChar *RwStringFindChar(const RwChar *text, int c)
{
    for (const RwChar *p = text;; ++p) {
        if (*p == (RwChar)c) return const_cast<RwChar *>(p);
        if (*p == 0) return nullptr;
    }
}

// Keeps the latest match until the terminator, which itself counts as a match when `c` is 0.
RwChar *RwStringFindLastChar(const RwChar *text, int c)
{
    const RwChar *found = nullptr;
    for (const RwChar *p = text;; ++p) {
        if (*p == (RwChar)c) found = p;
        if (*p == 0) return const_cast<RwChar *>(found);
    }
}

RwBool RwStringFunctionsInstall(void)
{
    RwStringFunctions &f = RWSRCGLOBAL(stringFuncs);
    f.vecSprintf = DefaultSprintf;
    f.vecVsprintf = DefaultVsprintf;
    f.vecStrcpy = DefaultStrcpy;
    f.vecStrncpy = DefaultStrncpy;
    f.vecStrcat = DefaultStrcat;
    f.vecStrncat = DefaultStrncat;
    f.vecStrrchr = RwStringFindLastChar;
    f.vecStrchr = RwStringFindChar;
    f.vecStrstr = DefaultStrstr;
    f.vecStrcmp = DefaultStrcmp;
    f.vecStricmp = RwStringCompareNoCase;
    f.vecStrlen = DefaultStrlen;
    f.vecStrUpr = RwStringToUpper;
    f.vecStrLwr = RwStringToLower;
    f.vecStrtok = DefaultStrtok;
    f.vecSscanf = DefaultSscanf;
    return TRUE;
}

RwBool RwStringFunctionsClose(void) { return TRUE; }

void *RwStringModuleOpen(void *instance, RwInt32, RwInt32)
{
    ++gStringOpenCount;
    return instance;
}

void *RwStringModuleClose(void *instance, RwInt32, RwInt32)
{
    --gStringOpenCount;
    return instance;
}
