// The menus and the race objects, created and freed by the game core.
#include "game/calls/Presentation.h"
#include "game/calls/Race.h"

TInterfaceMenu* gTInterfaceMenu = nullptr;
TInterfaceGame* gTInterfaceGame = nullptr;
TGameMode* gTGameMode = nullptr;
TTrack* gTrack = nullptr;
TEntityManager* gTEntityManager = nullptr;
