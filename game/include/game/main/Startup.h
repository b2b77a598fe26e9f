#pragma once
// The program's start-up: finding the data, the main window, the device and
// video mode, the engine and the game; then the message loop that ticks the
// game whenever no message waits, the window is active and no video plays.
#include <cstdint>

#include "platwin/WinResources.h"
#include "platwin/WinWindow.h"

// Resources of the program.
constexpr UINT IDS_WINDOW_TITLE = 103;
constexpr UINT IDI_MAIN_ICON = 107;
constexpr UINT IDS_WINDOW_CLASS = 109;
constexpr UINT IDR_MAIN_ACCELERATORS = 134;
constexpr UINT IDM_ESCAPE = 32771;
// Strings 103 and 109, icon 107 and accelerator table 134 (Escape gives IDM_ESCAPE).
extern const WinResourceTable kGameResources;

constexpr int kPathBufferBytes = 256;

extern HWND gMainWindow;
extern HINSTANCE gInstance;
// The client size: 640 x 480, or the full-screen mode's size.
extern uint32_t gWindowWidth;
extern uint32_t gWindowHeight;
extern int32_t gFullScreen;
// The current device is a Voodoo-class card (textures of at most 256 x 256).
extern int32_t gVoodoo;
// Engine sub-system and video mode indices.
extern int32_t gSelectedDevice;
extern int32_t gSelectedVideoMode;
extern int32_t gDeviceCount;
// The window has the focus.
extern int32_t gAppActive;
// The game must end: the message loop shuts it down at its next idle pass.
extern int32_t gQuitRequested;
// "BIGFILES\DATA.BFZ", read by LoadPackArchives.
extern char gMainArchivePath[kPathBufferBytes];
// "VIDEOS\", read by the video functions.
extern char gVideoFolder[kPathBufferBytes];

// The exit status of a start that could not go on.
constexpr int kStartUpFailed = 1;

// The program entry: StartUpExitCode() when the start cannot go on (each
// step says on standard error, or in the message box it has, what failed),
// else the quit message's code.
int WinMain(HINSTANCE instance, HINSTANCE previousInstance, char* commandLine, int showCommand);
// The exit status when StartUp did not get to the message loop:
// kStartUpFailed, or 0 when a termination signal ended the start.
int StartUpExitCode();

// WinMain's two halves: steps 1 to 14 of the start-up (1 when the game runs),
// and the message loop (the quit message's code).
int StartUp(HINSTANCE instance);
int RunMessageLoop();
// One pass of the loop: takes one message or, with none waiting, waits or
// ticks. True with the exit code once the quit message was taken.
bool MessageLoopPass(int* exitCode);

// Makes sure the data can be found: the videos and the main archive. False,
// after a line naming the archive on standard error, when the player gives
// up looking for it (Cancel in the prompt, as every unattended box answers).
bool LocateGameData();
void RegisterMainWindowClass(HINSTANCE instance);
// 1 when the window exists.
int CreateMainWindow(HINSTANCE instance);
LRESULT MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// .\config.ini into gSelectedDevice and gSelectedVideoMode: 1 when read to its end.
int ReadConfigIni();
// The full-screen 640 x 480 mode of greatest depth, else the current mode:
// 0 when there is no display device or the mode cannot be set.
int ChooseDefaultVideoMode();
