#pragma once
// The game's handle on one Lua object: a copy of a class table held in the Lua
// global "obj<number>". The game mode, entities, pod modules and the track each
// hold one and call its methods by name through the invokers below. The script
// host creates and frees every record; a record lives as long as its Lua state.
#include <cstdint>
#include <string>

struct lua_State;

constexpr int kScriptClassNameBytes = 64;
constexpr int kScriptGlobalNameBytes = 16;

class TScriptObject {
public:
    // `luaObject` is a registry reference the record takes over; a class name
    // too long for the field is cut. `file` is the class script's path, named
    // when its Init fails.
    TScriptObject(lua_State* state, int luaObject, int32_t number, const char* className, const char* file = "");
    TScriptObject(const TScriptObject&) = delete;
    TScriptObject& operator=(const TScriptObject&) = delete;

    // Each calls the object's method of that name with the object as its first
    // argument, under a protected call. A Lua error (a missing method included)
    // is reported and then passed to the information trace as
    // "LUA ERROR : <class>.<method>(...)"; the game goes on, but for an Init
    // that fails: the object is not set up, and the game ends, naming the
    // class script (a class without an Init has nothing to set up). Update
    // and Init answer whether the method ran to its end.
    bool Update();
    bool Init();
    void ReInit();
    void Take();
    void End();
    void Fnc1();
    void Fnc2();
    void Fnc3();
    void KillSfx();
    void Clock(int32_t number);
    void Notify(int32_t event);
    // Calls the method the caller names with a and b; the error text reads "Popup".
    void Popup(int32_t a, int32_t b, const char* methodName);

    // The class script's path, as the game reads it.
    const char* File() const { return file_.c_str(); }

    // Pushes the object's global, the one its invokers reach, and keeps it as
    // the record's Lua object. Must run inside a protected call.
    void FetchLuaObject(lua_State* L);

    char className[kScriptClassNameBytes];
    char globalName[kScriptGlobalNameBytes];
    int32_t number;
    int luaObject;  // registry reference of the object as last fetched (LUA_REFNIL for nil)

private:
    // The methods the invokers above call by a fixed name.
    enum Method { kUpdate, kInit, kReInit, kTake, kEnd, kFnc1, kFnc2, kFnc3, kKillSfx, kClock, kNotify, kMethodCount };

    // How a call went: ran without a Lua error, found no method of that name
    // (an error too), or failed in the method.
    enum Outcome { kRan, kNoMethod, kFailed };
    // A fixed method's name is kept as the global's is, made at its first
    // call (`methodNameRef`; none for a method the caller names).
    Outcome Invoke(Method method, int count, int32_t a, int32_t b);
    Outcome Invoke(const char* method, int* methodNameRef, int count, int32_t a, int32_t b);

    lua_State* L;
    std::string file_;
    // Registry reference of the global's name as a Lua string, made at the
    // first fetch: read by number, it is not hashed and sought among the
    // state's strings again at every call.
    int globalNameRef_;
    int methodNameRefs_[kMethodCount];
};
