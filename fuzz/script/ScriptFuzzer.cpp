// Runs arbitrary bytes as a class script: the host loads it, clones its class
// table into an object and calls every invoker, the clocks it starts and the
// track notifications on it, in a small race of the test game. Each run has an
// instruction budget (a count hook) and a memory budget (the state's allocator).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include <lua5.1/lua.hpp>

#include "FakeGame.h"
#include "game/pack/PackFileFunctions.h"
#include "script/functions/EntityLookup.h"
#include "script/functions/ScriptGlobals.h"
#include "script/host/TScriptHost.h"
#include "script/host/TScriptObject.h"

namespace {

constexpr int kInstructionsPerHook = 1000;
constexpr int kHooksPerCall = 100;
constexpr int64_t kMemoryLimit = 64 << 20;

// The class script lives in a scratch folder, removed when the fuzzer exits.
struct ScratchFolder {
    std::string path;
    ScratchFolder()
    {
        char name[] = "/tmp/kv_script_fuzz_XXXXXX";
        path = std::string(::mkdtemp(name)) + "/";
    }
    ~ScratchFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

RwFileFunctions gPackFunctions;

int gHooks = 0;

void Hook(lua_State* L, lua_Debug*)
{
    if (++gHooks <= kHooksPerCall) return;
    // Spent: every further instruction fails, so no pcall loop outlives the budget.
    lua_sethook(L, Hook, LUA_MASKCOUNT, 1);
    luaL_error(L, "instruction budget spent");
}

struct Memory {
    lua_Alloc base;
    void* baseData;
    int64_t used;
};

void* Allocate(void* data, void* block, size_t oldSize, size_t newSize)
{
    auto* memory = static_cast<Memory*>(data);
    if (newSize > oldSize && memory->used + static_cast<int64_t>(newSize - oldSize) > kMemoryLimit) return nullptr;
    void* result = memory->base(memory->baseData, block, oldSize, newSize);
    if (result || newSize == 0) memory->used += static_cast<int64_t>(newSize) - static_cast<int64_t>(oldSize);
    return result;
}

// Lua 5.1 itself trusts precompiled chunks and recurses once per pattern item:
// the fuzzed script gets no loader and only short patterns.
constexpr const char* kConfine =
    "load, loadstring, dofile, loadfile = nil, nil, nil, nil\n"
    "for _, name in ipairs({'find', 'match', 'gmatch', 'gsub'}) do\n"
    "  local f = string[name]\n"
    "  string[name] = function(s, p, ...)\n"
    "    if type(p) == 'string' and #p > 64 then error('pattern too long') end\n"
    "    return f(s, p, ...)\n"
    "  end\n"
    "end\n";

void Budget(lua_State* L)
{
    gHooks = 0;
    lua_sethook(L, Hook, LUA_MASKCOUNT, kInstructionsPerHook);
}

}  // namespace

// A script's allocations are bounded by its memory budget, not by its length:
// one line of Lua may rightly build a string of many megabytes.
extern "C" size_t KvFuzzAllocationBound(size_t inputSize)
{
    return static_cast<size_t>(kMemoryLimit) + (size_t{16} << 20) + 1032 * inputSize;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    PackInstallFileFunctions(&gPackFunctions);
    gFileInterface = &gPackFunctions;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const ScratchFolder folder;
    FILE* f = std::fopen((folder.path + "Fuzz.lua").c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    TEntityManager race;
    gTEntityManager = &race;
    TEntity* pod = race.Add("Pod1", kEntityPod);
    TEntity* gate = race.Add("Gate", kEntityTrigger);
    race.Add("Bonus1", kEntityBonus);
    gate->insideNow = {pod};
    race.player1 = pod;
    race.current = pod;
    TTrack track;
    gTrack = &track;

    auto* host = new TScriptHost;
    gTScriptHost = host;
    lua_State* L = host->State();
    Memory memory{nullptr, nullptr, lua_gc(L, LUA_GCCOUNT, 0) * int64_t{1024} + lua_gc(L, LUA_GCCOUNTB, 0)};
    memory.base = lua_getallocf(L, &memory.baseData);
    lua_setallocf(L, Allocate, &memory);
    luaL_dostring(L, kConfine);

    Budget(L);
    TScriptObject* object = host->CreateScriptObject("Fuzz", folder.path.c_str());
    if (object) {
        pod->script = track.script = track.global = object;
        Budget(L);
        object->Update();
        Budget(L);
        object->Init();
        void (TScriptObject::*invokers[])() = {&TScriptObject::ReInit, &TScriptObject::Take, &TScriptObject::End,
                                               &TScriptObject::Fnc1,   &TScriptObject::Fnc2, &TScriptObject::Fnc3,
                                               &TScriptObject::KillSfx};
        for (auto invoker : invokers) {
            Budget(L);
            (object->*invoker)();
        }
        Budget(L);
        object->Clock(1);
        Budget(L);
        object->Notify(2);
        Budget(L);
        object->Popup(3, 4, "Popup");
        for (int event = 0; event <= 4; ++event) {
            Budget(L);
            host->NotifyTrackScripts(object, object, event, "Pod1", 12);
        }
        // Every clock the script started is due now.
        for (TPtrListNode* n = host->clocks.head; n; n = n->next) {
            auto* clock = static_cast<TScriptClock*>(n->value);
            clock->stopwatch->paused = 1;
            clock->stopwatch->elapsed = 100000;
        }
        Budget(L);
        host->UpdateClocks();
    }
    Budget(L);  // finalisers run while the state closes
    gTScriptHost = nullptr;
    delete host;
    gTrack = nullptr;
    gTEntityManager = nullptr;
    ClearSelection();
    gScriptGlobals.clear();
    gUsedMissileTypes.clear();
    fake::traces.clear();
    return 0;
}
