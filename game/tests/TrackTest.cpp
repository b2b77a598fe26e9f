// Tracks: a fixture track packed into an archive loads its world, settings,
// segments, background, collision world, physics and scripts; the settings'
// fall-backs and clipping scale; a failed load; the race end and the track
// events the scripts receive.
#include "RaceFixture.h"
#include "bfzpack/BfzWriter.h"
#include "game/backup/TBackupPC.h"
#include "game/calls/Presentation.h"
#include "game/entity/TEntityBonus.h"
#include "game/main/GameTick.h"
#include "game/pack/TPackFileSystem.h"
#include "mgrwriter/MgrWriter.h"
#include "physics/calls/GameCore.h"
#include "script/host/TScriptObject.h"

namespace {

class Tracks : public RaceTest {
protected:
    // Deletes whatever gTBackup holds, so a test that points it at a local object has to set it
    // back to null before it ends. The saves and the menu go first, while what the base fixture
    // set up still exists.
    void TearDown() override
    {
        delete gTBackup;
        gTBackup = nullptr;
        if (gTInterfaceMenu) InterfaceMenuDestroy(gTInterfaceMenu);
        gTInterfaceMenu = nullptr;
        RaceTest::TearDown();
    }

    // The comparison also holds for a failed load, where both sides are null, so callers still
    // have to check the result before using it.
    TTrack* LoadT1()
    {
        TTrack* track = CreateRaceTrack("T1");
        EXPECT_EQ(gTrack, track);
        return track;
    }
};

TEST_F(Tracks, AFixtureTrackLoadsItsFilesFromAnArchive)
{
    Host();
    TBackupPC backup;
    backup.clippingRatio = 0.25f;
    gTBackup = &backup;
    bfz::BfzWriter pack;
    TrackFiles(pack,
               "Clipping 400\r\nFog 50\r\nFog_R 10.7\r\nFog_G 20\r\nFog_B 300\r\nHauteurBonus 1.25\r\n"
               "HauteurStart 2.5\r\nHauteurReStart 3\r\nLockCamOnPhantom 1.9\r\n");
    pack.Add("Setup.ini", "Camera_Game_Focal 0.8\r\n");
    // Positions in these records are relative to the track. The fixture world's origin is (1, 2,
    // 3), so the checks below expect each of them shifted by it.
    TMgrRecord start = mgr::Record(kMgrStartPlace, 0, "start", {0, 0, 0});
    start.startNumber = 1;
    TMgrRecord check = mgr::Record(kMgrTrigger, 0, "check_1", {5, 0, 0});
    check.size[0] = check.size[1] = check.size[2] = 4;
    TMgrRecord bonus = mgr::Record(kMgrBonus, 8, "mines1", {0, 0, 4});
    TMgrRecord rock = mgr::Record(kMgrObject, 0, "rock1", {0, 0, 8});
    std::strcpy(rock.model, "rock");
    pack.Add("BONUS\\mines.dff", ClumpBytes(MakeClump({{"body", {0, 0, 0}, 0.5f, {}, false}})));
    pack.Add("OBJETS3D\\T1\\rock.dff", ClumpBytes(MakeClump({{"body", {0, 0, 0}, 1, {}, false}})));
    pack.Add("CIRCUITS\\T1\\T1mgrA.MGR", mgr::ListBytes({start, check, bonus, rock}));
    doubles::gravity[1] = -9.81f;
    Mount(pack);

    TTrack* track = LoadT1();
    ASSERT_NE(track, nullptr);
    // The ratio has been used by the load; the pointer to the local object must go before teardown
    // deletes it.
    gTBackup = nullptr;
    EXPECT_EQ(track->loaded, 1);
    EXPECT_STREQ(track->name, "T1");
    ASSERT_NE(gTEngine->trackWorld, nullptr);
    EXPECT_EQ(gTEngine->trackOrigin.x, 1);
    EXPECT_EQ(gTEngine->trackOrigin.z, 3);
    EXPECT_EQ(gTEngine->baseClipDistance, 400);
    // 400 * 0.25 * 2 = 200 for the far clip, and Fog 50 takes 50 percent of that scaled distance,
    // not of the base 400, giving 100.
    EXPECT_EQ(gTEngine->farClipDistance, 200);
    EXPECT_EQ(gTEngine->fogDistance, 100);
    // Colours are cut to whole bytes: 10.7 becomes 10, and 300 wraps to 44 instead of stopping at
    // 255.
    EXPECT_EQ(gTEngine->clearColour.red, 10);
    EXPECT_EQ(gTEngine->clearColour.green, 20);
    EXPECT_EQ(gTEngine->clearColour.blue, 300 % 256);
    EXPECT_EQ(track->bonusHeight, 1.25f);
    EXPECT_EQ(track->startHeight, 2.5f);
    EXPECT_EQ(track->restartHeight, 3);
    EXPECT_EQ(track->lockCamOnPhantom, 1);

    RwCamera* race = CameraGetEngineCamera(gTEngine->raceCamera);
    ASSERT_NE(race, nullptr);
    EXPECT_NEAR(race->viewWindow.x, 0.8f, 1e-6);
    // The vertical view window is three quarters of the focal value: 0.8 * 0.75 = 0.6.
    EXPECT_NEAR(race->viewWindow.y, 0.6f, 1e-6);
    EXPECT_EQ(RwFrameGetMatrix(RwCameraGetFrame(race))->pos.y, 2);
    ASSERT_NE(gTEngine->objectWorld, nullptr);
    ASSERT_NE(gTEngine->objectCamera, nullptr);
    // Both cameras share one frame, so moving the race camera moves the object camera too; only
    // the clip and fog planes are its own.
    EXPECT_EQ(RwCameraGetFrame(gTEngine->objectCamera), RwCameraGetFrame(race));
    EXPECT_NEAR(gTEngine->objectCamera->nearPlane, 0.03f, 1e-6);
    EXPECT_EQ(gTEngine->objectCamera->farPlane, 5000);
    EXPECT_EQ(gTEngine->objectCamera->fogPlane, 3);

    EXPECT_EQ(track->segmentGraph.count, 2u);
    ASSERT_NE(track->segmentClump, nullptr);
    // The segment clump is loaded but belongs to no world, so it is not drawn. The DrawSegment
    // test below covers the other case.
    EXPECT_EQ(RpClumpGetWorld(track->segmentClump), nullptr);
    ASSERT_NE(track->background, nullptr);
    EXPECT_EQ(track->background->type, kEntityPlain);
    // The background is an ordinary managed entity under a fixed name, so clearing the manager
    // removes it too.
    EXPECT_EQ(Manager().GetEntity("warp_de_fond"), track->background);
    EXPECT_NE(TrackGetBackgroundClump(track), nullptr);
    EXPECT_NE(track->collisionWorld, nullptr);

    ASSERT_NE(track->phys, nullptr);
    EXPECT_EQ(CurrentTrackPhysics(), track->phys);
    doubles::Body* body = doubles::BodyOf(PhyTrackGetObject(track->phys));
    EXPECT_EQ(body->collisionPath, "CIRCUITS\\T1\\T1col.col");
    EXPECT_EQ(body->collision, 1);
    EXPECT_EQ(body->simulation, 1);
    EXPECT_EQ(doubles::environmentsCreated, 1);
    ASSERT_NE(track->script, nullptr);
    EXPECT_STREQ(track->script->className, "T1lua");
    ASSERT_NE(track->globalScript, nullptr);
    EXPECT_STREQ(track->globalScript->className, "GlobalTracks");
    EXPECT_EQ(track->killBonusCount, 1);
    EXPECT_EQ(track->killBonusWindow, 20);
    EXPECT_EQ(track->overtakingBonusCount, 2);
    EXPECT_EQ(track->overtakingBonusWindow, 7);
    EXPECT_EQ(track->respawnDelay, -1);

    // The track's object list, placed on the track's origin.
    ASSERT_EQ(Manager().LoadObj("T1\\T1mgrA"), 1);
    ASSERT_EQ(track->startPositions.count, 1u);
    // The height is 2 from the origin plus 2.5 from HauteurStart, less 0.5, which makes 4.
    EXPECT_EQ(static_cast<RwMatrix*>(track->startPositions.head->value)->pos.y, 2 + 2.5f - 0.5f);
    EXPECT_EQ(Manager().GetEntity("check_1")->position[0].x, 6);
    auto* mines = static_cast<TEntityBonus*>(Manager().GetEntity("mines1"));
    ASSERT_NE(mines, nullptr);
    // The record carries 8 and the entity gets kind 7, one lower.
    EXPECT_EQ(mines->kind, 7);
    EXPECT_EQ(mines->position[0].y, 2 + 2.5f - 0.5f);
    TEntity* rock1 = Manager().GetObjet("rock1");
    ASSERT_NE(rock1, nullptr);
    ASSERT_NE(rock1->clump, nullptr);
    // Placed objects are drawn from the object world, not the track world, so they follow the
    // object camera's planes.
    EXPECT_EQ(RpAtomicGetWorld(AtomicsOf(rock1->clump)[0]), gTEngine->objectWorld);
    EXPECT_EQ(RwFrameGetMatrix(RpClumpGetFrame(rock1->clump))->pos.z, 3 + 8);
    EXPECT_EQ(Manager().CreateEntity(kEntityPod, "pod", nullptr, nullptr, 0)->type, kEntityPod);
    // Creating a pod through the manager also counts on the current track.
    EXPECT_EQ(track->podEntitiesCreated, 1u);
}

TEST_F(Tracks, SettingsFallBackOnTheDefaultFileAndScaleTheClipping)
{
    // Up to ratio 0.5 the far clip is base * ratio * 2, so 0.25 gives 300 * 0.5 = 150. Above it
    // the expected values fit base * 10 * (2 * ratio - 1): 0.52 gives 3000 * 0.04 = 120, and 1
    // gives 3000. The result is raised to at least 100, as with 100 * 0.6 = 60. Without a saves
    // object the base is used as it is, so having no file then leaves 0. Fog is a percentage of
    // the far clip: 50 percent of 120 is 60.
    struct Case {
        const char* what;
        const char* trackIni;    // empty: none
        const char* defaultIni;  // empty: none
        float ratio;             // below 0: no saves object
        float clip, farClip, fog;
    } cases[] = {
        {"the track's file", "Clipping 300\r\nFog 50\r\n", "Clipping 700\r\n", -1, 300, 300, 150},
        {"the default file", "", "Clipping 700\r\nFog 10\r\n", -1, 700, 700, 70},
        {"no file", "", "", -1, 0, 0, 0},
        {"no file, with saves", "", "", 0.5f, 0, 100, 0},
        {"no fog", "Clipping 300\r\n", "", 0.5f, 300, 300, 0},
        {"ratio 0.25", "Clipping 300\r\n", "", 0.25f, 300, 150, 0},
        {"ratio 1", "Clipping 300\r\n", "", 1.0f, 300, 3000, 0},
        {"ratio 0.52", "Clipping 300\r\nFog 50\r\n", "", 0.52f, 300, 120, 60},
        {"at least 100", "Clipping 100\r\n", "", 0.3f, 100, 100, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own working directory, so the archive it writes cannot mix with that
        // of another case.
        const std::string folder = "run" + std::to_string(n++);
        std::filesystem::create_directory(folder);
        std::filesystem::current_path(folder);
        bfz::BfzWriter pack;
        TrackFiles(pack, c.trackIni);
        if (*c.defaultIni) pack.Add("CIRCUITS\\TrackDefault.ini", c.defaultIni);
        Mount(pack);
        TBackupPC backup;
        backup.clippingRatio = c.ratio;
        // A null pointer stands for a game without saves, which is a different path from any
        // ratio, including 0.5.
        gTBackup = c.ratio >= 0 ? &backup : nullptr;
        TTrack* track = LoadT1();
        gTBackup = nullptr;
        ASSERT_NE(track, nullptr) << c.what;
        EXPECT_NEAR(gTEngine->baseClipDistance, c.clip, 1e-3) << c.what;
        EXPECT_NEAR(gTEngine->farClipDistance, c.farClip, 1e-3) << c.what;
        EXPECT_NEAR(gTEngine->fogDistance, c.fog, 1e-3) << c.what;
        // Entities go before the track whose worlds they stand in. Both must be gone before the
        // next round, because a track that is already loaded refuses another load.
        Manager().Clear();
        delete track;
        // Archives stay mounted until deleted. Left in place, an earlier case's settings could
        // answer for a case that expects no file.
        for (TPackArchive*& a : gTPackFileSystem->baseArchives) {
            delete a;
            a = nullptr;
        }
        std::filesystem::current_path("..");
    }
}

TEST_F(Tracks, AFailedLoadLeavesNoTrackAndGoesBackToTheMenus)
{
    // Everything but the physics parameters: the background is made, then dropped.
    bfz::BfzWriter pack;
    TrackFiles(pack);
    pack.Add("CIRCUITS\\T2\\T2bsp.bsp", WorldBytes(50));
    pack.Add("CIRCUITS\\T2\\T2war.dff", ClumpBytes(MakeClump({{"sky", {0, 0, 0}, 100, {}, true}})));
    Mount(pack);
    gGameState = 2;
    // The state is set to 2 first so that the change to 1 is visible. The zero entity count shows
    // that the background made before the failure was removed, and the null worlds that the engine
    // keeps nothing of the half-loaded track.
    EXPECT_EQ(CreateRaceTrack("T2"), nullptr);
    EXPECT_EQ(gTrack, nullptr);
    EXPECT_EQ(gGameState, 1);
    EXPECT_EQ(Manager().all.count, 0u);
    EXPECT_EQ(gTEngine->trackWorld, nullptr);
    EXPECT_EQ(gTEngine->objectWorld, nullptr);
    // No world file at all.
    gGameState = 2;
    EXPECT_EQ(CreateRaceTrack("T3"), nullptr);
    EXPECT_EQ(gGameState, 1);

    TTrack* track = LoadT1();
    ASSERT_NE(track, nullptr);
    // Calls Load directly on the live track to show the refusal.
    EXPECT_EQ(track->Load("T1"), 0) << "a track is loaded already";
}

TEST_F(Tracks, DrawnSegmentsStandInTheTrackWorldUntilTheTrackGoes)
{
    bfz::BfzWriter pack;
    TrackFiles(pack);
    pack.Add("Game.ini", "DrawSegment 1\r\n");
    Mount(pack);
    TTrack* track = LoadT1();
    ASSERT_NE(track, nullptr);
    // With DrawSegment set, the same clump that otherwise stays outside is added to the track
    // world.
    EXPECT_EQ(RpClumpGetWorld(track->segmentClump), gTEngine->trackWorld);
    // The segments moved with the track's origin.
    EXPECT_EQ(RwFrameGetMatrix(RpClumpGetFrame(track->segmentClump))->pos.x, 1);
    // The manager is cleared before the track is deleted. Deleting the track then has to take the
    // segment clump out and reset both gTrack and the engine's world pointer.
    Manager().Clear();
    delete track;
    EXPECT_EQ(gTEngine->trackWorld, nullptr);
    EXPECT_EQ(gTrack, nullptr);
}

TEST_F(Tracks, NetworkGamesLoadTheScriptOfTheirVariant)
{
    Host();
    bfz::BfzWriter pack;
    TrackFiles(pack);
    pack.Add("CIRCUITS\\T1\\T1luaS.lua", "T1luaS = {}\n");
    Mount(pack);
    doubles::networkGame = 1;
    doubles::networkKind = 1;
    TTrack* track = LoadT1();
    ASSERT_NE(track->script, nullptr);
    // The network kind selects the script by suffix: here an S is added to the usual T1lua, for
    // the file as well as for the class name.
    EXPECT_STREQ(track->script->className, "T1luaS");
}

TEST_F(Tracks, TrackEventsReachCallBackTrackOfBothScripts)
{
    // The two Init functions take the place of the game's own scripts: they store an event's
    // values in a global table, and that table is what Notify receives as param.
    Host("TS_POD_NEWLAP = {}\nTS_ENTITY_MORT = {}\nlog = ''\n"
         "function InitPodNewLap(name, time) TS_POD_NEWLAP.name = name TS_POD_NEWLAP.time = time end\n"
         "function InitEntityMort(name) TS_ENTITY_MORT.name = name end\n");
    bfz::BfzWriter pack;
    TrackFiles(pack, "", false);
    const char* notify = " = {}\nfunction %s.Notify(o, event, param)\n"
                         "  local text = param and ((param.name or '') .. (param.time or '')) or 'nil'\n"
                         "  log = log .. '%s' .. event .. '=' .. text .. ';'\nend\n"
                         "function %s.End(o) log = log .. 'end;' end\n";
    // The script name is put in front of the format text to open the "= {}" line, then fills two
    // of the three %s; the tag fills the middle one. A name containing a percent sign would upset
    // the format.
    auto script = [notify](const char* name, const char* tag) {
        char text[512];
        std::snprintf(text, sizeof text, (std::string(name) + notify).c_str(), name, tag, name);
        return std::string(text);
    };
    pack.Add("CIRCUITS\\T1\\T1lua.lua", script("T1lua", "t"));
    pack.Add("CIRCUITS\\GlobalTracks.lua", script("GlobalTracks", "g"));
    Mount(pack);
    TTrack* track = LoadT1();
    ASSERT_NE(track, nullptr);
    const TTrackEventParams lap = {"Player1", 83};
    const TTrackEventParams death = {"Mine3", 0};
    // Each event reaches the track's script first and the global script second, with its number in
    // front of the text. Name and time are joined, so lap 83 of Player1 logs "Player183". The
    // death logs plain "Mine3", because its Init function takes no time.
    EXPECT_EQ(track->NotifyScript(kTrackPodNewLap, &lap), 1);
    EXPECT_EQ(track->NotifyScript(kTrackEntityDeath, &death), 1);
    // Events without parameters pass nil, and the scripts must still be called for them.
    for (int event : {kTrackRaceStart, kTrackObjectContact, kTrackRaceStopped})
        EXPECT_EQ(track->NotifyScript(event, nullptr), 1);
    // 5 lies past the known events: the call returns 0 and neither script runs, so the log below
    // ends with g4.
    EXPECT_EQ(track->NotifyScript(5, nullptr), 0);
    EXPECT_EQ(Lua("return log"),
              "t0=Player183;g0=Player183;t1=Mine3;g1=Mine3;t2=nil;g2=nil;t3=nil;g3=nil;t4=nil;g4=nil;");

    Lua("log = ''");
    gGameState = 2;
    doubles::networkGame = 1;
    track->EndRace();
    // A single "end;" shows that only one of the two scripts is told of the race end, although
    // both define End.
    EXPECT_EQ(Lua("return log"), "end;");
    EXPECT_EQ(gGameState, 1);
    // In a network game the end of the race also closes the session, exactly once.
    EXPECT_EQ(doubles::networkEnded, 1);
}

}  // namespace
