#include "game/mode/TGameMode.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "../engine/VectorMath.h"
#include "../entity/EntityText.h"
#include "game/calls/NetPlay.h"
#include "game/calls/Physics.h"
#include "game/calls/PodPhysics.h"
#include "game/calls/Presentation.h"
#include "game/calls/Scripting.h"
#include "game/core/GameMemory.h"
#include "game/core/PlayerMessage.h"
#include "game/core/TIniFile.h"
#include "game/core/Trace.h"
#include "game/engine/FrameHelpers.h"
#include "game/engine/TEngine.h"
#include "game/entity/TEntityManager.h"
#include "game/main/GameFailure.h"
#include "game/main/GameTick.h"
#include "game/main/Startup.h"
#include "game/pod/PodCreators.h"
#include "game/pod/TEntityPod.h"
#include "game/pod/TPodModule.h"
#include "game/track/TTrack.h"
#include "game/track/TrackLists.h"
#include "../pod/PathPoints.h"

namespace {

// The countdown's texts and when they show (ms after the end of loading).
constexpr uint32_t kCountdownEndMs = 3500;
constexpr int32_t kTextThree = 402, kTextTwo = 401, kTextOne = 400, kTextGo = 403;
// The menu interface's state while a race is set up and runs.
constexpr uint8_t kMenuRaceState = 3;
// The game state of the menus.
constexpr uint8_t kMenusGameState = 1;

// The menus' first player when the computer drives it, else null.
const TPlayerDef* LocalComputerDef()
{
    TPlayerDefList* defs = gTInterfaceMenu ? InterfaceMenuGetPlayerDefs(gTInterfaceMenu) : nullptr;
    for (TPlayerDefNode* node = defs ? defs->head : nullptr; node; node = node->next)
        if ((node->def.controlFlags & kPlayerDefFirstPlayer) && (node->def.controlFlags & kPlayerDefComputer))
            return &node->def;
    return nullptr;
}

const char* ScriptName(uint8_t mode)
{
    switch (mode) {
    case kModeArcade: return "Arcade";
    case kModeCatastrophe: return "Catastrophe";
    case kModeCarriere: return "Carriere";
    case kModePractice: return "Practice";
    case kModeGarage: return "Garage";
    default: return mode >= kModeNetwork && mode <= 127 ? "Network" : nullptr;
    }
}

// The letters of the mode's object list.
std::string ListLetters(uint8_t mode)
{
    switch (mode) {
    case kModeArcade: return "A";
    case kModeCatastrophe: return "L";
    case kModeCarriere: return "C";
    case kModePractice: return "P";
    case kModeGarage: return "G";
    default: break;
    }
    if (mode < kModeNetwork || !NetworkIsInitialized()) return {};
    static const char* const kFamilies[] = {"", "A", "C"};
    static const char* const kKinds[] = {"", "S", "T", "F", "P"};
    const int32_t family = NetworkGetGameFamily(), kind = NetworkGetGameKind();
    std::string letters;
    if (family >= 1 && family <= 2) letters += kFamilies[family];
    if (kind >= 1 && kind <= 4) letters += kKinds[kind];
    NetworkResetStart();
    return letters;
}

void Loading(int percent)
{
    if (gTEngine) gTEngine->DrawLoadingScreen(percent);
}

// Calls f for every pod of the race with the pod as CURRENT.
template <class F>
void ForEachPod(F f)
{
    // The scripts run for a pod may delete pods.
    gTEntityManager->Walk(gTEntityManager->pods, [&f](TEntity* entity) {
        TEntityPod* pod = AsPod(entity);
        if (!pod) return;
        gTEntityManager->current = pod;
        f(pod);
    });
}

TCamera* RaceCamera() { return gTEngine ? gTEngine->raceCamera : nullptr; }

}  // namespace

TGameMode::TGameMode(uint8_t modeNumber)
{
    InitTimer();
    clock.Start();
    countdownActive = 0;
    mode = modeNumber;
    CreateScript();
    counter = 0;
    trackName = nullptr;
}

TGameMode::~TGameMode()
{
    if (script) ScriptObjectEnd(script);
    MemFree(trackName);
}

void TGameMode::CreateScript()
{
    const char* name = ScriptName(mode);
    if (!name) return;
    script = gTScriptHost ? ScriptHostCreateScriptObject(gTScriptHost, name, nullptr) : nullptr;
}

void TGameMode::InitScript()
{
    if (script) ScriptObjectInit(script);
}

void TGameMode::SetTrackName(const char* name)
{
    MemFree(trackName);
    trackName = entitytext::Copy(name);
}

// Every start of a track that cannot be raced would be refused again. With a
// menu page to go back to, the player goes back to the menus, told once (a
// track that does not load has sent them there already); the menus tear
// down what the start built. The unattended start has none, and the game
// ends.
int TGameMode::RefuseTrack(const char* why)
{
    InterfaceGameDestroy(gTInterfaceGame);
    gTInterfaceGame = nullptr;
    const char* page = gTInterfaceMenu ? InterfaceMenuGetCurrentName(gTInterfaceMenu) : nullptr;
    if (!page || !page[0]) {
        EndGameOnError(kStartUpFailed, "%s", why);
        return 0;
    }
    if (!toldRefusal) ShowPlayerMessage(why);
    toldRefusal = true;
    if (gGameState != kMenusGameState) {
        gGameState = kMenusGameState;
        InterfaceMenuSetObjName(gTInterfaceMenu, page);
    }
    return 0;
}

int TGameMode::UndoStart()
{
    if (gTrack) {
        if (gTrack->background && gTEntityManager) gTEntityManager->DeleteEntity(gTrack->background->name);
        delete gTrack;
        gTrack = nullptr;
    }
    return 0;
}

int TGameMode::StartTrack()
{
    if (gTInterfaceMenu && InterfaceMenuTakeSoundRequest(gTInterfaceMenu) && !gTSoundManager) {
        gTSoundManager = SoundManagerCreate();
        if (gTSoundManager && !SoundManagerInit(gTSoundManager)) {
            SoundManagerDestroy(gTSoundManager);
            gTSoundManager = nullptr;
        }
    }
    if (gTSoundManager) {
        SoundManagerClearAll(gTSoundManager);
        SoundManagerSetRaceFlag(gTSoundManager, 1);
    }
    int width = 0, height = 0, depth = 0;
    if (gTInterfaceMenu && InterfaceMenuTakeModeChange(gTInterfaceMenu, &width, &height, &depth) && gTEngine)
        gTEngine->StopAndRestart(width, height, depth, 0);
    Loading(0);
    if (gTInterfaceMenu) InterfaceMenuResetRaceFields(gTInterfaceMenu);

    TIniFile gameIni;
    gameIni.Load("Game.ini");
    float countdown = 0;
    gameIni.GetValue("CompteARebourd", &countdown, nullptr);
    countdownActive = countdown != 0 ? 1 : 0;
    countdownStep = 0;
    Loading(20);

    if (!gTInterfaceGame) gTInterfaceGame = InterfaceGameCreate();
    if (!gTInterfaceGame) return 0;
    if (!gTPhyManager) gTPhyManager = PhyManagerCreate();
    if (!gTPhyManager) return 0;
    if (gTEntityManager) {
        gTEntityManager->Clear();
        delete gTEntityManager;
    }
    gTEntityManager = new (std::nothrow) TEntityManager;
    if (!gTEntityManager) return 0;
    const char* track = trackName ? trackName : "";
    if (!CreateRaceTrack(track)) {
        TraceError("Pb dans TTrack(%s)", track);
        char why[160];
        std::snprintf(why, sizeof why, "The track %.64s cannot be loaded.", track);
        return RefuseTrack(why);
    }

    // The paths are read before anything else joins the track: a damaged
    // file left the pilots standing still, and a race of them never ended, so
    // the track is refused as a track that fails to load is, before the
    // track's objects and their scripts exist.
    const std::string paths = std::string(track) + "\\" + track + "che";
    const unsigned pathsRead = IaPilotLoadPaths(paths.c_str());
    if (!pathsRead) TraceError("Pb dans LoadPath(%s)", paths.c_str());
    if (pathsRead == kIaPathsDamaged) {
        TraceError("Pb dans LoadPath(%s)", paths.c_str());
        UndoStart();
        char why[320];
        std::snprintf(why, sizeof why, "CIRCUITS\\%.128s.che is damaged: the track %.64s cannot be raced.", paths.c_str(),
                      track);
        return RefuseTrack(why);
    }

    // A race interface without its effects undoes the start as the other
    // failures do, so that the next tick starts again.
    if (!InterfaceGameCreateRatSFX(gTInterfaceGame)) return UndoStart();
    Loading(30);

    const std::string list = std::string(track) + "\\" + track + "mgr" + ListLetters(mode);
    if (!gTEntityManager->LoadObj(list.c_str())) TraceError("Pb dans LoadObj(%s)", list.c_str());
    IaPilotLoadParameters();

    if (RwCamera* camera = CameraGetEngineCamera(RaceCamera()))
        if (RwFrame* frame = RwCameraGetFrame(camera)) RwFrameTranslate(frame, &gTEngine->trackOrigin, rwCOMBINEREPLACE);
    if (gTInterfaceMenu) InterfaceMenuSetState(gTInterfaceMenu, kMenuRaceState);
    Loading(40);

    CreatePods();
    Loading(60);

    gTrack->InitScripts();
    if (gTSoundManager) {
        SoundManagerSetCameraAsListener(gTSoundManager);
        if (!SoundManagerLoadInternalSounds(gTSoundManager))
            TraceError("ERROR in TGameMode::StartTrack(): Cannot load the internal sounds !");
    }
    Loading(70);

    if (TCamera* camera = RaceCamera()) CameraCreateCameraSFX(camera);
    ForEachPod([](TEntityPod* pod) {
        for (TPodModule* module : pod->modules) {
            if (!module || pod->retired) continue;
            gCurrentModule = module;
            module->Init();
        }
    });
    Loading(80);

    gTrack->CreateMissileTemplates();
    gTEntityManager->InitScripts();
    ForEachPod([](TEntityPod* pod) {
        const std::string spawn = std::string(pod->name) + "spawn";
        ScriptFnc::loadSFX("CURRENT", spawn.c_str(), "sfx_spawn");
        ScriptFnc::loadSFX("CURRENT", (spawn + "2").c_str(), "sfx_spawn2");
    });
    gTEntityManager->current = nullptr;
    Loading(90);

    for (TKeyListNode* node = gTEntityManager->all.head; node; node = node->next) {
        auto* entity = static_cast<TEntity*>(node->value);
        RwFrame* frame = entity->GetFrame();
        if (!frame) continue;
        const RwVector3 position = GetFrameLTM(frame)->pos;
        entity->pathNode = IaPilotFindNearestPathNode(&position.x);
        if (!entity->pathNode) continue;
        const RwVector3 d = vecmath::Sub(position, NodePosition(entity->pathNode));
        entity->pathNodeDistance = std::sqrt(vecmath::Dot(d, d));
    }

    if (TCamera* camera = RaceCamera()) CameraSetEntity(camera, gTEntityManager->player1);
    gTrack->InitCheckpoints();
    gTrack->InitZones();
    gTrack->InitPodStats();
    gFrameClock.Start();

    // Two pods on one start position are only reported.
    for (TKeyListNode* a = gTEntityManager->pods.head; a; a = a->next) {
        TEntityPod* first = AsPod(static_cast<TEntity*>(a->value));
        for (TKeyListNode* b = gTEntityManager->pods.head; b && first; b = b->next) {
            TEntityPod* second = AsPod(static_cast<TEntity*>(b->value));
            if (!second || second == first || second->rank != first->rank) continue;
            char text[256];
            std::snprintf(text, sizeof text, "erreur Position Grille %s pos %d déja occupé par %s", second->name,
                          first->rank, first->name);
            TraceAlert("Erreur Position Grille ", text);
        }
    }
    gTEntityManager->RankPods(0);

    if (gTPhyManager) {
        PhyManagerAdvanceTime(gTPhyManager, 0.01f);
        PhyManagerStep(gTPhyManager);
    }
    gTEntityManager->Update(0.01f);

    if (gTSoundManager)
        ForEachPod([](TEntityPod* pod) { SoundManagerPlay3DSound(gTSoundManager, "PodEngine", pod->name, pod, 1); });
    gTEntityManager->current = nullptr;

    const bool network = NetworkIsInitialized() != 0;
    if (network) NetworkRequestSkipPresent();
    if (TCamera* camera = RaceCamera()) CameraUpdate(camera);
    if (gTEngine) gTEngine->RenderGameFrame();
    if (network) {
        NetworkReadyToPlay(1);
        for (int32_t i = 0; i < NetworkGetNbStations(); ++i) NetworkSetStationRecordReady(i);
    }

    clock.Start();
    // Without a countdown the race starts at once, and the pods' clocks with
    // it: held as their construction left them, every lap would take no time.
    if (!countdownActive)
        gTEntityManager->Walk(gTEntityManager->pods, [](TEntity* entity) {
            if (TEntityPod* pod = AsPod(entity)) pod->RestartTimers();
        });
    TraceInfo(" ");
    TraceInfo(" ________________________________________________________________");
    TraceInfo("|    THE  RACE BEGINS                                            |");
    TraceInfo("|________________________________________________________________|");
    TraceInfo(" ");
    Loading(100);
    return 1;
}

void TGameMode::CreatePods()
{
    // Each race starts from the plain name, whatever a network race made of it.
    std::snprintf(gPlayer1Name, sizeof gPlayer1Name, "Player1");
    if (NetworkIsInitialized()) {
        const int32_t stations = NetworkGetNbStations();
        const int32_t local = NetworkGetLocalStation();
        int32_t position = 8;
        for (int32_t n = 1; n <= stations; ++n, --position) {
            char name[kPlayer1NameBytes];
            if (n != local) {
                std::snprintf(name, sizeof name, "POD_NET%d", static_cast<int>(n));
                if (TEntityPod* pod = PodCreators::CreatePodNetwork(n, name)) {
                    if (pod->phys) PhyObjectStartNetworkControl(pod->phys, 0);
                    pod->remote = 1;
                }
                continue;
            }
            std::snprintf(name, sizeof name, "Player%d", static_cast<int>(n));
            // The first player's name designates the local pod from now on.
            std::snprintf(gPlayer1Name, sizeof gPlayer1Name, "%s", name);
            // The pod stands where the host placed this station's player, as
            // the other stations place their copies of it.
            TNetPodDesign design{};
            const int32_t start = NetworkGetPlayerDesign(n, &design) && design.startPosition > 0
                                      ? design.startPosition
                                      : position;
            if (const TPlayerDef* computer = LocalComputerDef()) {
                // Unattended stations (PlayerIA in Game.ini) give their own
                // pod to the computer pilot, as an Arcade race does.
                TPlayerDef def = *computer;
                std::snprintf(def.playerName, sizeof def.playerName, "%s", name);
                def.startPosition = static_cast<uint8_t>(start);
                CreateComputerPlayerPod(def);
            } else {
                gTEntityManager->player1 = PodCreators::CreatePodPlayer(name, "vul.dff", "vul", start, "Module01",
                                                                        "Module02", "Module03");
            }
            TraceInfo("player %s created", name);
        }
        if (TPlayerDefList* defs = gTInterfaceMenu ? InterfaceMenuGetPlayerDefs(gTInterfaceMenu) : nullptr)
            defs->Clear();
    }
    CreateMenuPods();
}

void TGameMode::CreateMenuPods()
{
    TPlayerDefList* defs = gTInterfaceMenu ? InterfaceMenuGetPlayerDefs(gTInterfaceMenu) : nullptr;
    for (TPlayerDefNode* node = defs ? defs->head : nullptr; node; node = node->next) {
        TPlayerDef def = node->def;
        // The texts come from the menus' records: each ends within its field.
        for (char* text : {def.playerName, def.modelFile, def.scriptName, def.behaviourA, def.behaviourB,
                           def.modules[0], def.modules[1], def.modules[2]})
            text[kPlayerDefTextBytes - 1] = 0;
        const char* name = def.playerName;
        const bool local = def.controlFlags & (kPlayerDefFirstPlayer | kPlayerDefSecondPlayer);
        if (local && (def.controlFlags & kPlayerDefComputer)) {
            CreateComputerPlayerPod(def);
        } else if (!local) {
            PodCreators::CreatePodIa(name, def.modelFile, def.scriptName, def.startPosition, def.modules[0],
                                     def.modules[1], def.modules[2], def.behaviourA, def.behaviourB, def.movement);
        } else {
            PodCreators::CreatePodPlayer(name, def.modelFile, def.scriptName, def.startPosition, def.modules[0],
                                         def.modules[1], def.modules[2]);
        }
    }
}

void TGameMode::CreateComputerPlayerPod(const TPlayerDef& def)
{
    const char* name = def.playerName;
    TEntityPod* pod = PodCreators::CreatePodIa(name, def.modelFile, def.scriptName, def.startPosition,
                                               def.modules[0], def.modules[1], def.modules[2], def.behaviourA,
                                               def.behaviourB, def.movement);
    if (pod) pod->flags |= kEntityPlayer1;
    gTEntityManager->player1 = gTEntityManager->GetEntity(gPlayer1Name);
    gTEntityManager->localPlayer2 = gTEntityManager->GetEntity("PlayerLocal2");
    if (pod && gTInterfaceGame) InterfaceGameFollowPod(gTInterfaceGame, pod);
    for (int32_t slot = kModuleAttack; slot <= kModuleSpeed; ++slot)
        PodCreators::AttacheModule(name, slot, def.modules[slot]);
    if (def.behaviourA[0]) ScriptFnc::AttacheComportement(name, def.behaviourA, def.behaviourB);
    PodCreators::SetIaDeplacement(name, def.movement);
    PodCreators::PlacePodGrille(name, def.startPosition);
}

void TGameMode::ShowCountdown(int32_t text, uint8_t step, int32_t fadeOut, const char* sound)
{
    InterfaceGameSetFadeText(gTInterfaceGame, text, 40.0f, InterfaceGameGetTextColour(gTInterfaceGame), 400, 600,
                             fadeOut, -1.0f, 330.0f, 0);
    countdownStep = step;
    if (gTSoundManager && !SoundManagerNoVoice(gTSoundManager)) ScriptFnc::JoueSon2DNoInst(sound, 0, -1);
}

void TGameMode::EndCountdown()
{
    countdownActive = 0;
    ShowCountdown(kTextGo, 4, 1000, "go");
    if (gTEntityManager) {
        const bool pilots = gTrack && PathGraphNodeCount(&gTrack->pathGraph) > 0 && !IaPilotGetPathRecording();
        // The pilots' notifications run scripts that may delete pods.
        gTEntityManager->Walk(gTEntityManager->pods, [pilots](TEntity* entity) {
            TEntityPod* pod = AsPod(entity);
            if (!pod) return;
            if (pilots) IaPilotUpdate(pod);
            if (pod->retired) return;
            pod->pilot.lateralTargetOffset = pod->pathState == 1 ? -pod->pathNodeDistance : pod->pathNodeDistance;
            pod->pilot.wanderOffset = 0;
            pod->RestartTimers();
        });
    }
    NetworkReadyToPlay(0);
    if (gTrack) gTrack->NotifyScript(kTrackRaceStart, nullptr);
}

void TGameMode::Update()
{
    if (countdownActive && gTrack && gTInterfaceGame) {
        const uint32_t t = clock.Elapsed();
        if (t <= kCountdownEndMs) {
            if (t > 2500 && countdownStep < 3)
                ShowCountdown(kTextOne, 3, 0, "one");
            else if (t > 1500 && countdownStep < 2)
                ShowCountdown(kTextTwo, 2, 0, "two");
            else if (t > 500 && countdownStep == 0)
                ShowCountdown(kTextThree, 1, 0, "three");
        } else if (countdownStep < 4) {
            EndCountdown();
        }
    }
    // A mode script that fails as it runs leaves the game stuck: no race
    // ends, or none starts.
    if (script && !ScriptObjectUpdate(script)) ScriptObjectFailed(script);
}
