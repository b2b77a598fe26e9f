#pragma once
// The station program the multi-station tests start: the game's network play
// behind its real calls, with no window and no race loaded, obeying one
// command per line on standard input and answering one line each.
//
// Each file of this folder registers its commands at start-up, so the race's
// commands sit beside the session's.
#include <functional>
#include <sstream>
#include <string>

#include "CommandConsole.h"

namespace station {

using console::Say;
using console::Command;

struct CommandRegistration {
    CommandRegistration(const char* name, Command command);
};

// The datagram loss and delays the options asked for, applied to the kit's
// incoming traffic once network play has started it.
struct Emulation {
    bool enabled = false;
    double loss = 0;
    int latency = 0;
    int jitter = 0;
};
extern Emulation gEmulation;
void ApplyEmulation();

// Polls every 10 ms until done() or the limit; true when done.
bool WaitFor(const std::function<bool()>& done, int milliseconds);

}  // namespace station
