#include "game/main/GameTick.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "RpRandom.h"
#include "game/calls/NetPlay.h"
#include "game/calls/Physics.h"
#include "game/calls/Presentation.h"
#include "game/calls/Race.h"
#include "game/calls/Scripting.h"
#include "game/core/TIniFile.h"
#include "game/core/Timer.h"
#include "game/core/VideoSwitches.h"
#include "game/engine/SortedRender.h"
#include "game/engine/TEngine.h"
#include "game/entity/TEntity.h"
#include "game/entity/TEntityManager.h"
#include "game/main/RaceLog.h"
#include "game/mode/TGameMode.h"
#include "game/main/Startup.h"
#include "platwin/WinTime.h"
#include "platwin/WinWindow.h"
#include "platwin/WinWindowClass.h"

namespace {

constexpr uint32_t kMenuTickMs = 10;
constexpr int kMenuState = 1;
constexpr int kLastLogoStep = 6;
constexpr uint32_t kFirstPlayerFlag = 1u << 0, kSecondPlayerFlag = 1u << 5, kRemotePlayerFlag = 1u << 6;
constexpr int kModuleReady = 6;
// The longest race step: a longer frame (the machine stalled: a swap, a
// window drag, a slow disk) is raced in several (RaceSteps).
constexpr float kLongestRaceStep = 0.1f;
// The most race steps a tick: of a stall longer than that takes (several
// seconds, or minutes of a machine put to sleep), the rest is not raced.
constexpr int kMostRaceSteps = 40;

bool CountdownRuns() { return gTGameMode && GameModeIsCountdownActive(gTGameMode); }

bool InRacePopupOpen()
{
    return gTInterfaceMenu && InterfaceMenuHasPopup(gTInterfaceMenu) && gGameState != kMenuState;
}

// A pause (the popup over a race) stops the race for one station's player
// only. In a race on one station the whole race stands still with it. In a
// network race the others race on, and a pause takes nothing off the race:
// its clocks, the frames' time and the other pods run on, and only the
// player's own pods stand.
bool RaceGoesOnInPause() { return NetworkIsInitialized(); }

bool Control(int control) { return gTInput && InputGetControl(gTInput, control) != 0; }

void MeasureFrameTime()
{
    gFrameTime = 0;
    const uint32_t samples = NetworkIsInitialized() && gGameState != kMenuState ? 16 : 2;
    // A ring of another length starts over, so that stale or empty entries do
    // not enter the mean.
    if (samples != gFrameTimeSamples) gFrameTimeFill = 0;
    gFrameTimeSamples = samples;
    float sample = 0;
    if (!InRacePopupOpen() || RaceGoesOnInPause()) {
        sample = static_cast<float>(gFrameClock.Elapsed());
        gFrameClock.Start();
    }
    sample *= 0.001f;
    const int n = static_cast<int>(samples);
    if (gFrameTimeFill < n) {
        gFrameTimeRing[gFrameTimeFill++] = sample;
        gFrameTime = sample;
        return;
    }
    float sum = 0;
    for (int i = 0; i < n - 1; ++i) {
        gFrameTimeRing[i] = gFrameTimeRing[i + 1];
        sum += gFrameTimeRing[i];
    }
    gFrameTimeRing[n - 1] = sample;
    gFrameTime = (sum + sample) / static_cast<float>(n);
}

// GO came in this tick, and the pods' clocks started with it. The frames raced
// from here on are timed from GO too: this tick's frame, and the ring that
// would carry it into the next ticks' mean, hold the countdown (a stall across
// GO, seconds of it), which no pod's clock holds. A popup that holds the frame
// clock keeps it held, from nothing.
void TimeFramesFromGo()
{
    if (gFrameClock.paused)
        gFrameClock.elapsed = 0;
    else
        gFrameClock.Start();
    gFrameTimeFill = 0;
}

void StartupTick()
{
    if (gTEngine) gTEngine->CreateInterfaceWorld();
    RpRandomSetSeed(static_cast<RwUInt32>(GetTimeMs()));
    if (gTText) {
        TextLoadTextTable(gTText);
        TextInit(gTText);
    }
    TIniFile gameIni;
    gameIni.Load("Game.ini");
    auto value = [&gameIni](const char* key) {
        float number = 0;
        gameIni.GetValue(key, &number, nullptr);
        return number;
    };
    if (value("NoVideo") != 0) gNoVideo = 1;
    gCheckPodsInSegments = value("Check_PP_In_Segments") != 0;
    if (value("StartInterface") != 0) {
        SetGameState(kMenuState, 0);
    } else {
        gTInterfaceMenu = InterfaceMenuCreate();
        if (gTInterfaceMenu) InterfaceMenuInit(gTInterfaceMenu);
        ScriptFnc::StartModeArcade();
    }
    value("CreatPathIA");
    value("MessageBox");
    gDisplayInfo = value("DisplayInfo") != 0;
    gInterfaceGameOff = value("DrawInterfaceGame") == 0;
    if (gTInput) InputUpdate(gTInput);
    if (gFullScreen) ShowCursor(FALSE);
    if (gTInput) InputResetControls(gTInput);
}

void CommonWork()
{
    if (gTInput) InputUpdate(gTInput);
    NetworkProcessEvents();
    if (gTScriptHost) ScriptHostUpdateClocks(gTScriptHost);
    int fps = 0;
    if (!InRacePopupOpen()) {
        const uint32_t elapsed = gFrameRateClock.Elapsed();
        fps = elapsed ? static_cast<int>(1000.0f / static_cast<float>(elapsed)) : 0;
        gFrameRateClock.Start();
    }
    char text[32];
    std::snprintf(text, sizeof text, "%d Fps", fps);
    if (gTEngine && gDisplayInfo) gTEngine->AddDebugText(text, 40, 20, 0);
    if (gTGameMode) GameModeUpdate(gTGameMode);
}

// Starts the next logo video; true when one started. Steps that find their
// video missing move on to the next at once.
bool PlayLogos()
{
    if (gLogoStep >= kLastLogoStep) return false;
    ++gLogoStep;
    for (;;) {
        switch (gLogoStep) {
        case 1:
            if (ScriptFnc::setVideo("logo0", nullptr)) return true;
            if (ScriptFnc::setVideo("logoquro", nullptr)) {
                gLogoAltPlayed = 1;
                return true;
            }
            break;
        case 2:
            if (!gLogoAltPlayed && ScriptFnc::setVideo("logoquro", nullptr)) return true;
            break;
        case 3:
            if (ScriptFnc::setVideo("enginecinematic640", nullptr)) return true;
            break;
        case 4:
            if (ScriptFnc::setVideo("physicscinematic640", nullptr)) return true;
            break;
        case 5:
            if (ScriptFnc::setVideo("logo1", nullptr)) return true;
            break;
        default:
            return false;
        }
        ++gLogoStep;
    }
}

void MenuTick(uint32_t tickStart)
{
    // A logo asked for is started by the page step (the menus hand requested
    // videos over when they unload a page): it runs on the same tick, and
    // nothing else does. Skipping it would let the next logo's request replace
    // this one before it played.
    if (PlayLogos()) {
        if (gTInterfaceMenu) InterfaceMenuLoadObj(gTInterfaceMenu);
        return;
    }
    if (gTInterfaceMenu) InterfaceMenuLoadObj(gTInterfaceMenu);
    if (gVideoPlaying) return;
    if (gTInterfaceMenu) {
        InterfaceMenuUpdatePopup(gTInterfaceMenu);
        if (TEntityManager* page = InterfaceMenuGetPageManager(gTInterfaceMenu)) EntityManagerUpdate(page, gFrameTime);
    }
    if (gTEngine) gTEngine->RenderInterfaceFrame();
    if (gTSoundManager) SoundManagerEndFrame(gTSoundManager);
    // The rest of the tick is slept, not spun: the menus would hold a core.
    const uint32_t spent = static_cast<uint32_t>(GetTimeMs()) - tickStart;
    if (spent < kMenuTickMs) Sleep(kMenuTickMs - spent);
}

void StartRace()
{
    RaceLogNewRace();
    NetworkGameInit();
    if (gTScriptHost) {
        ScriptHostClear(gTScriptHost);
        ScriptHostInit(gTScriptHost);
    }
    if (gTGameMode) {
        GameModeCreateScript(gTGameMode);
        GameModeStartTrack(gTGameMode);
    }
    IaPilotSetPathRecording(0);
}

// The controls of one local player's pod.
void PlayerControls(TEntity* pod, bool first)
{
    if (Control(first ? kControlBonus1 : kControlBonus2)) PodUseBonus(pod);
    if (PodGetModuleBlocked(pod)) {
        PodChangeModule(pod, static_cast<int>(RpRandomNext() % 3));
    } else {
        const int base = first ? kControlModule1First : kControlModule2First;
        if (Control(base))
            PodChangeModule(pod, 0);
        else if (Control(base + 1))
            PodChangeModule(pod, 1);
        else if (Control(base + 2))
            PodChangeModule(pod, 2);
        else if (first && Control(kControlNextModule1))
            PodChangeModule(pod, (PodGetModule(pod) + 1) % 3);
    }
    if (Control(first ? kControlActivate1 : kControlActivate2) && PodGetModuleState(pod) == kModuleReady)
        PodActivateModule(pod);
}

// The pods' own updates and controls, and their pilots; `held`: the pods wait
// for GO. The keys that act once (bonuses, modules) are read on the first
// step of a tick only. While the player's race is `paused` (a pause of a
// network race) the player's pods take no keys (HoldPlayerPods stands them).
void PodWork(bool first, bool held, bool paused)
{
    if (!gTEntityManager) return;
    // A bonus or module used by the controls runs scripts that may delete pods.
    gTEntityManager->Walk(gTEntityManager->pods, [held, paused, first](TEntity* pod) {
        if (EntityIsDead(pod)) return;
        const uint32_t flags = EntityGetFlags(pod);
        const bool local = flags & (kFirstPlayerFlag | kSecondPlayerFlag);
        if (local && !PodGetRaceStopped(pod) && !held && !paused && PodGetRespawnState(pod) == 0) {
            PhyPodUpdate(pod);
            if (first) PlayerControls(pod, (flags & kFirstPlayerFlag) != 0);
        }
        if (pod->retired) return;
        if (flags & kRemotePlayerFlag) PhyPodUpdate(pod);
        if (gTrack && TrackHasPathNodes(gTrack) && !IaPilotGetPathRecording() && !held) IaPilotUpdate(pod);
    });
}

// In a network game whose player-1 pod is dead, the race camera moves on to
// the next pod of the list.
void FollowNextPod()
{
    TCamera* camera = gTEngine ? gTEngine->raceCamera : nullptr;
    TKeyList* pods = gTEntityManager ? EntityManagerGetList(gTEntityManager, TEntityList::Pods) : nullptr;
    if (!camera || !pods || !pods->head) return;
    TEntity* followed = CameraGetEntity(camera);
    TKeyListNode* node = pods->head;
    while (node && node->value != followed) node = node->next;
    TKeyListNode* next = node && node->next ? node->next : pods->head;
    auto* pod = static_cast<TEntity*>(next->value);
    CameraSetEntity(camera, pod);
    if (gTInterfaceGame) InterfaceGameFollowPod(gTInterfaceGame, pod);
}

void AddProfilingText()
{
    auto line = [](const char* format, int y, uint32_t a, uint32_t b = 0) {
        char text[64];
        std::snprintf(text, sizeof text, format, static_cast<int>(a), static_cast<int>(b));
        gTEngine->AddDebugText(text, 30, y, 1);
    };
    const uint32_t first[] = {GameStopwatch[kSwTotal].Elapsed(), GameStopwatch[kSwRender].Elapsed()};
    line("total    %d", 130, first[0]);
    line("render   %d", 145, first[1]);
    line("physique %d  %d", 160, GameStopwatch[kSwFlotation].Elapsed(), GameStopwatch[kSwPhysics].Elapsed());
    line("ia       %d", 175, GameStopwatch[kSwIa].Elapsed());
    line("manager  %d", 190, GameStopwatch[kSwManager].Elapsed());
    line("sound    %d", 205, GameStopwatch[kSwSound].Elapsed());
    line("Nb obj ss PVS : %d", 220, static_cast<uint32_t>(gSortedRenderCounts[0]));
    line("Nb obj av PVS : %d", 235, static_cast<uint32_t>(gSortedRenderCounts[1]));
    const struct {
        const char* format;
        int id;
    } phases[] = {
        {"render showraster    %d", kSwShowRaster}, {"render text          %d", kSwText},
        {"render interfacegame %d", kSwInterfaceGame}, {"render worldobjet    %d", kSwWorldObject},
        {"render worldrender   %d", kSwWorldRender}, {"render info          %d", kSwInfo},
        {"render warp          %d", kSwWarp}, {"render SFXupdate     %d", kSwSfxUpdate},
        {"render Sfxdisplay    %d", kSwSfxDisplay}, {"render beginupdate   %d", kSwBeginUpdate},
    };
    int y = 265;
    for (const auto& phase : phases) {
        line(phase.format, y, GameStopwatch[phase.id].Elapsed());
        y += 15;
    }
}

// Starts a stopwatch on a tick's first race step, resumes it on the others.
void StartStopwatch(int id, bool first)
{
    if (first)
        GameStopwatch[id].Start();
    else
        GameStopwatch[id].Resume();
}

// One step of the race over gFrameTime: the track script, the pods and their
// pilots, the physics and the entities; with `held` the pods and the physics
// wait for GO. The first step of a tick also takes the camera keys and resets
// the profiling accumulators. False when a popup held the pods and the
// entities (on one station; a network race runs on).
bool RaceStep(bool first, bool held)
{
    TrackUpdateScript(gTrack);

    if (first) {
        GameStopwatch[kSwBehaviour].Start();
        GameStopwatch[kSwBehaviour].Stop();
    }
    StartStopwatch(kSwIa, first);
    const bool popupOpen = gTInterfaceMenu && InterfaceMenuHasPopup(gTInterfaceMenu);
    const bool raceRuns = gTInterfaceMenu && (!popupOpen || RaceGoesOnInPause());
    if (raceRuns) PodWork(first, held, popupOpen);
    GameStopwatch[kSwIa].Stop();

    if (first && Control(kControlNextCamera) && gTEngine && gTEngine->raceCamera)
        CameraNextCameraType(gTEngine->raceCamera);
    if (first && Control(kControlNextPod) && NetworkIsInitialized() && gTEntityManager) {
        TEntity* player1 = EntityManagerGetPlayer1(gTEntityManager);
        if (player1 && EntityIsDead(player1)) FollowNextPod();
    }

    if (first) {
        GameStopwatch[kSwFlotation].Start();
        GameStopwatch[kSwFlotation].Stop();
    }
    StartStopwatch(kSwPhysics, first);
    if (gTPhyManager && !held) {
        PhyManagerAdvanceTime(gTPhyManager, gFrameTime);
        PhyManagerStep(gTPhyManager);
    }
    GameStopwatch[kSwPhysics].Stop();

    StartStopwatch(kSwManager, first);
    if (raceRuns && gTEntityManager) EntityManagerUpdate(gTEntityManager, gFrameTime);
    GameStopwatch[kSwManager].Stop();
    return raceRuns;
}

// The race steps of a tick: one over the frame time, or, for a long frame,
// equal steps no longer than kLongestRaceStep. Every update of a step scales
// with its length (the pilots turn a pod's nose by up to 380 degrees a second
// of it), so a stalled frame raced in one step sent pods across the road. The
// steps stop once the race is over or another was asked for, and once the
// game is to end (a script stopped for a close request would run again in
// each step left). gFrameTime ends as the time raced. False when a popup held
// the last step's entities.
bool RaceSteps(bool held)
{
    const float frame = gFrameTime;
    const int needed = frame > kLongestRaceStep ? static_cast<int>(std::ceil(frame / kLongestRaceStep)) : 1;
    const int steps = std::min(needed, kMostRaceSteps);
    gFrameTime = steps < needed ? kLongestRaceStep : frame / static_cast<float>(steps);
    const uint8_t race = gGameState;
    int raced = 0;
    bool moved;
    do
        moved = RaceStep(raced++ == 0, held);
    while (raced < steps && gTrack && gGameState == race && !(gTGameMode && gTGameMode->raceRequested) &&
           !gQuitRequested && !WinSessionEndPending());
    gFrameTime = steps == 1 ? frame : gFrameTime * static_cast<float>(raced);
    return moved;
}

void RaceFrame(bool held)
{
    if (Control(kControlPopup)) ScriptFnc::StartPopup("PopupInGame", 1);
    if (gTInterfaceMenu) InterfaceMenuUpdatePopup(gTInterfaceMenu);
    const bool moved = RaceSteps(held);

    GameStopwatch[kSwManager].Resume();
    if (moved && gTEngine && gTEngine->raceCamera) CameraUpdate(gTEngine->raceCamera);
    GameStopwatch[kSwManager].Stop();

    Sleep(NetworkIsInitialized() ? 2 : 1);

    GameStopwatch[kSwRender].Start();
    if (gTEngine) gTEngine->RenderGameFrame();
    GameStopwatch[kSwRender].Stop();

    GameStopwatch[kSwSound].Resume();
    if (gTSoundManager) SoundManagerEndFrame(gTSoundManager);
    GameStopwatch[kSwSound].Stop();

    if (IaPilotGetPathRecording()) IaPilotRecordPath();
    if (gDisplayInfo && gTEngine) AddProfilingText();
}

// A script started another race during this one: the race goes as the menus
// tear one down, and the next tick builds the new one. Without the menus to
// tear it down, the race goes on.
void StartRequestedRace()
{
    gTGameMode->raceRequested = 0;
    if (gTInterfaceMenu) InterfaceMenuLoadObj(gTInterfaceMenu);
    if (!gTrack) gGameState = gTGameMode->mode;
}

}  // namespace

void GameTick()
{
    InitTimer();
    const uint32_t tickStart = static_cast<uint32_t>(GetTimeMs());
    GameStopwatch[kSwSound].Start();
    if (gTSoundManager) SoundManagerBeginFrame(gTSoundManager);
    GameStopwatch[kSwSound].Stop();
    GameStopwatch[kSwTotal].Start();
    MeasureFrameTime();

    if (gGameState == 0) {
        // The start-up block runs on the first tick only: either way it creates
        // the menu interface, and a state byte that stays 0 afterwards (an
        // Arcade script that starts no race) runs nothing more: the tick
        // then idles a millisecond rather than have the loop spin a core.
        if (!gTInterfaceMenu)
            StartupTick();
        else
            Sleep(1);
        return;
    }
    if (gGameState >= 128) {
        Sleep(1);
        return;
    }
    // The frame that ends the countdown began before GO: all of it is the
    // countdown's, and the pods leave with the next one.
    const bool held = CountdownRuns();
    CommonWork();
    if (gGameState == kMenuState) {
        MenuTick(tickStart);
        return;
    }
    if (!gTrack) {
        if (!gVideoPlaying) StartRace();
        return;
    }
    if (held && !CountdownRuns()) TimeFramesFromGo();
    RaceFrame(held);
    RaceLogFrame();
    if (gTGameMode && gTGameMode->raceRequested) StartRequestedRace();
}

int SetGameState(int state, int)
{
    gGameState = static_cast<uint8_t>(state);
    if (state == kMenuState) {
        // A menu interface that exists already is set up again rather than
        // replaced and lost.
        if (!gTInterfaceMenu) gTInterfaceMenu = InterfaceMenuCreate();
        if (gTInterfaceMenu) {
            InterfaceMenuInit(gTInterfaceMenu);
            InterfaceMenuSetObjName(gTInterfaceMenu, "menu_intro");
        }
    }
    return state >= 1 && state <= 4 ? 1 : 0;
}

namespace {

// Through a pause of a network race the player's own racing pods stand where
// they are, their bodies out of the simulation, while the others race on
// round them.
void HoldPlayerPods(bool hold)
{
    TKeyList* pods = gTEntityManager ? EntityManagerGetList(gTEntityManager, TEntityList::Pods) : nullptr;
    for (TKeyListNode* node = pods ? pods->head : nullptr; node; node = node->next) {
        auto* pod = static_cast<TEntity*>(node->value);
        const bool player = EntityGetFlags(pod) & (kFirstPlayerFlag | kSecondPlayerFlag);
        if (player && pod->phys && !EntityIsDead(pod) && !PodGetRaceStopped(pod) && PodGetRespawnState(pod) == 0)
            PhyObjectSetSimulationActive(pod->phys, hold ? 0 : 1);
    }
}

// The race's clocks of every pod: stopped, or going on from where they stood.
void PauseRaceClocks(bool pause)
{
    TKeyList* all = gTEntityManager ? EntityManagerGetList(gTEntityManager, TEntityList::All) : nullptr;
    for (TKeyListNode* node = all ? all->head : nullptr; node; node = node->next) {
        auto* entity = static_cast<TEntity*>(node->value);
        if (EntityGetType(entity) != kEntityPod || EntityIsDead(entity)) continue;
        if (pause)
            PodPauseTimers(entity);
        else
            PodResumeTimers(entity);
    }
}

}  // namespace

void PauseAllTimers()
{
    if (gPaused) return;
    gPaused = 1;
    gFrameClock.Stop();
    gFrameRateClock.Stop();
    if (gTInput) InputPauseClock(gTInput);
    if (RaceGoesOnInPause())
        HoldPlayerPods(true);
    else
        PauseRaceClocks(true);
    if (gTInterfaceMenu) InterfaceMenuPauseClock(gTInterfaceMenu);
}

void ResumeAllTimers()
{
    if (!gPaused) return;
    gPaused = 0;
    gFrameClock.Resume();
    gFrameRateClock.Resume();
    if (gTInput) InputResumeClock(gTInput);
    if (RaceGoesOnInPause())
        HoldPlayerPods(false);
    else
        PauseRaceClocks(false);
    if (gTInterfaceMenu) InterfaceMenuResumeClock(gTInterfaceMenu);
}
