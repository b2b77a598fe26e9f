#pragma once
// Doubles of the menu interface, the player controls and network play for the
// program's tests: they record what the game core asks of them and answer as
// the test sets them up. They stand where the stand-in library's would.
#include <cstdint>
#include <string>
#include <vector>

#include "game/core/TClock.h"
#include "game/track/TrackLists.h"

class TInterfaceMenu;
class TInputPC;

// What the doubles keep behind the opaque menu and controls pointers; the
// real classes have other names, so nothing of theirs is replaced.
struct MenuDouble {
    TClock clock;
};

struct InputDouble {
    TClock clock;
};

namespace doubles {

struct Menu {
    // The state the race start sets (3 while a race runs).
    uint8_t state = 0;
    int created = 0;
    int destroyed = 0;
    int inits = 0;
    int loadObjs = 0;
    int pauses = 0;
    int resumes = 0;
    std::string objName;
    int popup = 0;
    // Whether the script host was still there when the menu went.
    bool scriptHostAtDestroy = false;
    // The players of the next race.
    TPlayerDefList* playerDefs = nullptr;
    // What WinRace (1) or LooseRace (0) left, -1 before; the times the pods'
    // statistics were kept.
    int raceResult = -1;
    int statsSaved = 0;
};

struct Input {
    int16_t controls[64] = {};
    int updates = 0;
    int pauses = 0;
    // Whether the script host and the physics were gone when the controls went.
    bool destroyedAfterHostAndPhysics = false;
    bool destroyed = false;
};

extern Menu menu;
extern Input input;
extern uint32_t networkInitialised;
// The order of the shutdown's steps the doubles see.
extern std::vector<std::string> events;

void Reset();
// The double behind the opaque pointers.
inline MenuDouble* Of(TInterfaceMenu* m) { return reinterpret_cast<MenuDouble*>(m); }
inline InputDouble* Of(TInputPC* i) { return reinterpret_cast<InputDouble*>(i); }

}  // namespace doubles
