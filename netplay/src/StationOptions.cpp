/*
 * Matches one command-line option by name, turns its text into an address or a fraction, and hands
 * that to the kit's NetworkSubsystem, telling the caller whether the option was foreign, invalid
 * or applied.
 */
#include "netplay/StationOptions.h"

#include <arpa/inet.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Network/NetworkSubsystem.h"

namespace netplay {

namespace {

// A dotted IPv4 address in host byte order; false when the text is not one.
bool ParseAddress(const char* text, uint32_t* address)
{
    in_addr parsed{};
    if (inet_pton(AF_INET, text, &parsed) != 1) return false;
    *address = ntohl(parsed.s_addr);
    return true;
}

}  // namespace

const char kStationOptionsUsage[] = "[--net-bind A.B.C.D] [--net-probe A.B.C.D] [--net-loss PERCENT]";

StationOption ApplyStationOption(const char* name, const char* value)
{
    using netkit::NetworkSubsystem;
    const bool bind = std::strcmp(name, "--net-bind") == 0, probe = std::strcmp(name, "--net-probe") == 0,
               loss = std::strcmp(name, "--net-loss") == 0;
    // The name is judged before the value, so a foreign option without a value is NotMine, not
    // Invalid.
    if (!bind && !probe && !loss) return StationOption::NotMine;
    if (!value) return StationOption::Invalid;
    bool ok = false;
    uint32_t address = 0;
    if (bind) {
        ok = ParseAddress(value, &address) && NetworkSubsystem::SetBindAddress(address);
    } else if (probe) {
        ok = ParseAddress(value, &address) && NetworkSubsystem::SetProbeAddress(address);
    } else {
        char* end = nullptr;
        const double percent = std::strtod(value, &end);
        // The whole text must be a number: "5" passes 0.05 on, while "5%" or an empty value fails
        // before the kit is called.
        ok = end != value && *end == '\0' && NetworkSubsystem::SetEmulatedLoss(percent / 100.0) &&
             NetworkSubsystem::EnableEmulation();
    }
    return ok ? StationOption::Applied : StationOption::Invalid;
}

}  // namespace netplay
