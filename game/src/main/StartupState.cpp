// The start-up's process-wide state, apart from the code, so that what reads
// it does not pull the program entry in.
#include "game/main/Startup.h"

HWND gMainWindow = nullptr;
HINSTANCE gInstance = nullptr;
uint32_t gWindowWidth = 640;
uint32_t gWindowHeight = 480;
int32_t gFullScreen = 0;
int32_t gVoodoo = 0;
int32_t gSelectedDevice = 0;
int32_t gSelectedVideoMode = 0;
int32_t gDeviceCount = 0;
int32_t gAppActive = 1;
int32_t gQuitRequested = 0;
char gMainArchivePath[kPathBufferBytes] = "BIGFILES\\DATA.BFZ";
char gVideoFolder[kPathBufferBytes] = "VIDEOS\\";
