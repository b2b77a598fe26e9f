#pragma once
// The command-line options that place a station on a machine shared with
// other stations (the game program and its watched twin both take them):
//   --net-bind A.B.C.D   the local address of the networking kit's sockets
//   --net-probe A.B.C.D  where the search for local games sends its probe
//   --net-loss PERCENT   drops that share of the datagrams received, through
//                        the kit's emulation devices
// They must be applied before the kit starts.

namespace netplay {

enum class StationOption { NotMine, Applied, Invalid };

// Applies `name` with its `value` (null when the command line ends there).
StationOption ApplyStationOption(const char* name, const char* value);

// The options' usage, one line without its ending.
extern const char kStationOptionsUsage[];

}  // namespace netplay
