// The program entry: the game's resources, then the Win32-style entry point.
// The station options of network play (netplay/StationOptions.h) place the
// station on a machine shared with others.
// The display closes before the process ends so that no driver thread
// outlives it; the libraries it loaded stay mapped, so that the leak checker of
// instrumented builds still knows them at exit.
#include <dlfcn.h>
#include <link.h>

#include <cstdio>

#include "game/main/Startup.h"
#include "netplay/StationOptions.h"
#include "platwin/WinInstance.h"
#include "platwin/WinTermination.h"
#include "platwin/WinWindow.h"

namespace {

int KeepLoaded(dl_phdr_info* info, size_t, void*)
{
    if (info->dlpi_name && info->dlpi_name[0]) dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

bool ApplyOptions(int argc, char** argv)
{
    for (int i = 1; i < argc; i += 2) {
        if (netplay::ApplyStationOption(argv[i], i + 1 < argc ? argv[i + 1] : nullptr) !=
            netplay::StationOption::Applied) {
            std::fprintf(stderr, "usage: %s %s\n", argv[0], netplay::kStationOptionsUsage);
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!ApplyOptions(argc, argv)) return 2;
    // Whole lines reach a log that the standard output goes to, even when
    // the program dies before its exit.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // A termination signal ends the game through its shutdown, in every state.
    WinCatchTerminationSignals();
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WinSetModuleResources(instance, &kGameResources);
    char commandLine[] = "";
    const int exitCode = WinMain(instance, nullptr, commandLine, SW_SHOW);
    dl_iterate_phdr(KeepLoaded, nullptr);
    WinCloseDisplay();
    return exitCode;
}
