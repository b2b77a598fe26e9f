#include "SessionCensus.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "game/calls/Presentation.h"
#include "game/entity/TEntityManager.h"
#include "game/main/GameTick.h"
#include "game/pod/TEntityPod.h"
#include "game/track/TTrack.h"
#include "lua.hpp"
#include "presentation/effects/TSFXManager.h"
#include "presentation/interface/TInterfaceMenu.h"
#include "presentation/sound/TSoundManager.h"
#include "script/host/TScriptHost.h"

namespace demorun {

namespace {

// The process's resident memory, in kB; 0 when it cannot be read.
long ResidentKb()
{
    long pages = 0, resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return 0;
    const bool read = std::fscanf(statm, "%ld %ld", &pages, &resident) == 2;
    std::fclose(statm);
    return read ? resident * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// What the process holds beside a race's or a page's entities.
std::string Holdings()
{
    char text[160];
    std::snprintf(text, sizeof text, "effects %u, sounds %u, script %d kB, resident %ld kB",
                  gTSFXManager ? gTSFXManager->effects.count : 0u, gTSoundManager ? gTSoundManager->sounds.count : 0u,
                  gTScriptHost && gTScriptHost->State() ? lua_gc(gTScriptHost->State(), LUA_GCCOUNT, 0) : 0,
                  ResidentKb());
    return text;
}

}  // namespace

void SessionCensus::AfterPass()
{
    const bool loaded = gGameState >= 2 && gGameState < 128 && gTrack && gTEntityManager;
    if (loaded && !racing_) {
        ++races_;
        std::string pods;
        for (TKeyListNode* node = gTEntityManager->pods.head; node; node = node->next)
            if (const TEntityPod* pod = AsPod(static_cast<TEntity*>(node->value))) pods += std::string(" ") + pod->name;
        fromPage_ = gTInterfaceMenu ? gTInterfaceMenu->currentName : "";
        std::fprintf(stderr, "[demorun] race %d loaded on %s: pods %u (%s), rank total %u, entities %u, %s\n", races_,
                     gTrack->name ? gTrack->name : "?", gTEntityManager->pods.count,
                     pods.empty() ? "" : pods.c_str() + 1, unsigned(gTrack->podCount), gTEntityManager->all.count,
                     Holdings().c_str());
    }
    racing_ = loaded;
    // The page after the race: the race torn down and the next page loaded
    // (its scripts' Init has run).
    if (racing_ || fromPage_.empty() || !gTInterfaceMenu || gTrack || gTEntityManager || !gTInterfaceMenu->page ||
        gTInterfaceMenu->pendingName[0] || fromPage_ == gTInterfaceMenu->currentName)
        return;
    fromPage_.clear();
    std::fprintf(stderr, "[demorun] race %d over, page %s: entities %u, %s\n", races_, gTInterfaceMenu->currentName,
                 gTInterfaceMenu->page->all.count, Holdings().c_str());
}

}  // namespace demorun
