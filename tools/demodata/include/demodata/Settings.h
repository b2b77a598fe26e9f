#pragma once
// The game's settings files: Game.ini and Setup.ini in the main archive, and
// .\config.ini beside the archives selecting the windowed mode.
#include "demodata/DataSet.h"
#include "demodata/TextFiles.h"

namespace demo {

struct Options {
    // The unattended variant: the race starts at once (no menus), every seat
    // is a computer pilot and no video plays.
    bool autoplay = false;
};

IniEntries GameSettings(const Options& options);
IniEntries SetupSettings();

// The engine's video mode 0 is the windowed desktop mode, and the game keeps
// its 640 x 480 window in it.
constexpr int kWindowedDevice = 0;
constexpr int kWindowedVideoMode = 0;

void AddSettings(DataSet& data, const Options& options);

}  // namespace demo
