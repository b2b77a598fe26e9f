// The full-screen video screen before the presentation has it: no video plays.
#include "game/calls/Presentation.h"

LRESULT HandleVideoMessage(HWND, UINT, WPARAM, LPARAM) { return 0; }
void StopVideo() { gVideoPlaying = 0; }
int VideoScreenStopRequested() { return 0; }
VideoPlayer* VideoScreenGetPlayer() { return nullptr; }

