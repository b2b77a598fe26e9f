#pragma once
// The per-frame tick: frame time, the work of the game state (start-up, menus,
// race), rendering, sound and profiling text; the game-state byte; pausing
// and resuming the game's clocks with the focus.
#include <cstdint>

#include "game/core/TClock.h"

// 0 start-up, 1 menus, 2 to 127 the running race's mode; 128 and above do nothing.
extern uint8_t gGameState;
// The averaged frame time of this tick, in seconds.
extern float gFrameTime;
constexpr int kFrameTimeRingSize = 16;
extern float gFrameTimeRing[kFrameTimeRingSize];
extern int16_t gFrameTimeFill;
// The number of frame times averaged this tick: 16 in network races, else 2.
extern uint32_t gFrameTimeSamples;
extern TClock gFrameClock;
extern TClock gFrameRateClock;
extern int8_t gLogoStep;
extern int32_t gLogoAltPlayed;
// Game.ini switches of the first tick.
extern int32_t gCheckPodsInSegments;
extern int32_t gDisplayInfo;
extern int32_t gInterfaceGameOff;
extern int32_t gPaused;

// The GameStopwatch clocks of the profiling text.
enum GameStopwatchId {
    kSwTotal,
    kSwRender,
    kSwFlotation,  // accumulated by the flotation controllers' ray casts
    kSwPhysics,
    kSwBehaviour,  // accumulated by the computer pilots' behaviours
    kSwIa,
    kSwManager,
    kSwSound,
    kSwShowRaster,
    kSwText,
    kSwInterfaceGame,
    kSwWorldObject,
    kSwWorldRender,
    kSwInfo,
    kSwWarp,
    kSwSfxUpdate,
    kSwSfxDisplay,
    kSwBeginUpdate,
};

// Controls the tick reads.
enum GameControl {
    kControlActivate1 = 9,
    kControlNextCamera = 11,
    kControlNextPod = 12,
    kControlModule1First = 29,  // 29, 30, 31: modules 0, 1, 2
    kControlNextModule1 = 32,
    kControlBonus1 = 33,
    kControlPopup = 37,
    kControlActivate2 = 48,
    kControlModule2First = 50,  // 50, 51, 52
    kControlBonus2 = 53,
};

void GameTick();
// Stores the state byte; state 1 creates the menus on "menu_intro". 1 for states 1 to 4.
int SetGameState(int state, int spare);
void PauseAllTimers();
void ResumeAllTimers();
