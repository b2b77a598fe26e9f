// The program entry: the game's resources, then the Win32-style entry point.
// Two options of our own place the station on a machine shared with others:
//   --net-bind A.B.C.D   the local address of the networking kit's sockets
//   --net-probe A.B.C.D  where the search for local games sends its probe
//   --net-loss PERCENT   drops that share of the datagrams received, through
//                        the kit's emulation devices
// The display closes before the process ends so that no driver thread
// outlives it; the libraries it loaded stay mapped, so that the leak checker of
// instrumented builds still knows them at exit.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Network/NetworkSubsystem.h"
#include "game/main/Startup.h"
#include "platwin/WinInstance.h"

namespace {

int KeepLoaded(dl_phdr_info* info, size_t, void*)
{
    if (info->dlpi_name && info->dlpi_name[0]) dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

// A dotted IPv4 address in host byte order; false when the text is not one.
bool ParseAddress(const char* text, uint32_t* address)
{
    in_addr parsed{};
    if (inet_pton(AF_INET, text, &parsed) != 1) return false;
    *address = ntohl(parsed.s_addr);
    return true;
}

bool ApplyOptions(int argc, char** argv)
{
    using netkit::NetworkSubsystem;
    for (int i = 1; i < argc; i += 2) {
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        uint32_t address = 0;
        char* end = nullptr;
        bool ok = value != nullptr;
        if (ok && std::strcmp(argv[i], "--net-bind") == 0) {
            ok = ParseAddress(value, &address) && NetworkSubsystem::SetBindAddress(address);
        } else if (ok && std::strcmp(argv[i], "--net-probe") == 0) {
            ok = ParseAddress(value, &address) && NetworkSubsystem::SetProbeAddress(address);
        } else if (ok && std::strcmp(argv[i], "--net-loss") == 0) {
            const double percent = std::strtod(value, &end);
            ok = *end == '\0' && NetworkSubsystem::SetEmulatedLoss(percent / 100.0) &&
                 NetworkSubsystem::EnableEmulation();
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "usage: %s [--net-bind A.B.C.D] [--net-probe A.B.C.D] [--net-loss PERCENT]\n",
                         argv[0]);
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
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WinSetModuleResources(instance, &kGameResources);
    char commandLine[] = "";
    const int exitCode = WinMain(instance, nullptr, commandLine, SW_SHOW);
    dl_iterate_phdr(KeepLoaded, nullptr);
    WinCloseDisplay();
    return exitCode;
}
