#pragma once
// The game started in this process on the demo data set's unattended race,
// as kolvanta3 starts it, and driven one tick at a time, for the tests and
// the fuzz target that act on a running race through the script functions.
// Every library is the program's own: no doubles.
#include <string>

namespace demorace {

// Lays the demo set ("--autoplay") into a new scratch folder, removed when
// the process ends, and makes it the working folder; false with a message
// when the demodata program fails. Once laid, the set serves every caller.
bool LayDemoSet(const char* demodataProgram, std::string* error);
// Gives the trigger of that name on DEMO1 a script of its own, whose methods
// do nothing: a callback can then be hooked on it. Before the race starts.
bool GiveTriggerScript(const char* trigger);
// Starts the game there, on a clock of the race's own (RaceClock.h), unless
// it runs already; false when the start-up fails or the game's clock is not
// the race's. The game ends at the process's exit if not before, so that the
// suites of one test program share it.
bool StartGame();
// The window's waiting messages, then one game tick, one frame of the race
// clock on from the last: the race, its random draws included, is the same
// whatever the machine's load. A quit request is dropped and a video
// stopped, so that the game goes on.
void Tick();
// The Lua that creates the race's pod of that name (Player1, kra or zil) as
// the Arcade script creates it: the player's, or a computer pilot's.
std::string CreatePodLua(const std::string& pod);
// Ticks until a race runs with its three pods (starting an Arcade game when
// the game sits in the menus, creating again a pod something deleted), at
// most `limit` ticks; true when one runs.
bool EnsureRace(int limit);
// Runs a chunk in the game's script state: empty, or the error text.
std::string Lua(const std::string& chunk);
// Ends the game as the program ends it; nothing once it has ended.
void EndGame();

}  // namespace demorace
