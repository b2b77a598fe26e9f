/*
 * Replaces Lua's string searching functions and rep with versions whose nesting, running time and
 * memory are held in check. BoundStringFunctions installs them into the string table. The
 * searching functions read their arguments, build a Matcher on the C stack and try the pattern at
 * one start after another. DoMatch counts the nesting and MatchHere walks the pattern, and the two
 * call each other for captures and repetitions, undoing capture changes when a branch fails. Work
 * is counted by Step, which calls LuaGuardLook at intervals. Errors leave through luaL_error,
 * which does not return, so code after such a call relies on its test having passed.
 */
#include "BoundedStrings.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>

#include "LuaRun.h"

namespace {

constexpr char kEscape = '%';
// A find whose pattern holds none of these characters is done as a plain byte search, without the
// matcher.
constexpr const char* kSpecials = "^$*+?.([%-";
// As Lua 5.2 bounds its matcher: an honest pattern nests a few dozen items.
constexpr int kMatchDepth = 200;
// Steps of matching (an item tried, a character compared) between two looks:
// a fraction of a millisecond.
constexpr int kStepsPerLook = 1 << 16;
// Both marks are negative, so they cannot be mistaken for a real length, which is 0 or more.
constexpr ptrdiff_t kUnfinished = -1;
constexpr ptrdiff_t kPosition = -2;

// init points into the subject and owns nothing. For a position capture only the place counts, and
// len holds the mark.
struct Capture {
    const char* init;
    ptrdiff_t len;  // or kUnfinished, kPosition
};

// One Matcher serves one call from Lua. The step count runs on across all starts, while level goes
// back to 0 for each. It owns no memory, which matters because a Lua error may jump out without
// running destructors.
struct Matcher {
    Matcher(lua_State* state, const char* subject, size_t length)
        : L(state), begin(subject), end(subject + length)
    {
    }
    lua_State* L;
    const char* begin;  // the subject, with its terminating zero at `end`
    const char* end;
    int level = 0;  // captures opened, finished or not
    int depth = kMatchDepth;
    int steps = kStepsPerLook;
    Capture capture[LUA_MAXCAPTURES];
};

// The ctype functions need values of an unsigned char; a plain char above 127 could arrive
// negative.
int Char(char c) { return static_cast<unsigned char>(c); }

void Step(Matcher* m, size_t count = 1)
{
    // Clamping the count keeps the cast within int, so a huge comparison costs one look and cannot
    // overflow the counter.
    m->steps -= static_cast<int>(std::min<size_t>(count, kStepsPerLook));
    if (m->steps > 0) return;
    m->steps = kStepsPerLook;
    LuaGuardLook(m->L);
}

int CaptureIndex(Matcher* m, int c)
{
    // The digit 1 means index 0, so 0 gives -1 and is refused. So is a capture that is still open,
    // as in "(a%1)", because its length is not known yet.
    const int index = c - '1';
    if (index < 0 || index >= m->level || m->capture[index].len == kUnfinished)
        return luaL_error(m->L, "invalid capture index");
    return index;
}

int CaptureToClose(Matcher* m)
{
    // Searching from the newest down closes the innermost open capture: in "((a)b)" the first ')'
    // ends index 1 and the second index 0.
    for (int level = m->level - 1; level >= 0; --level)
        if (m->capture[level].len == kUnfinished) return level;
    return luaL_error(m->L, "invalid pattern capture");
}

// Where the single-character class at p ends.
const char* ClassEnd(Matcher* m, const char* p)
{
    // The caller has made sure that p is not at the terminating zero. The pointer returned is one
    // past the class, where a repetition sign may stand.
    switch (*p++) {
        case kEscape:
            if (*p == '\0') luaL_error(m->L, "malformed pattern (ends with '%%')");
            return p + 1;
        case '[':
            if (*p == '^') ++p;
            // The body runs before ']' is looked for, so a ']' directly after '[' or '[^' is a
            // member: "[]]" is a set holding ']'.
            do {
                if (*p == '\0') luaL_error(m->L, "malformed pattern (missing ']')");
                // An escaped character is skipped so that "%]" does not close the set. The zero
                // test keeps p from passing the terminator, and the next round raises the error.
                if (*(p++) == kEscape && *p != '\0') ++p;
            } while (*p != ']');
            return p + 1;
        default:
            return p;
    }
}

bool MatchClass(int c, int cl)
{
    bool res;
    switch (std::tolower(cl)) {
        case 'a': res = std::isalpha(c); break;
        case 'c': res = std::iscntrl(c); break;
        case 'd': res = std::isdigit(c); break;
        case 'l': res = std::islower(c); break;
        case 'p': res = std::ispunct(c); break;
        case 's': res = std::isspace(c); break;
        case 'u': res = std::isupper(c); break;
        case 'w': res = std::isalnum(c); break;
        case 'x': res = std::isxdigit(c); break;
        case 'z': res = c == 0; break;
        // Not a class letter, so the escaped character stands for itself: "%." matches only a dot.
        default: return cl == c;
    }
    // The capital letter reverses the class: %d takes digits, %D everything else.
    return std::islower(cl) ? res : !res;
}

// p at the '[', ec at its ']'.
bool MatchBracketClass(int c, const char* p, const char* ec)
{
    // sig is the answer on a hit; a leading '^' turns it round, and the end of the loop returns
    // the opposite.
    bool sig = true;
    if (*(p + 1) == '^') {
        sig = false;
        ++p;
    }
    while (++p < ec) {
        if (*p == kEscape) {
            ++p;
            if (MatchClass(c, Char(*p))) return sig;
        } else if (*(p + 1) == '-' && p + 2 < ec) {
            // For "a-z" p moves on to the z and p - 2 is the a; both ends belong to the range. A
            // '-' just before the ']' fails the bound test above and counts as itself.
            p += 2;
            if (Char(*(p - 2)) <= c && c <= Char(*p)) return sig;
        } else if (Char(*p) == c) {
            return sig;
        }
    }
    return !sig;
}

bool SingleMatch(int c, const char* p, const char* ep)
{
    switch (*p) {
        case '.': return true;
        case kEscape: return MatchClass(c, Char(*(p + 1)));
        // ep is one past the class, so ep - 1 is the closing ']' that the set loop stops at.
        case '[': return MatchBracketClass(c, p, ep - 1);
        default: return Char(*p) == c;
    }
}

const char* MatchHere(Matcher* m, const char* s, const char* p);

// Each nested match counts against the depth.
const char* DoMatch(Matcher* m, const char* s, const char* p)
{
    // 200 nested calls are allowed and the next one raises the error. This bounds the C stack,
    // since each recursion of the matcher passes through here.
    if (m->depth-- == 0) luaL_error(m->L, "pattern too complex");
    const char* result = MatchHere(m, s, p);
    ++m->depth;
    return result;
}

const char* MatchBalance(Matcher* m, const char* s, const char* p)
{
    if (*p == '\0' || *(p + 1) == '\0') luaL_error(m->L, "unbalanced pattern");
    if (*s != *p) return nullptr;
    // On "(a(b)c)d" with "%b()" the count goes 1, 2, 1, 0 and the result points at the d.
    const char open = *p, close = *(p + 1);
    int count = 1;
    while (++s < m->end) {
        Step(m);
        // The closing character is tested first, so when both delimiters are the same the next one
        // ends the match instead of nesting.
        if (*s == close) {
            if (--count == 0) return s + 1;
        } else if (*s == open) {
            ++count;
        }
    }
    return nullptr;
}

const char* MaxExpand(Matcher* m, const char* s, const char* p, const char* ep)
{
    // Counts how far the item repeats, then gives back one at a time. For "a*ab" on "aab" i
    // reaches 2, the rest fails at the b, and i = 1 succeeds.
    ptrdiff_t i = 0;
    while (s + i < m->end && SingleMatch(Char(s[i]), p, ep)) {
        Step(m);
        ++i;
    }
    // The most repetitions first, then one fewer each time.
    for (; i >= 0; --i)
        if (const char* result = DoMatch(m, s + i, ep + 1)) return result;
    return nullptr;
}

const char* MinExpand(Matcher* m, const char* s, const char* p, const char* ep)
{
    for (;;) {
        // The rest is tried before another repetition is taken, so "<.->" on "<a><b>" stops at the
        // first '>'. The work is counted inside DoMatch.
        if (const char* result = DoMatch(m, s, ep + 1)) return result;
        if (s < m->end && SingleMatch(Char(*s), p, ep))
            ++s;
        else
            return nullptr;
    }
}

const char* StartCapture(Matcher* m, const char* s, const char* p, ptrdiff_t what)
{
    if (m->level >= LUA_MAXCAPTURES) luaL_error(m->L, "too many captures");
    // The capture is recorded before the rest is matched, because the rest may close it or refer
    // to it. On failure level drops again, so another branch sees the captures as they were.
    m->capture[m->level].init = s;
    m->capture[m->level].len = what;
    ++m->level;
    const char* result = DoMatch(m, s, p);
    if (!result) --m->level;
    return result;
}

const char* EndCapture(Matcher* m, const char* s, const char* p)
{
    const int level = CaptureToClose(m);
    m->capture[level].len = s - m->capture[level].init;
    const char* result = DoMatch(m, s, p);
    // Reopened on failure, so that a branch which places the ')' elsewhere can close it again.
    if (!result) m->capture[level].len = kUnfinished;
    return result;
}

const char* MatchCapture(Matcher* m, const char* s, int c)
{
    const int level = CaptureIndex(m, c);
    // A position capture's mark turns into a huge size_t here, which the test of the remaining
    // bytes refuses, so a reference to one never matches.
    const auto len = static_cast<size_t>(m->capture[level].len);
    Step(m, len);
    if (static_cast<size_t>(m->end - s) >= len && std::memcmp(m->capture[level].init, s, len) == 0) return s + len;
    return nullptr;
}

// Where the pattern from p matches the subject from s to; null when it does
// not. The pattern ends at its first zero, as the library's does.
const char* MatchHere(Matcher* m, const char* s, const char* p)
{
    for (;;) {
        Step(m);
        switch (*p) {
            case '(':
                if (*(p + 1) == ')') return StartCapture(m, s, p + 2, kPosition);
                return StartCapture(m, s, p + 1, kUnfinished);
            case ')':
                return EndCapture(m, s, p + 1);
            case '\0':
                return s;
            case '$':
                // '$' is an anchor only as the last character of the pattern; elsewhere it is
                // matched as an ordinary character.
                if (*(p + 1) == '\0') return s == m->end ? s : nullptr;
                break;
            case kEscape:
                if (*(p + 1) == 'b') {
                    s = MatchBalance(m, s, p + 2);
                    if (!s) return nullptr;
                    // Steps over '%', 'b' and the two delimiters. Continuing the loop instead of
                    // recursing uses no depth.
                    p += 4;
                    continue;
                }
                if (*(p + 1) == 'f') {
                    p += 2;
                    if (*p != '[') luaL_error(m->L, "missing '[' after '%%f' in pattern");
                    const char* ep = ClassEnd(m, p);
                    // The subject counts as having a zero before its start, and its terminator is
                    // read at its end, so "%f[%w]" can match before the first letter and "%f[%W]"
                    // after the last.
                    const char previous = s == m->begin ? '\0' : *(s - 1);
                    if (MatchBracketClass(Char(previous), p, ep - 1) || !MatchBracketClass(Char(*s), p, ep - 1))
                        return nullptr;
                    p = ep;
                    continue;
                }
                if (std::isdigit(Char(*(p + 1)))) {
                    s = MatchCapture(m, s, Char(*(p + 1)));
                    if (!s) return nullptr;
                    p += 2;
                    continue;
                }
                break;
            default:
                break;
        }
        // A single-character class, maybe repeated.
        const char* ep = ClassEnd(m, p);
        // The end is tested by address, not by a zero byte, so zeros inside the subject are
        // matched like other characters.
        const bool matched = s < m->end && SingleMatch(Char(*s), p, ep);
        switch (*ep) {
            case '?':
                if (matched)
                    if (const char* result = DoMatch(m, s + 1, ep + 1)) return result;
                // Taking the item failed or was impossible, so the pattern goes on without it, in
                // the same call.
                p = ep + 1;
                continue;
            case '*':
                return MaxExpand(m, s, p, ep);
            case '+':
                // One occurrence is required; after that '+' behaves like '*'.
                return matched ? MaxExpand(m, s + 1, p, ep) : nullptr;
            case '-':
                return MinExpand(m, s, p, ep);
            default:
                if (!matched) return nullptr;
                // A plain item advances within the loop, so a long literal pattern does not use up
                // the depth.
                ++s;
                p = ep;
        }
    }
}

// The first place of the `length` bytes at `text` in the `size` at `s`, or null.
const char* FindPlain(Matcher* m, const char* s, size_t size, const char* text, size_t length)
{
    // Empty text is found where the search starts, also at the very end of the subject.
    if (length == 0) return s;
    if (length > size) return nullptr;
    const size_t rest = length - 1;  // the first byte is found by memchr
    // left is the number of starts at which the whole text still fits: 10 bytes and a text of 3
    // give 8. That keeps memcmp inside the subject.
    size_t left = size - rest;
    const char* at;
    while (left > 0 && (at = static_cast<const char*>(std::memchr(s, *text, left))) != nullptr) {
        ++at;
        Step(m, rest + 1);
        if (std::memcmp(at, text + 1, rest) == 0) return at - 1;
        // Takes off the bytes passed over, including the failed first byte.
        left -= static_cast<size_t>(at - s);
        s = at;
    }
    return nullptr;
}

void PushCapture(Matcher* m, int i, const char* s, const char* e)
{
    if (i >= m->level) {
        // Without captures index 0 stands for the whole match, so "%1" in a gsub replacement works
        // for a pattern with no parentheses.
        if (i != 0) luaL_error(m->L, "invalid capture index");
        lua_pushlstring(m->L, s, static_cast<size_t>(e - s));
        return;
    }
    const ptrdiff_t len = m->capture[i].len;
    if (len == kUnfinished) luaL_error(m->L, "unfinished capture");
    if (len == kPosition)
        lua_pushinteger(m->L, m->capture[i].init - m->begin + 1);
    else
        lua_pushlstring(m->L, m->capture[i].init, static_cast<size_t>(len));
}

// The captures, or the whole match (s to e) when there are none and s is set.
int PushCaptures(Matcher* m, const char* s, const char* e)
{
    // Find passes a null s because it has already pushed the bounds, so no captures then means
    // nothing more to push.
    const int count = m->level == 0 && s ? 1 : m->level;
    luaL_checkstack(m->L, count, "too many captures");
    for (int i = 0; i < count; ++i) PushCapture(m, i, s, e);
    return count;
}

ptrdiff_t RelativePosition(ptrdiff_t position, size_t length)
{
    // Counts back from the end: with length 5, -1 becomes 5. Positions before the start, such as
    // -9, end as 0.
    if (position < 0) position += static_cast<ptrdiff_t>(length) + 1;
    return position >= 0 ? position : 0;
}

int FindAux(lua_State* L, bool find)
{
    size_t length, patternLength;
    const char* s = luaL_checklstring(L, 1, &length);
    const char* p = luaL_checklstring(L, 2, &patternLength);
    // Turns the one-based position into an offset, then clamps it to 0 through length. At length
    // only an empty match is possible.
    ptrdiff_t init = RelativePosition(luaL_optinteger(L, 3, 1), length) - 1;
    if (init < 0)
        init = 0;
    else if (static_cast<size_t>(init) > length)
        init = static_cast<ptrdiff_t>(length);
    Matcher m(L, s, length);
    if (find && (lua_toboolean(L, 4) || !std::strpbrk(p, kSpecials))) {
        if (const char* at = FindPlain(&m, s + init, length - static_cast<size_t>(init), p, patternLength)) {
            lua_pushinteger(L, at - s + 1);
            // The last position is inclusive: a text of 3 bytes at offset 2 gives 3 and 5.
            lua_pushinteger(L, at - s + static_cast<ptrdiff_t>(patternLength));
            return 2;
        }
    } else {
        const bool anchor = *p == '^';
        if (anchor) ++p;
        // The starts go up to and including the end, where a pattern can still match nothing; an
        // anchored pattern is tried at one start only.
        const char* from = s + init;
        do {
            m.level = 0;
            if (const char* e = DoMatch(&m, from, p)) {
                if (!find) return PushCaptures(&m, from, e);
                lua_pushinteger(L, from - s + 1);
                lua_pushinteger(L, e - s);
                return PushCaptures(&m, nullptr, nullptr) + 2;
            }
        } while (from++ < m.end && !anchor);
    }
    lua_pushnil(L);
    return 1;
}

int Find(lua_State* L) { return FindAux(L, true); }
int MatchFunction(lua_State* L) { return FindAux(L, false); }

// The function gmatch returns: upvalues the subject, the pattern and where
// the next search starts.
int GmatchStep(lua_State* L)
{
    size_t length;
    const char* s = lua_tolstring(L, lua_upvalueindex(1), &length);
    const char* p = lua_tostring(L, lua_upvalueindex(2));
    Matcher m(L, s, length);
    // The pattern is used whole, so a leading '^' is no anchor here. Once the stored offset lies
    // past the end the loop is skipped and returning no values ends the iteration.
    for (const char* from = s + lua_tointeger(L, lua_upvalueindex(3)); from <= m.end; ++from) {
        m.level = 0;
        if (const char* e = DoMatch(&m, from, p)) {
            lua_Integer next = e - s;
            if (e == from) ++next;  // an empty match: on by one at least
            lua_pushinteger(L, next);
            lua_replace(L, lua_upvalueindex(3));
            return PushCaptures(&m, from, e);
        }
    }
    return 0;
}

int Gmatch(lua_State* L)
{
    // A number argument is converted to a string in its stack slot, so the closure keeps real
    // strings as its upvalues.
    luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    lua_settop(L, 2);
    lua_pushinteger(L, 0);
    lua_pushcclosure(L, GmatchStep, 3);
    return 1;
}

// The replacement text (argument 3) for the match s to e, its %0 to %9 read.
void AddText(Matcher* m, luaL_Buffer* b, const char* s, const char* e)
{
    size_t length;
    const char* text = lua_tolstring(m->L, 3, &length);
    for (size_t i = 0; i < length; ++i) {
        if (text[i] != kEscape) {
            luaL_addchar(b, text[i]);
            continue;
        }
        // Looks at the character after the '%': a digit picks the match or a capture, and another
        // character is copied as it is, so "%%" gives one '%'.
        ++i;
        if (!std::isdigit(Char(text[i]))) {
            luaL_addchar(b, text[i]);
        } else if (text[i] == '0') {
            luaL_addlstring(b, s, static_cast<size_t>(e - s));
        } else {
            PushCapture(m, text[i] - '1', s, e);
            luaL_addvalue(b);
        }
    }
}

void AddValue(Matcher* m, luaL_Buffer* b, const char* s, const char* e)
{
    lua_State* L = m->L;
    switch (lua_type(L, 3)) {
        case LUA_TNUMBER:
        case LUA_TSTRING:
            AddText(m, b, s, e);
            return;
        case LUA_TFUNCTION: {
            lua_pushvalue(L, 3);
            // The function receives all captures, or the whole match if there are none; a table is
            // indexed with the first of these alone.
            const int n = PushCaptures(m, s, e);
            lua_call(L, n, 1);
            break;
        }
        case LUA_TTABLE:
            PushCapture(m, 0, s, e);
            lua_gettable(L, 3);
            break;
    }
    // Nil or false from the function or table keeps the matched text, though gsub still counts the
    // match.
    if (!lua_toboolean(L, -1)) {
        lua_pop(L, 1);
        lua_pushlstring(L, s, static_cast<size_t>(e - s));  // the match stays
    } else if (!lua_isstring(L, -1)) {
        luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
    }
    luaL_addvalue(b);
}

int Gsub(lua_State* L)
{
    size_t length;
    const char* src = luaL_checklstring(L, 1, &length);
    const char* p = luaL_checkstring(L, 2);
    const int type = lua_type(L, 3);
    // By default there is room for one match at each position and one at the end, the most that
    // can occur.
    const int most = luaL_optint(L, 4, static_cast<int>(length + 1));
    const bool anchor = *p == '^';
    if (anchor) ++p;
    luaL_argcheck(L, type == LUA_TNUMBER || type == LUA_TSTRING || type == LUA_TFUNCTION || type == LUA_TTABLE, 3,
                  "string/function/table expected");
    luaL_Buffer b;
    // The buffer may keep pieces on the Lua stack, so whatever runs between its calls must leave
    // the stack level; AddValue hands its one value to luaL_addvalue.
    luaL_buffinit(L, &b);
    Matcher m(L, src, length);
    int n = 0;
    while (n < most) {
        // A successful match leaves its captures in place, so they must be dropped before the next
        // attempt.
        m.level = 0;
        const char* e = DoMatch(&m, src, p);
        if (e) {
            ++n;
            AddValue(&m, &b, src, e);
        }
        // After an empty match one character is copied and passed, or the loop would stay in
        // place. Replacing "" by "-" in "abc" gives "-a-b-c-" with 4 matches.
        if (e && e > src)
            src = e;
        else if (src < m.end)
            luaL_addchar(&b, *src++);
        else
            break;
        if (anchor) break;
    }
    // Adds what was not reached, after the limit on replacements or the single anchored attempt.
    luaL_addlstring(&b, src, static_cast<size_t>(m.end - src));
    luaL_pushresult(&b);
    lua_pushinteger(L, n);
    return 2;
}

// The result is built at once, by doubling, in a block that the collector
// takes back.
int Rep(lua_State* L)
{
    size_t length;
    const char* s = luaL_checklstring(L, 1, &length);
    const int n = luaL_checkint(L, 2);
    if (n <= 0 || length == 0) {
        lua_pushliteral(L, "");
        return 1;
    }
    // Dividing the limit avoids a product that could overflow. The test above has already ruled
    // out n = 0.
    if (length > kScriptMemoryBytes / static_cast<size_t>(n)) return luaL_error(L, "resulting string too large");
    const size_t total = length * static_cast<size_t>(n);
    auto* out = static_cast<char*>(lua_newuserdata(L, total));
    std::memcpy(out, s, length);
    // Copies what is already there: "ab" five times grows from 2 to 4 to 8 bytes, then min limits
    // the last copy to 2 to reach 10.
    for (size_t done = length; done < total;) {
        const size_t more = std::min(done, total - done);
        std::memcpy(out + done, out, more);
        done += more;
    }
    lua_pushlstring(L, out, total);
    return 1;
}

}  // namespace

// strings has to be an index that stays valid while values are pushed, not one relative to the
// top, since lua_setfield uses it with the new function on the stack.
void BoundStringFunctions(lua_State* L, int strings)
{
    const luaL_Reg functions[] = {{"find", Find}, {"match", MatchFunction}, {"gmatch", Gmatch},
                                  {"gfind", Gmatch}, {"gsub", Gsub},           {"rep", Rep}};
    for (const luaL_Reg& f : functions) {
        // gfind is there only where the library was built with it.
        lua_getfield(L, strings, f.name);
        const bool present = !lua_isnil(L, -1);
        lua_pop(L, 1);
        // A name the table lacks is not added, so scripts see the same set of functions as before.
        if (!present) continue;
        lua_pushcfunction(L, f.func);
        lua_setfield(L, strings, f.name);
    }
}
