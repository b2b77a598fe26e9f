#pragma once
// A script host over a temporary data folder, with the fake game reset around
// every test. Scripts are written to SCRIPTS\ on disk and read through the
// game's file functions.
#include <gtest/gtest.h>

#include <lua5.1/lua.hpp>
#include <string>

#include "FakeGame.h"
#include "PackFixture.h"
#include "script/functions/EntityLookup.h"
#include "script/functions/ScriptGlobals.h"
#include "script/host/TScriptHost.h"
#include "script/host/TScriptObject.h"

class ScriptFixture : public PackFixture {
protected:
    void SetUp() override
    {
        PackFixture::SetUp();
        ResetWorld();
    }
    void TearDown() override
    {
        delete gTScriptHost;
        gTScriptHost = nullptr;
        ResetWorld();
        PackFixture::TearDown();
    }

    static void ResetWorld()
    {
        delete gTEntityManager;
        gTEntityManager = nullptr;
        gTrack = nullptr;
        gTInterfaceMenu = nullptr;
        gTInterfaceGame = nullptr;
        ClearSelection();
        gScriptGlobals.clear();
        gUsedMissileTypes.clear();
        fake::cameraPresent = false;
        fake::raceCamera = nullptr;
        fake::podUser = nullptr;
        fake::randomValues.clear();
        fake::traces.clear();
    }

    // Writes SCRIPTS\<name>.lua.
    static void Script(const std::string& name, const std::string& text)
    {
        TestDir::Write("SCRIPTS/" + name + ".lua", text);
    }

    TScriptHost& Host()
    {
        if (!gTScriptHost) gTScriptHost = new TScriptHost;
        return *gTScriptHost;
    }
    lua_State* L() { return Host().State(); }

    // Runs a chunk in the host's state: the text of its first result (tostring),
    // or "error: <message>".
    std::string Lua(const std::string& code)
    {
        lua_State* state = L();
        int top = lua_gettop(state);
        std::string out;
        if (luaL_loadstring(state, code.c_str()) || lua_pcall(state, 0, 1, 0)) {
            out = std::string("error: ") + lua_tostring(state, -1);
        } else {
            lua_getglobal(state, "tostring");
            lua_insert(state, -2);
            lua_call(state, 1, 1);
            out = lua_tostring(state, -1);
        }
        lua_settop(state, top);
        return out;
    }

    // A race with its entity manager.
    TEntityManager& Race()
    {
        if (!gTEntityManager) gTEntityManager = new TEntityManager;
        return *gTEntityManager;
    }
};
