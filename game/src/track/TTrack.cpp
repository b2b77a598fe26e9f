// The track's construction and loading, its destruction, its scripts, the race
// end and the track events.
#include "game/track/TTrack.h"

#include <cstring>
#include <new>
#include <string>

#include "RpPVS.h"
#include "RpWorldObject.h"
#include "game/backup/TBackup.h"
#include "game/calls/NetPlay.h"
#include "game/calls/Physics.h"
#include "game/calls/Presentation.h"
#include "game/calls/Scripting.h"
#include "game/core/GameMemory.h"
#include "game/core/NameKey.h"
#include "game/core/TIniFile.h"
#include "game/core/Trace.h"
#include "game/engine/FrameHelpers.h"
#include "game/engine/ModelWalks.h"
#include "game/engine/TEngine.h"
#include "game/entity/TEntity.h"
#include "game/entity/TEntityManager.h"
#include "game/entity/TEntityMissile.h"
#include "game/main/GameTick.h"
#include "game/pod/TEntityPod.h"
#include "../entity/EntityText.h"

namespace {

constexpr float kObjectCameraFarClip = 5000;
constexpr float kObjectCameraFog = 3;
constexpr float kObjectCameraNearClip = 0.03f;
constexpr int kMenuState = 1;

// Opens a world file and reads the world chunk it holds; null without one.
RpWorld* ReadWorld(RwStream* stream)
{
    // A successful find leaves the stream at the chunk's data, which is where
    // RpWorldReadFromStream has to start.
    if (!RwStreamFindChunk(stream, rwID_WORLD, nullptr, nullptr)) return nullptr;
    return RpWorldReadFromStream(stream);
}

float Setting(const TIniFile& ini, const char* key)
{
    // Starts at 0, so that is the result when GetValue writes nothing.
    float value = 0;
    ini.GetValue(key, &value, nullptr);
    return value;
}

RwCamera* RaceCamera() { return gTEngine ? CameraGetEngineCamera(gTEngine->raceCamera) : nullptr; }

// Empties a world before destroying it, since RpWorldDestroy does not destroy the clumps and
// lights still in it. The camera is only taken out and stays alive for its owner. The world must
// not be null, and the caller's pointer is cleared.
void DestroyWorldWithCamera(RpWorld*& world, RwCamera* camera)
{
    if (camera) RpWorldRemoveCamera(world, camera);
    RpWorldForEachClump(world, DestroyWorldClump, nullptr);
    RpWorldForEachLight(world, DestroyWorldLight, nullptr);
    RpWorldDestroy(world);
    world = nullptr;
}

void FreeMissileTemplates(TKeyList& templates)
{
    // Only the lists are deleted here, not the missile entities they point to. The nodes outlive
    // the loop, which still needs their next pointers, and go with Clear.
    for (TKeyListNode* node = templates.head; node; node = node->next) delete static_cast<TPtrList*>(node->value);
    templates.Clear();
}

}  // namespace

// Runs to its end even when Load fails; the outcome is kept in loaded, which CreateRaceTrack
// checks before handing the track out.
TTrack::TTrack(const char* trackName)
{
    gUsedMissileTypes.clear();
    // Every race, local or network, starts here: what the race before left
    // does not carry over. Its missiles and mines still flying went with its
    // entities, and its low-energy voice's next time is on its race clock.
    gLaunchedMissiles.Clear();
    gLowEnergyVoiceTime = 0;
    podEntitiesCreated = 0;
    respawnDelay = -1;
    // Set ahead of Load, so that readers of gTrack such as CurrentTrackPhysics find this track
    // while it is still loading.
    gTrack = this;
    loaded = Load(trackName);
    // Has to follow Load, which puts the track world in the engine; the object world takes its
    // bounding box from it.
    CreateObjectWorld();
    killBonusCount = 1;
    killBonusWindow = 20;
    overtakingBonusCount = 2;
    overtakingBonusWindow = 7;
    loopingSpinRatio = 0;
}

// Makes a second world as large as the track world, with a camera that sees what the race camera
// sees. If the race camera is missing the world is kept without a camera, which the destructor
// allows for.
void TTrack::CreateObjectWorld()
{
    if (!gTEngine) return;
    RpWorld* world = gTEngine->trackWorld ? RpWorldCreate(RpWorldGetBoundingBox(gTEngine->trackWorld)) : nullptr;
    if (!world) {
        TraceError("Error in RpWorldCreate( worldObjects ) !");
        return;
    }
    gTEngine->objectWorld = world;
    RwCamera* race = RaceCamera();
    RwCamera* camera = race ? RwCameraCreate() : nullptr;
    if (!camera) return;
    // The frame is shared, so moving the race camera moves this one too. The frame buffer and
    // depth buffer are shared as well, which puts both worlds in one picture with one set of
    // depths.
    RwObjectSetFrame(&camera->object, RwCameraGetFrame(race));
    camera->frameBuffer = race->frameBuffer;
    camera->zBuffer = race->zBuffer;
    RwCameraSetFarClipPlane(camera, kObjectCameraFarClip);
    camera->fogPlane = kObjectCameraFog;
    RwCameraSetNearClipPlane(camera, kObjectCameraNearClip);
    // Unlike the frame, the view window is copied: a later change to the race camera's window does
    // not reach this camera by itself.
    RwCameraSetViewWindow(camera, &race->viewWindow);
    RpWorldAddCamera(world, camera);
    gTEngine->objectCamera = camera;
}

// Fills the engine and the track from the circuit's folder. It returns 0 for a second load, a null
// name, no engine, a world file that won't open, or no usable physics parameters. Segments,
// background and collision world are optional and do not fail the load. What was made before a
// failure stays in place for the destructor to free.
int TTrack::Load(const char* trackName)
{
    TraceInfo("TTrack::Load() --> Load track ...");
    if (name) {
        TraceError("TTrack::Load(%s) Il y a déja un track loadé !!!", name);
        return 0;
    }
    if (!trackName || !gTEngine) return 0;
    // The copy is the track's own, freed in the destructor. It also marks the track as loaded, so
    // a later Load is refused even if this one fails further on.
    name = entitytext::Copy(trackName);
    // A track named alpha has its world in CIRCUITS\alpha\alphabsp.bsp; the other files follow the
    // same pattern with their own endings.
    const std::string folder = std::string("CIRCUITS\\") + trackName + "\\";

    const std::string worldPath = folder + trackName + "bsp.bsp";
    // Must be set before the world is read, as its textures are looked up by name during the read.
    RwImageSetPath("CIRCUITS\\TEXTURES\\");
    RwStream* stream = RwStreamOpen(rwSTREAMFILENAME, rwSTREAMREAD, worldPath.c_str());
    if (!stream) return 0;
    if (RpWorld* world = ReadWorld(stream)) {
        // Nearest sectors first where nothing is see-through: their depth
        // spares the pixels of the farther ones behind them the shading.
        if (IsWorldOpaque(world)) RpWorldSetMode(world, rpWORLDRENDERFRONT2BACK);
        gTEngine->trackWorld = world;
        gTEngine->trackOrigin = *RpWorldGetOrigin(world);
        // The race camera is built for one world, so the old one is replaced before the focal
        // length and position are applied to the new one.
        CameraDestroy(gTEngine->raceCamera);
        gTEngine->raceCamera = CameraCreate(world, gTEngine->cameraRaster, gTEngine->zRaster);
        TIniFile setup;
        if (!setup.Load("Setup.ini")) TraceError("Impossible de loader %s", "Setup.ini");
        float focal = 0;
        RwCamera* camera = RaceCamera();
        // The focal length sets the 4:3 window's width: its height holds in any mode.
        if (camera && setup.GetValue("Camera_Game_Focal", &focal, nullptr)) SetViewWindowForRaster(camera, 0.75f * focal);
        // Replacing, not combining, puts the camera at the world's origin whatever its frame held
        // before.
        if (camera) RwFrameTranslate(RwCameraGetFrame(camera), &gTEngine->trackOrigin, rwCOMBINEREPLACE);
    }
    RwStreamClose(stream, nullptr);

    if (RpWorld* world = gTEngine->trackWorld) {
        if (RpPVSWorldHasData(world)) RpPVSEnableCulling(world);
        // Read before the next call overwrites it, or the callback being replaced would be lost.
        gReplacedSectorRender = RpWorldGetSectorRenderCallBack(world);
        if (RpWorldSetSectorRenderCallBack(world, CollectVisibleSector) != world)
            TraceError("RpWorldSetSectorRenderCallBack() failed in TTrack !");
    }

    // Needs the name and the new race camera, on which it sets the phantom lock.
    ApplySettings();
    LoadSegments((folder + trackName + "seg.dff").c_str());

    const std::string background = std::string(trackName) + "war.dff";
    if (entitytext::FileOpens(folder + background) && gTEntityManager)
        this->background = gTEntityManager->CreateEntity(kEntityPlain, "warp_de_fond", background.c_str(),
                                                         "warp_de_fond", kEntityPlaced);

    if (RwStream* collision = RwStreamOpen(rwSTREAMFILENAME, rwSTREAMREAD, (folder + trackName + "col.bsp").c_str())) {
        // This world stays with the track and is not handed to the engine, so the destructor frees
        // it separately.
        collisionWorld = ReadWorld(collision);
        RwStreamClose(collision, nullptr);
    }

    const std::string params = folder + trackName + ".INI";
    // The record lives only during the load: it is filled from the INI file, passed to
    // PhyTrackCreate, and destroyed on both the failing and the normal way out.
    TPhyTrackParams* record = PhyTrackParamsCreate();
    float gravity[3] = {0, 0, 0};
    if (!record) return 0;
    if (!ReadTrackParams(params.c_str(), record, gravity)) {
        TraceError("Le fichier %s ne peut pas etre loade pour les pptes physiques de la track, chargement du fichier "
                   "par defaut.",
                   params.c_str());
        // The circuit's own file comes first, then the common one. Only when both fail is the load
        // given up.
        if (!ReadTrackParams("CIRCUITS\\TPhyTrackParams.ini", record, gravity)) {
            TraceError("Pas de fichier par défaut pour le track nommé %s. DANGER !!!!!!!!!!", "TPhyTrackParams.ini");
            PhyTrackParamsDestroy(record);
            return 0;
        }
    }
    PhyTrackParamsSetName(record, trackName);
    if (gTPhyManager) {
        // The environment with this track's gravity and a clock at 0 comes before the track's
        // physical object, which is created in the same manager. Without a manager this whole step
        // is skipped and the load still succeeds.
        PhyManagerCreateEnvironment(gTPhyManager, gravity[0], gravity[1], gravity[2]);
        PhyManagerSetTime(gTPhyManager, 0);
        phys = PhyTrackCreate(record, (folder + trackName + "col.col").c_str(), gTPhyManager, nullptr);
        if (TPhyObject* object = PhyTrackGetObject(phys)) {
            PhyObjectEnableCollision(object, 1);
            PhyObjectSetSimulationActive(object, 1);
        }
    }
    PhyTrackParamsDestroy(record);

    // Comes last, when the world, settings and physics are in place.
    CreateScripts(trackName);
    return 1;
}

// Reads the circuit's Track.ini, or TrackDefault.ini when that can't be loaded. The fallback is
// for the whole file: a key absent from a Track.ini that loads is not looked up in the default
// one.
void TTrack::ApplySettings()
{
    TIniFile settings;
    if (!settings.Load((std::string("CIRCUITS\\") + name + "\\Track.ini").c_str()))
        settings.Load("CIRCUITS\\TrackDefault.ini");
    const float clipping = Setting(settings, "Clipping");
    // The unscaled distance is kept beside the far distance, which the player's clipping ratio may
    // change.
    gTEngine->baseClipDistance = clipping;
    gTEngine->farClipDistance = gTBackup ? ComputeFarClipDistance(clipping, gTBackup->clippingRatio) : clipping;
    const float fog = Setting(settings, "Fog");
    // Fog is a percentage of the far distance: 800 with a Fog of 50 gives 800 * 50 * 0.01 = 400.
    gTEngine->fogDistance = gTEngine->farClipDistance * fog * 0.01f;
    // The step through int gives values above 255 a defined result, their low byte, so 256 becomes
    // 0. A direct conversion of such a float to a byte would be undefined.
    gTEngine->clearColour.red = static_cast<RwUInt8>(static_cast<int>(Setting(settings, "Fog_R")));
    gTEngine->clearColour.green = static_cast<RwUInt8>(static_cast<int>(Setting(settings, "Fog_G")));
    gTEngine->clearColour.blue = static_cast<RwUInt8>(static_cast<int>(Setting(settings, "Fog_B")));
    bonusHeight = Setting(settings, "HauteurBonus");
    startHeight = Setting(settings, "HauteurStart");
    restartHeight = Setting(settings, "HauteurReStart");
    lockCamOnPhantom = static_cast<int32_t>(Setting(settings, "LockCamOnPhantom"));
    if (gTEngine->raceCamera) CameraSetLockOnPhantom(gTEngine->raceCamera, lockCamOnPhantom);
}

// A file that won't open is passed over in silence, while one that opens without a clump is
// traced. Either way the track has no segment graph.
void TTrack::LoadSegments(const char* segmentPath)
{
    RwStream* stream = RwStreamOpen(rwSTREAMFILENAME, rwSTREAMREAD, segmentPath);
    if (!stream) return;
    if (!RwStreamFindChunk(stream, rwID_CLUMP, nullptr, nullptr)) {
        TraceError("Pas de fichier segment nommé %s ", segmentPath);
        RwStreamClose(stream, nullptr);
        return;
    }
    segmentClump = RpClumpReadFromStream(stream);
    RwStreamClose(stream, nullptr);
    if (!segmentClump) return;
    TIniFile game;
    game.Load("Game.ini");
    // Adding the clump to the track world makes it visible. The destructor must then take it out
    // of that world before destroying it.
    if (Setting(game, "DrawSegment") != 0 && gTEngine->trackWorld) RpWorldAddClump(gTEngine->trackWorld, segmentClump);
    // Moves the segments by the track's origin on top of the clump's own placement, which a
    // replace would discard.
    RwFrameTranslate(RpClumpGetFrame(segmentClump), &gTEngine->trackOrigin, rwCOMBINEPOSTCONCAT);
    BuildSegmentGraph();
}

void TTrack::CreateScripts(const char* trackName)
{
    // For a track named alpha the class is alphalua. In a network game of kind 2 it becomes
    // alphaluaT, since kVariants is indexed by kind - 1; kinds outside 1 to 4 add no letter.
    std::string className = std::string(trackName) + "lua";
    if (NetworkIsInitialized()) {
        NetworkClearPendingEntries();
        static const char kVariants[] = {'S', 'T', 'F', 'P'};
        const int32_t kind = NetworkGetGameKind();
        if (kind >= 1 && kind <= 4) className += kVariants[kind - 1];
    }
    if (!gTScriptHost) return;
    const std::string folder = std::string("CIRCUITS\\") + trackName + "\\";
    script = ScriptHostCreateScriptObject(gTScriptHost, className.c_str(), folder.c_str());
    globalScript = ScriptHostCreateScriptObject(gTScriptHost, "GlobalTracks", "CIRCUITS\\");
}

void TTrack::DestroySegmentGraph()
{
    for (TKeyListNode* node = segmentGraph.head; node; node = node->next) delete static_cast<TSegmentNode*>(node->value);
    segmentGraph.Clear();
    // Both point into the nodes just deleted, so they go with them.
    firstSegmentNode = lastSegmentNode = nullptr;
}

// Frees what the track and the engine hold for this race. The order matters around the worlds: the
// segment clump leaves the track world before that world destroys its remaining clumps, and
// cameras leave their worlds first. The race camera itself survives, without a world.
TTrack::~TTrack()
{
    FreeMissileTemplates(missileTemplates);
    // The start positions own their matrices, so these go before the nodes that point to them.
    for (TKeyListNode* node = startPositions.head; node; node = node->next)
        RwMatrixDestroy(static_cast<RwMatrix*>(node->value));
    startPositions.Clear();
    DestroySegmentGraph();

    pathTables.Free();
    MemFree(name);
    name = nullptr;
    if (phys) PhyTrackDestroy(phys);
    phys = nullptr;
    if (segmentClump) {
        // A drawn segment clump is in the track world, whose clumps go below.
        if (RpWorld* world = RpClumpGetWorld(segmentClump)) RpWorldRemoveClump(world, segmentClump);
        RpClumpDestroy(segmentClump);
        segmentClump = nullptr;
    }

    if (gTEngine && gTEngine->trackWorld) {
        if (gTEngine->raceCamera) CameraDetachEntity(gTEngine->raceCamera);
        DestroyWorldWithCamera(gTEngine->trackWorld, RaceCamera());
    }
    if (collisionWorld) RpWorldDestroy(collisionWorld);
    collisionWorld = nullptr;
    if (gTEngine && gTEngine->objectWorld) {
        RwCamera* camera = gTEngine->objectCamera;
        DestroyWorldWithCamera(gTEngine->objectWorld, camera);
        if (camera) {
            // The frame belongs to the race camera, so it is taken off before this camera is
            // destroyed.
            RwObjectSetFrame(&camera->object, nullptr);
            RwCameraDestroy(camera);
        }
        gTEngine->objectCamera = nullptr;
    }

    smokeZones.Clear();
    mineZones.Clear();
    checkpoints.Clear();
    endOfTrack.Clear();
    pathGraph.Empty();
    // A newer track may have put itself here already; its pointer must not be cleared.
    if (gTrack == this) gTrack = nullptr;
}

void TTrack::InitScripts()
{
    // The global script is initialised before the circuit's own.
    if (globalScript) ScriptObjectInit(globalScript);
    if (script) ScriptObjectInit(script);
}

void TTrack::UpdateScript()
{
    // Unlike InitScripts, this leaves the global script out.
    if (script) ScriptObjectUpdate(script);
}

// Closes the race: the circuit script's end hook, the menu state, then for a network game the
// results, the end of the session and a default local player for the menu's list. A local race
// returns before the network part.
void TTrack::EndRace()
{
    if (script) ScriptObjectEnd(script);
    gGameState = kMenuState;
    if (gTInterfaceMenu) InterfaceMenuSetRaceEnded(gTInterfaceMenu);
    if (!NetworkIsInitialized()) return;
    // The results first: ending the game clears the frag count they carry
    // and the count of results the winner waits for.
    NetworkSendRaceResults();
    NetworkEndGame();
    TraceInfo("All results received");
    // The braces zero the fields that are not set below.
    TPlayerDef player{};
    player.startPosition = 8;
    std::strcpy(player.playerName, "Player1");
    std::strcpy(player.modelFile, "vul.dff");
    std::strcpy(player.scriptName, "vul");
    std::strcpy(player.modules[0], "Module01");
    std::strcpy(player.modules[1], "Module02");
    std::strcpy(player.modules[2], "Module03");
    player.controlFlags = 1;
    player.movement = -99;
    const uint64_t key = NameKey(0, "Player1");
    // NameKey gives 64 bits and AddPlayerDef takes two halves, which it joins again. It adds
    // nothing if there is no menu list or the list already holds this key.
    AddPlayerDef(gTInterfaceMenu ? InterfaceMenuGetPlayerDefs(gTInterfaceMenu) : nullptr, static_cast<uint32_t>(key),
                 static_cast<uint32_t>(key >> 32), player);
}

// Passes a track event to both scripts through the script host. Events outside the known range
// give 0; a known one gives 1 even when there is no host to tell. The events up to
// kTrackEntityDeath carry a name, and only a new lap carries seconds.
int TTrack::NotifyScript(int event, const TTrackEventParams* params)
{
    if (event < kTrackPodNewLap || event > kTrackRaceStopped) return 0;
    // The name is the pod's or the entity's own, which any of the scripts
    // told may delete: they are all told the name it had.
    const bool named = event <= kTrackEntityDeath && params && params->name;
    const std::string who = named ? params->name : "";
    const int32_t seconds = event == kTrackPodNewLap && params ? static_cast<int32_t>(params->seconds) : 0;
    if (gTScriptHost)
        ScriptHostNotifyTrackScripts(gTScriptHost, script, globalScript, event, named ? who.c_str() : nullptr, seconds);
    return 1;
}

// Removes an entity from every place where the track keeps a pointer to it. It has to run before
// the entity is freed, or those pointers would dangle. A template list that becomes empty stays
// under its name.
void TTrack::ForgetEntity(const TEntity* entity)
{
    if (background == entity) background = nullptr;
    checkpoints.RemoveTrigger(entity);
    endOfTrack.RemoveValue(entity);
    smokeZones.RemoveValue(entity);
    mineZones.RemoveValue(entity);
    for (TKeyListNode* node = missileTemplates.head; node; node = node->next)
        static_cast<TPtrList*>(node->value)->RemoveValue(entity);
}

// Returns a loaded track or null. On a failed load it cleans up and goes back to the menus itself,
// so the caller only has to test for null.
TTrack* CreateRaceTrack(const char* trackName)
{
    auto* track = new (std::nothrow) TTrack(trackName);
    if (!track) return nullptr;
    if (track->loaded) return track;
    TraceError("TTrack::Load(%s) a échoué : retour aux menus", trackName ? trackName : "");
    TraceMessage("TTrack", "Le circuit ne peut pas être chargé.");
    // The background belongs to the entity manager and the track's destructor does not delete it,
    // so it goes first, while the track still knows its name.
    if (track->background && gTEntityManager) gTEntityManager->DeleteEntity(track->background->name);
    delete track;
    SetGameState(kMenuState, 0);
    return nullptr;
}
