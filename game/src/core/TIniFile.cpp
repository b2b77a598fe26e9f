/*
 * Loads lines of a name and a value from a pack file and keeps each value twice, as a number and
 * as text, in two lists keyed by the name's 64-bit hash. Load cuts the buffer into lines and each
 * line into two tokens; GetValue hashes the wanted name with the same zero seed and looks in both
 * lists. The names are not stored, so two names with equal hashes count as one key.
 */
#include "game/core/TIniFile.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "game/core/GameMemory.h"
#include "game/core/NameKey.h"
#include "game/core/Trace.h"
#include "game/pack/PackFileFunctions.h"
#include "game/pack/TPackFile.h"

// Returns where to go on reading, or null when only quotes and blanks are left. From "a b", a tab
// and 12, the first call gives a b and returns the tab, and a call from the character after it
// gives 12.
const char* IniNextToken(const char* source, char* destination, int destinationSize)
{
    while (*source == '"' || *source == ' ' || *source == '\t') ++source;
    if (*source == '\0') return nullptr;

    const char* end = std::strchr(source, '"');
    if (!end) end = std::strchr(source, ' ');
    if (end) {
        // A tab ahead of the quote or space ends the token first.
        const char* tab = static_cast<const char*>(std::memchr(source, '\t', static_cast<size_t>(end - source)));
        if (tab) end = tab;
    } else {
        end = std::strchr(source, '\t');
        if (!end) end = source + std::strlen(source);
    }

    size_t n = static_cast<size_t>(end - source);
    if (destinationSize > 0) {
        size_t room = static_cast<size_t>(destinationSize) - 1;
        if (n > room) n = room;
        std::memcpy(destination, source, n);
        destination[n] = '\0';
    }
    // Steps over a closing quote, but leaves a blank or the terminator for the caller to see.
    return *end == '"' ? end + 1 : end;
}

float IniNumber(const char* value)
{
    // A value beyond the float range, an infinity or not-a-number would
    // reach the physics and the game as a value no setting can mean.
    const double number = std::atof(value);
    return std::isfinite(number) && std::fabs(number) <= FLT_MAX ? static_cast<float>(number) : 0.0f;
}

// The copy is the caller's to release with MemFree; null means no LF is left or no memory.
char* IniCutLine(const char* text)
{
    const char* lf = std::strchr(text, '\n');
    if (!lf) return nullptr;
    size_t n = static_cast<size_t>(lf - text);
    if (n > 0) --n;  // the CR of a CR LF line end
    auto* line = static_cast<char*>(MemAlloc(n + 1));
    if (!line) return nullptr;
    std::memcpy(line, text, n);
    line[n] = '\0';
    return line;
}

TIniNumberNode* TIniFile::AddNumber(uint64_t key, float number)
{
    // The first value under a key wins; a duplicate is refused.
    if (numbers_.FindKey(key)) return nullptr;
    TIniNumberNode* n = numbers_.LinkNew();
    if (!n) return nullptr;
    n->key = key;
    n->number = number;
    return n;
}

TIniTextNode* TIniFile::AddText(uint64_t key, const char* text)
{
    if (texts_.FindKey(key)) return nullptr;
    TIniTextNode* n = texts_.LinkNew();
    if (!n) return nullptr;
    n->key = key;
    size_t length = strnlen(text, kIniTextBytes - 1);
    std::memcpy(n->text, text, length);
    n->text[length] = '\0';
    return n;
}

// The old entries are cleared only once the file is open and its buffer allocated, so a failure
// before that keeps them.
int TIniFile::Load(const char* path)
{
    void* file = gFileInterface->open(path, "rb");
    if (!file) return 0;
    uint32_t size = PackFileGetSize(file);
    // Three more bytes for the CR, LF and terminator added below.
    auto* buffer = static_cast<char*>(MemAlloc(size_t{size} + 3));
    if (!buffer) {
        gFileInterface->close(file);
        return 0;
    }
    // The line ends go after what was actually read, never after unread bytes.
    size_t got = gFileInterface->read(buffer, 1, size, file);
    buffer[got] = '\r';
    buffer[got + 1] = '\n';
    buffer[got + 2] = '\0';
    const char* end = buffer + got + 2;

    numbers_.Clear();
    texts_.Clear();

    const char* cursor = buffer;
    char key[kIniTokenBytes];
    char value[kIniTokenBytes];
    while (cursor <= end) {
        char* line = IniCutLine(cursor);
        if (!line) break;
        const char* after = IniNextToken(line, key, sizeof key);
        // A name that runs to the end of the line has no value, and stepping past the terminator
        // would leave the copy.
        if (after && key[0] != '#' && *after != '\0') {
            uint64_t k = NameKey(0, key);
            if (IniNextToken(after + 1, value, sizeof value)) {
                AddNumber(k, IniNumber(value));
                if (!AddText(k, value)) TraceError("erreur key %d", static_cast<int>(k));
            }
        }
        // A bare-LF empty line steps past its LF into the next line; the end of
        // the buffer still bounds the walk.
        cursor += std::strlen(line) + 2;
        MemFree(line);
    }

    MemFree(buffer);
    gFileInterface->close(file);
    return 1;
}

// When the name is missing the outputs become 0 and null. A returned text belongs to the list, so
// it must not be kept across another Load.
int TIniFile::GetValue(const char* name, float* outNumber, const char** outText) const
{
    uint64_t k = NameKey(0, name);
    const TIniNumberNode* n = numbers_.FindKey(k);
    const TIniTextNode* t = texts_.FindKey(k);
    bool found = n && t;
    if (outNumber) *outNumber = found ? n->number : 0.0f;
    if (outText) *outText = found ? t->text : nullptr;
    return found ? 1 : 0;
}
