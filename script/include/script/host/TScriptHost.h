#pragma once
// The owner of the game's one Lua state: it opens the state with the base,
// string, math and table libraries and the package of script functions, runs
// the start-up scripts "Global" and "Full_scripts", loads class scripts once per
// state, creates the script objects, fires the one-shot script clocks and calls
// the track scripts. It is rebuilt from nothing (Clear, then Init) at every race
// start and when the menus come back after a race.
#include <cstdint>

#include "game/core/TClock.h"
#include "game/core/TKeyList.h"
#include "game/core/TPtrList.h"

struct lua_State;
class TEntity;
class TScriptObject;

// A one-shot timer: fires once, after `period` seconds, by invoking the
// receiver's Clock method with `number`.
struct TScriptClock {
    TEntity* entity;  // made CURRENT of its manager when the clock fires; none for track clocks
    TScriptObject* receiver;
    TClock* stopwatch;  // owned; started when the clock is created
    float period;
    int32_t number;
};

// The host's text buffer: chunks run by Init and the paths LoadScript builds.
constexpr int kScriptTextBufferBytes = 1024;
extern char gScriptTextBuffer[kScriptTextBufferBytes];

// Indexes of the call references, in the order the host takes them.
enum TScriptCallReference { kCallUpdate, kCallInit, kCallEnd, kCallFnc1, kCallFnc2, kCallFnc3, kCallBackTrack };
// Indexes of the track references.
enum TScriptTrackReference { kInitPodNewLap, kInitEntityMort, kTsPodNewLap, kTsEntityMort };

class TScriptHost {
public:
    // Empties the lists, then runs Init.
    TScriptHost();
    // Sets GetLuaObject to nil, runs Clear and frees the lists' nodes.
    ~TScriptHost();
    TScriptHost(const TScriptHost&) = delete;
    TScriptHost& operator=(const TScriptHost&) = delete;

    // Opens and fills the Lua state; the result of the last chunk run (0 for
    // success). A start-up script that is there but does not run to its end
    // ends the game (EndGameOnScriptFailure), naming the file.
    int Init();
    // Runs `folder` (none: "SCRIPTS\") + `name` + ".lua" unless it already ran in
    // this state and `force` is 0. 1 when it ran now or before, even with an
    // error (kept in the cache), 0 when the file cannot be opened (or its
    // path does not fit the text buffer).
    int LoadScript(const char* name, const char* folder, int force);
    // Runs the effect description "SFX\" + `description` + ".lua", again at
    // each call. 1 when it ran to its end; 0 when it cannot be opened or
    // stopped on an error. The game goes on without the effect; a description
    // that is there but does not run is named in the trace once for the
    // host's life, however many effects and states ask for it.
    int DescribeEffect(const char* description);
    // A new object cloned from the class table the class script defines; none
    // when the class script cannot be opened, and none when it is there but
    // did not run to its end or defined no class table: the game then ends
    // (EndGameOnScriptFailure), naming the file.
    TScriptObject* CreateScriptObject(const char* className, const char* folder);
    // Invokes Init on every object in creation order; 1.
    int InitScriptObjects();
    // Removes the package's globals and closes the state, then frees the
    // objects, the clocks and the script cache.
    void Clear();
    // Fires the clocks that are due; once per tick.
    void UpdateClocks();
    // Drops every clock of the entity; called when an entity is deleted.
    void RemoveClocks(TEntity* entity);
    // Appends a clock started now; 0 when no record can be made.
    int AddClock(TEntity* entity, TScriptObject* receiver, float period, int32_t number);
    // Tells the track's object and then the global track object of a track event:
    // 0 a lap completed (pod name, lap seconds), 1 an entity died (name), 2 to 4
    // other track events. 1, or 0 for another event.
    int NotifyTrackScripts(TScriptObject* track, TScriptObject* global, int event, const char* name, int32_t value);

    // The open Lua state; none after Clear.
    lua_State* State() const { return L; }

    TKeyList scriptCache;
    TPtrList scriptObjects;
    TPtrList clocks;
    int32_t initialised = 0;
    int callReferences[7];
    int trackReferences[4];
    int32_t objectCounter = 0;

private:
    // Whether the script of that name stopped on an error when it last ran
    // in this state.
    bool Failed(const char* name) const;
    // Whether the global of that name is a table: the class its script
    // defines when it ran without error.
    bool HasClass(const char* className);
    void TakeReference(int& reference, const char* global);
    void RunTrackCall(TScriptObject* object, int event, const char* name, int32_t value);
    void FreeClock(TScriptClock* clock);

    lua_State* L = nullptr;
    // The effect descriptions named as not running; kept across resets.
    TKeyList effectsDoneWithout;
    // Clear bumps it, so a clock walk knows its list was freed under it.
    uint32_t generation = 0;
    bool walkingClocks = false;
};

// The one host; created by the game initialisation, deleted at shutdown.
extern TScriptHost* gTScriptHost;
