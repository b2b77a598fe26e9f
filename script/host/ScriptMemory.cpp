// The scripts' memory: the state's allocator counts what it holds, and the
// guard bounds the live data, those a script keeps, at kScriptMemoryBytes.
// The count holds garbage not yet collected too, and a string a library
// function builds is made twice (its text, then Lua's copy): so a call may
// take the state past the bound, up to kScriptHoldBytes, and a collection is
// then owed. Lua's collector runs a cycle at the next operation that makes
// an object, and the guard's next look (within a thousand instructions, or
// at the next library function, or when the call returns) collects if the
// state is still past the bound; only a script whose live data are past it
// then is stopped.
#include <cstdio>
#include <cstdlib>

#include "LuaRun.h"
#include "RunGuard.h"
#include "game/core/Trace.h"
#include "game/main/GameFailure.h"
#include "game/main/Startup.h"

namespace {

constexpr int kScriptMemoryMb = int(kScriptMemoryBytes >> 20);
// Past the ceiling, room for the stop's own text and the unwinding.
constexpr size_t kStopReserveBytes = size_t{1} << 20;

// What the state may hold now: within a call, the ceiling (and once the
// script is stopped, room for its way out); between calls, when nothing
// collects for it, the bound.
size_t Limit(const RunGuard* guard)
{
    if (guard->depth == 0) return kScriptMemoryBytes;
    return kScriptHoldBytes + (guard->stopped ? kStopReserveBytes : 0);
}

// Stops the script named in guard->where for its memory; it is told once the
// outermost call has returned, out of the allocator.
void StopOverBudget(RunGuard* guard)
{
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

}  // namespace

// An allocation past the ceiling fails (Lua's "not enough memory") and,
// inside a call, stops the script at once, named by the line that asked; one
// past the bound owes a collection, the line noted. Blocks shrink or go free
// whatever the count.
void* ScriptAllocate(void* data, void* block, size_t oldSize, size_t newSize)
{
    auto* guard = static_cast<RunGuard*>(data);
    if (newSize == 0) {
        std::free(block);
        guard->used -= oldSize;
        return nullptr;
    }
    if (newSize > oldSize) {
        const size_t after = guard->used - oldSize + newSize;
        const bool inCall = guard->depth > 0 && !guard->stopped;
        if (after > Limit(guard)) {
            if (inCall) {
                Where(guard->running, guard->where, sizeof guard->where);
                StopOverBudget(guard);
            }
            return nullptr;
        }
        if (after > kScriptMemoryBytes && inCall && !guard->collectOwed) {
            guard->collectOwed = true;
            Where(guard->running, guard->where, sizeof guard->where);
            lua_gc(guard->main, LUA_GCRESTART, 0);
        }
    }
    void* moved = std::realloc(block, newSize);
    if (!moved && newSize > oldSize) return nullptr;
    guard->used = guard->used - oldSize + newSize;
    return moved ? moved : block;
}

void CollectOwedGarbage(lua_State* L, RunGuard* guard)
{
    guard->collectOwed = false;
    if (guard->used > kScriptMemoryBytes) lua_gc(L, LUA_GCCOLLECT, 0);
    if (guard->used <= kScriptMemoryBytes) return;
    StopOverBudget(guard);
    RaiseStop(L, guard);
}

void CollectAfterCall(lua_State* L, RunGuard* guard)
{
    if (!guard->collectOwed && !guard->overBudget) return;
    // A finaliser may raise, and the protection allocates: the call's
    // ceiling, or the stop's room, lets it.
    if (lua_cpcall(L, CollectGarbage, nullptr) != 0) lua_pop(L, 1);
    if (guard->collectOwed && !guard->stopped && guard->used > kScriptMemoryBytes) StopOverBudget(guard);
    guard->collectOwed = false;
}

void TellOverBudget(RunGuard* guard)
{
    TraceError("SCRIPT ERROR: %s needs more than %d MB and is stopped", guard->where, kScriptMemoryMb);
    EndGameOnError(kStartUpFailed,
                   "%s needs more than the %d MB of memory the scripts may use: the script is stopped and the game "
                   "cannot go on",
                   guard->where, kScriptMemoryMb);
}
