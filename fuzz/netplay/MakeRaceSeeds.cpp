// Writes the seed corpora of the network race's fuzz targets:
// netplay_race_fuzz_seeds <corpus dir> (sub-folders race_events and
// race_results must exist).
#include <string>

#include "RaceFuzz.h"
#include "SeedFiles.h"

using namespace racefuzz;

// Builds two event streams and two result tables with the RaceFuzz.h helpers, which fix the byte
// layout the two race targets read back. Events take effect in the target when a frame entry
// follows or the input ends, so the position of each Frame call decides what is applied together.
int main(int argc, char** argv)
{
    const std::string dir = seeds::CorpusDir(argc, argv);
    if (dir.empty()) return 2;
    bool ok = true;

    Bytes events{0x03};  // bonus flag, team protection, local player 1
    Event(events, 2, 1, 2, 0, 1, 0);
    Event(events, 2, 2, 0, 0, 0, 0);
    Event(events, 3, 7, 0, 0, 9, 0);
    // The third word packs two numbers: (25 << 4) | 1 is 401, with 25 above the low four bits and
    // 1 within them.
    Event(events, 4, 64, 1, 0, (25 << 4) | 1, 0);
    Event(events, 2, 6, 1, 0, 0, 0);
    Event(events, 3, 0, 0, 0, 0, 0);
    Frame(events);
    // The step is added to the target's clock, which starts at 1000, so these three states arrive
    // at 1016, 1036 and 1052.
    State(events, 2, 0, 16, 1);
    State(events, 2, 0, 20, 2);
    State(events, 5, 2, 16, 3);
    Frame(events);
    ok = ok && seeds::SaveBytes(dir + "/race_events/mixed", events);
    Bytes missiles{0x00};
    Event(missiles, 2, 5, 2, 0, 7, 0);
    Event(missiles, 2, 65, 1500, 0, 3, 0);
    Event(missiles, 4, 64, 2, 0, 0, 0);
    Event(missiles, 9, 3, 0, 0, 1, 1);
    Frame(missiles);
    ok = ok && seeds::SaveBytes(dir + "/race_events/missiles", missiles);

    // Four header bytes and four records of 25 bytes (one out flag, six 32-bit results) make 104
    // bytes. A failed save above skips this one, because && stops at the first false.
    ok = ok && seeds::SaveBytes(dir + "/race_results/solo",
                                Results(4, 1, 1, 2,
                                        {{0, {1, 50000, 0, 1, 50000, 0}},
                                         {0, {0, 40000, 0, 0, 90000, 0}},
                                         {1, {2, 30000, 0, 2, 30000, 0}},
                                         {0, {0, 40000, 0, 0, 40000, 0}}}));
    ok = ok && seeds::SaveBytes(dir + "/race_results/flag",
                                Results(3, 3, 1, 1,
                                        {{0, {0, 60000, 9000, 0, 60000, 9000}},
                                         {1, {0, 60000, 21000, 0, 60000, 21000}},
                                         {0, {0, 60000, 4000, 0, 60000, 4000}}}));
    return seeds::Finish(ok, dir);
}
