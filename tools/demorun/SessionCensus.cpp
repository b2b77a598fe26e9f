/*
 * Compares the game's globals with what the last pass saw and prints one line when a race becomes
 * loaded and one when a different page has come up after it. The first line remembers the page the
 * race came from, which arms the second. Both take their holdings from the same helper, so their
 * figures can be compared.
 */
#include "SessionCensus.h"

#include <unistd.h>

#include <cstdio>

#include "demorun/TraceLines.h"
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
    // The file counts in pages: with pages of 4096 bytes, 2500 resident pages give 2500 * 4 =
    // 10000 kB.
    return read ? resident * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// What the process holds beside a race's or a page's entities.
demotrace::Holdings HeldNow()
{
    demotrace::Holdings held;
    held.effects = gTSFXManager ? gTSFXManager->effects.count : 0u;
    held.sounds = gTSoundManager ? gTSoundManager->sounds.count : 0u;
    // LUA_GCCOUNT only reads the heap's size in kB and collects nothing, so garbage still waiting
    // for the collector is counted too.
    held.scriptKb = gTScriptHost && gTScriptHost->State() ? lua_gc(gTScriptHost->State(), LUA_GCCOUNT, 0) : 0;
    held.residentKb = ResidentKb();
    return held;
}

}  // namespace

void SessionCensus::AfterPass()
{
    const bool loaded = gGameState >= 2 && gGameState < 128 && gTrack && gTEntityManager;
    // Only the pass on which the race first shows as loaded counts it; racing_ holds this off
    // until the race has gone.
    if (loaded && !racing_) {
        demotrace::RaceLoaded census;
        census.race = ++races_;
        census.track = gTrack->name ? gTrack->name : "?";
        census.podCount = gTEntityManager->pods.count;
        for (TKeyListNode* node = gTEntityManager->pods.head; node; node = node->next)
            if (const TEntityPod* pod = AsPod(static_cast<TEntity*>(node->value))) census.pods.push_back(pod->name);
        census.rankTotal = unsigned(gTrack->podCount);
        census.entities = gTEntityManager->all.count;
        census.holdings = HeldNow();
        fromPage_ = gTInterfaceMenu ? gTInterfaceMenu->currentName : "";
        std::fprintf(stderr, "%s\n", demotrace::FormatRaceLoaded(census).c_str());
    }
    racing_ = loaded;
    // The page after the race: the race torn down and the next page loaded
    // (its scripts' Init has run).
    if (racing_ || fromPage_.empty() || !gTInterfaceMenu || gTrack || gTEntityManager || !gTInterfaceMenu->page ||
        gTInterfaceMenu->pendingName[0] || fromPage_ == gTInterfaceMenu->currentName)
        return;
    // Emptied so that later passes return early: one line a race, until the next load sets it
    // again.
    fromPage_.clear();
    demotrace::RaceOver census;
    census.race = races_;
    census.page = gTInterfaceMenu->currentName;
    census.entities = gTInterfaceMenu->page->all.count;
    census.holdings = HeldNow();
    std::fprintf(stderr, "%s\n", demotrace::FormatRaceOver(census).c_str());
}

}  // namespace demorun
