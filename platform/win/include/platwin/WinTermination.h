#pragma once
// A termination signal (SIGTERM, SIGINT, SIGHUP) as a request to end the
// program the way closing its window does. The handler only counts the
// signal; the message pump turns it into WM_CLOSE for every window of a
// registered class (as the end of the session does, see PeekMessage), and a
// message box that is up goes away (MessageBoxA then answers 0).
#include "platwin/WinTypes.h"

// Installs the handlers, once, before the display is opened (SDL's own would
// turn only SIGTERM and SIGINT into a quit event, and none of them while a
// message box is up).
void WinCatchTerminationSignals();
// TRUE once such a signal has come.
BOOL WinTerminationRequested();
