/*
 * Checks the boundary between Lua and the game's functions: how arguments are checked and
 * converted, how results are pushed, and how the package registers and removes its names. Most
 * tests send a chunk through the fixture's Lua(), which gives the first result or the error as
 * text, so expected values are strings. The chunks of one test share the host's state, so a global
 * set by one can be read by the next. The registration test works on a bare Lua state of its own
 * instead.
 */
#include <set>

#include "ScriptFixture.h"
#include "script/host/ScriptPackage.h"

namespace {

using ScriptBindingTest = ScriptFixture;

TEST_F(ScriptBindingTest, WrongArgumentsRaiseTheBindingErrorAndStopTheCaller)
{
    struct Case {
        const char* call;
        const char* second;  // the second line of the error
    } cases[] = {
        {"IsLucky(1, 2, 3)", "argument #3 is 'number'; '[no object]' expected."},
        {"IsLucky(1)", "argument #2 is '[no object]'; 'number' expected."},
        {"IsProbable(nil)", "argument #1 is 'nil'; 'number' expected."},
        {"IsProbable('twelve')", "argument #1 is 'string'; 'number' expected."},
        {"EraseSpaceAtEnd({})", "argument #1 is 'table'; 'string' expected."},
        {"GetPlatform(true)", "argument #1 is 'boolean'; '[no object]' expected."},
        {"getNetTeam(7)", "argument #1 is 'number'; 'userdata' expected."},
    };
    for (const Case& c : cases) {
        // The text before the parenthesis, so "IsLucky(1, 2, 3)" gives "IsLucky", the name the
        // error must quote.
        std::string name = std::string(c.call).substr(0, std::string(c.call).find('('));
        // The chunk clears the global, calls, then sets it to 1; an error raised by the call skips
        // that last assignment.
        EXPECT_EQ(Lua(std::string("after = nil ") + c.call + " after = 1"),
                  "error: error in function '" + name + "'.\n     " + c.second + "\n")
            << c.call;
        EXPECT_EQ(Lua("return after"), "nil");
    }
    // Inside a script the error is reported as any Lua error.
    Script("Caller", "IsLucky()\n");
    Host().LoadScript("Caller", nullptr, 0);
    EXPECT_TRUE(fake::Traced(
        "debug: lua error: error in function 'IsLucky'.\n     argument #1 is '[no object]'; 'number' expected.\n\n"));
}

TEST_F(ScriptBindingTest, ArgumentsReachTheFunctionsAsTheirCTypes)
{
    // int: truncated toward zero, and kept within the 32-bit range.
    struct IntCase {
        const char* lua;
        const char* stored;
    } ints[] = {{"2.9", "2"},        {"-2.9", "-2"},         {"'12.5'", "12"},
                {"1e20", "2147483647"}, {"-1e20", "-2147483648"}, {"0/0", "0"}};
    for (const IntCase& c : ints)
        EXPECT_EQ(Lua(std::string("SetGlobalVariable('v', ") + c.lua + ") return GetGlobalVariable('v')"), c.stored)
            << c.lua;

    // number: a float, from a string too.
    TEntity* pod = Race().Add("12", kEntityPod);
    Script("Timer", "Timer = {}\n");
    pod->script = Host().CreateScriptObject("Timer", nullptr);
    Lua("StartClock(12, '12.5', 1) StartClock('12', 0.1, 2)");
    // ASSERT, since the next lines dereference the head and tail of the list.
    ASSERT_EQ(Host().clocks.count, 2u);
    EXPECT_EQ(static_cast<TScriptClock*>(Host().clocks.head->value)->period, 12.5f);
    // Compared with 0.1f because the Lua double is narrowed to a float; the double 0.1 would not
    // be equal.
    EXPECT_EQ(static_cast<TScriptClock*>(Host().clocks.tail->value)->period, 0.1f);

    // string: a number arrives as its text, nil as a null text.
    EXPECT_EQ(Lua("return IsEntity(12)"), "1");
    EXPECT_EQ(Lua("return EraseSpaceAtEnd(12)"), "12");
    EXPECT_EQ(Lua("return GetGlobalVariable(nil)"), "-1");
}

// A number argument that no float holds (not a number, an infinity, beyond
// the float range, from a string too) raises the argument error: the
// function does not run, so no such value reaches what it sets.
TEST_F(ScriptBindingTest, NumbersThatNoFloatHoldsAreRefused)
{
    TEntity* pod = Race().Add("12", kEntityPod);
    Script("Timer", "Timer = {}\n");
    pod->script = Host().CreateScriptObject("Timer", nullptr);
    for (const char* number : {"0/0", "1/0", "-1/0", "1e39", "-1e39", "'inf'", "'nan'"}) {
        const std::string error = Lua(std::string("after = nil StartClock('12', ") + number + ", 1) after = 1");
        // Only the text around the value is matched, as the printed form of a NaN or an infinity
        // depends on the C library.
        EXPECT_EQ(error.rfind("error: error in function 'StartClock'.\n     argument #2 is '", 0), 0u) << number;
        EXPECT_NE(error.find("'; 'finite number' expected.\n"), std::string::npos) << error;
        EXPECT_EQ(Lua("return after"), "nil");
    }
    // No refused call left a clock behind, so the count of 2 below comes from the two accepted
    // calls alone.
    EXPECT_EQ(Host().clocks.count, 0u);
    EXPECT_EQ(Lua("after = nil IsProbable(1e39) after = 1"),
              "error: error in function 'IsProbable'.\n     argument #1 is '1e+39'; 'finite number' expected.\n");
    // The largest floats pass.
    Lua("StartClock('12', 3.4028234e38, 1) StartClock('12', -3.4028234e38, 2)");
    EXPECT_EQ(Host().clocks.count, 2u);
}

TEST_F(ScriptBindingTest, ResultsArePushedAsTheirKinds)
{
    EXPECT_EQ(Lua("return type(EraseSpaceAtEnd('   '))"), "nil");
    EXPECT_EQ(Lua("local x = SetPadConfig(1) return type(x)"), "nil");
    // The type test above cannot tell a nil result from none, as the local is nil either way;
    // select counts the results themselves.
    EXPECT_EQ(Lua("return select('#', SetPadConfig(1))"), "0");
    EXPECT_EQ(Lua("return GetPlatform()"), "0");
    // An unsigned result stays positive.
    TClock saved = gSystemClock;
    gSystemClock.paused = 1;
    // Above 2147483647: read as a signed 32-bit value it would come out as -1294967296.
    gSystemClock.elapsed = 3000000000u;
    EXPECT_EQ(Lua("return string.format('%.0f', CurrentSystemTime())"), "3000000000");
    // ResetWorld does not touch this clock, so the test puts it back itself.
    gSystemClock = saved;
}

TEST_F(ScriptBindingTest, ThePackageRegistersEveryFunctionAndCloseRemovesThem)
{
    std::set<std::string> names(std::begin(kScriptFunctionNames), std::end(kScriptFunctionNames));
    // A set drops duplicates, so equal sizes mean that no name is listed twice.
    EXPECT_EQ(names.size(), static_cast<size_t>(kScriptFunctionCount));
    EXPECT_EQ(names.count("GetLuaObject"), 0u);

    lua_State* state = luaL_newstate();
    auto typeOf = [state](const char* name) {
        lua_getglobal(state, name);
        int type = lua_type(state, -1);
        lua_pop(state, 1);
        return type;
    };
    // The second round shows that a closed package can be opened again in the same state.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(OpenScriptPackage(state), 1);
        EXPECT_EQ(typeOf("tolua"), LUA_TNIL);
        for (const char* name : kScriptFunctionNames) EXPECT_EQ(typeOf(name), LUA_TFUNCTION) << name;
        CloseScriptPackage(state);
        for (const char* name : kScriptFunctionNames) EXPECT_EQ(typeOf(name), LUA_TNIL) << name;
    }
    lua_close(state);
}

}  // namespace
