/*
 * Turns the run's options into the settings files the game reads. AddSettings writes Game.ini from
 * GameSettings, Setup.ini from SetupSettings and config.ini from the windowed device and video
 * mode, then hands the same options to AddRaceChoice for the track, laps and grace time.
 */
#include "demodata/Settings.h"

#include "game/core/ConfigIni.h"

namespace demo {

IniEntries GameSettings(const Options& options)
{
    // Any network role implies autoplay, so PlayerIA and NoVideo become 1 even with
    // options.autoplay off.
    const float autoplay = options.autoplay || options.netRole != NetRole::None ? 1 : 0;
    // Only NetRole::Menu gives both menus and autoplay; other unattended runs skip the menus.
    const float menus = options.netRole == NetRole::Menu || autoplay == 0 ? 1 : 0;
    return {
        {"StartInterface", menus},
        {"PlayerIA", autoplay},
        {"NoVideo", autoplay},
        {"DrawInterfaceGame", 1},
        {"CompteARebourd", 1},
        {"DisplayInfo", 0},
        {"DrawSegment", 0},
        {"Check_PP_In_Segments", 1},
        {"CreatPathIA", 0},
        {"MessageBox", 0},
        {"CheckSndLib", 0},
        {"NoSound", 0},
        {"SndDebugMode", 0},
        {"NoSndLoading", 0},
        {"NoVoice", 0},
    };
}

IniEntries SetupSettings()
{
    // kInterfaceFocal also sizes kUnit in RaceInterface.cpp; a separate number here would put the
    // indicators at the wrong size and place on the view.
    return {
        {"Camera_Game_Focal", 0.6f},
        {"Camera_Interface_Focal", kInterfaceFocal},
        {"ProbGoodShoot", 1},
        {"ProbShooted", 1},
        {"ProbPodEnemyKilled", 1},
        {"ProbPayerExplosed", 1},
        {"ProbPlayerLosesPosition", 0.5f},
        {"ProbPlayerWinsPosition", 0.5f},
        {"ProbAttakMode", 1},
        {"ProbShieldMode", 1},
        {"ProbSpeedMode", 1},
        {"ProbNoEnoughNrj", 0.5f},
        {"ProbNoMoreLife", 1},
        {"ProbSmokeStarts", 1},
        {"ProbZandorCheering", 0.3f},
    };
}

void AddSettings(DataSet& data, const Options& options)
{
    // Menu is tested before the general network case, which would otherwise match it too.
    data.AddText("Game.ini", IniText(GameSettings(options), options.netRole == NetRole::Menu
                                                                ? "kolvanta3 demo, network race from the menus"
                                                            : options.netRole != NetRole::None
                                                                ? "kolvanta3 demo, unattended network race"
                                                            : options.autoplay ? "kolvanta3 demo, unattended race"
                                                                               : "kolvanta3 demo"));
    data.AddText("Setup.ini", IniText(SetupSettings(), "cameras and the host's comments"));
    data.AddText("config.ini", FormatConfigIni(kWindowedDevice, kWindowedVideoMode), Archive::Kept);
    // Starts from the committed scripts, not from what data already holds.
    AddRaceChoice(data, options);
}

}  // namespace demo
