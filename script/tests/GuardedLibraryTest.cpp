// The library functions the guard puts in place of Lua's own (pattern
// matching, string.rep, pcall, xpcall, the coroutines' resume and wrap,
// load and loadstring of source) give what Lua's own give, errors
// included: each case runs in the host's state and in a state with Lua's
// standard libraries, and the two must say the same.
#include "ScriptFixture.h"

#include <random>
#include <string>
#include <vector>

namespace {

// Every result of the chunk, with its type, or the error.
std::string Results(lua_State* L, const std::string& code)
{
    // The stack may already hold values, so the chunk's results are those above this mark.
    // LUA_MULTRET keeps all of them, which lets a missing or extra result show up as a difference.
    const int top = lua_gettop(L);
    std::string out;
    // A chunk that doesn't compile is never run, and either failure leaves one message on top.
    // That message must be a string or a number, since lua_tostring gives NULL for a table; cases
    // that raise a table therefore catch it inside the chunk. luaL_loadstring names the chunk
    // after its source, so positions in messages agree between the two states.
    if (luaL_loadstring(L, code.c_str()) || lua_pcall(L, 0, LUA_MULTRET, 0)) {
        out = std::string("error: ") + lua_tostring(L, -1);
    } else {
        // The bound is read again on every round, so the body must leave the stack as it found it,
        // or the loop would run on into its own leftovers.
        for (int i = top + 1; i <= lua_gettop(L); ++i) {
            out += luaL_typename(L, i);
            // Tables, functions and threads are compared by type alone, because their text holds
            // an address that differs between the two states.
            if (lua_type(L, i) == LUA_TSTRING || lua_type(L, i) == LUA_TNUMBER || lua_type(L, i) == LUA_TBOOLEAN) {
                // Lua's tostring also covers booleans, for which lua_tostring would give NULL. It
                // works on a copy, so the result in its slot isn't converted.
                lua_getglobal(L, "tostring");
                lua_pushvalue(L, i);
                lua_call(L, 1, 1);
                out += std::string(" ") + lua_tostring(L, -1);
                lua_pop(L, 1);
            }
            out += "; ";
        }
    }
    // Drops the results, or the error message, in both branches. Without it the stack would grow
    // with every chunk, and the random test alone runs 20000 of them in each state.
    lua_settop(L, top);
    return out;
}

// A Lua string literal of the text.
std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        // Only the quote and the backslash are escaped: a"b becomes "a\"b". A line break or a zero
        // byte would not survive, so the callers' texts must contain neither.
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Holds the two states that are compared: the one from ScriptFixture, reached through L(), and a
// reference with the plain standard libraries. They share nothing, so a chunk that changes globals
// affects only the state it ran in. Both live for one test, and every case of that test runs in
// the same pair.
class GuardedLibraryTest : public ScriptFixture {
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        reference_ = luaL_newstate();
        luaL_openlibs(reference_);
    }
    void TearDown() override
    {
        lua_close(reference_);
        ScriptFixture::TearDown();
    }

    // Runs the chunk once in each state and compares the two descriptions, so no expected values
    // are written down anywhere. The chunk has to be deterministic and mustn't put an address into
    // a string. The code itself is the failure text.
    void ExpectSame(const std::string& code)
    {
        EXPECT_EQ(Results(L(), code), Results(reference_, code)) << code;
    }

    lua_State* reference_ = nullptr;
};

TEST_F(GuardedLibraryTest, PatternFunctionsMatchAsLuasOwn)
{
    // Goes from start positions and plain search through classes, sets, captures and replacements
    // to malformed patterns, where the error text must agree too. A start of -3 in 'hello world'
    // is position 9, so the l found is the one at 10. The zero byte is written as a Lua escape
    // because luaL_loadstring stops at a real zero. 33 groups go one past Lua's usual limit of 32
    // captures, and the long string.rep returns only its length, to keep a failure readable.
    const char* const cases[] = {
        "return string.find('hello world', 'o w')",
        "return string.find('hello world', 'o', 6)",
        "return string.find('hello world', 'l', -3)",
        "return string.find('hello', 'l', 100)",
        "return string.find('hello', '', 100)",
        "return string.find('hello', '', -100)",
        "return string.find('a.b', '.', 1, true)",
        "return string.find('a+b', '+', 1, 1)",
        "return string.find('abc', 'b()')",
        "return string.find('key = value', '(%w+)%s*=%s*(%w+)')",
        "return string.find('THE (quick) fox', '%((%a+)%)')",
        "return string.find('abc', '^b')",
        "return string.find('abc', 'c$')",
        "return string.find('a$c', '$c')",
        "return string.find('aaab', 'a-b')",
        "return string.find('aaab', 'a*')",
        "return string.find('aaab', 'a+b')",
        "return string.find('ab', 'a?b?c?')",
        "return string.find('x = f(a(b)c)', '%b()')",
        "return string.find('THE (quick) fox', '%f[%a]%a+%f[%A]', 5)",
        "return string.find('hello hello', '(h%a+) %1')",
        "return string.find('a\\0b', '%z')",
        "return string.find('x-y', '[%-]')",
        "return string.find('x]y', '[]]')",
        "return string.find('ab-c', '[a-]+')",
        "return string.find('ab-c', '[-b]+')",
        "return string.find('a]-b', '[^]-]+')",
        "return string.find('abc', '[^a-b]')",
        "return string.find('ABC def', '%u+')",
        "return string.find('12ab', '%x+')",
        "return string.find('a.b', '%p')",
        "return string.find('a\\tb', '%c')",
        "return string.find('abc', '[%a-]+')",
        "return string.match('2024-01-31', '(%d+)-(%d+)-(%d+)')",
        "return string.match('  trim  ', '^%s*(.-)%s*$')",
        "return string.match('abc', '()b()')",
        "return string.match('abc', 'x')",
        "return string.match('abc', '.', -1)",
        "return string.gsub('hello world', 'o', '0')",
        "return string.gsub('hello world', '(o)', '[%1]', 1)",
        "return string.gsub('abc', '%w', '%0%0')",
        "return string.gsub('abc', '', '-')",
        "return string.gsub('abc', '^', '>')",
        "return string.gsub('a b c', '%s', '%%')",
        "return string.gsub('a b', '%w', '%')",
        "return string.gsub('$name is $age', '%$(%w+)', {name = 'Bob', age = 7})",
        "return string.gsub('$name is $x', '%$(%w+)', {name = false})",
        "return string.gsub('1 2 3', '%d', function(d) return d * 2 end)",
        "return string.gsub('1 2 3', '%d', function(d) if d == '2' then return nil end return 'x' end)",
        "return string.gsub('abc', '(a)(b)(c)', function(a, b, c) return c .. b .. a end)",
        "return string.gsub('abc', 'b', 12)",
        "return string.gsub('abc', '.', {a = {}})",
        "return string.gsub('abc', '.', true)",
        "return string.gsub('abc', '(', 'x')",
        "return string.gsub('abc', '%', 'x')",
        "return string.gsub('abc', '[a', 'x')",
        "return string.gsub('abc', '%1', 'x')",
        "return string.gsub('abc', '(a)', '%2')",
        "return string.gsub('abc', '%b(', 'x')",
        "return string.gsub('abc', '%fa', 'x')",
        "return string.gsub('abc', 'a)', 'x')",
        "return string.find('abc', '(()')",
        "return string.find(string.rep('a', 40), string.rep('(a)', 33))",
        "local t = {} for a, b in ('k1=v1, k2=v2'):gmatch('(%w+)=(%w+)') do t[#t + 1] = a .. b end return t[2]",
        "local t = {} for w in string.gmatch('one two  three', '%a+') do t[#t + 1] = w end return table.concat(t, '|')",
        "local t = {} for w in string.gmatch('abc', '') do t[#t + 1] = '.' end return #t",
        "local t = {} for p in string.gmatch('abc', '()') do t[#t + 1] = p end return table.concat(t, ',')",
        "local t = {} for w in string.gmatch('^a^a', '^a') do t[#t + 1] = w end return #t",
        "local t = {} for w in string.gfind('a b', '%a') do t[#t + 1] = w end return #t",
        "return string.find(nil, 'a')",
        "return string.find('a')",
        "return string.gsub('a', 'a')",
        "return ('x'):find('x')",
        "return ('hello'):gsub('l', 'L')",
        "return string.find(12345, 34)",
        "return string.gsub(12345, 3, 9)",
        "return string.rep('ab', 3)",
        "return string.rep('ab', 0)",
        "return string.rep('ab', -1)",
        "return string.rep('', 5)",
        "return string.rep('x', 2.7)",
        "return string.rep(7, 2)",
        "return string.rep('x')",
        "return #string.rep('abc', 100001)",
    };
    for (const char* code : cases) ExpectSame(code);
}

// Small patterns and subjects made at random from the pieces of the
// language, most of them malformed: the same matches, and the same errors.
TEST_F(GuardedLibraryTest, RandomPatternsMatchAsLuasOwn)
{
    // Pieces take on a new meaning once joined: a lone % followed by ( becomes a literal bracket,
    // and [ swallows what follows up to a ]. Unclosed groups and sets come about the same way.
    const char* const pieces[] = {"a",  "b",    ".",     "%a", "%d", "%s",   "%w",    "%A", "[ab]",
                                  "[^a]", "[a-c]", "[a-]", "(",  ")",  "()",   "*",     "+",  "-",
                                  "?",    "^",     "$",    "%b()", "%f[a]", "%1", "%", "[",  "]"};
    const char subjectChars[] = "ab( )1c";
    // The fixed seed gives the same cases on every run, so a failure can be repeated. Adding,
    // removing or moving a draw changes all the cases after it.
    std::mt19937 random(88);
    for (int i = 0; i < 4000; ++i) {
        std::string pattern, subject;
        // Counting down to 0 inclusive gives one to six pieces, never an empty pattern.
        for (int n = int(random() % 6); n >= 0; --n) pattern += pieces[random() % std::size(pieces)];
        // One to ten characters. sizeof counts the terminating zero, so the 1 taken off keeps it
        // out of the subject, where it would cut the chunk short.
        for (int n = int(random() % 10); n >= 0; --n) subject += subjectChars[random() % (sizeof subjectChars - 1)];
        const std::string p = Quoted(pattern), s = Quoted(subject);
        // Start positions from -3 to 3, with 0 among them. The draw is unsigned, so it is cast
        // before the subtraction; otherwise small draws would wrap round to huge values.
        const int init = int(random() % 7) - 3;
        ExpectSame("return string.find(" + s + ", " + p + ", " + std::to_string(init) + ")");
        ExpectSame("return string.match(" + s + ", " + p + ")");
        // The limit runs from 0 to 3, and 0 must replace nothing.
        ExpectSame("return string.gsub(" + s + ", " + p + ", '<%0>', " + std::to_string(random() % 4) + ")");
        // In a pattern without captures %1 stands for the whole match, so this reaches a different
        // path from %0 once captures exist.
        ExpectSame("return string.gsub(" + s + ", " + p + ", '%1')");
        // tostring lets the two values be joined when b is nil, as it is for a pattern with fewer
        // than two captures, and when a position capture gives a number.
        ExpectSame("local t = {} for a, b in string.gmatch(" + s + ", " + p +
                   ") do t[#t + 1] = tostring(a) .. tostring(b) end return table.concat(t, '|')");
    }
}

TEST_F(GuardedLibraryTest, CatchingAndLoadingGiveWhatLuasOwnGive)
{
    // Covers values passed through, errors that are strings, tables or nothing, wrong arguments,
    // and a handler that fails itself. In the long coroutine case the first resume yields 1 + 1 =
    // 2, the second returns 5 * 2 = 10, and the third finds the coroutine dead. The pieces 'return
    // ', '4' and '2' load as return 42, while an empty piece ends the source, so 'oops' is never
    // read.
    const char* const cases[] = {
        "return pcall(function(a, b) return a + b, 'x' end, 1, 2)",
        "return pcall(error, 'plain')",
        "return pcall(error, {})",
        "return pcall(error)",
        "return pcall()",
        "return pcall(nil)",
        "return xpcall(function() error('e') end, function(m) return 'handled ' .. m end)",
        "return xpcall(function() return 1, 2 end, print)",
        "return xpcall(function() error('e') end)",
        "return xpcall(error, function() error('again') end)",
        "local co = coroutine.create(function(a) local b = coroutine.yield(a + 1) return b * 2 end) "
        "local r = {coroutine.resume(co, 1)} local s = {coroutine.resume(co, 5)} local t = {coroutine.resume(co)} "
        "return r[1], r[2], s[1], s[2], t[1], t[2], coroutine.status(co)",
        "return coroutine.resume(coroutine.create(function() error('inside') end))",
        "return coroutine.resume(coroutine.create(function() error({}) end))",
        "return coroutine.resume(42)",
        "return coroutine.resume()",
        "local f = coroutine.wrap(function(a) coroutine.yield(a) return 'end' end) return f(3), f(), pcall(f)",
        "return pcall(coroutine.wrap(function() error('wrapped') end))",
        "return pcall(coroutine.wrap(function() error(7) end))",
        "return pcall(coroutine.wrap(function() error({}) end))",
        "return pcall(coroutine.wrap, print)",
        "return pcall(coroutine.wrap)",
        "return loadstring('return 1 + 1')()",
        "return loadstring('return ...', 'named')(4, 5)",
        "return loadstring('x = ')",
        "return loadstring('x = ', '=named')",
        "return loadstring('error(\"at\")', 'chunk')",
        "return pcall(loadstring('error(\"at\")', 'chunk'))",
        "return loadstring(42)",
        "return pcall(loadstring)",
        "return loadstring('')",
        "local t = {'return ', '4', '2'} local i = 0 return load(function() i = i + 1 return t[i] end)()",
        "local t = {'return 1', '', 'oops'} local i = 0 return load(function() i = i + 1 return t[i] end)()",
        "return load(function() return nil end)",
        "return load(function() error('torn') end)",
        "return load(function() error({}) end)",
        "return load(function() return {} end)",
        "local n = 0 return load(function() n = n + 1 if n == 1 then return 42 end end)",
        "return load(function() return 'x =' end, 'reader')",
        "local done return pcall(load(function() if not done then done = 1 return 'error(\"e\")' end end))",
        "return pcall(load, 'text')",
        "return pcall(load)",
    };
    // Where loading fails, nil and the message are ordinary results, so the wording and the chunk
    // name in it are compared as well.
    for (const char* code : cases) ExpectSame(code);
}

}  // namespace
