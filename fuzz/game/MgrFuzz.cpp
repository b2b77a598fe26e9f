// The object-list reader over arbitrary files, read by the race's manager
// (with a track to take start places) and by an interface page's manager.
#include "RaceFuzz.h"
#include "game/core/GameMemory.h"
#include "game/entity/TEntityManager.h"
#include "game/track/TTrack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = fuzzrace::Start();
    if (!started) return 0;
    static TTrack* track = [] {
        auto* t = new TTrack("fuzz");
        if (!t->name) {
            t->name = static_cast<char*>(MemAlloc(5));
            std::memcpy(t->name, "fuzz", 5);
        }
        return t;
    }();
    fuzzrace::gFile.data = data;
    fuzzrace::gFile.size = size;

    TEntityManager race;
    gTEntityManager = &race;
    gTrack = track;
    fuzzrace::gFile.path = "CIRCUITS\\fuzz.MGR";
    race.LoadObj("fuzz");
    race.Clear();
    gTEntityManager = nullptr;

    TEntityManager page;
    fuzzrace::gFile.path = "INTERFACES\\fuzz.MGR";
    page.LoadObj("fuzz");
    page.Clear();

    for (TKeyListNode* node = track->startPositions.head; node; node = node->next)
        RwMatrixDestroy(static_cast<RwMatrix*>(node->value));
    track->startPositions.Clear();
    return 0;
}
