/*
 * Compares what shows, the sound manager and the player's module state with what the last pass
 * left in the object, and writes a line to standard error for each difference. A change is seen at
 * the end of a pass at the earliest, so a line carries two times: the pass that found it and the
 * pass before it.
 */
#include "Timeline.h"

#include <chrono>
#include <cstdio>

#include "RaceFrames.h"
#include "game/calls/Presentation.h"
#include "game/main/GameTick.h"
#include "game/pod/TEntityPod.h"
#include "game/track/TTrack.h"
#include "presentation/interface/TInterfaceMenu.h"

namespace demorun {

uint64_t NowMs()
{
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::string Timeline::Scene()
{
    // A popup is tested first, so while one is up its name stands for the page or race under it.
    if (gTInterfaceMenu && gTInterfaceMenu->popup) return std::string("popup ") + gTInterfaceMenu->popupName;
    if (gGameState == 1 && gTInterfaceMenu) return std::string("page ") + gTInterfaceMenu->currentName;
    if (gGameState >= 2 && gGameState < 128) return gTrack ? "race" : "loading";
    return "";
}

// The change came after the pass before, "since" then.
void Timeline::AfterPass()
{
    const uint64_t at = Ms(), since = lastPass_;
    lastPass_ = at;
    auto trace = [&](const std::string& what) {
        std::fprintf(stderr, "[demorun] at %llu ms (since %llu ms): %s\n", static_cast<unsigned long long>(at),
                     static_cast<unsigned long long>(since), what.c_str());
    };
    if (gTSoundManager != soundManager_) {
        soundManager_ = gTSoundManager;
        trace(soundManager_ ? "sound on" : "sound off");
    }
    const std::string scene = Scene();
    if (scene != scene_) {
        scene_ = scene;
        trace(scene);
    }
    const TEntityPod* pod = PlayerPod();
    if (pod && pod->moduleState != moduleState_)
        std::fprintf(stderr, "[demorun] module %d state %d at %llu ms (since %llu ms)\n", int(pod->module),
                     int(pod->moduleState), static_cast<unsigned long long>(at), static_cast<unsigned long long>(since));
    // Back to -1 without a pod, so that a new pod's state is traced even when it equals the old
    // pod's.
    moduleState_ = pod ? pod->moduleState : -1;
}

}  // namespace demorun
