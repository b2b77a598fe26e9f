#include "script/host/TScriptHost.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>

#include "LuaRun.h"
#include "ScriptArguments.h"
#include "ScriptFailure.h"
#include "game/core/GameMemory.h"
#include "game/core/NameKey.h"
#include "game/core/Trace.h"
#include "game/pack/PackFileFunctions.h"
#include "game/pack/TPackFile.h"
#include "script/calls/GameCore.h"
#include "script/functions/EntityLookup.h"
#include "script/host/ScriptPackage.h"
#include "script/host/TScriptObject.h"

char gScriptTextBuffer[kScriptTextBufferBytes];
TScriptHost* gTScriptHost = nullptr;

namespace {

// The Lua functions through which the game reaches script objects, each taken
// as a call reference after it is defined.
struct CallFunction {
    const char* name;
    const char* chunk;
};
constexpr CallFunction kCallFunctions[] = {
    {"CallUpdate", "function CallUpdate (o)\no.Update(o)\nend"},
    {"CallInit", "function CallInit (o)\no.Init(o)\nend"},
    {"CallEnd", "function CallEnd (o)\no.End(o)\nend"},
    {"CallFnc1", "function CallFnc1 (o)\no.Fnc1(o)\nend"},
    {"CallFnc2", "function CallFnc2 (o)\no.Fnc2(o)\nend"},
    {"CallFnc3", "function CallFnc3 (o)\no.Fnc3(o)\nend"},
    {"CallBackTrack", "function CallBackTrack (o,event,param)\no.Notify(o,event,param)\nend"},
};
constexpr const char* kTrackGlobals[] = {"InitPodNewLap", "InitEntityMort", "TS_POD_NEWLAP", "TS_ENTITY_MORT"};
// The script cache's values: the script ran to its end, or it stopped on an
// error (a syntax error, an error as it ran).
void* const kScriptRan = reinterpret_cast<void*>(1);
void* const kScriptFailed = reinterpret_cast<void*>(2);
// A shallow copy of a table.
constexpr const char* kCloneChunk =
    "function clone(t)\nlocal new = {}\nlocal i, v = next(t, nil)\nwhile i do\nnew[i] = v\ni, v = next(t, i)\nend\n"
    "return new\nend";

// GetLuaObject (entity name): the Lua object of the entity's script object, or nil.
int GetLuaObject(lua_State* L)
{
    tolua_Error error;
    if (!tolua_isstring(L, 1, 0, &error) || !tolua_isnoobj(L, 2, &error))
        ScriptArgError(L, "#ferror in function 'GetLuaObject'.", &error);
    TEntity* entity = GetEntityByName(lua_tostring(L, 1));
    TScriptObject* object = entity ? EntityGetScriptObject(entity) : nullptr;
    if (object)
        object->FetchLuaObject(L);
    else
        lua_pushnil(L);
    return 1;
}

int OpenState(lua_State* L)
{
    const lua_CFunction libraries[] = {luaopen_base, luaopen_string, luaopen_math, luaopen_table};
    for (lua_CFunction open : libraries) {
        lua_pushcfunction(L, open);
        lua_call(L, 0, 0);
    }
    // The base library's newproxy makes userdata no script function expects.
    lua_pushnil(L);
    lua_setfield(L, LUA_GLOBALSINDEX, "newproxy");
    LuaGuardLongRuns(L);
    OpenScriptPackage(L);
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    tolua_function(L, "GetLuaObject", GetLuaObject);
    tolua_endmodule(L);
    LuaMarkGameFunction(L, "GetLuaObject");
    return 0;
}

int ClosePackage(lua_State* L)
{
    CloseScriptPackage(L);
    return 0;
}

int RemoveGetLuaObject(lua_State* L)
{
    lua_pushliteral(L, "GetLuaObject");
    lua_pushnil(L);
    lua_rawset(L, LUA_GLOBALSINDEX);
    return 0;
}

struct Reference {
    int* reference;
    const char* global;
};

int TakeReferenceProtected(lua_State* L)
{
    auto* take = static_cast<Reference*>(lua_touserdata(L, 1));
    luaL_unref(L, LUA_REGISTRYINDEX, *take->reference);
    *take->reference = LUA_NOREF;
    lua_getfield(L, LUA_GLOBALSINDEX, take->global);
    *take->reference = luaL_ref(L, LUA_REGISTRYINDEX);
    return 0;
}

// A Lua name that a class table can have as a global: letters, digits and
// underscores, not beginning with a digit, not a reserved word.
bool IsLuaIdentifier(const char* name)
{
    static const char* const kReserved[] = {"and",  "break", "do",     "else", "elseif", "end",   "false",
                                            "for",  "function", "if",  "in",   "local",  "nil",   "not",
                                            "or",   "repeat", "return", "then", "true",  "until", "while"};
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (!alpha(name[0])) return false;
    for (const char* p = name + 1; *p; ++p)
        if (!alpha(*p) && !(*p >= '0' && *p <= '9')) return false;
    for (const char* word : kReserved)
        if (std::strcmp(name, word) == 0) return false;
    return true;
}

struct Clone {
    const char* className;
    const char* globalName;
};

// objN = clone(<class table>), built through the API rather than from source.
int CloneProtected(lua_State* L)
{
    auto* clone = static_cast<Clone*>(lua_touserdata(L, 1));
    lua_getfield(L, LUA_GLOBALSINDEX, "clone");
    lua_getfield(L, LUA_GLOBALSINDEX, clone->className);
    lua_call(L, 1, 1);
    lua_setfield(L, LUA_GLOBALSINDEX, clone->globalName);
    return 0;
}

struct TrackCall {
    TScriptHost* host;
    TScriptObject* object;
    int event;
    const char* name;
    int32_t value;
    bool init;  // the InitPodNewLap or InitEntityMort call, else CallBackTrack
};

int TrackCallProtected(lua_State* L)
{
    auto* call = static_cast<TrackCall*>(lua_touserdata(L, 1));
    const int* track = call->host->trackReferences;
    if (call->init) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, track[call->event == 0 ? kInitPodNewLap : kInitEntityMort]);
        lua_pushstring(L, call->name);
        if (call->event == 0) lua_pushnumber(L, static_cast<float>(call->value));
        lua_call(L, call->event == 0 ? 2 : 1, 0);
        return 0;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, call->host->callReferences[kCallBackTrack]);
    call->object->FetchLuaObject(L);
    lua_pushnumber(L, static_cast<float>(call->event));
    if (call->event == 0)
        lua_rawgeti(L, LUA_REGISTRYINDEX, track[kTsPodNewLap]);
    else if (call->event == 1)
        lua_rawgeti(L, LUA_REGISTRYINDEX, track[kTsEntityMort]);
    else
        lua_pushnil(L);
    lua_call(L, 3, 0);
    return 0;
}

}  // namespace

TScriptHost::TScriptHost()
{
    for (int& reference : callReferences) reference = LUA_NOREF;
    for (int& reference : trackReferences) reference = LUA_NOREF;
    Init();
}

TScriptHost::~TScriptHost()
{
    if (L) LuaProtectedCall(L, RemoveGetLuaObject, nullptr);
    Clear();
}

// Each chunk goes through the text buffer, as every text the host runs.
static int RunChunk(lua_State* L, const char* chunk)
{
    std::snprintf(gScriptTextBuffer, sizeof gScriptTextBuffer, "%s", chunk);
    return LuaDoString(L, gScriptTextBuffer, std::strlen(gScriptTextBuffer), nullptr);
}

int TScriptHost::Init()
{
    initialised = 1;
    objectCounter = 0;
    if (!L) L = LuaNewState();
    if (!L) return LUA_ERRMEM;
    int result = LuaProtectedCall(L, OpenState, nullptr);

    // Every script of the state relies on what the start-up scripts define:
    // one that is there but does not run leaves them all half working.
    for (const char* startUp : {"Global", "Full_scripts"})
        if (LoadScript(startUp, nullptr, 0) && Failed(startUp)) {
            char file[kScriptTextBufferBytes];
            std::snprintf(file, sizeof file, "SCRIPTS\\%s.lua", startUp);
            EndGameOnScriptFailure(file);
        }

    for (int i = 0; i < 7; ++i) {
        result = RunChunk(L, kCallFunctions[i].chunk);
        TakeReference(callReferences[i], kCallFunctions[i].name);
    }
    for (int i = 0; i < 4; ++i) TakeReference(trackReferences[i], kTrackGlobals[i]);
    result = RunChunk(L, kCloneChunk);
    return result;
}

void TScriptHost::TakeReference(int& reference, const char* global)
{
    Reference take{&reference, global};
    LuaProtectedCall(L, TakeReferenceProtected, &take);
}

int TScriptHost::LoadScript(const char* name, const char* folder, int force)
{
    if (!name || !L || !gFileInterface) return 0;
    uint64_t key = NameKey(0, name);
    if (!force && scriptCache.Find(key)) return 1;

    int length =
        std::snprintf(gScriptTextBuffer, sizeof gScriptTextBuffer, "%s%s.lua", folder ? folder : "SCRIPTS\\", name);
    if (length < 0 || length >= kScriptTextBufferBytes) {
        TraceError("SCRIPT ERROR in LoadScript(): the path of '%.64s' is too long", name);
        return 0;
    }
    void* file = gFileInterface->open(gScriptTextBuffer, "rb");
    if (!file) return 0;
    // The chunk is named after its file; the text buffer may be reused while it runs.
    char chunkName[kScriptTextBufferBytes + 1];
    std::snprintf(chunkName, sizeof chunkName, "@%s", gScriptTextBuffer);

    uint32_t size = PackFileGetSize(file);
    auto* text = static_cast<char*>(MemAlloc(size_t{size} + 1));
    if (!text) {
        gFileInterface->close(file);
        TraceError("SCRIPT ERROR in LoadScript(): no memory for the %u bytes of %s", size, chunkName + 1);
        return 0;
    }
    size_t read = gFileInterface->read(text, 1, size, file);
    text[read] = '\0';
    gFileInterface->close(file);

    if (!scriptCache.Find(key)) scriptCache.Add(key, kScriptRan);
    const int status = LuaDoString(L, text, read, chunkName);
    MemFree(text);
    // Found again: the chunk may have reached the cache (a script it loaded).
    if (TKeyListNode* node = scriptCache.Find(key)) node->value = status == 0 ? kScriptRan : kScriptFailed;
    return 1;
}

TScriptObject* TScriptHost::CreateScriptObject(const char* className, const char* folder)
{
    if (!className || !L) return nullptr;
    if (std::strlen(className) >= kScriptClassNameBytes) {
        TraceError("SCRIPT ERROR in CreateScriptObject(): the class name '%.64s...' is too long", className);
        return nullptr;
    }
    // Only a plain name loads a script and names a class table: a name from a
    // peer's pod design must not reach a path or a global of another shape.
    // Any other names no class, as a script that cannot be opened.
    if (!IsLuaIdentifier(className) || !LoadScript(className, folder, 0)) return nullptr;
    char file[kScriptTextBufferBytes];
    std::snprintf(file, sizeof file, "%s%s.lua", folder ? folder : "SCRIPTS\\", className);
    // The script is there: it is one the game needs, and an object of a class
    // that did not load would fail in every call made of it.
    if (Failed(className) || !HasClass(className)) {
        EndGameOnScriptFailure(file);
        return nullptr;
    }

    int32_t n = objectCounter;
    char globalName[kScriptGlobalNameBytes];
    std::snprintf(globalName, sizeof globalName, "obj%d", n);
    Clone clone{className, globalName};
    LuaProtectedCall(L, CloneProtected, &clone);

    int reference = LUA_NOREF;
    Reference take{&reference, globalName};
    LuaProtectedCall(L, TakeReferenceProtected, &take);
    auto* object = new (std::nothrow) TScriptObject(L, reference, n, className, file);
    if (!object || !scriptObjects.Append(object)) {
        delete object;
        return nullptr;
    }
    ++objectCounter;
    return object;
}

namespace {

struct ClassQuery {
    const char* name;
    bool table;
};

int HasClassProtected(lua_State* L)
{
    auto* query = static_cast<ClassQuery*>(lua_touserdata(L, 1));
    lua_getfield(L, LUA_GLOBALSINDEX, query->name);
    query->table = lua_istable(L, -1);
    return 0;
}

}  // namespace

bool TScriptHost::Failed(const char* name) const
{
    const TKeyListNode* cached = scriptCache.Find(NameKey(0, name));
    return cached && cached->value == kScriptFailed;
}

int TScriptHost::DescribeEffect(const char* description)
{
    if (!LoadScript(description, "SFX\\", 1)) return 0;
    if (!Failed(description)) return 1;
    // An effect is something to see, not to race by: the game goes on without
    // it. The description runs again at every effect set up from it, so its
    // file is named once for the whole run.
    if (effectsDoneWithout.Add(NameKey(0, description), kScriptFailed))
        TraceError("SFX\\%s.lua does not run: the effects it describes are not shown", description);
    return 0;
}

bool TScriptHost::HasClass(const char* className)
{
    if (!className || !L) return false;
    ClassQuery query{className, false};
    LuaProtectedCall(L, HasClassProtected, &query);
    return query.table;
}

int TScriptHost::InitScriptObjects()
{
    uint32_t current = generation;
    for (TPtrListNode* node = scriptObjects.head; node;) {
        static_cast<TScriptObject*>(node->value)->Init();
        if (generation != current) break;  // the host was cleared: the list is gone
        node = node->next;
    }
    return 1;
}

void TScriptHost::FreeClock(TScriptClock* clock)
{
    delete clock->stopwatch;
    delete clock;
}

void TScriptHost::Clear()
{
    // The state closes first: finalisers that scripts set run while it closes
    // and may still reach objects and clocks, which are freed after it.
    if (L) {
        LuaProtectedCall(L, ClosePackage, nullptr);
        LuaCloseState(L);
        L = nullptr;
    }
    for (int& reference : callReferences) reference = LUA_NOREF;
    for (int& reference : trackReferences) reference = LUA_NOREF;
    for (TPtrListNode* node = scriptObjects.head; node; node = node->next)
        delete static_cast<TScriptObject*>(node->value);
    for (TPtrListNode* node = clocks.head; node; node = node->next)
        if (node->value) FreeClock(static_cast<TScriptClock*>(node->value));
    clocks.Clear();
    scriptObjects.Clear();
    scriptCache.Clear();
    ++generation;
    walkingClocks = false;
}

int TScriptHost::AddClock(TEntity* entity, TScriptObject* receiver, float period, int32_t number)
{
    auto* stopwatch = new (std::nothrow) TClock;
    auto* clock = stopwatch ? new (std::nothrow) TScriptClock{entity, receiver, stopwatch, period, number} : nullptr;
    if (!clock || !clocks.Append(clock)) {
        delete stopwatch;
        delete clock;
        return 0;
    }
    return 1;
}

void TScriptHost::UpdateClocks()
{
    // A Clock method may delete entities, and with them clocks, the one firing
    // and the next among them: while the walk runs, RemoveClocks frees records
    // but leaves their nodes, which the walk unlinks at its end.
    uint32_t current = generation;
    walkingClocks = true;
    for (TPtrListNode* node = clocks.head; node; node = node->next) {
        auto* clock = static_cast<TScriptClock*>(node->value);
        if (!clock) continue;
        long double seconds = static_cast<long double>(clock->stopwatch->Elapsed()) * static_cast<long double>(0.001f);
        if (!(seconds > clock->period)) continue;
        TEntityManager* manager = clock->entity ? EntityGetManager(clock->entity) : nullptr;
        if (manager) EntityManagerSetCurrent(manager, clock->entity);
        if (clock->receiver) clock->receiver->Clock(clock->number);
        if (generation != current) return;  // the host was cleared: the list is gone
        if (node->value == clock) {
            FreeClock(clock);
            node->value = nullptr;
        }
    }
    walkingClocks = false;
    for (TPtrListNode* node = clocks.head; node;) node = node->value ? node->next : clocks.Remove(node);
}

void TScriptHost::RemoveClocks(TEntity* entity)
{
    for (TPtrListNode* node = clocks.head; node;) {
        auto* clock = static_cast<TScriptClock*>(node->value);
        if (!clock || clock->entity != entity) {
            node = node->next;
            continue;
        }
        FreeClock(clock);
        if (walkingClocks) {
            node->value = nullptr;
            node = node->next;
        } else {
            node = clocks.Remove(node);
        }
    }
}

void TScriptHost::RunTrackCall(TScriptObject* object, int event, const char* name, int32_t value)
{
    if (event <= 1) {
        TrackCall init{this, object, event, name, value, true};
        LuaProtectedCall(L, TrackCallProtected, &init);
    }
    TrackCall back{this, object, event, name, value, false};
    LuaProtectedCall(L, TrackCallProtected, &back);
}

int TScriptHost::NotifyTrackScripts(TScriptObject* track, TScriptObject* global, int event, const char* name,
                                    int32_t value)
{
    if (event < 0 || event > 4) return 0;
    if (!L) return 1;
    for (TScriptObject* object : {track, global})
        if (object) RunTrackCall(object, event, name, value);
    return 1;
}
