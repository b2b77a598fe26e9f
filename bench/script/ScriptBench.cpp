// The cost of crossing between the game and Lua: one bound script function
// called with two arguments, one Update invoker call, a method calling a
// bound function a hundred times, one calling a function of Lua's string
// library a hundred times, and beside them a plain protected call of an
// empty Lua function.
#include <benchmark/benchmark.h>

#include <lua5.1/lua.hpp>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "game/calls/Race.h"
#include "game/engine/TEngine.h"
#include "game/entity/TEntityManager.h"
#include "game/pack/PackFileFunctions.h"
#include "game/pack/TPackFileSystem.h"
#include "rwcore.h"
#include "script/host/TScriptHost.h"
#include "script/host/TScriptObject.h"

namespace {

// A host over no data: the start-up scripts are missing and passed over.
struct Host {
    TScriptHost host;
    lua_State* L = host.State();
    Host()
    {
        luaL_dostring(L,
                      "function Empty() end\nBench = {}\nfunction Bench.Update(o) end\n"
                      "function Bench.Fnc1(o) for i = 1, 100 do IsLucky(5, 3) end end\n"
                      "function Bench.Fnc2(o) for i = 1, 100 do string.len('x') end end\nobj0 = clone(Bench)");
    }
};

void PlainLuaCall(benchmark::State& state)
{
    Host h;
    for (auto _ : state) {
        lua_getglobal(h.L, "Empty");
        lua_pcall(h.L, 0, 0, 0);
    }
}
BENCHMARK(PlainLuaCall);

// IsLucky(5, 3): two int arguments checked and converted, a number pushed back.
void BoundCallTwoArguments(benchmark::State& state)
{
    Host h;
    for (auto _ : state) {
        lua_getglobal(h.L, "IsLucky");
        lua_pushnumber(h.L, 5);
        lua_pushnumber(h.L, 3);
        lua_pcall(h.L, 2, 1, 0);
        benchmark::DoNotOptimize(lua_tonumber(h.L, -1));
        lua_pop(h.L, 1);
    }
}
BENCHMARK(BoundCallTwoArguments);

void UpdateInvoker(benchmark::State& state)
{
    Host h;
    TScriptObject object(h.L, LUA_NOREF, 0, "Bench");
    for (auto _ : state) object.Update();
}
BENCHMARK(UpdateInvoker);

// A method that calls a bound function a hundred times: each call of the game
// inside a call into the scripts is the guard's to see.
void HundredGameCallsInAMethod(benchmark::State& state)
{
    Host h;
    TScriptObject object(h.L, LUA_NOREF, 0, "Bench");
    for (auto _ : state) object.Fnc1();
}
BENCHMARK(HundredGameCallsInAMethod);

// Each call of a function of Lua's own libraries is the guard's to see too.
void HundredLibraryCallsInAMethod(benchmark::State& state)
{
    Host h;
    TScriptObject object(h.L, LUA_NOREF, 0, "Bench");
    for (auto _ : state) object.Fnc2();
}
BENCHMARK(HundredLibraryCallsInAMethod);

// The engine wrapper on the null device in a fresh temporary folder, with a
// race entity manager holding one pod (its files are absent).
class Race {
public:
    Race()
    {
        old_ = std::filesystem::current_path();
        char folder[] = "/tmp/kv_script_bench_XXXXXX";
        dir_ = ::mkdtemp(folder);
        std::filesystem::current_path(dir_);
        RwEngineSetDeviceGetFunction(RwNullGetDevice);
        static int window = 0;
        if (!CreateEngine() || !gTEngine->AttachPluginsAndOpen(reinterpret_cast<HWND>(&window)) || !gTEngine->Start())
            return;
        gTPackFileSystem = new TPackFileSystem;
        gFileInterface = RwEngineGetFileFunctions();
        PackInstallFileFunctions(gFileInterface);
        gTEntityManager = new TEntityManager;
        ready_ = gTEntityManager->CreateEntity(kEntityPod, "Pod1", "", "", 0) != nullptr;
    }
    ~Race()
    {
        if (gTEntityManager) gTEntityManager->Clear();
        delete gTEntityManager;
        gTEntityManager = nullptr;
        delete gTEngine;
        gTEngine = nullptr;
        delete gTPackFileSystem;
        gTPackFileSystem = nullptr;
        gFileInterface = nullptr;
        std::filesystem::current_path(old_);
        std::error_code error;
        std::filesystem::remove_all(dir_, error);
    }
    bool ready() const { return ready_; }

private:
    std::filesystem::path old_;
    std::string dir_;
    bool ready_ = false;
};

// GetPodCurrentLap('Pod1') on a race pod: the name's key, the pod list's
// lookup and the lap read, beside the bound no-op above.
void GetPodCurrentLapCall(benchmark::State& state)
{
    Race race;
    if (!race.ready()) {
        state.SkipWithError("no race");
        return;
    }
    Host h;
    for (auto _ : state) {
        lua_getglobal(h.L, "GetPodCurrentLap");
        lua_pushstring(h.L, "Pod1");
        lua_pcall(h.L, 1, 1, 0);
        benchmark::DoNotOptimize(lua_tonumber(h.L, -1));
        lua_pop(h.L, 1);
    }
    state.counters["calls/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(GetPodCurrentLapCall);

}  // namespace
