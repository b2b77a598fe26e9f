#pragma once
// The game's settings files: Game.ini and Setup.ini in the main archive, and
// .\config.ini beside the archives selecting the windowed mode.
#include <string>

#include "demodata/DataSet.h"
#include "demodata/TextFiles.h"

namespace demo {

// A station's part in the unattended network race; `Menu`: a station that
// goes through the menus, its network page driven from outside.
enum class NetRole { None, Host, Join, Menu };

struct Options {
    // The unattended variant: the race starts at once (no menus), every seat
    // is a computer pilot and no video plays.
    bool autoplay = false;
    // The unattended network race (with the settings of `autoplay`): this
    // station's part, the number of stations the race starts with, and the
    // station's player name, and the game's password (the host's, or the one
    // a joiner gives). A `Menu` station shows the menus, and its player
    // chooses on the network page; the rest is as in the unattended race.
    NetRole netRole = NetRole::None;
    int netStations = 2;
    std::string netPlayer{};
    std::string netPassword{};
    // The track a race without a choice runs on (the unattended race's),
    // when not DEMO1, and its laps, when not the track's own (0). The seconds
    // the others have once the first pod has finished, when not the shared
    // track script's own (0).
    std::string track{};
    int laps = 0;
    int graceSeconds = 0;
};

IniEntries GameSettings(const Options& options);
IniEntries SetupSettings();

// The interface camera's view window (Setup.ini's Camera_Interface_Focal):
// the race interface's objects are laid out for it.
constexpr float kInterfaceFocal = 0.5f;

// The engine's video mode 0 is the windowed desktop mode, and the game keeps
// its 640 x 480 window in it.
constexpr int kWindowedDevice = 0;
constexpr int kWindowedVideoMode = 0;

void AddSettings(DataSet& data, const Options& options);
// The unattended race's track and laps and every race's grace, where the
// options change them: the shared scripts name the track, the track's script
// its laps, the script all tracks share the grace. Added before the committed
// scripts, in their place.
void AddRaceChoice(DataSet& data, const Options& options);

}  // namespace demo
