// The behaviour files' groups and tokens.
#include "physics/behaviour/BehaviourFile.h"

#include <cstring>

#include "game/pack/PackFileFunctions.h"

namespace {

// Larger behaviour files are not read past this size.
constexpr size_t kBehaviourFileMax = 4u << 20;

}  // namespace

// Splits on spaces and tabs, and runs of them give no empty tokens. The tokens are appended to the
// list without clearing it first.
void TokenizeGroup(const std::string& group, TBehaviourTokens* tokens)
{
    size_t i = 0;
    while (i < group.size()) {
        while (i < group.size() && (group[i] == ' ' || group[i] == '\t')) ++i;
        const size_t start = i;
        while (i < group.size() && group[i] != ' ' && group[i] != '\t') ++i;
        // A token longer than kBehaviourTokenMax is cut, and its tail is dropped rather than read
        // as another token, since i already stands past it.
        if (i > start) tokens->push_back(group.substr(start, std::min(i - start, kBehaviourTokenMax)));
    }
}

const char* ExtractSExpressionGroup(const char* text, TBehaviourTokens* tokens)
{
    const char* open = text ? std::strchr(text, '(') : nullptr;
    if (!open) return nullptr;
    std::string group;
    const char* p = open + 1;
    // Line ends are dropped, not turned into blanks: "ab", a line break, then "cd" gives the
    // single token "abcd" unless a blank stands between them.
    for (; *p && *p != ')' && *p != '('; ++p)
        if (*p != '\r' && *p != '\n' && group.size() < kBehaviourGroupMax) group += *p;
    TokenizeGroup(group, tokens);
    // A nested '(' ends the group and is left unread, so the next call opens it.
    return *p == ')' ? p + 1 : p;
}

std::vector<TBehaviourTokens> ReadBehaviourGroups(const char* text)
{
    std::vector<TBehaviourTokens> groups;
    for (const char* p = text;;) {
        TBehaviourTokens tokens;
        p = ExtractSExpressionGroup(p, &tokens);
        // An empty group "()" ends the reading just as the end of the text does.
        if (tokens.empty()) break;
        groups.push_back(std::move(tokens));
    }
    return groups;
}

bool LoadBehaviourGroups(const char* path, std::vector<TBehaviourTokens>* groups)
{
    void* f = gFileInterface ? gFileInterface->open(path, "rb") : nullptr;
    if (!f) return false;
    std::string text;
    char chunk[4096];
    for (size_t n; text.size() < kBehaviourFileMax && (n = gFileInterface->read(chunk, 1, sizeof chunk, f)) > 0;)
        text.append(chunk, n);
    gFileInterface->close(f);
    *groups = ReadBehaviourGroups(text.c_str());  // a NUL byte ends the text
    return true;
}
