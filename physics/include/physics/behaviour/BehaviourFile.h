#pragma once
// The text layer the behaviour files share: the text is cut into parenthesised
// groups, each group into blank-separated tokens. Groups do not nest.
#include <string>
#include <vector>

using TBehaviourTokens = std::vector<std::string>;

// The longest group (after line breaks are dropped) and token kept; longer
// ones are cut at the limit.
constexpr size_t kBehaviourGroupMax = 2047;
constexpr size_t kBehaviourTokenMax = 1023;

// Appends the group's tokens to the list in order; runs of blanks and tabs
// separate them.
void TokenizeGroup(const std::string& group, TBehaviourTokens* tokens);
// From `text`, finds the next "(" and tokenises what follows up to the next
// ")" (or up to a "(" or the end of the text, which end the group before
// them), dropping CR and LF. Returns the position just after the ")" (at the
// "(" or the end when those ended it); null, with the list left empty, when no
// "(" remains.
const char* ExtractSExpressionGroup(const char* text, TBehaviourTokens* tokens);
// The groups of the text in order, up to the first group without a token.
std::vector<TBehaviourTokens> ReadBehaviourGroups(const char* text);
// The groups of a file read through the game's file interface; false when it
// cannot be opened.
bool LoadBehaviourGroups(const char* path, std::vector<TBehaviourTokens>* groups);

// Reads a behaviour group from the front: the next token, or null at its end.
struct TBehaviourTokenReader {
    const TBehaviourTokens& tokens;
    size_t next = 0;

    bool AtEnd() const { return next >= tokens.size(); }
    const std::string* Peek() const { return AtEnd() ? nullptr : &tokens[next]; }
    const std::string* Take() { return AtEnd() ? nullptr : &tokens[next++]; }
    // True (and the token taken) when the next token is exactly `word`.
    bool TakeIf(const char* word)
    {
        if (AtEnd() || tokens[next] != word) return false;
        ++next;
        return true;
    }
    // Moves every token up to the next one that begins with ":" into `out`.
    void TakeSection(TBehaviourTokens* out)
    {
        while (!AtEnd() && tokens[next][0] != ':') out->push_back(tokens[next++]);
    }
};
