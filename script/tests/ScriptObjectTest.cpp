/*
 * Checks the calls from C++ into the methods of a script object. An invoker fetches the object
 * through its global name, looks the method up by name, and runs it with the object and any
 * numbers as arguments. A failure in any of these steps ends in traced text and never reaches the
 * caller. The fixture supplies one object that has every method and one that has none, so each
 * invoker can be seen succeeding and failing.
 */
#include <functional>

#include "ScriptFixture.h"

namespace {

class ScriptObjectTest : public ScriptFixture {
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        // Every method logs its name and its arguments after self.
        Script("Logger", "Logger = {}\nlog = ''\n"
                         "local function logger(name)\n"
                         "  return function(self, ...)\n"
                         "    local text = name .. '(' .. tostring(self == obj0)\n"
                         "    for i = 1, select('#', ...) do text = text .. ',' .. tostring((select(i, ...))) end\n"
                         "    log = log .. text .. ')'\n"
                         "  end\nend\n"
                         "for _, m in ipairs({'Update', 'Init', 'ReInit', 'Take', 'End', 'Fnc1', 'Fnc2', 'Fnc3',\n"
                         "    'KillSfx', 'Clock', 'Notify', 'OnPopupClosed'}) do Logger[m] = logger(m) end\n");
        Script("Bare", "Bare = {}\n");
        // Created first, so it is obj0 and the other is obj1. The Lua code here and in the tests
        // names them that way, so the order must not change.
        logger = Host().CreateScriptObject("Logger", nullptr);
        bare = Host().CreateScriptObject("Bare", nullptr);
    }

    TScriptObject* logger = nullptr;
    TScriptObject* bare = nullptr;
};

// One invoker with what it must leave behind in both outcomes: the log entry when the method
// exists, the traced text when it does not.
struct Invoker {
    std::function<void(TScriptObject*)> call;
    const char* logged;  // by Logger
    const char* error;   // traced for Bare
};

TEST_F(ScriptObjectTest, EachInvokerCallsItsMethodWithTheObjectAndItsNumbers)
{
    // Popup is given the method's name by its caller, yet its error text says Popup: the text
    // belongs to the invoker, not to the Lua method it tried.
    const Invoker invokers[] = {
        {[](TScriptObject* o) { o->Update(); }, "Update(true)", "LUA ERROR : Bare.Update()"},
        {[](TScriptObject* o) { o->Init(); }, "Init(true)", "LUA ERROR : Bare.Init()"},
        {[](TScriptObject* o) { o->ReInit(); }, "ReInit(true)", "LUA ERROR : Bare.ReInit()"},
        {[](TScriptObject* o) { o->Take(); }, "Take(true)", "LUA ERROR : Bare.Take()"},
        {[](TScriptObject* o) { o->End(); }, "End(true)", "LUA ERROR : Bare.End()"},
        {[](TScriptObject* o) { o->Fnc1(); }, "Fnc1(true)", "LUA ERROR : Bare.Fnc1()"},
        {[](TScriptObject* o) { o->Fnc2(); }, "Fnc2(true)", "LUA ERROR : Bare.Fnc2()"},
        {[](TScriptObject* o) { o->Fnc3(); }, "Fnc3(true)", "LUA ERROR : Bare.Fnc3()"},
        {[](TScriptObject* o) { o->KillSfx(); }, "KillSfx(true)", "LUA ERROR : Bare.KillSfx()"},
        {[](TScriptObject* o) { o->Clock(3); }, "Clock(true,3)", "LUA ERROR : Bare.Clock(3)"},
        {[](TScriptObject* o) { o->Notify(-12); }, "Notify(true,-12)", "LUA ERROR : Bare.Notify(-12)"},
        {[](TScriptObject* o) { o->Popup(4, 5, "OnPopupClosed"); }, "OnPopupClosed(true,4,5)",
         "LUA ERROR : Bare.Popup(4 , 5)"},
    };
    int top = lua_gettop(L());
    for (const Invoker& invoker : invokers) {
        Lua("log = ''");
        // The count of two traces below holds only if nothing is left over from the row before.
        fake::traces.clear();
        invoker.call(logger);
        EXPECT_EQ(Lua("return log"), invoker.logged);
        EXPECT_TRUE(fake::traces.empty());

        invoker.call(bare);
        EXPECT_TRUE(fake::Traced(std::string("info: ") + invoker.error)) << invoker.error;
        EXPECT_EQ(fake::traces.size(), 2u) << "the Lua error, then the invoker's text";
        // Checked after a success and a failure in each row, since a single value left on the
        // stack per call would pile up over a race.
        EXPECT_EQ(lua_gettop(L()), top);
    }
}

// A frame calls into the scripts a few dozen times: a call whose method
// allocates nothing leaves nothing for the collector.
TEST_F(ScriptObjectTest, ACallAllocatesNothingOfItsOwn)
{
    Script("Quiet", "Quiet = {Update = function(self) end}\n");
    TScriptObject* quiet = Host().CreateScriptObject("Quiet", nullptr);
    ASSERT_NE(quiet, nullptr);
    // A first call gets one-time allocations out of the way before counting starts.
    quiet->Update();
    // With the collector stopped, garbage cannot be freed unseen: one 24-byte object per call
    // would show as 2400 bytes after the loop.
    lua_gc(L(), LUA_GCSTOP, 0);
    // Lua reports its memory as whole kilobytes plus a remainder, so 30 and 12 make 30732 bytes.
    const auto bytes = [&] { return lua_gc(L(), LUA_GCCOUNT, 0) * 1024 + lua_gc(L(), LUA_GCCOUNTB, 0); };
    const int before = bytes();
    for (int i = 0; i < 100; ++i) quiet->Update();
    EXPECT_EQ(bytes(), before);
    lua_gc(L(), LUA_GCRESTART, 0);
}

TEST_F(ScriptObjectTest, TheObjectIsFetchedByItsGlobalNameOnEveryCall)
{
    Lua("obj0 = {Update = function(self) replaced = true end}");
    logger->Update();
    EXPECT_EQ(Lua("return replaced"), "true");
    // The registry reference follows too: after the call it holds the table that was found under
    // the global name, not the one the object was created with.
    lua_rawgeti(L(), LUA_REGISTRYINDEX, logger->luaObject);
    lua_getglobal(L(), "obj0");
    EXPECT_TRUE(lua_rawequal(L(), -1, -2));
    lua_pop(L(), 2);
    // Read as any global is read: an unset one through the globals' metatable.
    Lua("proxy = {Update = function(self) viaIndex = true end}\nobj0 = nil\n"
        "setmetatable(_G, {__index = function(t, k) if k == 'obj0' then return proxy end end})");
    logger->Update();
    Lua("setmetatable(_G, nil)");
    EXPECT_EQ(Lua("return viaIndex"), "true");
}

// A function called from Lua receives only the state, so the object reaches InvokeInner through
// this pointer. It must be set before the outer Update() runs.
TScriptObject* gInner = nullptr;
int InvokeInner(lua_State*)
{
    // Fails on purpose; the next call has to work on the same Lua state all the same.
    gInner->Fnc1();
    gInner->Update();
    return 0;
}

TEST_F(ScriptObjectTest, InvokersNestAndAFailingInnerCallLeavesTheOuterOneRunning)
{
    // outerDone is assigned after InvokeInner returns, so "inner ran" shows that the second inner
    // call worked and that the outer method carried on.
    Script("Outer", "Outer = {}\nfunction Outer.Update(o) InvokeInner() outerDone = log end\n");
    Script("Inner", "Inner = {}\nfunction Inner.Fnc1(o) error('inner failure') end\n"
                    "function Inner.Update(o) log = 'inner ran' end\n");
    TScriptObject* outer = Host().CreateScriptObject("Outer", nullptr);
    gInner = Host().CreateScriptObject("Inner", nullptr);
    lua_register(L(), "InvokeInner", InvokeInner);
    int top = lua_gettop(L());
    outer->Update();
    EXPECT_EQ(Lua("return outerDone"), "inner ran");
    EXPECT_TRUE(fake::Traced("info: LUA ERROR : Inner.Fnc1()"));
    EXPECT_FALSE(fake::Traced("info: LUA ERROR : Outer.Update()"));
    EXPECT_EQ(lua_gettop(L()), top);
}

// Methods a class inherits: each invoker's name is read through the object's
// metatable, as any field is, on every call.
TEST_F(ScriptObjectTest, AMethodIsLookedUpThroughTheObjectsMetatableByItsName)
{
    // The object itself has no methods, and __index never stores what it returns, so every lookup
    // comes here and is recorded.
    Lua("asked = ''\n"
        "setmetatable(obj1, {__index = function(t, k) asked = asked .. k .. ' ' return function() end end})");
    for (int round = 0; round < 2; ++round) {
        bare->Update(), bare->Init(), bare->ReInit(), bare->Take(), bare->End(), bare->Fnc1(), bare->Fnc2();
        bare->Fnc3(), bare->KillSfx(), bare->Clock(1), bare->Notify(2), bare->Popup(3, 4, "OnPopupClosed");
    }
    const std::string once = "Update Init ReInit Take End Fnc1 Fnc2 Fnc3 KillSfx Clock Notify OnPopupClosed ";
    // The second round asks for all twelve names again, so no invoker keeps a method it found
    // earlier.
    EXPECT_EQ(Lua("return asked"), once + once);
    EXPECT_TRUE(fake::traces.empty());
}

TEST_F(ScriptObjectTest, ErrorsOfTheObjectsOwnMetatableStayInsideTheInvoker)
{
    // The error is raised while the method is being looked up, before any call, so the lookup has
    // to run protected too.
    Lua("setmetatable(obj1, {__index = function() error('no such field') end})");
    bare->Take();
    EXPECT_TRUE(fake::Traced("info: LUA ERROR : Bare.Take()"));
    // With the global gone there is nothing to index. The class name in the text still comes out,
    // as it is kept on the C++ side.
    Lua("obj1 = nil");
    bare->Clock(2);
    EXPECT_TRUE(fake::Traced("info: LUA ERROR : Bare.Clock(2)"));
}

}  // namespace
