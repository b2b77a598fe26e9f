#pragma once
// A script host over a temporary data folder, with the fake game reset around
// every test. Scripts are written to SCRIPTS\ on disk and read through the
// game's file functions.
#include <gtest/gtest.h>

#include <lua5.1/lua.hpp>
#include <string>

#include "FakeGame.h"
#include "LuaChunk.h"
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
    std::string Lua(const std::string& code) { return RunLuaChunk(L(), code); }

    // A race with its entity manager.
    TEntityManager& Race()
    {
        if (!gTEntityManager) gTEntityManager = new TEntityManager;
        return *gTEntityManager;
    }
};
