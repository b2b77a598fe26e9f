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
    // The first failure is the player's to read; what follows from it on the
    // way out (a script stopped again as it is cleared) goes to standard
    // error only, rather than one box after another.
    if (gExitStatus == 0) {
        ShowPlayerMessage(text);
        gExitStatus = exitStatus;
    } else {
        std::fprintf(stderr, "kolvanta3: %s\n", text);
    }
    gQuitRequested = 1;
}
