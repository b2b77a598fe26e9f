// Calls the script functions, every registered one, inside a race of the demo
// data set that the game runs in this process: each input is a few calls, a
// function by number with its arguments drawn from a small table of awkward
// values (nil, other types, huge, negative, NaN, long strings, the race's pod
// names, which some calls delete and create again), each call now and then
// followed by a game tick so that what holds the race's entities uses them.
// A call may instead become a callback: hooked on a pod's Notify or Update,
// the track's Notify (its events), Clock or Update, or a trigger's Update, it
// runs from inside the game's and the physics' call-outs, which must let go
// of the entities it deletes (a callback may also call DeleteEntity).
// A call that ends the race is followed by a new one.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <lua5.1/lua.hpp>

#include "DemoRace.h"
#include "game/entity/TEntity.h"
#include "game/entity/TEntityManager.h"
#include "game/track/TTrack.h"
#include "script/host/ScriptPackage.h"
#include "script/host/TScriptHost.h"
#include "script/host/TScriptObject.h"

namespace {

constexpr int kCallsPerInput = 8;
constexpr int kRaceTicks = 3000;
// Ticks an input's callbacks have to run in; each runs twice at most.
constexpr int kCallbackTicks = 4;
constexpr const char* kTrigger = "check_2";

// The arguments a call can take; a table or a function from the chunk.
const std::vector<std::string> kArguments = {
    "nil", "true", "{}", "print", "0", "1", "-1", "2", "3", "7", "255", "65536", "1e9", "-1e9", "2147483648",
    "-2147483649", "4294967296", "1e30", "-1e30", "3e38", "-3e38", "1/0", "-1/0", "0/0", "0.5", "-0.5", "''",
    "'Player1'", "'kra'", "'zil'",
    "'PlayerLocal2'", "'CURRENT'", "'SELECTED'", "'circuit_entier'", "'check_1'", "'check_2'", "'ev'",
    "'vul'", "'vul.dff'", "'kra.dff'", "'Module01'", "'Module02'", "'PodEngine'", "'Player1spawn'", "'DEMO1'",
    "'menu_main'", "'AB16'", "string.rep('x', 5000)", "'..\\\\..\\\\x'", "'%s%s%n'", "'1e9'", "'-7'",
};

// Each function's declared number of arguments, read from the package file.
std::map<std::string, int> gArity;

void ReadArity()
{
    std::ifstream pkg(KV_SCRIPT_PKG);
    const std::regex declaration(R"(^\s*[A-Za-z_][\w\s\*]*?\b([A-Za-z_]\w*)\s*\(([^)]*)\)\s*;)");
    for (std::string line; std::getline(pkg, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, declaration)) continue;
        const std::string params = m[2];
        int count = 0;
        if (params.find_first_not_of(" \t") != std::string::npos && params != "void")
            count = 1 + int(std::count(params.begin(), params.end(), ','));
        gArity[m[1]] = count;
    }
}

int FuzzDeleteEntity(lua_State* L)
{
    if (gTEntityManager) gTEntityManager->DeleteEntity(luaL_checkstring(L, 1));
    return 0;
}

// Hooks `chunk` on the object's method, after the method itself; undone by
// FuzzUnhook at the input's end.
constexpr const char* kHookLua = R"(
FuzzRestores = {}
function FuzzHook(object, method, chunk)
    if not object then return end
    local original, runs = object[method], 0
    table.insert(FuzzRestores, function() object[method] = original end)
    object[method] = function(o, a, b)
        if original then pcall(original, o, a, b) end
        if runs < 2 then
            runs = runs + 1
            pcall(chunk)
        end
    end
end
function FuzzUnhook()
    for i = #FuzzRestores, 1, -1 do FuzzRestores[i]() end
    FuzzRestores = {}
end
)";

// Where a callback goes: a script object's global name and the method; an
// empty name where the object is missing.
struct HookTarget {
    std::string object;
    const char* method = "Notify";
};

HookTarget ChooseHook(uint8_t choice, uint8_t which)
{
    static const char* const kPods[] = {"Player1", "kra", "zil"};
    auto scriptOf = [](const char* name) -> const TScriptObject* {
        TEntity* e = gTEntityManager ? gTEntityManager->GetEntity(name) : nullptr;
        return e ? e->script : nullptr;
    };
    const TScriptObject* object = nullptr;
    HookTarget target;
    switch (choice % 6) {
    case 0: object = scriptOf(kPods[which % 3]); break;
    case 1:
        object = scriptOf(kPods[which % 3]);
        target.method = "Update";
        break;
    case 2: object = gTrack ? gTrack->globalScript : nullptr; break;
    case 3:
        object = gTrack ? gTrack->globalScript : nullptr;
        target.method = "Clock";
        break;
    case 4:
        object = gTrack ? gTrack->script : nullptr;
        target.method = "Update";
        break;
    default:
        object = scriptOf(kTrigger);
        target.method = "Update";
        break;
    }
    if (object) target.object = object->globalName;
    return target;
}

// The hooks and DeleteEntity in the script state, once for each state (a
// race start makes a new one).
void LearnHooks()
{
    lua_State* L = gTScriptHost ? gTScriptHost->State() : nullptr;
    if (!L) return;
    lua_getglobal(L, "FuzzHook");
    const bool known = lua_isfunction(L, -1);
    lua_pop(L, 1);
    if (known) return;
    lua_register(L, "FuzzDeleteEntity", FuzzDeleteEntity);
    demorace::Lua(kHookLua);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ReadArity();
    gArity["FuzzDeleteEntity"] = 1;
    std::string error;
    if (!demorace::LayDemoSet(DEMODATA_PROGRAM, &error) || !demorace::GiveTriggerScript(kTrigger) ||
        !demorace::StartGame() || !demorace::EnsureRace(kRaceTicks)) {
        std::fprintf(stderr, "script race fuzzer: no race on the demo set: %s\n", error.c_str());
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t at = 0;
    auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    bool callbacks = false;
    for (int call = 0; call < kCallsPerInput && at + 3 <= size; ++call) {
        const int number = (next() | next() << 8) % kScriptFunctionCount;
        const uint8_t shape = next();
        // A callback with bit 7 deletes an entity instead.
        const char* name = (shape & 0x88) == 0x88 ? "FuzzDeleteEntity" : kScriptFunctionNames[number];
        int count = gArity.count(name) ? gArity[name] : 0;
        // Now and then one argument too few or too many.
        if ((shape & 3) == 1 && count > 0) --count;
        if ((shape & 3) == 2) ++count;
        std::string chunk = std::string("return ") + name + "(";
        for (int i = 0; i < count; ++i) chunk += (i ? ", " : "") + kArguments[next() % kArguments.size()];
        chunk += ")";
        LearnHooks();
        // Bit 3: a callback, on the object bits 4 to 6 choose (and the next
        // byte the pod, for a pod's).
        const HookTarget target = shape & 8 ? ChooseHook(shape >> 4, next()) : HookTarget{};
        if (target.object.empty()) {
            demorace::Lua(chunk);
        } else {
            demorace::Lua("FuzzHook(" + target.object + ", '" + target.method + "', function() " + chunk + " end)");
            callbacks = true;
        }
        if (shape & 4) demorace::Tick();
        if (!demorace::EnsureRace(kRaceTicks)) {
            std::fprintf(stderr, "script race fuzzer: no race after %s\n", chunk.c_str());
            std::abort();
        }
    }
    demorace::Tick();
    if (callbacks) {
        for (int i = 1; i < kCallbackTicks; ++i) demorace::Tick();
        demorace::Lua("FuzzUnhook()");
    }
    if (!demorace::EnsureRace(kRaceTicks)) {
        std::fprintf(stderr, "script race fuzzer: the race did not come back\n");
        std::abort();
    }
    return 0;
}
