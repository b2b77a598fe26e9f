// demorun: runs the game in the current folder as kolvanta3 does, with its
// traces on standard error, and watches it (see RaceWatch.h).
#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "GameClock.h"
#include "RaceWatch.h"
#include "SessionCensus.h"
#include "game/main/Startup.h"
#include "netplay/StationOptions.h"
#include "platwin/WinInstance.h"
#include "platwin/WinTermination.h"
#include "platwin/WinWindow.h"

namespace {

// Goes to standard output for --help and to standard error after a bad option. The options have
// their branches in main, except the three --net ones, which ApplyStationOption takes.
const char kUsage[] =
    "usage: demorun [--screenshot FILE.png] [--screenshot-at SECONDS | --screenshot-on PAGE]\n"
    "               [--screenshot-every SECONDS]\n"
    "               [--size WxH] [--measure SECONDS [--quit-after-measure]] [--keys \"page:KEY ...\"]\n"
    "               [--drive] [--longest-frame MS]\n"
    "               [--shot PAGE=FILE | --shot load+SECONDS=FILE ...] [--watch-loading]\n"
    "               [--net-bind A.B.C.D] [--net-probe A.B.C.D] [--net-loss PERCENT]\n"
    "\n"
    "Runs kolvanta3 in the current folder with the game's traces on standard error.\n"
    "  --screenshot FILE    saves the race view as a PNG after SECONDS of racing (default 8)\n"
    "  --screenshot-on PAGE takes it on that menu page or popup instead\n"
    "  --screenshot-every SECONDS  also saves FILE-1.png, FILE-2.png... that often\n"
    "  --size WxH           the window's size instead of 640x480\n"
    "  --measure SECONDS    prints the race view's frames per second over that long, and\n"
    "                       the processor time a frame takes (every thread's)\n"
    "  --keys STEPS         presses each KEY (RETURN, ESCAPE, UP, DOWN, LEFT, RIGHT, LCONTROL,\n"
    "                       LSHIFT, SPACE, F1, Q, D, S) once its page or popup shows, in\n"
    "                       order, for 3 passes of the loop (in a race until a race frame\n"
    "                       has read it); KEY*N holds it until N frames of the game have\n"
    "                       run with it, KEY+MS for MS milliseconds of the race frames'\n"
    "                       time; the page\n"
    "                       \"race\" is a race past its countdown, \"ready\" one whose player\n"
    "                       module is ready and could start (the pod has the energy and\n"
    "                       life it costs, no wait since the last start left), \"bonus\"\n"
    "                       one whose player holds a bonus and runs under 35 km/h, 2 s\n"
    "                       of the race after the last bonus key,\n"
    "                       \"steady\" (with --drive) one whose player the driver has brought\n"
    "                       slow, straight and near the middle of the road, a straight ahead;\n"
    "                       their steps trace the player's pod and the race view before\n"
    "                       and after; \"lobby\" is a network game's lobby (menu_lobby) once\n"
    "                       the game has two or more stations, every one ready to load the\n"
    "                       race, \"alone\" the lobby once this station is the game's only one;\n"
    "                       WAIT stays 3 s on the page, pressing nothing; PAGE@SECONDS\n"
    "                       waits until the page, popup or race has shown that long on\n"
    "                       the game's clock (race@8:ESCAPE opens the pause popup 8 s\n"
    "                       into the race, PopupInGame@15:ESCAPE closes it 15 s later).\n"
    "                       The keys of a pad (PAD_A, PAD_B, PAD_X, PAD_Y, PAD_LB, PAD_RB,\n"
    "                       PAD_BACK, PAD_START, PAD_LSTICK, PAD_RSTICK, DPAD_UP, DPAD_DOWN,\n"
    "                       DPAD_LEFT, DPAD_RIGHT, STICK_LEFT, STICK_RIGHT, STICK_UP,\n"
    "                       STICK_DOWN) plug SDL's virtual gamepad in before the game starts\n"
    "  --drive              the race driver steers the player's pod with its keys (Up,\n"
    "                       Left, Right, Left Ctrl) by its pose in the race log, which\n"
    "                       is KV_RACE_LOG or race.log, sampled every KV_RACE_LOG_MS or 50 ms;\n"
    "                       it waits while a race step of --keys waits, and keeps slow\n"
    "                       where a \"steady\" step could be taken; a \"steady\" or\n"
    "                       \"bonus\" step it brings the pod to says every 15 s of the race\n"
    "                       how the pod stands\n"
    "  --longest-frame MS   while a race is up, the game's clock moves on by at most MS\n"
    "                       between two passes of its loop (and stands still within\n"
    "                       one): a machine too busy for that runs the race slower,\n"
    "                       never in longer frames\n"
    "  --shot WHEN=FILE     a further screenshot, on a page or popup, SECONDS after\n"
    "                       the end of the race's loading (load+SECONDS), or the last\n"
    "                       frame of the countdown's text N, 1 to 3 (countdownN)\n"
    "  --watch-loading      reads back every frame from the race's start to the end of\n"
    "                       its countdown and counts those all of one light colour\n"
    "  --net-bind, --net-probe, --net-loss  place the station on the network as\n"
    "                       kolvanta3's options of the same names do\n";

// A race step of --keys still waited when the player's race ended.
constexpr int kStepsLeft = 3;

// Called by dl_iterate_phdr for each object in the process. RTLD_NOLOAD loads nothing new, it
// finds what is in memory already, and RTLD_NODELETE marks that object so that a later dlclose
// does not unmap it. The handle is not kept, as the mark outlasts it.
int KeepLoaded(dl_phdr_info* info, size_t, void*)
{
    // The main program is listed with an empty name; it cannot be unloaded, so it is passed over.
    if (info->dlpi_name && info->dlpi_name[0]) dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    // Any other value would end the walk at this object.
    return 0;
}

}  // namespace

// Returns 0 after --help, 2 after a bad option, kStepsLeft when a step of --keys still waited at
// the end, and the game's own exit code otherwise. All options are read before StartUp, so a bad
// one ends the program before the game starts.
int main(int argc, char** argv)
{
    demorun::WatchOptions options;
    long longestFrameMs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value but stands last fails its own branch and falls down the
        // chain to the usage text. The branches that take a value step over it with ++i, so that
        // it is not read as an option next.
        const bool hasValue = i + 1 < argc;
        if (arg == "--screenshot" && hasValue) {
            options.screenshot = argv[++i];
        } else if (arg == "--screenshot-at" && hasValue) {
            options.screenshotAt = std::atof(argv[++i]);
        } else if (arg == "--screenshot-every" && hasValue) {
            options.shotEvery = std::atof(argv[++i]);
        } else if (arg == "--screenshot-on" && hasValue) {
            options.shotWhen = argv[++i];
        } else if (arg == "--measure" && hasValue) {
            options.measureFor = std::atof(argv[++i]);
        } else if (arg == "--size" && hasValue) {
            // The window's client size, in place of the 640 x 480 of the
            // windowed mode (a full-screen mode of config.ini still wins).
            unsigned width = 0, height = 0;
            // Both numbers must be read before the ranges are tested, which the order of the
            // conditions ensures: "1280" alone stops at one conversion. A minus sign passes %u but
            // wraps, so "-1x480" gives a width of 4294967295 and fails the upper bound.
            if (std::sscanf(argv[++i], "%ux%u", &width, &height) != 2 || width < 64 || height < 48 || width > 8192 ||
                height > 8192) {
                std::fprintf(stderr, "demorun: --size takes WIDTHxHEIGHT\n");
                return 2;
            }
            // These are the game's own globals, so they must be set before StartUp runs below.
            gWindowWidth = width;
            gWindowHeight = height;
        } else if (arg == "--shot" && hasValue) {
            demorun::Shot shot;
            std::string error;
            if (!demorun::ParseShot(argv[++i], &shot, &error)) {
                std::fprintf(stderr, "demorun: %s\n", error.c_str());
                return 2;
            }
            // Every --shot adds an entry, while a second --screenshot replaces the file of the
            // first.
            options.shots.push_back(shot);
        } else if (arg == "--longest-frame" && hasValue) {
            char* end = nullptr;
            longestFrameMs = std::strtol(argv[++i], &end, 10);
            // `*end` refuses text after the number, such as "40ms". An empty value reads as 0 and
            // fails the lower bound, so 0 cannot come from the option and is left to mean that it
            // was not given.
            if (*end || longestFrameMs < 1 || longestFrameMs > 1000) {
                std::fprintf(stderr, "demorun: --longest-frame takes 1 to 1000 milliseconds\n");
                return 2;
            }
        } else if (arg == "--watch-loading") {
            options.watchLoading = true;
        } else if (arg == "--quit-after-measure") {
            options.quitAfterMeasure = true;
        } else if (arg == "--keys" && hasValue) {
            std::string error;
            if (!demorun::ParseKeySteps(argv[++i], &options.keys, &error)) {
                std::fprintf(stderr, "demorun: %s\n", error.c_str());
                return 2;
            }
        } else if (arg == "--drive") {
            // The driver reads the log the game writes: name one and sample
            // it often enough to steer by, unless the caller chose.
            setenv("KV_RACE_LOG", "race.log", 0);
            // The last argument, 0, leaves a variable alone that the environment already holds.
            setenv("KV_RACE_LOG_MS", "50", 0);
            // Read back instead of repeating "race.log", so that the driver follows the caller's
            // file when the caller named one.
            options.driveLog = std::getenv("KV_RACE_LOG");
        } else if (const auto applied = netplay::ApplyStationOption(argv[i], hasValue ? argv[i + 1] : nullptr);
                   applied == netplay::StationOption::Applied) {
            // ApplyStationOption was handed the value without moving `i`, so it is stepped over
            // here.
            ++i;
        } else {
            // `applied` is still in scope in this last branch. It tells a station option with a
            // bad value, which gets a line of its own, from an unknown option, which gets the
            // usage text alone.
            if (applied == netplay::StationOption::Invalid) std::fprintf(stderr, "demorun: bad %s\n", argv[i]);
            std::fputs(kUsage, arg == "--help" ? stdout : stderr);
            return arg == "--help" ? 0 : 2;
        }
    }

    // Whole lines reach a log that the standard output goes to, even when
    // the program dies before its exit.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    WinCatchTerminationSignals();
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WinSetModuleResources(instance, &kGameResources);
    int exitCode = 0;
    // The limit is 0 when --longest-frame was not given, and 1 to 1000 otherwise, so the cast
    // loses nothing.
    demorun::GameClock clock{uint32_t(longestFrameMs)};
    demorun::RaceWatch watch(options);
    demorun::SessionCensus census;
    // The pass that ends the loop sets the exit code and is not followed by the three AfterPass
    // calls. When StartUp fails no pass runs at all, yet the reports and the closing below still
    // do.
    if (StartUp(instance))
        while (!MessageLoopPass(&exitCode)) {
            clock.AfterPass();
            watch.AfterPass();
            census.AfterPass();
        }
    else
        exitCode = StartUpExitCode();
    watch.SayStepLeft();
    clock.Report();
    // Must come after the loop, so that libraries loaded during the run are marked too, and before
    // WinCloseDisplay, so that whatever closing lets go of stays mapped. Addresses inside those
    // libraries then hold until the process ends.
    dl_iterate_phdr(KeepLoaded, nullptr);
    WinCloseDisplay();
    // A step left waiting outranks the game's own result: a game that ended with 0 still gives 3
    // here, so a script sees that its keys were not all pressed.
    return watch.StepsLeft() ? kStepsLeft : exitCode;
}
