// The program entry: the game's resources, then the Win32-style entry point.
// The display closes before the process ends so that no driver thread
// outlives it; the libraries it loaded stay mapped, so that the leak checker of
// instrumented builds still knows them at exit.
#include <dlfcn.h>
#include <link.h>

#include "game/main/Startup.h"
#include "platwin/WinInstance.h"

namespace {

int KeepLoaded(dl_phdr_info* info, size_t, void*)
{
    if (info->dlpi_name && info->dlpi_name[0]) dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

}  // namespace

int main()
{
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WinSetModuleResources(instance, &kGameResources);
    char commandLine[] = "";
    const int exitCode = WinMain(instance, nullptr, commandLine, SW_SHOW);
    dl_iterate_phdr(KeepLoaded, nullptr);
    WinCloseDisplay();
    return exitCode;
}
