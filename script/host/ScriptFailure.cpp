/*
 * Ends the game naming the script, unless a quit or session end is already pending.
 */
#include "ScriptFailure.h"

#include "game/main/GameFailure.h"
#include "game/main/Startup.h"
#include "platwin/WinWindow.h"

void EndGameOnScriptFailure(const char* file)
{
    if (gQuitRequested || WinSessionEndPending()) return;
    EndGameOnError(kStartUpFailed, "%s does not run: the game cannot go on", file);
}
