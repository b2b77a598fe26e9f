#pragma once
// What one race of a session leaves to the next, traced on standard error:
// at each race's load its grid (the pods, and the rank total the race
// interface shows) with what the process holds, and once the menus show the
// page that follows the race, what it holds then. A session of races whose
// later lines hold more than its first leaks from race to race.
//   [demorun] race N loaded on TRACK: pods P (NAME ...), rank total R, entities E, HOLDINGS
//   [demorun] race N over, page PAGE: entities E, HOLDINGS
// written and read through demotrace::RaceLoaded and demotrace::RaceOver
// (demorun/TraceLines.h).
#include <string>

namespace demorun {

class SessionCensus {
public:
    // After each pass of the game's loop.
    void AfterPass();

private:
    int races_ = 0;
    bool racing_ = false;
    std::string fromPage_;  // the page the race was started from; empty once the race is counted over
};

}  // namespace demorun
