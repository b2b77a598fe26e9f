// Runs arbitrary bytes as a class script: the host loads it, clones its class
// table into an object and calls every invoker, the clocks it starts and the
// track notifications on it, in a small race of the test game. The host's own
// run guard bounds each call's instructions and the state's memory as in the
// game, with time limits of milliseconds rather than seconds, so that a
// runaway ends each time the game would stop it; each input starts as a new
// game, not yet ended.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "FakeGame.h"
#include "game/main/GameFailure.h"
#include "game/main/Startup.h"
#include "game/pack/PackFileFunctions.h"
#include "script/functions/EntityLookup.h"
#include "script/functions/ScriptGlobals.h"
#include "script/host/ScriptGuardLimits.h"
#include "script/host/TScriptHost.h"
#include "script/host/TScriptObject.h"

namespace {

// The class script lives in a scratch folder, removed when the fuzzer exits.
struct ScratchFolder {
    std::string path;
    ScratchFolder()
    {
        char name[] = "/tmp/kv_script_fuzz_XXXXXX";
        path = std::string(::mkdtemp(name)) + "/";
    }
    ~ScratchFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

RwFileFunctions gPackFunctions;

}  // namespace

// A script's allocations are bounded by what the guard lets the state hold,
// not by its length: one line of Lua may rightly build a string of many
// megabytes.
extern "C" size_t KvFuzzAllocationBound(size_t inputSize)
{
    return kScriptHoldBytes + (size_t{16} << 20) + 1032 * inputSize;
}

// A call is long after 10 ms of processor time, and a runaway a hundred
// thousand instructions or 100 ms later.
ScriptGuardLimits ScriptGuardLimitsOfNewStates()
{
    return ScriptGuardLimits{10, 100, 100, 0};
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    PackInstallFileFunctions(&gPackFunctions);
    gFileInterface = &gPackFunctions;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const ScratchFolder folder;
    FILE* f = std::fopen((folder.path + "Fuzz.lua").c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    TEntityManager race;
    gTEntityManager = &race;
    TEntity* pod = race.Add("Pod1", kEntityPod);
    TEntity* gate = race.Add("Gate", kEntityTrigger);
    race.Add("Bonus1", kEntityBonus);
    gate->insideNow = {pod};
    race.player1 = pod;
    race.current = pod;
    TTrack track;
    gTrack = &track;

    gQuitRequested = 0;
    gExitStatus = 0;
    auto* host = new TScriptHost;
    gTScriptHost = host;
    TScriptObject* object = host->CreateScriptObject("Fuzz", folder.path.c_str());
    if (object) {
        pod->script = track.script = track.global = object;
        object->Update();
        object->Init();
        void (TScriptObject::*invokers[])() = {&TScriptObject::ReInit, &TScriptObject::Take, &TScriptObject::End,
                                               &TScriptObject::Fnc1,   &TScriptObject::Fnc2, &TScriptObject::Fnc3,
                                               &TScriptObject::KillSfx};
        for (auto invoker : invokers) (object->*invoker)();
        object->Clock(1);
        object->Notify(2);
        object->Popup(3, 4, "Popup");
        for (int event = 0; event <= 4; ++event) host->NotifyTrackScripts(object, object, event, "Pod1", 12);
        // Every clock the script started is due now.
        for (TPtrListNode* n = host->clocks.head; n; n = n->next) {
            auto* clock = static_cast<TScriptClock*>(n->value);
            clock->stopwatch->paused = 1;
            clock->stopwatch->elapsed = 100000;
        }
        host->UpdateClocks();
    }
    gTScriptHost = nullptr;
    delete host;
    gTrack = nullptr;
    gTEntityManager = nullptr;
    ClearSelection();
    gScriptGlobals.clear();
    gUsedMissileTypes.clear();
    fake::traces.clear();
    return 0;
}
