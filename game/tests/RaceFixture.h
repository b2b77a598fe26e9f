#pragma once
// The engine wrapper on the null device inside a temporary data folder, a race
// entity manager and a physics manager, with the physics, pilot and network
// doubles reset; models and worlds made with the engine's writers (RaceData),
// scripts run by a real script host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineFixture.h"
#include "LuaChunk.h"
#include "RaceData.h"
#include "RaceDoubles.h"
#include "TestDir.h"
#include "bfzpack/BfzWriter.h"
#include "game/calls/Physics.h"
#include "game/calls/Scripting.h"
#include "game/entity/TEntity.h"
#include "game/entity/TEntityManager.h"
#include "game/pack/TPackFileSystem.h"
#include "game/track/TTrack.h"
#include "script/host/TScriptHost.h"

class RaceTest : public gt::EngineTest, protected RaceData {
protected:
    void SetUp() override
    {
        StartEngine(device_);
        doubles::Reset();
        gTPhyManager = PhyManagerCreate();
        gTEntityManager = new TEntityManager;
    }
    void TearDown() override
    {
        if (gTEntityManager) gTEntityManager->Clear();
        delete gTEntityManager;
        gTEntityManager = nullptr;
        delete gTrack;
        gTrack = nullptr;
        delete gTScriptHost;
        gTScriptHost = nullptr;
        PhyManagerDestroy(gTPhyManager);
        gTPhyManager = nullptr;
        gUsedMissileTypes.clear();
        gGameState = 0;
        doubles::Reset();
        for (TPackArchive*& a : gTPackFileSystem->baseArchives) {
            delete a;
            a = nullptr;
        }
        gt::EngineTest::TearDown();
    }

    TEntityManager& Manager() { return *gTEntityManager; }

    // The files of track T1, with its origin at (1, 2, 3).
    void TrackFiles(bfz::BfzWriter& pack, const std::string& trackIni = "Clipping 400\r\nFog 50\r\n",
                    bool scripts = true)
    {
        pack.Add("CIRCUITS\\T1\\T1bsp.bsp", WorldBytes(50, {1, 2, 3}));
        pack.Add("CIRCUITS\\T1\\T1col.bsp", WorldBytes(60));
        pack.Add("CIRCUITS\\T1\\T1seg.dff",
                 ClumpBytes(MakeClump({{"seg1", {0, 0, 0}, 5, {{"seg2"}}, true}, {"seg2", {10, 0, 0}, 5, {}, true}})));
        pack.Add("CIRCUITS\\T1\\T1war.dff", ClumpBytes(MakeClump({{"sky", {0, 0, 0}, 100, {}, true}})));
        if (!trackIni.empty()) pack.Add("CIRCUITS\\T1\\Track.ini", trackIni);
        pack.Add("CIRCUITS\\T1\\T1.INI", "Gravite 1\r\n");
        pack.Add("CIRCUITS\\T1\\T1col.col", "");
        if (!scripts) return;
        pack.Add("CIRCUITS\\T1\\T1lua.lua", "T1lua = {}\n");
        pack.Add("CIRCUITS\\GlobalTracks.lua", "GlobalTracks = {}\n");
    }
    void Mount(const bfz::BfzWriter& pack)
    {
        ASSERT_TRUE(pack.WriteFile("DATA.BFZ"));
        ASSERT_EQ(gTPackFileSystem->AddArchive("DATA.BFZ", 0), 1);
    }

    // A script host whose start-up script is `global`.
    TScriptHost& Host(const std::string& global = "")
    {
        if (!gTScriptHost) {
            File("SCRIPTS\\Global.lua", global);
            gTScriptHost = new TScriptHost;
        }
        return *gTScriptHost;
    }
    // The text of the first result of a chunk run in the host's state.
    std::string Lua(const std::string& code) { return RunLuaChunk(Host().State(), code); }

    // Moves an entity's frame to the position and takes it into its history.
    static void Step(TEntity* entity, RwVector3 to)
    {
        RwFrame* frame = entity->GetFrame();
        RwFrameTranslate(frame, &to, rwCOMBINEREPLACE);
        entity->UpdatePosition();
    }

    TestDir dir_;
    // A race that renders frames needs a device that draws.
    gt::Device device_ = gt::Device::Null;
};
