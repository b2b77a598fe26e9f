// The records of samples, instances, groups and musics: owned texts and lists.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "SoundHelpers.h"
#include "game/core/GameMemory.h"
#include "presentation/sound/TMusique.h"
#include "presentation/sound/TSound.h"
#include "presentation/sound/TSoundGroup.h"

// The count includes the terminator, so memcpy copies a complete string. Null comes back for a
// null text and for a failed allocation alike; a caller that must tell them apart checks its
// source too, as Play3DSound does for atomicName. The destructors here free these copies with
// MemFree.
char* CopySoundText(const char* text)
{
    if (!text) return nullptr;
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(MemAlloc(n));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

// Truncates toward zero, so 3.9 gives 3 and -3.9 gives -3. NaN and values beyond int32_t are
// handled first, because casting them is undefined in C++.
int32_t WholePart(double value)
{
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The whole text must be consumed: "12" passes, "12dB" and an empty text do not.
bool IsNumberText(const char* text)
{
    if (!text || !*text) return false;
    char* end = nullptr;
    std::strtod(text, &end);
    return end != text && *end == '\0';
}

bool JoinPath(char (&out)[SOUND_MAX_PATH + 1], const char* a, const char* b, const char* c)
{
    const int n = std::snprintf(out, sizeof out, "%s%s%s", a, b, c);
    // snprintf returns the length it wanted to write, so a result of sizeof out or more means the
    // path was cut short.
    return n >= 0 && size_t(n) < sizeof out;
}

TSoundInstance::~TSoundInstance()
{
    MemFree(name);
    MemFree(atomicName);
}

TSound::TSound(const char* sampleName) : name(CopySoundText(sampleName)) {}

TSound::~TSound() { MemFree(name); }

TSoundInstance* TSound::FindInstance(const char* instanceName) const
{
    if (!instanceName) return nullptr;
    for (TSoundInstance* i = instances.head; i; i = i->next)
        if (i->name && std::strcmp(i->name, instanceName) == 0) return i;
    return nullptr;
}

TSoundGroupEntry::~TSoundGroupEntry()
{
    MemFree(sampleName);
    MemFree(instanceName);
}

TSoundGroup::TSoundGroup(const char* groupName) : name(CopySoundText(groupName)) {}

TSoundGroup::~TSoundGroup() { MemFree(name); }

TMusique::TMusique(const char* musicName) : name(CopySoundText(musicName)) {}

TMusique::~TMusique() { MemFree(name); }
