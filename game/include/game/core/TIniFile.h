#pragma once
// Reader of the game's parameter files: one "key value" entry a line (blanks or
// tabs between; double quotes around a key and value with blanks), "#" comment
// lines, CR LF line ends. Keys are kept by NameKey; every value both as a float
// and as text of at most 255 characters. The first of two equal keys wins. No
// number is ever infinite or not-a-number: such a value reads 0.
#include <cstdint>

#include "game/core/TListBase.h"

constexpr int kIniTokenBytes = 1024;
constexpr int kIniTextBytes = 256;

struct TIniNumberNode {
    uint64_t key;
    float number;
    TIniNumberNode* next;
    TIniNumberNode* previous;
};

struct TIniTextNode {
    uint64_t key;
    char text[kIniTextBytes];
    TIniTextNode* next;
    TIniTextNode* previous;
};

class TIniFile {
public:
    TIniFile() = default;

    // 1 when the file was read (earlier entries are dropped first), 0 when it
    // could not be opened (the reader keeps what it held). Read through
    // gFileInterface, so archive members come before disk files.
    int Load(const char* path);
    // 1 when the name's key is present; the text stays owned by the reader.
    // Missing: 0, with *outNumber = 0 and *outText = null. Either may be null.
    int GetValue(const char* name, float* outNumber, const char** outText) const;

    // The new node, or 0 when the key is already present.
    TIniNumberNode* AddNumber(uint64_t key, float number);
    TIniTextNode* AddText(uint64_t key, const char* text);

private:
    template <class Node>
    struct List : TListBase<Node> {
        using TListBase<Node>::FindKey;
        using TListBase<Node>::LinkNew;
    };

    List<TIniNumberNode> numbers_;
    List<TIniTextNode> texts_;
};

// The number of a value: atof's, as a float; 0, as for a value that does not
// begin like a number, when it is not finite or lies beyond the float range.
float IniNumber(const char* value);
// Copies the next token of `source` into `destination` (at most size - 1
// characters and a zero) and returns the position after it, or null when there
// is none. A token ends at the first double quote (skipped), else at the first
// blank, or at a tab before either.
const char* IniNextToken(const char* source, char* destination, int destinationSize);
// A new MemAlloc'ed copy of the text before the first LF without its last
// character (the CR of CR LF), or null when there is no LF.
char* IniCutLine(const char* text);
