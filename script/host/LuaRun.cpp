#include "LuaRun.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "BoundedStrings.h"
#include "game/core/Trace.h"
#include "game/main/GameFailure.h"
#include "game/main/Startup.h"
#include "platwin/WinDebug.h"
#include "platwin/WinTime.h"
#include "platwin/WinWindow.h"

namespace {

constexpr int kGuardInstructions = 1000;
constexpr DWORD kLongRunMs = 1000;
// A long call that runs this many thousand instructions on end without
// calling a single function of the game never returns: a script's honest
// stretches of plain Lua between two calls into the game (a loop over the
// pods, a table copied) run tens or hundreds of instructions, and a wait
// polls the game on every look. Counted in instructions, the limit does not
// come sooner on a loaded machine; past the first second each thousand
// sleeps a millisecond, so a script is stopped a second after that at the
// soonest.
constexpr int kRunawayThousands = 1000;
// A few instructions may call a library function that works for a
// millisecond or more (a string of a megabyte built, a table sorted): a call
// that has gone this long without calling the game never returns either.
constexpr DWORD kRunawayMs = 5000;
constexpr int kScriptMemoryMb = int(kScriptMemoryBytes >> 20);
// Past the budget, room for the stop's own text and the unwinding.
constexpr size_t kStopReserveBytes = size_t{1} << 20;
// The guard's registry key is this constant's address: a look-up by it
// allocates nothing, so it may run outside a protected call.
constexpr char kGuardKey = 0;

// The state's guard, which is also its allocator's data. The outermost call
// into the state: how deep the calls are nested now, and since when it has
// run. A call is timed from the guard's first look in it (a thousand
// instructions in, or its first call of a library function or of a function
// of the game), so that the many short calls of a frame that call neither
// read no clock. Past its first second a call is long: the guard counts the
// thousands of instructions and the time since the script last called a
// function of the game (or the game called the script), and asks whether the
// session or the game ends.
// Once it has stopped the script, the text of the stop is raised again
// wherever the script could catch it until the outermost call returns.
struct RunGuard {
    lua_State* main = nullptr;     // the thread the outermost calls run on
    lua_State* running = nullptr;  // the thread whose code runs now
    int depth = 0;
    bool timed = false;
    DWORD startMs = 0;
    bool long_ = false;
    int plainThousands = 0;
    bool plainTimed = false;
    DWORD plainMs = 0;  // since the script last called the game or was called
    DWORD askedMs = 0;  // when the window's events were last pumped
    size_t used = 0;    // bytes the state holds
    bool stopped = false;
    bool overBudget = false;  // stopped for its memory, not yet told
    char where[LUA_IDSIZE + 16] = "";
    char stop[LUA_IDSIZE + 96] = "";
};

RunGuard* GuardOf(lua_State* L)
{
    lua_pushlightuserdata(L, const_cast<char*>(&kGuardKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* guard = static_cast<RunGuard*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return guard;
}

RunGuard* UpvalueGuard(lua_State* L, int upvalue)
{
    return static_cast<RunGuard*>(lua_touserdata(L, lua_upvalueindex(upvalue)));
}

// The script's file and line: the innermost Lua function of the thread.
// Reads the thread's stack only, allocating nothing: the allocator calls it.
void Where(lua_State* L, char* out, size_t size)
{
    lua_Debug ar;
    for (int level = 0; L && lua_getstack(L, level, &ar); ++level) {
        if (lua_getinfo(L, "Sl", &ar) && ar.currentline >= 0) {
            std::snprintf(out, size, "%s:%d", ar.short_src, ar.currentline);
            return;
        }
    }
    std::snprintf(out, size, "a script");
}

// Over the budget the script running now is stopped, named by the line whose
// allocation failed; it is told once the outermost call has returned, out of
// the allocator.
void StopOverBudget(RunGuard* guard)
{
    Where(guard->running, guard->where, sizeof guard->where);
    std::snprintf(guard->stop, sizeof guard->stop, "%s needs more memory than the scripts may use: stopped",
                  guard->where);
    guard->stopped = true;
    guard->overBudget = true;
}

int CollectGarbage(lua_State* L)
{
    lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}

void TellOverBudget(RunGuard* guard)
{
    TraceError("SCRIPT ERROR: %s needs more than %d MB and is stopped", guard->where, kScriptMemoryMb);
    EndGameOnError(kStartUpFailed,
                   "%s needs more than the %d MB of memory the scripts may use: the script is stopped and the game "
                   "cannot go on",
                   guard->where, kScriptMemoryMb);
}

// The state's allocator. An allocation that would take the state past its
// budget fails (Lua's "not enough memory") and, inside a call, stops the
// script; a stopped script's way out has a little more room. Blocks shrink
// or go free whatever the count.
void* Allocate(void* data, void* block, size_t oldSize, size_t newSize)
{
    auto* guard = static_cast<RunGuard*>(data);
    if (newSize == 0) {
        std::free(block);
        guard->used -= oldSize;
        return nullptr;
    }
    const size_t limit = kScriptMemoryBytes + (guard->stopped ? kStopReserveBytes : 0);
    if (newSize > oldSize && guard->used - oldSize + newSize > limit) {
        if (guard->depth > 0 && !guard->stopped) StopOverBudget(guard);
        return nullptr;
    }
    void* moved = std::realloc(block, newSize);
    if (!moved && newSize > oldSize) return nullptr;
    guard->used = guard->used - oldSize + newSize;
    return moved ? moved : block;
}

int Panic(lua_State* L)
{
    std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", lua_tostring(L, -1));
    return 0;
}

// Keeps the guard (the light userdata argument) in the state's registry.
int KeepGuard(lua_State* L)
{
    lua_pushlightuserdata(L, const_cast<char*>(&kGuardKey));
    lua_pushvalue(L, 1);
    lua_rawset(L, LUA_REGISTRYINDEX);
    return 0;
}

// The script has just dealt with the game (called it, or been called by
// it): the instructions and the time without the game count afresh.
void PlainAfresh(RunGuard* guard)
{
    guard->plainTimed = false;
    guard->plainThousands = 0;
}

// Times the outermost of nested calls, and lets a script it stopped run
// again once it returns. A nested call is the game calling a script from a
// function of the game.
class RunScope {
public:
    explicit RunScope(lua_State* L) : L_(L), guard_(GuardOf(L))
    {
        if (!guard_) return;
        if (guard_->depth++ == 0) guard_->timed = false;
        outer_ = guard_->running;
        guard_->running = L;
        PlainAfresh(guard_);
    }
    ~RunScope()
    {
        if (!guard_) return;
        guard_->running = outer_;
        PlainAfresh(guard_);
        if (--guard_->depth > 0) return;
        guard_->long_ = false;
        const bool overBudget = guard_->overBudget;
        guard_->overBudget = false;
        // What the script left unreachable goes while the stop's room is
        // there (a finaliser may raise, and the protection allocates).
        if (overBudget && lua_cpcall(L_, CollectGarbage, nullptr) != 0) lua_pop(L_, 1);
        guard_->stopped = false;
        if (overBudget) TellOverBudget(guard_);
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

private:
    lua_State* L_;
    RunGuard* guard_;
    lua_State* outer_ = nullptr;
};

[[noreturn]] void RaiseStop(lua_State* L, RunGuard* guard)
{
    lua_pushstring(L, guard->stop);
    lua_error(L);
    __builtin_unreachable();
}

[[noreturn]] void Stop(lua_State* L, RunGuard* guard, const char* format, ...) __attribute__((format(printf, 3, 4)));
[[noreturn]] void Stop(lua_State* L, RunGuard* guard, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(guard->stop, sizeof guard->stop, format, args);
    va_end(args);
    guard->stopped = true;
    RaiseStop(L, guard);
}

// Stops a script that never returns: it is named (its file and line) on
// standard error and in the trace, and the game ends, for the call would run
// away again on the next frame. `spent` says what it ran without calling the
// game.
[[noreturn]] void StopRunaway(lua_State* L, RunGuard* guard, const char* spent)
{
    char where[LUA_IDSIZE + 16];
    Where(L, where, sizeof where);
    TraceError("SCRIPT ERROR: %s runs on without end and is stopped", where);
    EndGameOnError(kStartUpFailed,
                   "%s ran %s without calling the game: the script never returns, it is stopped and the game "
                   "cannot go on",
                   where, spent);
    Stop(L, guard, "%s ran %s without calling the game: stopped", where, spent);
}

// What the guard looks at: a thousand instructions run, a call of one of
// Lua's library functions (or a stretch of a long one), a call of a function
// of the game come back.
enum class Seen { kThousand, kLibraryCall, kGameCall };

// The guard's look at a call under way. A wait whose calls of the game take
// long (a look for games on the network takes half a second) runs few
// instructions between them, and is timed by them. The coarse clock keeps
// the look cheap for the many short calls of a frame; a second is counted
// within a few milliseconds.
void Look(lua_State* L, RunGuard* guard, Seen seen)
{
    const DWORD now = WinCoarseTickCount();
    if (!guard->timed) {
        guard->timed = true;
        guard->startMs = now;
    }
    if (!guard->plainTimed) {
        guard->plainTimed = true;
        guard->plainMs = now;
    }
    const DWORD ranMs = now - guard->startMs;
    if (ranMs < kLongRunMs) return;
    if (!guard->long_) {
        guard->long_ = true;
        guard->plainThousands = 0;
    }
    char spent[32];
    if (seen == Seen::kThousand && ++guard->plainThousands >= kRunawayThousands) {
        std::snprintf(spent, sizeof spent, "%d000 instructions", kRunawayThousands);
        StopRunaway(L, guard, spent);
    }
    if (now - guard->plainMs >= kRunawayMs) {
        std::snprintf(spent, sizeof spent, "for %d s", int(kRunawayMs / 1000));
        StopRunaway(L, guard, spent);
    }
    // Asking pumps the window's events: the window keeps answering, and a
    // close request or a session end stops the script. A look at a call asks
    // once a tick of the clock at the most.
    // Once the message loop has taken the close request, the game is ending
    // (its shutdown runs the scripts' last methods): a long run then only
    // holds the end back.
    if (seen == Seen::kThousand || now != guard->askedMs) {
        guard->askedMs = now;
        if (WinSessionEndPending())
            Stop(L, guard, "the session ends: a script that ran for %d ms is stopped", int(ranMs));
    }
    if (gQuitRequested) Stop(L, guard, "the game ends: a script that ran for %d ms is stopped", int(ranMs));
    if (seen == Seen::kThousand) Sleep(1);
}

void GuardHook(lua_State* L, lua_Debug*)
{
    RunGuard* guard = GuardOf(L);
    if (!guard) return;
    if (guard->stopped) RaiseStop(L, guard);
    if (guard->depth > 0) Look(L, guard, Seen::kThousand);
}

// A function of the game as the scripts call it: upvalue 1 is the function,
// 2 the guard. A stopped script cannot call the game.
int GameFunction(lua_State* L)
{
    RunGuard* guard = UpvalueGuard(L, 2);
    if (guard->stopped) RaiseStop(L, guard);
    const auto f = reinterpret_cast<lua_CFunction>(lua_touserdata(L, lua_upvalueindex(1)));
    const int results = f(L);
    if (guard->depth > 0) {
        // A script the function ran in turn may have been stopped.
        if (guard->stopped) RaiseStop(L, guard);
        PlainAfresh(guard);
        Look(L, guard, Seen::kGameCall);
    }
    return results;
}

// One of Lua's own library functions as the scripts call it: upvalue 1 is
// the function, 2 the guard. It is looked at before it runs: a few
// instructions may take long when each calls a costly one (a string of a
// megabyte built, a table sorted), and a thousand of them would come too
// late.
int LibraryFunction(lua_State* L)
{
    RunGuard* guard = UpvalueGuard(L, 2);
    if (guard->depth > 0) {
        if (guard->stopped) RaiseStop(L, guard);
        Look(L, guard, Seen::kLibraryCall);
    }
    return reinterpret_cast<lua_CFunction>(lua_touserdata(L, lua_upvalueindex(1)))(L);
}

// Makes each C function without upvalues in the table (at an absolute or
// pseudo index) a library function as above. The guard's own closures keep
// their upvalues, and so are left as they are.
void LookAtLibrary(lua_State* L, int table, RunGuard* guard)
{
    lua_pushnil(L);
    while (lua_next(L, table)) {
        const lua_CFunction f = lua_tocfunction(L, -1);
        bool plain = f != nullptr;
        if (plain && lua_getupvalue(L, -1, 1)) {
            lua_pop(L, 1);
            plain = false;
        }
        lua_pop(L, 1);
        if (plain) {
            lua_pushvalue(L, -1);
            lua_pushlightuserdata(L, reinterpret_cast<void*>(f));
            lua_pushlightuserdata(L, guard);
            lua_pushcclosure(L, LibraryFunction, 2);
            lua_rawset(L, table);
        }
    }
}

// After a protected call in a script's reach: the thread runs again, and a
// stop it caught goes on.
void CaughtIn(lua_State* L, RunGuard* guard)
{
    guard->running = L;
    if (guard->stopped) RaiseStop(L, guard);
}

// pcall (f, ...) as the base library's; upvalue 1 is the guard.
int GuardedPcall(lua_State* L)
{
    luaL_checkany(L, 1);
    const int status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
    CaughtIn(L, UpvalueGuard(L, 1));
    lua_pushboolean(L, status == 0);
    lua_insert(L, 1);
    return lua_gettop(L);
}

// The error handler xpcall gives its call: the script's own (upvalue 1),
// unless the guard has stopped the script. A handler runs without the hooks
// when the error was raised by one, so the script's would run unwatched.
int XpcallHandler(lua_State* L)
{
    if (UpvalueGuard(L, 2)->stopped) return 1;
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

// xpcall (f, handler) as the base library's, with the handler above; upvalue
// 1 is the guard.
int GuardedXpcall(lua_State* L)
{
    luaL_checkany(L, 2);
    lua_settop(L, 2);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushcclosure(L, XpcallHandler, 2);
    lua_insert(L, 1);
    const int status = lua_pcall(L, 0, LUA_MULTRET, 1);
    CaughtIn(L, UpvalueGuard(L, 1));
    lua_pushboolean(L, status == 0);
    lua_replace(L, 1);
    return lua_gettop(L);
}

// coroutine.resume (co, ...): the base library's (upvalue 1) run in its
// place, the coroutine the running thread meanwhile; upvalue 2 is the guard.
int GuardedResume(lua_State* L)
{
    RunGuard* guard = UpvalueGuard(L, 2);
    if (lua_State* co = lua_tothread(L, 1)) guard->running = co;
    const int results = lua_tocfunction(L, lua_upvalueindex(1))(L);
    CaughtIn(L, guard);
    return results;
}

// The function coroutine.wrap returns: resumes its coroutine (upvalue 1)
// through the guarded resume (upvalue 2), and raises its error as the base
// library's does, told where it was called.
int WrappedCoroutine(lua_State* L)
{
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_insert(L, 1);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 2);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    if (lua_toboolean(L, 1)) {
        lua_remove(L, 1);
        return lua_gettop(L);
    }
    lua_settop(L, 2);
    if (lua_isstring(L, 2)) {
        luaL_where(L, 1);
        lua_insert(L, -2);
        lua_concat(L, 2);
    }
    return lua_error(L);
}

// coroutine.wrap (f): the base library's create (upvalue 1), run in its
// place, makes the coroutine; upvalue 2 is the guarded resume.
int GuardedWrap(lua_State* L)
{
    lua_tocfunction(L, lua_upvalueindex(1))(L);
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_pushcclosure(L, WrappedCoroutine, 2);
    return 1;
}

// As the base library's load_aux: the chunk's function, or nil and the
// message.
int LoadResult(lua_State* L, int status)
{
    if (status == 0) return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

// loadstring (text [, chunk name]) as the base library's, for source only: a
// precompiled chunk is refused as lua_load would tell it, by its first byte.
int GuardedLoadstring(lua_State* L)
{
    size_t size;
    const char* text = luaL_checklstring(L, 1, &size);
    const char* chunkName = luaL_optstring(L, 2, text);
    if (size > 0 && text[0] == LUA_SIGNATURE[0]) {
        lua_pushnil(L);
        lua_pushliteral(L, "precompiled chunks are not accepted");
        return 2;
    }
    return LoadResult(L, luaL_loadbuffer(L, text, size, chunkName));
}

// The reader of load: the base library's, which calls the script's reader
// (argument 1) and keeps its piece in slot 3, refusing a first piece that
// begins a precompiled chunk.
const char* ReadPiece(lua_State* L, void* data, size_t* size)
{
    auto* first = static_cast<bool*>(data);
    luaL_checkstack(L, 2, "too many nested functions");
    lua_pushvalue(L, 1);
    lua_call(L, 0, 1);
    if (lua_isnil(L, -1)) {
        *size = 0;
        return nullptr;
    }
    if (!lua_isstring(L, -1)) luaL_error(L, "reader function must return a string");
    lua_replace(L, 3);
    const char* piece = lua_tolstring(L, 3, size);
    if (*first && *size > 0 && piece[0] == LUA_SIGNATURE[0]) {
        lua_pushliteral(L, "precompiled chunks are not accepted");
        lua_error(L);
    }
    *first = false;
    return piece;
}

// load (reader [, chunk name]) as the base library's, for source only. The
// parser runs protected and catches what the reader raises, a stop among
// them; upvalue 1 is the guard.
int GuardedLoad(lua_State* L)
{
    const char* chunkName = luaL_optstring(L, 2, "=(load)");
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_settop(L, 3);
    bool first = true;
    const int status = lua_load(L, ReadPiece, &first, chunkName);
    CaughtIn(L, UpvalueGuard(L, 1));
    return LoadResult(L, status);
}

// table[name] (an absolute or pseudo index) = the closure of f over the
// guard, or nil when f is null.
void SetGuarded(lua_State* L, int table, const char* name, lua_CFunction f, RunGuard* guard)
{
    if (f) {
        lua_pushlightuserdata(L, guard);
        lua_pushcclosure(L, f, 1);
    } else {
        lua_pushnil(L);
    }
    lua_setfield(L, table, name);
}

// coroutine.resume and coroutine.wrap, guarded.
void GuardCoroutines(lua_State* L, RunGuard* guard)
{
    lua_getfield(L, LUA_GLOBALSINDEX, "coroutine");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    const int coroutines = lua_gettop(L);
    lua_getfield(L, coroutines, "resume");
    lua_pushlightuserdata(L, guard);
    lua_pushcclosure(L, GuardedResume, 2);
    lua_getfield(L, coroutines, "create");
    lua_pushvalue(L, -2);
    lua_pushcclosure(L, GuardedWrap, 2);
    lua_setfield(L, coroutines, "wrap");
    lua_setfield(L, coroutines, "resume");
    lua_pop(L, 1);
}

// The run time's error method: the text goes to the debugger output.
void Alert(const char* message)
{
    char text[600];
    std::snprintf(text, sizeof text, "lua error: %.500s\n", message);
    OutputDebugStringA(text);
}

// Keeps a closure of the function in the registry under the function's
// address, to be called by it afterwards. Run protected, as an allocation may fail.
int KeepClosure(lua_State* L)
{
    void* f = lua_touserdata(L, 1);
    lua_pushcfunction(L, reinterpret_cast<lua_CFunction>(f));
    lua_rawset(L, LUA_REGISTRYINDEX);
    return 0;
}
}  // namespace

lua_State* LuaNewState()
{
    auto* guard = new (std::nothrow) RunGuard;
    if (!guard) return nullptr;
    lua_State* L = lua_newstate(Allocate, guard);
    if (!L) {
        delete guard;
        return nullptr;
    }
    lua_atpanic(L, Panic);
    // The collector runs a whole cycle each time the state has doubled since
    // the last: step by step it falls behind a script that makes and drops
    // strings of a megabyte, one step for each, and the budget would count
    // the garbage.
    lua_gc(L, LUA_GCSETSTEPMUL, 0);
    guard->main = guard->running = L;
    if (lua_cpcall(L, KeepGuard, guard) != 0) {
        lua_close(L);
        delete guard;
        return nullptr;
    }
    return L;
}

void LuaCloseState(lua_State* L)
{
    RunGuard* guard = GuardOf(L);
    lua_close(L);
    delete guard;
}

void LuaReportError(lua_State* L)
{
    // Read without converting in place: a conversion could allocate.
    char number[32];
    const char* message;
    if (lua_type(L, -1) == LUA_TSTRING) {
        message = lua_tostring(L, -1);
    } else if (lua_type(L, -1) == LUA_TNUMBER) {
        std::snprintf(number, sizeof number, LUA_NUMBER_FMT, lua_tonumber(L, -1));
        message = number;
    } else {
        message = luaL_typename(L, -1);
    }
    Alert(message);
    lua_pop(L, 1);
}

int LuaProtectedCall(lua_State* L, lua_CFunction f, void* data)
{
    RunScope scope(L);
    // The function's closure, made at its first call: lua_cpcall made one
    // at each, an allocation (and the collector's work) per call into the
    // scripts, a few dozen a frame. Looking it up by a light userdata
    // allocates nothing, so it may run outside a protected call.
    void* key = reinterpret_cast<void*>(f);
    lua_pushlightuserdata(L, key);
    lua_rawget(L, LUA_REGISTRYINDEX);
    int status;
    if (lua_iscfunction(L, -1)) {
        lua_pushlightuserdata(L, data);
        status = lua_pcall(L, 1, 0, 0);
    } else {
        lua_pop(L, 1);
        // lua_cpcall makes the function's closure inside the protection as well.
        status = lua_cpcall(L, f, data);
        if (status == 0 && lua_cpcall(L, KeepClosure, key) != 0) lua_pop(L, 1);
    }
    if (status != 0) LuaReportError(L);
    return status;
}

int LuaDoString(lua_State* L, const char* text, size_t size, const char* chunkName)
{
    if (size > 0 && text[0] == LUA_SIGNATURE[0]) {
        Alert("precompiled chunks are not accepted");
        return LUA_ERRSYNTAX;
    }
    RunScope scope(L);
    int status = luaL_loadbuffer(L, text, size, chunkName ? chunkName : text);
    if (status == 0) status = lua_pcall(L, 0, 0, 0);
    if (status != 0) LuaReportError(L);
    return status;
}

void LuaGuardLongRuns(lua_State* L)
{
    RunGuard* guard = GuardOf(L);
    if (!guard) return;
    SetGuarded(L, LUA_GLOBALSINDEX, "pcall", GuardedPcall, guard);
    SetGuarded(L, LUA_GLOBALSINDEX, "xpcall", GuardedXpcall, guard);
    SetGuarded(L, LUA_GLOBALSINDEX, "load", GuardedLoad, guard);
    SetGuarded(L, LUA_GLOBALSINDEX, "loadstring", GuardedLoadstring, guard);
    // The game's scripts come from its archives; these read the disk, where
    // a precompiled chunk may lie.
    SetGuarded(L, LUA_GLOBALSINDEX, "loadfile", nullptr, guard);
    SetGuarded(L, LUA_GLOBALSINDEX, "dofile", nullptr, guard);
    GuardCoroutines(L, guard);
    lua_getfield(L, LUA_GLOBALSINDEX, "string");
    const int strings = lua_gettop(L);
    if (lua_istable(L, strings)) {
        SetGuarded(L, strings, "dump", nullptr, guard);
        BoundStringFunctions(L, strings);
        LookAtLibrary(L, strings, guard);
    }
    lua_getfield(L, LUA_GLOBALSINDEX, "table");
    if (lua_istable(L, -1)) LookAtLibrary(L, lua_gettop(L), guard);
    lua_pop(L, 2);
    LookAtLibrary(L, LUA_GLOBALSINDEX, guard);
    lua_sethook(L, GuardHook, LUA_MASKCOUNT, kGuardInstructions);
}

void LuaGuardLook(lua_State* L)
{
    RunGuard* guard = GuardOf(L);
    if (!guard || guard->depth == 0) return;
    if (guard->stopped) RaiseStop(L, guard);
    Look(L, guard, Seen::kLibraryCall);
}

void LuaMarkGameFunction(lua_State* L, const char* name)
{
    RunGuard* guard = GuardOf(L);
    lua_pushstring(L, name);
    lua_pushvalue(L, -1);
    lua_rawget(L, LUA_GLOBALSINDEX);
    const lua_CFunction f = lua_tocfunction(L, -1);
    lua_pop(L, 1);
    if (!guard || !f) {
        lua_pop(L, 1);
        return;
    }
    lua_pushlightuserdata(L, reinterpret_cast<void*>(f));
    lua_pushlightuserdata(L, guard);
    lua_pushcclosure(L, GameFunction, 2);
    lua_rawset(L, LUA_GLOBALSINDEX);
}
