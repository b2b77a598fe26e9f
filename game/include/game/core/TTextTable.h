#pragma once
// The numbered text table of Textes.txt: every player-visible wording by its
// number, so that a language version only swaps the file. One line a text:
// digits, a TAB, the text (Windows-1252 bytes, further TABs included); lines
// end in CR LF; every line that does not start with a digit is ignored. The
// first line of a number wins.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "game/core/TListBase.h"

struct TTextEntry {
    int32_t index;  // a 16-bit signed value
    std::string text;
    TTextEntry* next;
    TTextEntry* previous;
};

class TTextTable : public TListBase<TTextEntry> {
public:
    // Reads the whole file through the pack file functions (the archives of the
    // current pack file system first, then the disk) and adds its lines. 1 when
    // the file was read, 0 when it cannot be opened or read (the table is kept).
    int LoadTexts(const char* path);
    // Adds the lines of a whole file held in memory.
    void ParseTexts(const char* bytes, size_t size);
    // Appends an entry; 0 without change when the index is already present.
    int AddText(int32_t index, const char* text, size_t length);
    // The text of that index, or null.
    const char* GetTextAtIndex(int32_t index) const;
    void Clear();

private:
    // Splits the file's bytes into lines and adds the text lines.
    void ParseLines(std::string buffer);

    std::unordered_map<int32_t, TTextEntry*> byIndex_;
};

// The index field of a line: its leading decimal digits, read as the C run
// time's atoi does (saturating) and kept as a 16-bit signed number.
int16_t TextIndexFromDigits(const char* field, size_t length);
