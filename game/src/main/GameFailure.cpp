#include "game/main/GameFailure.h"

#include <cstdarg>
#include <cstdio>

#include "game/core/PlayerMessage.h"
#include "game/main/Startup.h"

int gExitStatus = 0;

void EndGameOnError(int exitStatus, const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ShowPlayerMessage(text);
    if (gExitStatus == 0) gExitStatus = exitStatus;
    gQuitRequested = 1;
}
