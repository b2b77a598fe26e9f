/*
 * Checks the three key name tables that BuildKeyNames fills, and the choice of a layout number
 * from a Windows language id. BuildKeyNames(1) builds the QWERTY tables and BuildKeyNames(2) the
 * AZERTY ones, and both write to the same globals: gKeyNameShift, gKeyNamePlain and gKeyNameAltGr.
 * A test therefore has to build its layout before it reads them. NoKeyCodes supplies the expected
 * gaps for the sweep over the codes, and ExpectEntry compares single entries.
 */
#include "input/InputEx.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

// One expected table row. code is the index into a KeyNameTable; character is 1 for a key that
// stands for a character, even under a longer name such as "7 NUMPAD", and 0 for a named key such
// as "MUTE" or for no key.
struct Expect {
    int code;
    const char* name;
    uint8_t character;
};

void ExpectEntry(const KeyNameTable& table, const Expect& e, const char* which)
{
    EXPECT_STREQ(table[size_t(e.code)].name, e.name) << which << " 0x" << std::hex << e.code;
    EXPECT_EQ(table[size_t(e.code)].character, e.character) << which << " 0x" << std::hex << e.code;
}

// Codes without a key ("?", flag 0, in all three tables).
std::set<int> NoKeyCodes(int layout)
{
    std::set<int> codes = {0x00, 0x54, 0x55, 0x71, 0x72, 0x7A, 0x7C, 0x8E, 0x8F, 0x98, 0x9A, 0x9B, 0x9E, 0x9F,
                           0xA3, 0xAF, 0xB1, 0xB4, 0xB6, 0xC6, 0xCA, 0xCC, 0xCE, 0xE4};
    // Both ends are included: range(0x59, 0x63) adds eleven codes, the last being 0x63, which
    // AZERTY has to take out again below.
    auto range = [&codes](int from, int to) {
        for (int c = from; c <= to; ++c) codes.insert(c);
    };
    range(0x59, 0x63);
    range(0x67, 0x6F);
    range(0x74, 0x78);
    range(0x7F, 0x8C);
    range(0xA5, 0xAD);
    range(0xB9, 0xC4);
    range(0xD4, 0xDA);
    range(0xE0, 0xE2);
    range(0xEE, 0xFE);
    // AZERTY has keys at 0x63 and 0x7A and none at 0xDE; QWERTY is the other way round.
    if (layout == 2) {
        codes.erase(0x63);
        codes.erase(0x7A);
        codes.insert(0xDE);
    }
    return codes;
}

// Just the low 16 bits count: 0x1040C and 0x7FFF040C both reduce to 0x040C and give 2. 0x0C0C is
// French as well, yet gives 1.
TEST(KeyboardLayoutType, OnlyTheFiveFrenchIdsGiveTheAzertyLayout)
{
    CInputEx input;
    const struct {
        int language;
        int layout;
    } cases[] = {
        {0x040C, 2}, {0x080C, 2}, {0x100C, 2}, {0x140C, 2}, {0x180C, 2}, {0x0C0C, 1}, {0x0409, 1},
        {0, 1}, {0x1040C, 2}, {0x7FFF040C, 2}, {0x0809, 1}, {0x0407, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(input.GetKeyboardLayoutType(c.language), c.layout) << std::hex << c.language;
}

TEST(KeyNames, EveryCodeIsAKeyANamedKeyOrNoKey)
{
    for (int layout : {1, 2}) {
        BuildKeyNames(layout);
        const std::set<int> noKey = NoKeyCodes(layout);
        for (int c = 0; c < 255; ++c) {
            // The plain table decides, because "?" can be a real character in the shift table:
            // QWERTY has it at 0x35 with flag 1.
            const bool none = std::strcmp(gKeyNamePlain[size_t(c)].name, "?") == 0;
            EXPECT_EQ(none, noKey.count(c) == 1) << "layout " << layout << " code 0x" << std::hex << c;
            if (noKey.count(c)) {
                for (const KeyNameTable* t : {&gKeyNameShift, &gKeyNamePlain, &gKeyNameAltGr}) {
                    EXPECT_STREQ((*t)[size_t(c)].name, "?");
                    EXPECT_EQ((*t)[size_t(c)].character, 0);
                }
            }
            // Names are NUL-terminated and zero-filled.
            for (const KeyNameTable* t : {&gKeyNameShift, &gKeyNamePlain, &gKeyNameAltGr}) {
                const KeyNameEntry& e = (*t)[size_t(c)];
                for (size_t k = std::strlen(e.name); k < sizeof e.name; ++k) EXPECT_EQ(e.name[k], 0);
            }
        }
        // The sweep stops at 254. Entry 0xFF is zero throughout, so its name is empty rather than
        // "?".
        const KeyNameEntry zero{};
        for (const KeyNameTable* t : {&gKeyNameShift, &gKeyNamePlain, &gKeyNameAltGr})
            EXPECT_EQ(std::memcmp(&(*t)[0xFF], &zero, sizeof zero), 0);
    }
}

TEST(KeyNames, TheQwertyLayout)
{
    BuildKeyNames(1);
    for (const KeyNameTable* t : {&gKeyNameShift, &gKeyNamePlain, &gKeyNameAltGr}) {
        ExpectEntry(*t, {0x0E, "DEL", 0}, "all");
        ExpectEntry(*t, {0xA0, "MUTE", 0}, "all");
        ExpectEntry(*t, {0xD3, "DELETE", 0}, "all");
        ExpectEntry(*t, {0x47, "7 NUMPAD", 1}, "all");
        ExpectEntry(*t, {0xB8, "RIGHT MENU", 0}, "all");
    }
    // A key without an AltGr character still has an entry in that table: "?" with flag 0.
    ExpectEntry(gKeyNamePlain, {0x04, "3", 1}, "plain");
    ExpectEntry(gKeyNameShift, {0x04, "\xA3", 1}, "shift");
    ExpectEntry(gKeyNameAltGr, {0x04, "?", 0}, "altgr");
    ExpectEntry(gKeyNameAltGr, {0x12, "\xE9", 1}, "altgr");
    ExpectEntry(gKeyNameAltGr, {0x1A, "[", 1}, "altgr");
    ExpectEntry(gKeyNameShift, {0x35, "?", 1}, "shift");
    ExpectEntry(gKeyNamePlain, {0x10, "q", 1}, "plain");
}

TEST(KeyNames, TheAzertyLayoutAfterAQwertyBuildKeepsNoTraceOfIt)
{
    BuildKeyNames(2);
    // These are copies by value, so the two builds that follow cannot change them.
    const KeyNameTable shift = gKeyNameShift, plain = gKeyNamePlain, altGr = gKeyNameAltGr;
    BuildKeyNames(1);
    BuildKeyNames(2);
    EXPECT_EQ(std::memcmp(&shift, &gKeyNameShift, sizeof shift), 0);
    EXPECT_EQ(std::memcmp(&plain, &gKeyNamePlain, sizeof plain), 0);
    EXPECT_EQ(std::memcmp(&altGr, &gKeyNameAltGr, sizeof altGr), 0);

    ExpectEntry(gKeyNamePlain, {0x10, "a", 1}, "plain");
    ExpectEntry(gKeyNamePlain, {0x1E, "q", 1}, "plain");
    ExpectEntry(gKeyNamePlain, {0x29, "\xB2 EXP", 1}, "plain");
    ExpectEntry(gKeyNamePlain, {0x32, ",", 1}, "plain");
    ExpectEntry(gKeyNameShift, {0x32, "?", 1}, "shift");
    ExpectEntry(gKeyNameAltGr, {0x0B, "@", 1}, "altgr");
    ExpectEntry(gKeyNameAltGr, {0x1B, "\xA4", 1}, "altgr");
    for (const KeyNameTable* t : {&gKeyNameShift, &gKeyNamePlain, &gKeyNameAltGr}) {
        ExpectEntry(*t, {0xA0, "MUTE", 0}, "all");
        ExpectEntry(*t, {0x38, "ALT", 0}, "all");
        ExpectEntry(*t, {0xB8, "ALT GR", 0}, "all");
        ExpectEntry(*t, {0xD3, "SUP", 0}, "all");
        ExpectEntry(*t, {0xD1, "PAGE DOWN", 0}, "all");
        ExpectEntry(*t, {0x8D, "= NUMPAD", 1}, "all");
        ExpectEntry(*t, {0x63, ".", 1}, "all");
        ExpectEntry(*t, {0xDE, "?", 0}, "all");
    }
    // The player controls look names up exactly: "DELETE" is not on this layout.
    for (int c = 0; c < 256; ++c) EXPECT_STRNE(gKeyNamePlain[size_t(c)].name, "DELETE");
}

} // namespace
