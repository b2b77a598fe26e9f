// A race with the real physics: a fixture track with its collision file and an
// object list whose object has a physical object of its own. The race ticks
// step the physics through the game core's calls, the object falls onto the
// track and its frame follows its body; the shutdown frees the bodies before
// the physics manager and the track before the engine wrapper. A missile of the
// track's templates flies from the object until it explodes.
#include <lua5.1/lua.hpp>

#include <cmath>

#include "LuaChunk.h"
#include "PodIni.h"
#include "ProgramFixture.h"
#include "RaceData.h"
#include "colwriter/ColWriter.h"
#include "game/calls/Race.h"
#include "game/core/NameKey.h"
#include "game/entity/TEntity.h"
#include "game/entity/TEntityManager.h"
#include "game/entity/TEntityMissile.h"
#include "game/mode/TGameMode.h"
#include "game/pod/TEntityPod.h"
#include "game/track/TTrack.h"
#include "game/track/TrackLists.h"
#include "physics/pod/TPhyPod.h"
#include "presentation/camera/TCamera.h"
#include "script/functions/TScriptFncMissile.h"
#include "mgrwriter/MgrWriter.h"
#include "script/host/TScriptHost.h"

namespace {

using namespace pt;

constexpr float kGravity = 9.81f;
constexpr float kTickSeconds = 0.05f;

void WriteCol(const std::string& path, col::Ledge ledge)
{
    col::Part part;
    part.ledges = {std::move(ledge)};
    col::ColWriter writer;
    writer.Add(std::move(part));
    ASSERT_TRUE(writer.WriteFile(RaceData::ToDisk(path)));
}

// Track T1 lies on the engine world's origin (0, 0, 5): its collision file is
// a slab whose top is at the origin. The crate, a 1 m cube of 10 kg, is placed
// 3 m above it.
void WriteTrackT1()
{
    RaceData::File("CIRCUITS\\T1\\T1bsp.bsp", RaceData::WorldBytes(50, {0, 0, 5}));
    RaceData::File("CIRCUITS\\T1\\T1.INI", "Friction 0.5\r\nFlagDImmobilite 1\r\nGraviteZ -9.81\r\n");
    WriteCol("CIRCUITS\\T1\\T1col.col", col::Box({0, 0, -0.5f}, {50, 50, 0.5f}));
    RaceData::Model("OBJETS3D\\T1\\crate.dff", 0.5f);
    WriteCol("OBJETS3D\\T1\\crate.COL", col::Box({0, 0, 0}, {0.5f, 0.5f, 0.5f}));
    RaceData::File("OBJETS3D\\T1\\crate.INI", "Masse 10\r\nFriction 0.5\r\n");
    TMgrRecord crate = mgr::Record(kMgrObject, 0, "crate1", {0, 0, 3});
    std::strcpy(crate.model, "crate");
    ASSERT_TRUE(mgr::WriteFile(RaceData::ToDisk("CIRCUITS\\T1\\T1mgrA.MGR"), {crate}));
}

// The rocket of the track's missile templates: its model, collision box,
// parameters with the range given (m) and script.
void WriteRocket(const std::string& range, const std::string& script)
{
    RaceData::Model("MISSILES\\Rocket.dff", 0.2f);
    WriteCol("MISSILES\\Rocket.COL", col::Box({0, 0, 0}, {0.2f, 1, 0.2f}));
    RaceData::File("MISSILES\\Rocket.INI",
                   "Masse 10\r\nFriction 0.5\r\nLongueurRayons 5\r\nRayDirectionZ -1\r\nFlagDirOS 1\r\n"
                   "FlagPosOS 1\r\nHauteurFlottaison 1\r\nVitesseMax 50\r\nHitRange 2\r\nPortee " + range + "\r\n");
    RaceData::File("MISSILES\\Rocket.lua", script);
}

// Track T1 with its object list, and a pool of `count` rockets made from the
// track's missile templates.
void LoadTrackWithRockets(uint16_t count)
{
    gTEntityManager = new TEntityManager;
    ASSERT_NE(CreateRaceTrack("T1"), nullptr);
    ASSERT_EQ(gTEntityManager->LoadObj("T1\\T1mgrA"), 1);
    TUsedMissileType rocket{};
    std::strcpy(rocket.name, "Rocket");
    rocket.count = count;
    gUsedMissileTypes.push_back(rocket);
    ASSERT_EQ(gTrack->CreateMissileTemplates(), 1);
    ASSERT_EQ(gTEntityManager->missiles.count, count);
}

// One race tick whose frame lasted kTickSeconds.
void RaceTick()
{
    gFrameClock.Stop();
    gFrameClock.elapsed = static_cast<uint32_t>(kTickSeconds * 1000);
    GameTick();
}

float BodyHeight(TEntity* entity)
{
    RwMatrix body;
    EXPECT_TRUE(PhyObjectGetMatrix(entity->phys, &body));
    return body.pos.z;
}

TEST_F(Program, ARaceDropsAPhysicalObjectOntoTheTrackAndItsFrameFollowsItsBody)
{
    WriteData("StartInterface 1\r\n");
    ASSERT_EQ(::StartUp(GetModuleHandleA(nullptr)), 1);
    Ticks(1);
    WriteTrackT1();

    gTEntityManager = new TEntityManager;
    ASSERT_NE(CreateRaceTrack("T1"), nullptr);
    ASSERT_NE(gTrack->phys, nullptr);
    ASSERT_EQ(gTEntityManager->LoadObj("T1\\T1mgrA"), 1);
    TEntity* crate = gTEntityManager->GetObjet("crate1");
    ASSERT_NE(crate, nullptr);
    ASSERT_NE(crate->phys, nullptr);
    EXPECT_TRUE(crate->flags & kEntityPhysical);
    // The list's placement moved the body onto the object's pose.
    EXPECT_FLOAT_EQ(BodyHeight(crate), 8);

    // A free fall while it lasts, with the frame on the body after each tick.
    gGameState = 2;
    const int fallTicks = 6;
    for (int i = 0; i < fallTicks; ++i) {
        RaceTick();
        RwMatrix body;
        ASSERT_TRUE(PhyObjectGetMatrix(crate->phys, &body));
        const RwMatrix* frame = RwFrameGetMatrix(RpClumpGetFrame(crate->clump));
        EXPECT_FLOAT_EQ(frame->pos.x, body.pos.x);
        EXPECT_FLOAT_EQ(frame->pos.y, body.pos.y);
        EXPECT_FLOAT_EQ(frame->pos.z, body.pos.z);
        EXPECT_FLOAT_EQ(crate->position[0].z, body.pos.z);
    }
    const float t = fallTicks * kTickSeconds;
    EXPECT_NEAR(8 - BodyHeight(crate), kGravity * t * t / 2, 0.05f);

    // It comes to rest on the track's slab, placed from the world's origin.
    for (int i = 0; i < 30; ++i) RaceTick();
    EXPECT_NEAR(BodyHeight(crate), 5.5f, 0.1f);
    EXPECT_NEAR(RwFrameGetMatrix(RpClumpGetFrame(crate->clump))->pos.z, 5.5f, 0.1f);
}

// A missile of the track's templates, launched from the crate with the real
// physics: its key stays in the launched-missile list while it flies; it ends
// its range, explodes, leaves the list and runs its script's Fnc1.
TEST_F(Program, AMissileFromTheTemplatesFliesUntilItExplodesAndLeavesTheLaunchedList)
{
    WriteData("StartInterface 1\r\n");
    ASSERT_EQ(::StartUp(GetModuleHandleA(nullptr)), 1);
    Ticks(1);
    WriteTrackT1();
    WriteRocket("4", "Rocket = {}\nfunction Rocket.Fnc1(o) RocketHit = 1 end\n");

    ASSERT_NO_FATAL_FAILURE(LoadTrackWithRockets(1));
    TEntity* crate = gTEntityManager->GetObjet("crate1");
    ASSERT_NE(crate, nullptr);
    auto* missile = dynamic_cast<TEntityMissile*>(static_cast<TEntity*>(gTEntityManager->missiles.head->value));
    ASSERT_NE(missile, nullptr);
    ASSERT_NE(missile->phys, nullptr);
    ASSERT_NE(missile->script, nullptr);

    missile->SetVisible(1);
    ASSERT_EQ(missile->Launch(crate, nullptr), 1);
    const uint64_t key = NameKey(0, missile->name);
    EXPECT_NE(gLaunchedMissiles.Find(key), nullptr);
    gGameState = 2;
    int ticks = 0;
    while (gLaunchedMissiles.Find(key) && ticks < 100) {
        RaceTick();
        ++ticks;
    }
    EXPECT_GT(ticks, 1) << "it flies a while";
    EXPECT_EQ(gLaunchedMissiles.Find(key), nullptr) << "exploded within " << ticks << " ticks";
    lua_State* L = gTScriptHost->State();
    lua_getglobal(L, "RocketHit");
    EXPECT_EQ(lua_tonumber(L, -1), 1) << "the explosion ran the missile's Fnc1";
    lua_pop(L, 1);
}

// Track T1 with two start places, the pod model with its collision and
// parameter files, and the menus' definitions of a player's pod "Player1" and
// a computer's pod "IA1" for an Arcade race on T1.
void WriteArcadeRace()
{
    WriteTrackT1();
    std::vector<TMgrRecord> records;
    for (int n = 1; n <= 2; ++n) {
        TMgrRecord start = mgr::Record(kMgrStartPlace, 0, ("start" + std::to_string(n)).c_str(),
                                       {static_cast<float>(6 * n), 0, 0});
        start.startNumber = static_cast<uint16_t>(n);
        records.push_back(start);
    }
    ASSERT_TRUE(mgr::WriteFile(RaceData::ToDisk("CIRCUITS\\T1\\T1mgrA.MGR"), records));
    RaceData::Model("PODS\\vul\\vul.dff", 1);
    for (const char* stem : {"PODS\\vul\\vul", "PODS\\Pod_IA"}) {
        col::ColWriter writer;
        col::Part part;
        part.name = "pod";
        part.code = 1;
        part.kind = 6;
        part.ledges = {col::Box({}, {phytest::kPodHalf[0], phytest::kPodHalf[1], phytest::kPodHalf[2]})};
        writer.Add(std::move(part));
        ASSERT_TRUE(writer.WriteFile(RaceData::ToDisk(std::string(stem) + ".COL")));
        std::string ini;
        for (const auto& [key, value] : phytest::PodIni()) ini += key + " " + std::to_string(value) + "\r\n";
        RaceData::File(std::string(stem) + ".INI", ini);
    }
    for (const auto& [name, flags] : {std::pair<const char*, uint16_t>{"Player1", 1}, {"IA1", 0}}) {
        TPlayerDef def{};
        def.startPosition = name[0] == 'P' ? 1 : 2;
        std::strcpy(def.playerName, name);
        std::strcpy(def.modelFile, "vul.dff");
        std::strcpy(def.scriptName, "vul");
        for (int m = 0; m < 3; ++m) std::snprintf(def.modules[m], sizeof def.modules[m], "Module0%d", m + 1);
        def.controlFlags = flags;
        const uint64_t key = NameKey(0, name);
        AddPlayerDef(doubles::menu.playerDefs, static_cast<uint32_t>(key), static_cast<uint32_t>(key >> 32), def);
    }
}

// The Arcade race on T1, started by the race tick.
void StartArcadeRace()
{
    WriteArcadeRace();
    gTGameMode = new TGameMode(kModeArcade);
    gTGameMode->SetTrackName("T1");
    gGameState = 2;
    RaceTick();
}

// The life their property files would give the pods (their scripts load none here).
void GiveThePodsTheirLife()
{
    for (const char* name : {"Player1", "IA1"}) {
        TEntityPod* pod = AsPod(gTEntityManager->GetEntity(name));
        pod->notify(kEventSetMaxLife, 100, 0);
        pod->notify(kEventSetLife, -1, 0);
    }
}

// The player's physical pod; null when there is none.
TPhyPod* PlayerPod()
{
    TEntity* player = gTEntityManager ? gTEntityManager->GetEntity("Player1") : nullptr;
    return player ? dynamic_cast<TPhyPod*>(player->phys) : nullptr;
}

// An Arcade race started by the tick with the real physics: a player's pod and
// a computer's pod stand on their start places, the countdown ends with the
// race-start event and the pods' clocks running.
TEST_F(Program, AnArcadeRaceStartsWithRealPodsOnTheirStartPlaces)
{
    WriteData("StartInterface 1\r\nCompteARebourd 1\r\n");
    ASSERT_EQ(::StartUp(GetModuleHandleA(nullptr)), 1);
    Ticks(1);
    ASSERT_NO_FATAL_FAILURE(StartArcadeRace());
    ASSERT_NE(gTrack, nullptr) << "the tick started the race";
    ASSERT_NE(gTEntityManager, nullptr);
    EXPECT_EQ(gTGameMode->countdownActive, 1);
    for (const auto& [name, number] : {std::pair<const char*, int>{"Player1", 1}, {"IA1", 2}}) {
        TEntity* pod = gTEntityManager->GetEntity(name);
        ASSERT_NE(pod, nullptr) << name;
        ASSERT_NE(pod->phys, nullptr) << name;
        RwMatrix body;
        ASSERT_TRUE(PhyObjectGetMatrix(pod->phys, &body));
        const RwMatrix* start = static_cast<RwMatrix*>(gTrack->startPositions.Find(number)->value);
        EXPECT_NEAR(body.pos.x, start->pos.x, 0.05f) << name;
        EXPECT_NEAR(body.pos.y, start->pos.y, 0.05f) << name;
        EXPECT_NEAR(body.pos.z, start->pos.z, 0.05f) << name;
    }
    auto* player = AsPod(gTEntityManager->GetEntity("Player1"));
    EXPECT_TRUE(player->raceClock.paused) << "the pods wait for the countdown";
    GiveThePodsTheirLife();

    // The countdown's end: the race starts.
    gTGameMode->clock.start -= 4000;
    RaceTick();
    EXPECT_EQ(gTGameMode->countdownActive, 0);
    EXPECT_EQ(gTGameMode->countdownStep, 4);
    EXPECT_FALSE(player->raceClock.paused);
    for (int i = 0; i < 5; ++i) RaceTick();
    EXPECT_EQ(player->dead, 0);
    EXPECT_EQ(gTEntityManager->GetEntity("IA1")->dead, 0);
}

// The text of the first result of a chunk run by the script host.
std::string Lua(const std::string& code) { return RunLuaChunk(gTScriptHost->State(), code); }

// The player's controls reach the player's pod through the presentation: Up
// held through the countdown thrusts from the first frame after GO and the pod
// leaves its start place; driven the wrong way it gets no throttle while the
// scripts forbid it (AutoriseWrongWay 0) and thrust again once they allow it;
// and the hit of the other pod on it shakes the race camera.
TEST_F(Program, ThePlayersControlsDriveItsPodFromGo)
{
    WriteData("StartInterface 1\r\nCompteARebourd 1\r\n");
    ASSERT_EQ(::StartUp(GetModuleHandleA(nullptr)), 1);
    Ticks(1);
    ASSERT_NO_FATAL_FAILURE(StartArcadeRace());
    TPhyPod* pod = PlayerPod();
    ASSERT_NE(pod, nullptr);
    TEntity* player = gTEntityManager->GetEntity("Player1");
    ASSERT_NE(pod->values[kValAccelerate], nullptr);
    const auto thrust = [&] { return pod->values[kValAccelerate]->GetValue(); };
    GiveThePodsTheirLife();

    doubles::input.controls[6] = 255;  // accelerate
    gTGameMode->clock.start -= 4000;
    RaceTick();
    ASSERT_EQ(gTGameMode->countdownActive, 0);
    // The frame that ends the countdown began before GO: the pod waits in it.
    EXPECT_EQ(thrust(), 0) << "held in GO's own frame";
    RaceTick();
    EXPECT_GT(thrust(), 0) << "thrust in the first frame after GO";
    const RwVector3 start = player->position[0];
    for (int i = 0; i < 20; ++i) RaceTick();
    EXPECT_GT(pod->GetSpeedKmh(), 20) << "1 s after GO";
    const RwVector3& now = player->position[0];
    EXPECT_GT(std::hypot(now.x - start.x, now.y - start.y, now.z - start.z), 2.0f) << "it left its start place";

    // The pod faces against the track: its wrong-way state holds while it does.
    AsPod(player)->wrongWay = 1;
    player->angle = 180;
    Lua("AutoriseWrongWay(0)");
    RaceTick();
    EXPECT_EQ(thrust(), 0) << "no throttle the wrong way";
    Lua("AutoriseWrongWay(1)");
    RaceTick();
    EXPECT_GT(thrust(), 0) << "the wrong way allowed";

    TCamera* camera = gTEngine->raceCamera;
    ASSERT_NE(camera, nullptr);
    ASSERT_EQ(camera->entity, player);
    camera->shakeOffset = {0, 0, 0};
    EXPECT_EQ(Lua("return TeleportEntityToTrigger('IA1', 'Player1')"), "1");
    for (int i = 0; i < 3; ++i) RaceTick();
    const RwVector3& shake = camera->shakeOffset;
    EXPECT_GT(shake.x + shake.y + shake.z, 0) << "the hit shakes the race camera";
}

// The physics script functions on the real pods of an Arcade race: the
// dynamics terms against the values the pod's parameters give, the shared
// counters, the speed damping and the hit force fields.
TEST_F(Program, ScriptsTuneThePhysicalPodsOfARace)
{
    WriteData("StartInterface 1\r\nCompteARebourd 1\r\n");
    ASSERT_EQ(::StartUp(GetModuleHandleA(nullptr)), 1);
    Ticks(1);
    ASSERT_NO_FATAL_FAILURE(StartArcadeRace());
    TPhyPod* pod = PlayerPod();
    ASSERT_NE(pod, nullptr);
    TEntity* player = gTEntityManager->GetEntity("Player1");
    const float top = pod->drive.VitesseMax;
    ASSERT_GT(top, 0);

    Lua("AddBonusSpeed('Player1', 20, 0) AddBonusSpeed('Player1', 10, 0)");
    EXPECT_FLOAT_EQ(pod->bonusSpeed, 10) << "a term is replaced";
    Lua("AddBonusSpeed('Player1', -100000, 0)");
    EXPECT_FLOAT_EQ(pod->bonusSpeed, -top) << "no term below minus the base";
    Lua("AddModuleSpeed('Player1', 0.5, 1)");
    EXPECT_FLOAT_EQ(pod->moduleSpeed, 0.5f * top);
    Lua("RestoreModuleSpeed('Player1') AddTemporarySpeed('CURRENT', 5, 0)");
    EXPECT_FLOAT_EQ(pod->moduleSpeed, 0);

    const struct {
        const char* code;
        const char* result;
    } cases[] = {
        {"SetBonusTopSpeed('Player1') SetBonusTopSpeed('Player1') RestoreBonusDynamic('Player1') "
         "return IsBonusTopSpeedActivated('Player1')",
         "1"},
        {"RestoreBonusDynamic('Player1') RestoreBonusDynamic('Player1') return IsBonusTopSpeedActivated('Player1')",
         "0"},
        {"SetModuleTopSpeed('Player1') RestoreBonusDynamic('Player1') return IsBonusTopSpeedActivated('Player1')",
         "0"},
        {"SetBonusNoTurn('Player1') return IsBonusNoTurnActivated('Player1')", "1"},
        {"return DiminishSpeed('Player1', 1.01)", "0"},
        {"return DiminishSpeed('Player1', -0.01)", "0"},
        {"return DiminishSpeed('Player1', 1)", "1"},
        {"return GetSpeed('Player1')", "0"},
        {"return GetSpeed('Nobody')", "-1"},
        {"return IsPhysicalObject('IA1')", "1"},
        {"return GetFloatingHeight('Nobody')", "-1"},
        {"return CreateHitForceField('Player1', 10, 0, 0, 0, 0, 1, 500)", "1"},
        {"return TeleportEntityToTrigger('IA1', 'Player1')", "1"},
        {"return TeleportEntityToTrigger('IA1', 'Nobody')", "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(Lua(c.code), c.result) << c.code;
    EXPECT_NE(pod->FindController("Player1_HitForceField0"), nullptr);
    RwMatrix moved;
    ASSERT_TRUE(PhyObjectGetMatrix(gTEntityManager->GetEntity("IA1")->phys, &moved));
    EXPECT_NEAR(moved.pos.x, player->position[0].x, 0.05f);
}

// The missile script functions on the track's pool of real missiles: the
// pool's free missiles go in order, each launch sets the key of the last
// missile, and a spent pool launches nothing.
TEST_F(Program, ScriptsLaunchTheMissilesOfATypePool)
{
    WriteData("StartInterface 1\r\n");
    ASSERT_EQ(::StartUp(GetModuleHandleA(nullptr)), 1);
    Ticks(1);
    WriteTrackT1();
    WriteRocket("400", "Rocket = {}\n");

    ASSERT_NO_FATAL_FAILURE(LoadTrackWithRockets(2));
    TEntity* first = static_cast<TEntity*>(gTEntityManager->missiles.head->value);
    TEntity* second = static_cast<TEntity*>(gTEntityManager->missiles.head->next->value);

    gLastMissileKey = 0;
    Lua("EntityStartMissile('crate1', 'Rocket', 3000, 7.9, '')");
    EXPECT_EQ(gLastMissileKey, NameKey(0, first->name));
    EXPECT_EQ(Lua(std::string("return GetEntityDamage('") + first->name + "')"), "7");
    EXPECT_EQ(Lua(std::string("return GetNameParentMissile('") + first->name + "')"), "crate1");

    // A shooter named CURRENT is looked up literally: nothing is launched.
    Lua("StartBonusMissile('Shield', 'CURRENT', 'Rocket', 3000, '')");
    EXPECT_EQ(gLastMissileKey, NameKey(0, first->name));
    Lua("StartBonusMissile('Shield', 'crate1', 'Rocket', 3000, '')");
    EXPECT_EQ(gLastMissileKey, NameKey(0, second->name));
    EXPECT_EQ(Lua(std::string("return GetMissileBonusName('") + second->name + "')"), "Shield");
    EXPECT_EQ(Lua(std::string("return GetEntityDamage('") + second->name + "')"), "0");

    // Both are in flight: the pool is spent.
    Lua("EntityStartMissile('crate1', 'Rocket', 3000, 1, '') StartBonusMissile('Other', 'crate1', 'Rocket', 1, '')");
    EXPECT_EQ(gLastMissileKey, NameKey(0, second->name));
    EXPECT_EQ(Lua(std::string("return GetMissileBonusName('") + second->name + "')"), "Shield");
    Lua("EntityStartMissile('crate1', 'NoSuchType', 3000, 1, '')");
    EXPECT_EQ(gLastMissileKey, NameKey(0, second->name));
}

}  // namespace
