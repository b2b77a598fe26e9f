// The base library's functions in a script's reach that catch errors, made
// over so that the guard's stop goes on through them (pcall, xpcall,
// coroutine.resume and wrap, load's reader), and its loaders made over so
// that no script loads a precompiled chunk, which Lua 5.1 runs unchecked
// (loadstring and load refuse one; string.dump, loadfile and dofile are
// gone).
#include "RunGuard.h"

namespace {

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

}  // namespace

void GuardBaseLibrary(lua_State* L, RunGuard* guard)
{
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
    if (lua_istable(L, -1)) SetGuarded(L, lua_gettop(L), "dump", nullptr, guard);
    lua_pop(L, 1);
}
