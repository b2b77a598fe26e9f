#pragma once
// The names of the keyboard's keys by key code, for the keyboard layout the
// tables were last built for (CInputEx::BuildKeyNameTables). The client reads
// the tables directly: the name of key code c is gKeyNamePlain[c].name.
#include <array>
#include <cstdint>

struct KeyNameEntry {
    uint8_t character;  // 1: a typed character or a numeric-pad key; 0: a named key or no key
    char name[16];      // Windows-1252, NUL-terminated, zero-filled
};
static_assert(sizeof(KeyNameEntry) == 17);

using KeyNameTable = std::array<KeyNameEntry, 256>;

// Keyboard layouts: 1 QWERTY (every language but French), 2 French AZERTY.
constexpr int kKeyLayoutQwerty = 1;
constexpr int kKeyLayoutAzerty = 2;

extern KeyNameTable gKeyNameShift;  // the character typed with Shift held
extern KeyNameTable gKeyNamePlain;  // no modifier
extern KeyNameTable gKeyNameAltGr;  // the character typed with AltGr held

// Overwrites all three tables with layout 1 or 2; other numbers change nothing.
void BuildKeyNames(int layout);
