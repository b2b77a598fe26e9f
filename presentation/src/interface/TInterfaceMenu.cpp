// The menu interface: construction, the page step that tears a finished race
// down and loads the pending page, video hand-off and popups.
#include "presentation/interface/TInterfaceMenu.h"

#include <cstring>
#include <new>

#include "Rt2d.h"
#include "game/calls/Physics.h"
#include "game/calls/Presentation.h"
#include "game/calls/Scripting.h"
#include "script/calls/GameCore.h"
#include "game/core/NameKey.h"
#include "game/core/TIniFile.h"
#include "game/core/Trace.h"
#include "game/engine/TEngine.h"
#include "game/entity/TEntityManager.h"
#include "game/main/GameTick.h"
#include "game/track/TTrack.h"
#include "presentation/calls/Camera.h"
#include "presentation/calls/Script.h"
#include "presentation/effects/TSFXManager.h"
#include "presentation/input/TInputPC.h"
#include "presentation/interface/TInterfaceGame.h"
#include "presentation/interface/TText.h"
#include "presentation/sound/TSoundManager.h"
#include "presentation/video/TVideoScreen.h"
#include "rpworld.h"

// While nonzero, the next UnloadObj goes on from dropping the page to starting the video named
// here. UnloadObj clears it before the video starts, so one request plays once.
int32_t gVideoRequested = 0;
char gVideoRequestName[128] = {};
char gVideoRequestSound[128] = {};
// Raised by UnloadObj when it gives up the sound manager for a video, and lowered by the LoadObj
// call that gets past the gVideoPlaying tests and builds a new one.
int32_t gRecreateSoundManager = 0;
int32_t gRestoreVideoMode = 0;
TSavedVideoMode gSavedVideoMode = {};
// The interface camera and its frame buffer, taken just before PlayVideo; both are null when the
// engine has no interface camera.
RwCamera* gVideoCamera = nullptr;
RwRaster* gVideoRaster = nullptr;

namespace {

constexpr uint8_t kMenuState = 1;

// Copies a name into a fixed buffer; false (and nothing copied) when it does not fit.
bool CopyName(char* to, size_t size, const char* name)
{
    // The terminator needs a byte too, so a 128-byte buffer takes 127 characters and refuses 128.
    const size_t length = std::strlen(name);
    if (length >= size) return false;
    std::memcpy(to, name, length + 1);
    return true;
}

// Takes the pointer by reference so that the member itself ends up null; a second call on the same
// member then does nothing.
void DeleteManager(TEntityManager*& manager)
{
    if (!manager) return;
    manager->Clear();
    delete manager;
    manager = nullptr;
}

// A failed load is traced but the manager is still returned; null comes back only when the
// allocation fails. The caller owns the result and frees it through DeleteManager.
TEntityManager* LoadInto(const char* name, const char* failure)
{
    auto* manager = new (std::nothrow) TEntityManager;
    if (manager && !manager->LoadObj(name)) TraceError(failure, name);
    return manager;
}

// The human player's kind: 3 when Game.ini gives the player's pod to the
// computer pilot (PlayerIA), else 1.
uint8_t DefaultPlayerKind()
{
    TIniFile gameIni;
    gameIni.Load("Game.ini");
    float playerIA = 0;
    gameIni.GetValue("PlayerIA", &playerIA, nullptr);
    return playerIA != 0 ? 3 : 1;
}

}  // namespace

TInterfaceMenu::TInterfaceMenu()
{
    popupClock.Start();
    const uint8_t kind = DefaultPlayerKind();
    AddAmbientLight();
    AddDefaultPlayer(kind);
}

TInterfaceMenu::~TInterfaceMenu()
{
    // With running at 0, UpdatePopup takes its StopPopup branch. This has to come before
    // UnloadObj, because closing the popup may still run a script on the page entity that opened
    // it.
    popupState.running = 0;
    UpdatePopup();
    // A request left standing would make the UnloadObj below delete the sound manager and start a
    // video in the middle of destruction.
    gVideoRequested = 0;
    UnloadObj();
    // Comes after UnloadObj, which may have just moved a busy page into retiredPage.
    DeleteManager(retiredPage);
    StopVideo();
    pendingName[0] = currentName[0] = previousName[0] = '\0';
    if (brush && !Rt2dBrushDestroy(brush)) TraceError("ERROR in TInterfaceMenu::~TInterfaceMenu(): Cannot destroy the brush !");
    if (path && !Rt2dPathDestroy(path)) TraceError("ERROR in TInterfaceMenu::~TInterfaceMenu(): Cannot destroy the path !");
    brush = nullptr;
    path = nullptr;
    // The list stores untyped pointers, so each bar is cast back to its type for the right
    // destructor to run.
    for (TPtrListNode* node = progressBars.head; node; node = node->next) delete static_cast<TProgressBar*>(node->value);
    progressBars.Clear();
    garage.podCount = garage.trackCount = 0;
    for (int32_t& count : garage.moduleCounts) count = 0;
    ReleaseInfoReaders();
    playerDefs.Clear();
    ReleaseAmbientLight();
}

void TInterfaceMenu::AddAmbientLight()
{
    // While a light exists the call does nothing, so through this method a light enters another
    // world only after ReleaseAmbientLight has dropped the old one.
    if (ambientLight) return;
    RpLight* light = RpLightCreate(rpLIGHTAMBIENT);
    if (!light) return;
    const RwRGBAReal colour = {0.05f, 0.05f, 0.05f, 1.0f};
    RpLightSetColor(light, &colour);
    // Assigned rather than or-ed: the light falls on atomics and leaves world sectors unlit.
    light->object.object.flags = rpLIGHTLIGHTATOMICS;
    SFXPodLightSetInterfaceAmbient(light);
    ambientLight = light;
    if (gTEngine && gTEngine->interfaceWorld) RpWorldAddLight(gTEngine->interfaceWorld, light);
}

void TInterfaceMenu::ReleaseAmbientLight()
{
    if (!ambientLight) return;
    // A light must leave its world before it is destroyed. The world is null for a light made
    // while there was no interface world, and then there is nothing to detach.
    if (RpWorld* world = RpLightGetWorld(ambientLight)) RpWorldRemoveLight(world, ambientLight);
    SFXPodLightSetInterfaceAmbient(nullptr);
    RpLightDestroy(ambientLight);
    ambientLight = nullptr;
}

void TInterfaceMenu::AddDefaultPlayer(uint8_t kind)
{
    TPlayerDef player{};
    player.controlFlags = kind;
    player.startPosition = 8;
    std::strcpy(player.playerName, "Player1");
    std::strcpy(player.modelFile, "vul.dff");
    std::strcpy(player.scriptName, "vul");
    std::strcpy(player.modules[0], "Module01");
    std::strcpy(player.modules[1], "Module02");
    std::strcpy(player.modules[2], "Module03");
    // Only the computer-piloted kind names behaviours; for kind 1 both strings stay empty from the
    // value-initialisation above.
    if (kind == 3) {
        std::strcpy(player.behaviourA, "IA_Neutre");
        std::strcpy(player.behaviourB, "Moden");
    }
    player.movement = 10;
    // The 64-bit key is handed over as two halves, low word first.
    const uint64_t key = NameKey(0, "Player1");
    AddPlayerDef(&playerDefs, static_cast<uint32_t>(key), static_cast<uint32_t>(key >> 32), player);
}

void TInterfaceMenu::ReleaseInfoReaders()
{
    for (TInfoSlot& slot : info.slots) {
        delete slot.reader;
        slot.reader = nullptr;
    }
    delete info.podProperties;
    info.podProperties = nullptr;
}

// Can be called again: the view rectangle is measured each time, while the brush and path are made
// only when missing. Returns 0 before touching the view fields if there is no interface camera or
// the screen rectangle cannot be read.
int TInterfaceMenu::InitInterfaceMenu()
{
    // After a mode change the light goes into the new interface world.
    AddAmbientLight();
    // The 2D toolkit is opened on the interface camera: before it there is no
    // view to measure and nothing to draw with.
    if (!gTEngine || !gTEngine->interfaceCamera) {
        TraceError("ERROR in TInterfaceMenu::InitInterfaceMenu(): Cannot get the camera clip path !");
        return 0;
    }
    Rt2dPath* clip = Rt2dPathCreate();
    if (!clip) {
        TraceError("ERROR in TInterfaceMenu::InitInterfaceMenu(): Cannot allocate memory for the camera clip path !");
        return 0;
    }
    Rt2dBox box{};
    if (!Rt2dPathSetScreenRect(clip) || !Rt2dPathGetBoundingBox(clip, &box)) {
        TraceError("ERROR in TInterfaceMenu::InitInterfaceMenu(): Cannot get the camera clip path !");
        Rt2dPathDestroy(clip);
        return 0;
    }
    viewX = box.x;
    viewY = box.y;
    viewWidth = box.w;
    viewHeight = box.h;
    if (!Rt2dPathDestroy(clip)) TraceError("ERROR in TInterfaceMenu::InitInterfaceMenu(): Cannot destroy the clip path !");
    if (!brush) {
        brush = Rt2dBrushCreate();
        if (brush) brush->halfwidth = 0;
    }
    if (!path) path = Rt2dPathCreate();
    return 1;
}

// Only records the page; the next LoadObj does the work. When a name is refused, an earlier
// pending one stays in place, because CopyName copies nothing on failure.
void TInterfaceMenu::SetObjName(const char* name)
{
    // A name that does not fit the page buffer is refused rather than cut.
    if (!name || !CopyName(pendingName, sizeof pendingName, name))
        TraceError("ERROR in TInterfaceMenu::SetObjName(): invalid page name !");
}

// Takes the race down in order: popup and race interface, sounds and effects, entities, then
// track, pilots and physics. The script host is cleared and initialised again at the end, so that
// the game mode's script is created in a fresh host.
void TInterfaceMenu::TearDownRace()
{
    // First of all, because closing a popup may call the script of the entity that opened it, and
    // that entity may belong to the managers destroyed below.
    StopPopup();
    if (gTInterfaceGame) {
        delete gTInterfaceGame;
        gTInterfaceGame = nullptr;
    }
    if (gTSoundManager) {
        gTSoundManager->ClearAll();
        gTSoundManager->SetCameraAsListener();
        gTSoundManager->noLoadingOnDemand = 0;
    }
    if (gTSFXManager) gTSFXManager->DeleteAll();
    ScriptFnc::initSFXScriptFnc();
    // The race's track events go with it, while the entities they hold exist.
    DropEventRegistry();
    if (gTEntityManager) {
        EntityManagerClear(gTEntityManager);
        EntityManagerDestroy(gTEntityManager);
        gTEntityManager = nullptr;
    }
    TrackDestroy(gTrack);
    gTrack = nullptr;
    IaPilotRelease();
    if (gTPhyManager) PhyManagerDestroy(gTPhyManager);
    gTPhyManager = nullptr;
    if (gTScriptHost) ScriptHostClear(gTScriptHost);
    if (gTInput) InputResetControls(gTInput);
    if (gTScriptHost) ScriptHostInit(gTScriptHost);
    if (gTGameMode) GameModeCreateScript(gTGameMode);
    // The next race's grid is described afresh: a computer pilot of this
    // race stays out of the next unless the scripts name it again (one named
    // after a pod the player has taken since would race beside the player),
    // and a race that emptied the list (a network race) leaves the player's
    // own definition to come back.
    playerDefs.KeepLocalPlayers();
    if (!playerDefs.head) AddDefaultPlayer(DefaultPlayerKind());
}

// The page step, written to be called again until it gets through. If UnloadObj leaves a video
// playing, it returns with pendingName intact; later calls stop at the first gVideoPlaying test,
// and the one after the video restores mode and sound and loads the page. With no pending name
// only the race teardown can happen.
void TInterfaceMenu::LoadObj()
{
    // A race refused as it was set up has no track but what it built
    // before.
    if (gTrack || gTEntityManager) TearDownRace();
    if (!pendingName[0]) return;

    PauseAllTimers();
    if (gVideoPlaying) return;
    UnloadObj();
    if (gVideoPlaying) return;

    if (gRestoreVideoMode) {
        gRestoreVideoMode = 0;
        if (gTEngine) gTEngine->StopAndRestart(gSavedVideoMode.width, gSavedVideoMode.height, gSavedVideoMode.depth, 0);
    }
    ResumeAllTimers();
    if (gRecreateSoundManager) {
        // A manager that already exists is kept. One that fails to initialise is deleted and left
        // null, which the other methods here test for; the flag is lowered either way, so there is
        // no second attempt.
        if (!gTSoundManager) {
            gTSoundManager = new (std::nothrow) TSoundManager;
            if (gTSoundManager && !gTSoundManager->InitSoundManager()) {
                delete gTSoundManager;
                gTSoundManager = nullptr;
            } else if (gTSoundManager) {
                gTSoundManager->ReplayRememberedMusic();
            }
        }
        gRecreateSoundManager = 0;
    }

    if (!page) page = new (std::nothrow) TEntityManager;
    if (page && !page->LoadObj(pendingName)) TraceError("Pb dans LoadObj(%s)", pendingName);

    // Going from page A to page B leaves previousName at A and currentName at B. For the very
    // first page currentName is empty, so previousName is not touched.
    if (currentName[0]) std::memcpy(previousName, currentName, sizeof previousName);
    std::memcpy(currentName, pendingName, sizeof currentName);
    // Cleared before InitScripts, so that a page requested by one of the new page's scripts stays
    // pending for the next LoadObj.
    pendingName[0] = '\0';
    if (page) page->InitScripts();
}

void TInterfaceMenu::UnloadObj()
{
    if (gTSFXManager) gTSFXManager->DeleteAll();
    ScriptFnc::initSFXScriptFnc();
    // A popup opened from the page must not call back a deleted entity.
    if (page && popupStarter && EntityGetManager(popupStarter) == page) popupStarter = nullptr;
    // A busy page still has code running in it, for instance a script that asked for the unload,
    // so deleting it now would pull the entities from under that code. It waits in retiredPage
    // until UpdatePopup finds it idle.
    if (page && page->Busy()) {
        DeleteManager(retiredPage);
        retiredPage = page;
        page = nullptr;
    } else {
        DeleteManager(page);
    }
    pageSelection = popupSelection = nullptr;
    if (gTInput) InputResetControls(gTInput);

    if (!gVideoRequested) return;
    if (gTSoundManager) {
        // Has to come before the delete; LoadObj replays what is remembered once it has built the
        // new manager.
        gTSoundManager->RememberLoopingMusic();
        delete gTSoundManager;
        gTSoundManager = nullptr;
    }
    gRecreateSoundManager = 1;
    gRestoreVideoMode = 1;
    gVideoRequested = 0;
    if (gLogoStep == 1 || gLogoStep > 5) {
        RwVideoMode mode{};
        RwEngineGetVideoModeInfo(&mode, RwEngineGetCurrentVideoMode());
        // Read before the restart, since afterwards the current mode would be the 640 by 480 one.
        // LoadObj passes these values back to StopAndRestart.
        gSavedVideoMode = {mode.width, mode.height, mode.depth, static_cast<int32_t>(mode.flags)};
        if (gTEngine) gTEngine->StopAndRestart(640, 480, 16, 0);
    }
    // Looked up after the possible restart, so that the video gets the camera and frame buffer of
    // the mode now in force.
    RwCamera* camera = gTEngine && gTEngine->interfaceCamera ? CameraGetEngineCamera(gTEngine->interfaceCamera) : nullptr;
    gVideoCamera = camera;
    gVideoRaster = camera ? camera->frameBuffer : nullptr;
    PlayVideo(gVideoRequestName, gVideoRequestSound[0] ? gVideoRequestSound : nullptr);
    gVideoRequestName[0] = gVideoRequestSound[0] = '\0';
}

// A direct swap: unlike LoadObj it leaves page names, timers and video requests alone and does not
// run InitScripts.
void TInterfaceMenu::LoadInterfaceObj(const char* name)
{
    DeleteManager(page);
    page = LoadInto(name ? name : "", "Pb dans LoadObj(%s)");
}

void TInterfaceMenu::UnloadInterfaceObj()
{
    if (gTSFXManager) gTSFXManager->DeleteAll();
    ScriptFnc::initSFXScriptFnc();
    DeleteManager(page);
    pageSelection = popupSelection = nullptr;
    popupStarter = nullptr;
    if (gTText) gTText->ClearPrintQueue();
}

// ---- Popups ----

void TInterfaceMenu::StartPopup(const char* name, int value)
{
    // One popup at a time: a request made while another is open is dropped, not queued.
    if (popup || !name) return;
    char stored[kPopupNameBytes];
    // Checked before anything changes, so a refused name leaves the controls and popupName as they
    // were.
    if (!CopyName(stored, sizeof stored, name)) {
        TraceError("ERROR in TInterfaceMenu::StartPopup(): invalid popup name !");
        return;
    }
    if (gTInput) InputResetControls(gTInput);
    std::memcpy(popupName, stored, sizeof popupName);
    popup = LoadInto(popupName, "Pb dans StartPopup LoadObj(%s)");
    if (!popup) return;
    popupState.running = 1;
    popupState.result = 0;
    // StopPopup resumes the timers under the same test, so the game state should be the same at
    // opening and closing for pause and resume to pair up.
    if (gGameState != kMenuState) PauseAllTimers();
    popupClock.Start();
    popupState.value = value;
    // Held at 0 while the popup's own code runs, here and in UpdatePopup, and at 1 between those
    // runs.
    popupUpdate = 0;
    popup->InitScripts();
    popupUpdate = 1;
    // Gives the popup its first update at once; if InitScripts already cleared running, this
    // closes it before StartPopup returns.
    UpdatePopup();
}

void TInterfaceMenu::UpdatePopup()
{
    if (retiredPage && !retiredPage->Busy()) DeleteManager(retiredPage);
    if (!popup) return;
    // The popup is closed here rather than inside its own Update, so its manager is not deleted
    // while its entities are running. When running is cleared during an update, the popup goes on
    // the next call.
    if (!popupState.running) {
        StopPopup();
        return;
    }
    popupUpdate = 0;
    popup->Update(gFrameTime);
    popupUpdate = 1;
}

void TInterfaceMenu::StopPopup()
{
    if (!popup) return;
    if (gTInput) InputResetControls(gTInput);
    DeleteManager(popup);
    popupState.running = 0;
    popupSelection = nullptr;
    if (gGameState != kMenuState) ResumeAllTimers();
    popupUpdate = 0;
    if (gTText) gTText->ClearPopupPrintQueue();

    // By now popup is null, and the starter is taken out of the member before its script runs, so
    // the script can open another popup and a new starter is not wiped afterwards.
    TEntity* starter = popupStarter;
    popupStarter = nullptr;
    TScriptObject* script = starter ? EntityGetScriptObject(starter) : nullptr;
    if (!script) return;
    // The page stays while the script runs, even when the script unloads it.
    TEntityManager::CurrentScope scope(page, starter);
    ScriptObjectPopup(script, popupState.value, popupState.result, popupName);
}
