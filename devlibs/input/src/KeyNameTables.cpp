// The key names of the two keyboard layouts, by DirectInput key code.
#include "input/KeyNames.h"

#include <cstring>

// One table per modifier state, indexed by key code 0 to 255. Shared by the whole program and
// zeroed until BuildKeyNames runs, so names read before that are empty.
KeyNameTable gKeyNameShift{};
KeyNameTable gKeyNamePlain{};
KeyNameTable gKeyNameAltGr{};

namespace {

// A key whose name is the same in all three modifier states.
struct NamedKey {
    uint8_t code;
    const char* name;
    // Flag copied into the finished entry: 1 for names such as "*" or "7 NUMPAD", 0 for names such
    // as "ESC" and also for "SPACE".
    uint8_t character;
};

// Layout 1; layout 2 differs only where kAzertyNamedKeys says so.
constexpr NamedKey kNamedKeys[] = {
    {0x01, "ESC", 0}, {0x0E, "DEL", 0}, {0x0F, "TAB", 0}, {0x1C, "ENTER", 0}, {0x1D, "LEFT CONTROL", 0},
    {0x2A, "LEFT SHIFT", 0}, {0x36, "RIGHT SHIFT", 0}, {0x37, "*", 1}, {0x38, "LEFT MENU", 0},
    {0x39, "SPACE", 0}, {0x3A, "CAPITAL", 0}, {0x3B, "F1", 0}, {0x3C, "F2", 0}, {0x3D, "F3", 0},
    {0x3E, "F4", 0}, {0x3F, "F5", 0}, {0x40, "F6", 0}, {0x41, "F7", 0}, {0x42, "F8", 0}, {0x43, "F9", 0},
    {0x44, "F10", 0}, {0x45, "NUM LOCK", 0}, {0x46, "SCROLL LOCK", 0}, {0x47, "7 NUMPAD", 1},
    {0x48, "8 NUMPAD", 1}, {0x49, "9 NUMPAD", 1}, {0x4A, "-", 1}, {0x4B, "4 NUMPAD", 1}, {0x4C, "5 NUMPAD", 1},
    {0x4D, "6 NUMPAD", 1}, {0x4E, "+", 1}, {0x4F, "1 NUMPAD", 1}, {0x50, "2 NUMPAD", 1}, {0x51, "3 NUMPAD", 1},
    {0x52, "0 NUMPAD", 1}, {0x53, ". NUMPAD", 1}, {0x56, "OEM 102", 0}, {0x57, "F11", 0}, {0x58, "F12", 0},
    {0x64, "F13", 0}, {0x65, "F14", 0}, {0x66, "F15", 0}, {0x70, "KANA", 0}, {0x73, "ABNT C1", 0},
    {0x79, "CONVERT", 0}, {0x7B, "NO CONVERT", 0}, {0x7D, "YEN", 0}, {0x7E, "ABNT C2", 0},
    {0x8D, "= NUMPAD", 0}, {0x90, "PREV TRACK", 0}, {0x91, "AT", 0}, {0x92, ":", 0}, {0x93, "UNDERLINE", 0},
    {0x94, "KANJI", 0}, {0x95, "STOP", 0}, {0x96, "AX", 0}, {0x97, "UNLABELED", 0}, {0x99, "NEXT TRACK", 0},
    {0x9C, "ENTER NUMPAD", 0}, {0x9D, "RIGHT CONTROL", 0}, {0xA0, "MUTE", 0}, {0xA1, "CALCULATOR", 0},
    {0xA2, "PLAY PAUSE", 0}, {0xA4, "MEDIA STOP", 0}, {0xAE, "VOLUME DOWN", 0}, {0xB0, "VOLUME UP", 0},
    {0xB2, "WEB HOME", 0}, {0xB3, ". NUMPAD", 1}, {0xB5, "/", 1}, {0xB7, "SYS REQUEST", 0},
    {0xB8, "RIGHT MENU", 0}, {0xC5, "PAUSE", 0}, {0xC7, "HOME", 0}, {0xC8, "UP", 0}, {0xC9, "PRIOR", 0},
    {0xCB, "LEFT", 0}, {0xCD, "RIGHT", 0}, {0xCF, "END", 0}, {0xD0, "DOWN", 0}, {0xD1, "NEXT", 0},
    {0xD2, "INSERT", 0}, {0xD3, "DELETE", 0}, {0xDB, "LEFT WINDOW", 0}, {0xDC, "RIGHT WINDOW", 0},
    {0xDD, "APPS", 0}, {0xDE, "POWER", 0}, {0xDF, "SLEEP", 0}, {0xE3, "WAKE", 0}, {0xE5, "WEB SEARCH", 0},
    {0xE6, "WEB FAVORITES", 0}, {0xE7, "WEB REFRESH", 0}, {0xE8, "WEB STOP", 0}, {0xE9, "WEB FORWARD", 0},
    {0xEA, "WEB BACK", 0}, {0xEB, "MY COMPUTER", 0}, {0xEC, "MAIL", 0}, {0xED, "MEDIA SELECT", 0},
};

// Layout 2's own named keys; a null name is a code without a key.
constexpr NamedKey kAzertyNamedKeys[] = {
    {0x38, "ALT", 0}, {0x63, ".", 1}, {0x7A, "-", 1}, {0x8D, "= NUMPAD", 1}, {0x92, ":", 1},
    {0xB8, "ALT GR", 0}, {0xC9, "PAGE UP", 0}, {0xD1, "PAGE DOWN", 0}, {0xD3, "SUP", 0},
    {0xDD, "RIGHT MENU", 0}, {0xDE, nullptr, 0},
};

// Character keys: the character with Shift, without modifier and with AltGr
// (Windows-1252); null for no character (a "?" entry of a code without a key).
struct CharacterKey {
    // Index into the three tables. The character tables share no code with kNamedKeys, so neither
    // overwrites the other.
    uint8_t code;
    const char* shift;
    const char* plain;
    const char* altGr;
};

// A British arrangement, with the double quote above 2 and the pound sign (\xA3) above 3. AltGr
// gives a character on three keys only: 0x12, 0x1A and 0x1B.
constexpr CharacterKey kQwertyCharacters[] = {
    {0x02, "!", "1", nullptr}, {0x03, "\"", "2", nullptr}, {0x04, "\xA3", "3", nullptr},
    {0x05, "$", "4", nullptr}, {0x06, "%", "5", nullptr}, {0x07, "^", "6", nullptr},
    {0x08, "&", "7", nullptr}, {0x09, "*", "8", nullptr}, {0x0A, "(", "9", nullptr},
    {0x0B, ")", "0", nullptr}, {0x0C, "_", "-", nullptr}, {0x0D, "+", "=", nullptr},
    {0x10, "Q", "q", nullptr}, {0x11, "W", "w", nullptr}, {0x12, "E", "e", "\xE9"},
    {0x13, "R", "r", nullptr}, {0x14, "T", "t", nullptr}, {0x15, "Y", "y", nullptr},
    {0x16, "U", "u", nullptr}, {0x17, "I", "i", nullptr}, {0x18, "O", "o", nullptr},
    {0x19, "P", "p", nullptr}, {0x1A, "{", "[", "["}, {0x1B, "}", "]", "]"},
    {0x1E, "A", "a", nullptr}, {0x1F, "S", "s", nullptr}, {0x20, "D", "d", nullptr},
    {0x21, "F", "f", nullptr}, {0x22, "G", "g", nullptr}, {0x23, "H", "h", nullptr},
    {0x24, "J", "j", nullptr}, {0x25, "K", "k", nullptr}, {0x26, "L", "l", nullptr},
    {0x27, ":", ";", nullptr}, {0x28, "@", "'", nullptr}, {0x29, "|", "`", nullptr},
    {0x2B, "\\", "\\", nullptr}, {0x2C, "Z", "z", nullptr}, {0x2D, "X", "x", nullptr},
    {0x2E, "C", "c", nullptr}, {0x2F, "V", "v", nullptr}, {0x30, "B", "b", nullptr},
    {0x31, "N", "n", nullptr}, {0x32, "M", "m", nullptr}, {0x33, "<", ",", nullptr},
    {0x34, ">", ".", nullptr}, {0x35, "?", "/", nullptr},
};

// Digits need Shift here, so code 0x02 is "1" in the shift column and "&" in the plain one.
// Characters outside ASCII are written as byte escapes. The space in "\xB2 EXP" must stay: without
// it the E would be read as another hex digit of the escape.
constexpr CharacterKey kAzertyCharacters[] = {
    {0x02, "1", "&", nullptr}, {0x03, "2", "\xE9", "~"}, {0x04, "3", "\"", "#"},
    {0x05, "4", "'", "{"}, {0x06, "5", "(", "["}, {0x07, "6", "-", "|"},
    {0x08, "7", "\xE8", "`"}, {0x09, "8", "_", "\\"}, {0x0A, "9", "\xE7", "^"},
    {0x0B, "0", "\xE0", "@"}, {0x0C, "\xB0", ")", "]"}, {0x0D, "+", "=", "}"},
    {0x10, "A", "a", nullptr}, {0x11, "Z", "z", nullptr}, {0x12, "E", "e", nullptr},
    {0x13, "R", "r", nullptr}, {0x14, "T", "t", nullptr}, {0x15, "Y", "y", nullptr},
    {0x16, "U", "u", nullptr}, {0x17, "I", "i", nullptr}, {0x18, "O", "o", nullptr},
    {0x19, "P", "p", nullptr}, {0x1A, "\xA8", "^", nullptr}, {0x1B, "\xA3", "$", "\xA4"},
    {0x1E, "Q", "q", nullptr}, {0x1F, "S", "s", nullptr}, {0x20, "D", "d", nullptr},
    {0x21, "F", "f", nullptr}, {0x22, "G", "g", nullptr}, {0x23, "H", "h", nullptr},
    {0x24, "J", "j", nullptr}, {0x25, "K", "k", nullptr}, {0x26, "L", "l", nullptr},
    {0x27, "M", "m", nullptr}, {0x28, "%", "\xF9", nullptr}, {0x29, "\xB2 EXP", "\xB2 EXP", nullptr},
    {0x2B, "\xB5", "*", "\xB5"}, {0x2C, "W", "w", nullptr}, {0x2D, "X", "x", nullptr},
    {0x2E, "C", "c", nullptr}, {0x2F, "V", "v", nullptr}, {0x30, "B", "b", nullptr},
    {0x31, "N", "n", nullptr}, {0x32, "?", ",", nullptr}, {0x33, ".", ";", nullptr},
    {0x34, "/", ":", nullptr}, {0x35, "\xA7", "!", nullptr},
};

// Turns a table row into a stored entry. The entry starts zeroed and at most one byte less than
// the buffer is copied, so a long name is cut but still terminated.
KeyNameEntry entry(const char* name, uint8_t character)
{
    KeyNameEntry e{};
    if (!name) name = "?";  // a code without a key
    e.character = character;
    std::strncpy(e.name, name, sizeof e.name - 1);
    return e;
}

// Used for keys that Shift and AltGr do not change, and to reset a code in all three tables at
// once.
void setAll(uint8_t code, const KeyNameEntry& e)
{
    gKeyNameShift[code] = e;
    gKeyNamePlain[code] = e;
    gKeyNameAltGr[code] = e;
}

// A cell of a character table: flag 1 with the character, or a "?" without a key.
KeyNameEntry cell(const char* name)
{
    // The flag is what tells a real question mark from an empty cell: Shift with QWERTY code 0x35
    // gives "?" with flag 1, a missing AltGr character gives "?" with flag 0.
    return name ? entry(name, 1) : entry(nullptr, 0);
}

// Takes the array by reference so that its length is deduced and rows can be added without keeping
// a count.
template <size_t N>
void applyCharacters(const CharacterKey (&keys)[N])
{
    for (const CharacterKey& k : keys) {
        // All three cells are written for each row, so a null column becomes "?" and does not keep
        // what was there before.
        gKeyNameShift[k.code] = cell(k.shift);
        gKeyNamePlain[k.code] = cell(k.plain);
        gKeyNameAltGr[k.code] = cell(k.altGr);
    }
}

} // namespace

// Rebuilds the three tables in layers, later ones overwriting earlier ones: placeholders, common
// names, then the layout's own names and characters. The order must be kept.
void BuildKeyNames(int layout)
{
    // An unknown layout leaves the tables as they were, whether zeroed or built for another
    // layout.
    if (layout != kKeyLayoutQwerty && layout != kKeyLayoutAzerty) return;
    // Clears every code first so that nothing of an earlier layout survives. Without it, code
    // 0x63, which only layout 2 names, would still read "." after a change to layout 1.
    for (int code = 0; code < 255; ++code) setAll(uint8_t(code), entry(nullptr, 0));
    // The last code is kept apart: its name is empty instead of "?".
    setAll(0xFF, KeyNameEntry{});
    for (const NamedKey& k : kNamedKeys) setAll(k.code, entry(k.name, k.character));
    if (layout == kKeyLayoutAzerty) {
        // Must follow the common names, since it replaces some of them: 0xD3 changes from "DELETE"
        // to "SUP", and 0xDE, with its null name, from "POWER" back to "?".
        for (const NamedKey& k : kAzertyNamedKeys) setAll(k.code, entry(k.name, k.character));
        // For example, code 0x10 becomes "A" with Shift, "a" without and "?" with AltGr; layout 1
        // puts "Q" and "q" there.
        applyCharacters(kAzertyCharacters);
    } else {
        applyCharacters(kQwertyCharacters);
    }
}
